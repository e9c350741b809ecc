// The update configuration: init.ini in the program folder.
#pragma once

#include "core/codepage.h"
#include "core/fields.h"
#include "core/files.h"

namespace tamsork {

// Reads programFolder + "\init.ini" into InitText, AppName and the file list
// of fields (which the caller has emptied) and returns the window caption
// (INIT/TITLE, empty when absent). A missing file is the empty configuration.
// Throws EFOpenError, naming the path as composed, when the file is present
// but can't be read. The content is never an error.
AnsiString ReadUpdateConfig(FormFields& fields, const Path& programFolder,
                            FileSystem& files, const CodePage& cp);

}  // namespace tamsork
