// The simple upper-case mapping natively: towupper of a UTF-8 locale, which
// glibc fills from the Unicode character database.
#include <clocale>
#include <cwctype>
#include <locale.h>

#include "core/name_case.h"

namespace tamsork {

char16_t UpperUnit(char16_t unit) {
    if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
    if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
    static const locale_t utf8 = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l ? l : newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    }();
    if (!utf8) return unit;
    wint_t upper = towupper_l(static_cast<wint_t>(unit), utf8);
    // A mapping that leaves the basic plane (none in Unicode today) is no
    // mapping of one unit.
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}

}  // namespace tamsork
