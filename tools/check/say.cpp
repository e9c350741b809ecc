/*
 * Fills the chosen language's template from left to right. Each "{}" takes the next argument in
 * turn, and each "{d}" takes argument d. The text between placeholders goes in as UTF-8, and each
 * argument goes in as UTF-8 or, when marked ansi, through Ansi. A brace that forms no placeholder,
 * or whose argument is missing, stays as text.
 */
#include "say.h"

namespace tamsork {

DisplayText Say(Language language, std::string_view ja, std::string_view en, std::initializer_list<Arg> args) {
    std::string_view t = language == Language::English ? en : ja;
    DisplayText out;
    auto next = args.begin();
    auto put = [&](const Arg& arg) {
        if (arg.ansi)
            out.Ansi(arg.text);
        else
            out.Utf8(arg.text);
    };
    size_t done = 0;  // t up to here is in out
    for (size_t at = t.find('{'); at != std::string_view::npos && at + 1 < t.size(); at = t.find('{', at + 1)) {
        char c = t[at + 1];
        const Arg* arg = nullptr;
        size_t length = 2;
        if (c == '}') {
            // Once the plain arguments run out, the loop stops, so any later "{n}" also stays as
            // text.
            if (next == args.end()) break;
            arg = next++;
        } else if (c >= '0' && c <= '9' && at + 2 < t.size() && t[at + 2] == '}' &&
                   static_cast<size_t>(c - '0') < args.size()) {
            arg = args.begin() + (c - '0');
            length = 3;
        } else {
            continue;
        }
        out.Utf8(t.substr(done, at - done));
        put(*arg);
        done = at + length;
        // This puts at on the placeholder's last character, so the next search starts right after
        // it.
        at = done - 1;
    }
    return out.Utf8(t.substr(done));
}

}  // namespace tamsork
