#pragma once

#include <string_view>

#include "codepage.h"
#include "text.h"

namespace tamsork {

// The folder part of an executable's full path: everything up to and
// including the last backslash or colon, so it ends with its separator.
// A backslash that is the second byte of a double-byte character is no
// separator. Empty when the path has no separator.
AnsiString ProgramFolderOf(std::string_view modulePath, const CodePage& cp);

}  // namespace tamsork
