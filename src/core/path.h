// Paths of the program, and the separators of the texts they are made of.
//
// A Path is UTF-8 text, so that it holds any name the file system does: the
// program's folder as the system reports it, the install folder read from
// the registry, and the names and sub-paths of init.ini decoded from code
// page 932 (Utf8From932). The Windows layer turns them into UTF-16 for the
// system's wide functions. In UTF-8 no byte of a character other than the
// backslash itself is 5C.
//
// The texts of init.ini, before decoding, are code page 932 bytes, where
// the second byte of a character may be 5C, the backslash (ソ 83 5C, 表 95 5C,
// 能 94 5C), and is then no separator: a separator of those texts is found
// with the double-byte scan below.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/codepage.h"

namespace tamsork {

using Path = std::string;

// One past the last byte of text (bytes in cp) that is one of separators and
// a character of its own; 0 when text holds none.
std::size_t EndOfLastSeparator(std::string_view text, std::string_view separators, const CodePage& cp);

// True when text (bytes in cp) ends with a backslash that is a character of
// its own.
bool EndsWithBackslash(std::string_view text, const CodePage& cp);

// The folder part of a path: everything up to and including its last
// backslash, slash or colon, so it ends with its separator. Empty when the
// path has none. The program's folder is FolderOf the executable's path.
Path FolderOf(std::string_view path);

// AppPath and FilePath (both decoded) joined into the folder part of a
// target. Inno Setup stores the install folder without a trailing
// backslash, so one goes between them when neither side supplies it.
Path TargetPrefix(std::string_view appPath, std::string_view filePath);

}  // namespace tamsork
