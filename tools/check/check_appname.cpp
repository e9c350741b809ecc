// INIT/APPNAME as the .iss or the registry shows it, but not as tamsork
// looks for it.
#include "check_rules.h"

namespace tamsork {
namespace {

// 8-4-4-4-12 hexadecimal digits and nothing else.
bool IsBareGuid(std::string_view id) {
    // 32 hex digits plus four dashes; a braced or quoted id is longer and fails here.
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        char c = id[i];
        // Offsets 8, 13, 18 and 23 end the groups of 8, 4, 4 and 4 digits.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

}  // namespace

void CheckAppName(Rules& rules, const TMemIniFile& ini) {
    const IniLine* line = ini.FindKey("INIT", "APPNAME");
    AnsiString id = Trim(rules.fields.AppName);
    // No APPNAME key or a blank field: no findings.
    if (!line || id.empty()) return;
    // The id as it should be written.
    std::string_view fixed = Rules::Unquoted(rules.WithoutFullWidthSpaces(id, true, true));
    // A second pass removes the full-width spaces that the quotes enclosed.
    fixed = rules.WithoutFullWidthSpaces(fixed, true, true);
    // Only one brace goes: "{{X}" becomes "{X}".
    if (fixed.substr(0, 2) == "{{") fixed.remove_prefix(1);
    // Case-insensitive: "App_is1" gives fixed "App".
    bool is1 = fixed.size() >= 4 && rules.cp.Upper(fixed.substr(fixed.size() - 4)) == "_IS1";
    if (is1) fixed.remove_suffix(4);
    // A quoted "{{...}" counts too.
    if (id.substr(0, 2) == "{{" || (Rules::Unquoted(id).substr(0, 2) == "{{"))
        rules.Add(Text::kAppNameBraces, line->number, {A(fixed)});
    if (is1) rules.Add(Text::kAppNameIs1, line->number, {A(fixed)});
    // A shorter id after removal means it held full-width spaces.
    if (rules.FullWidth() && rules.WithoutFullWidthSpaces(id, true, true).size() < id.size())
        rules.Add(Text::kAppNameSpace, line->number, {A(fixed)});
    if (IsBareGuid(id)) rules.Add(Text::kAppNameGuid, line->number, {A(id), A(id), A(id)});
    if (Rules::Quoted(id) || Rules::Quoted(rules.WithoutFullWidthSpaces(id, true, true)))
        rules.Add(Text::kAppNameQuotes, line->number, {A(fixed)});
}

}  // namespace tamsork
