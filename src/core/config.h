// The update configuration: init.ini in the program folder.
#pragma once

#include "core/codepage.h"
#include "core/fields.h"
#include "core/files.h"
#include "core/ini.h"

namespace tamsork {

// The key of list entry k: prefix followed by k in decimal, without leading
// zeros ("NAME12"), written into buffer; the view is of buffer.
std::string_view ListKey(char (&buffer)[16], std::string_view prefix, int k);

// The rules of the configuration: fills InitText, AppName, the file list
// (FILES: NAMEk, PATHk, BACKUPk, FROMk, NEWFOLDERk, from k = 1 to the first
// empty NAMEk, at most 1000), the list of files and folders to remove
// (DELETE: NAMEk, PATHk, FOLDERk, numbered alike) and the manifest's keys
// (INIT: MANIFEST, REFUSEMODIFIED) of fields (which the caller has emptied) from a parsed init.ini and
// returns the window caption (INIT/TITLE, empty when absent). The content
// is never an error.
AnsiString ApplyUpdateConfig(const TMemIniFile& ini, FormFields& fields);

// Reads programFolder + "\init.ini" into InitText, AppName and the file list
// of fields (which the caller has emptied) and returns the window caption
// (INIT/TITLE, empty when absent), by ApplyUpdateConfig on the file's
// parse. A missing file is the empty configuration.
// Throws EFOpenError, naming the path as composed, when the file is present
// but can't be read. The content is never an error.
AnsiString ReadUpdateConfig(FormFields& fields, const Path& programFolder,
                            FileSystem& files, const CodePage& cp);

}  // namespace tamsork
