// INIT/TEXT as the status line shows it: a lone "&" underlines the next
// character, and the line is as wide as the window.
#include "check_rules.h"

namespace tamsork {
namespace {

// The status line's visible width in the layout's pixels (the bottom
// panel's 437 less its margins, as the progress bar).
constexpr int kStatusWidth = 429;

}  // namespace

void CheckStatusText(Rules& rules, const TMemIniFile& ini) {
    const IniLine* line = ini.FindKey("INIT", "TEXT");
    if (!line) return;
    AnsiString text = ini.ReadString("INIT", "TEXT", "");
    bool lone = false;
    int width = 0;       // pixels of the window font: 6 a half-width character, 12 a full-width one
    AnsiString doubled;  // the text with each lone "&" doubled
    std::vector<std::string_view> chars = rules.Characters(text);
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == "&") {
            doubled += "&&";
            if (i + 1 < chars.size() && chars[i + 1] == "&") {
                ++i;
                width += 6;
            } else {
                lone = true;
            }
            continue;
        }
        doubled += chars[i];
        width += chars[i].size() == 2 ? 12 : 6;
    }
    if (lone) rules.Add(Text::kTextAmpersand, line->number, {A(doubled)});
    if (width > kStatusWidth) rules.Add(Text::kTextLong, line->number);
}

}  // namespace tamsork
