// The update configuration: init.ini in the program folder.
#pragma once

#include "core/codepage.h"
#include "core/fields.h"
#include "core/files.h"
#include "core/ini.h"

namespace tamsork {

// The rules of the configuration: fills InitText, AppName and the file
// list of fields (which the caller has emptied) from a parsed init.ini and
// returns the window caption (INIT/TITLE, empty when absent). The content
// is never an error.
AnsiString ApplyUpdateConfig(const TMemIniFile& ini, FormFields& fields);

// Reads programFolder + "\init.ini" into InitText, AppName and the file list
// of fields (which the caller has emptied) and returns the window caption
// (INIT/TITLE, empty when absent), by ApplyUpdateConfig on the file's
// parse. A missing file is the empty configuration.
// Throws EFOpenError, naming the path as composed, when the file is present
// but can't be read. The content is never an error.
AnsiString ReadUpdateConfig(FormFields& fields, const AnsiString& programFolder,
                            FileSystem& files, const CodePage& cp);

}  // namespace tamsork
