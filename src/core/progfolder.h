// Folder parts of paths, double-byte aware: in a double-byte code page the
// second byte of a character may be 5C, the backslash (ソ 83 5C, 表 95 5C,
// 能 94 5C in code page 932), and is then no separator.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/codepage.h"
#include "core/text.h"

namespace tamsork {

// One past the last byte of text that is one of separators and a character
// of its own; 0 when text holds none.
std::size_t EndOfLastSeparator(std::string_view text, std::string_view separators, const CodePage& cp);

// True when text ends with a backslash that is a character of its own.
bool EndsWithBackslash(std::string_view text, const CodePage& cp);

// The folder part of an executable's full path: everything up to and
// including the last backslash or colon, so it ends with its separator.
// Empty when the path has no separator.
AnsiString ProgramFolderOf(std::string_view modulePath, const CodePage& cp);

}  // namespace tamsork
