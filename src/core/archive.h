// Started from inside a zip file.
//
// Explorer, and other archive viewers, start a program inside a zip by
// copying that one file into a folder of their own under the user's
// temporary folder (such as %TEMP%\Temp1_<zip name>\) and running it there,
// without the files beside it: init.ini, readme.txt and the new files stay
// in the zip.
#pragma once

#include "core/path.h"
#include "core/text.h"

namespace tamsork {

// True when programFolder lies inside tempFolder (the user's temporary
// folder, both as the system gives them, long names) and holds no init.ini.
// Outside the temporary folder, a missing init.ini is no sign of it.
bool StartedInsideArchive(const Path& programFolder, const Path& tempFolder, bool hasInitIni);

// The box that says so: extract the whole zip, then start tamsork.exe from
// the extracted folder.
DisplayText ArchiveNotice();

// The box of a tamsork.exe without init.ini beside it, anywhere else (one
// copied alone to the desktop): extract the whole zip into one folder and
// start tamsork.exe there.
DisplayText AloneNotice();

}  // namespace tamsork
