// The simple upper-case mapping on Windows: the system's own, without a
// locale's special rules (LOCALE_INVARIANT), as the file system compares.
#include <windows.h>

#include "core/name_case.h"

namespace tamsork {

char16_t UpperUnit(char16_t unit) {
    if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
    if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
    wchar_t in = static_cast<wchar_t>(unit), out = in;
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, &in, 1, &out, 1) != 1) return unit;
    return static_cast<char16_t>(out);
}

}  // namespace tamsork
