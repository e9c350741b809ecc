// Text for init.ini: UTF-8 written in code page 932 (Shift-JIS), as the
// update's files are read.
#pragma once

#include <string>
#include <string_view>

namespace tamsork {

// utf8 in code page 932 bytes, so that Utf8From932 gives utf8 back exactly.
// False, with out untouched, when utf8 holds a character that code page 932
// has not (or is no valid UTF-8).
bool EncodeShiftJis(std::string_view utf8, std::string& out);

}  // namespace tamsork
