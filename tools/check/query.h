// The query mode of tamsork-check: lookups for scripts, answered by the
// same reader as tamsork's.
#pragma once

#include <string>
#include <string_view>

#include "core/ini.h"
#include "core/text.h"

namespace tamsork {

// Answers each line of input with one line appended to output:
//   S<TAB>section<TAB>key[<TAB>default]  -> the text lookup, its bytes in
//                                           lower-case hexadecimal (empty
//                                           line for an empty text)
//   I<TAB>section<TAB>key[<TAB>default]  -> the integer lookup in decimal
//                                           (default: a decimal integer, 0
//                                           when left out)
// A CR before the line end is dropped. Returns false, with error naming the
// line, at the first line that is none of these; what came before has been
// answered.
bool AnswerQueries(const TMemIniFile& ini, std::string_view input, std::string& output, std::string& error);

}  // namespace tamsork
