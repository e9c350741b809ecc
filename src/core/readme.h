// The readme that the main window shows.
#pragma once

#include <string_view>

#include "core/files.h"
#include "core/text.h"

namespace tamsork {

// The text handed to the window's edit control for the bytes of a readme:
// it ends at the first NUL byte (the control takes a C string), and every
// line break, CR, LF or CR LF, becomes CR LF. Works on single bytes: no
// byte of a double-byte character in code page 932 is a NUL, CR or LF.
AnsiString ReadmeText(std::string_view bytes);

// Reads programFolder + "readme.txt" (the folder ends with its separator)
// in one piece with read sharing and returns ReadmeText of it. Throws
// EFOpenError naming the path it tried when the file can't be opened or
// read; an empty file is an empty text.
AnsiString LoadReadme(const Path& programFolder, FileSystem& files);

}  // namespace tamsork
