// The checker and the installs on this machine: where tamsork would find
// the game, whether the update's folders are there, the list of installs.
#include "check_rules.h"
#include "checker.h"
#include "core/errors.h"
#include "core/path.h"

namespace tamsork {

// Empty for the shared view; otherwise kBitView's template with 32 or 64 filled in.
DisplayText ViewSuffix(RegistryView view, Language lang) {
    if (view == RegistryView::Shared) return DisplayText();
    return Say(lang, Text::kBitView, {N(view == RegistryView::View32 ? 32 : 64)});
}

// Only the root decides the name; callers append the view separately through ViewSuffix.
DisplayText PlaceName(RegistryRoot root, RegistryView, Language) {
    return DisplayText().Utf8(root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER");
}

// Gives one header line with the count. Then, for each install: a blank line, its display name
// (the kNoDisplayName word when empty), its app name, notes when that name starts with a brace or
// looks shortened, its folder, and its registry place.
std::vector<DisplayText> FormatInstalled(const std::vector<InstalledGame>& games, Language lang) {
    std::vector<DisplayText> out;
    out.push_back(Say(lang, Text::kInstallsLine, {N(static_cast<long long>(games.size()))}));
    for (const InstalledGame& g : games) {
        // The key name is taken to end in the four characters "_is1"; for example, "Game_is1"
        // gives "Game".
        std::string id = g.keyName.substr(0, g.keyName.size() - 4);  // without "_is1"
        out.push_back(DisplayText());
        out.push_back(DisplayText().Utf8(g.displayName.empty() ? Word(lang, Text::kNoDisplayName) : g.displayName));
        out.push_back(Say(lang, Text::kInstalledAppName, {O(id)}));
        // For an id such as "{X}" the note gets "X}", the id without its opening brace.
        if (!id.empty() && id.front() == '{') out.push_back(Say(lang, Text::kInstalledBraces, {O(id.substr(1))}));
        if (id.size() == 57 && id[48] == '~') out.push_back(Say(lang, Text::kInstalledShortened));
        out.push_back(Say(lang, Text::kInstallFolderLine,
                          {g.appPath.empty() ? O(Word(lang, Text::kEmptyWord)) : O(g.appPath)}));
        out.push_back(Say(lang, Text::kPlaceLine).Append(PlaceName(g.root, g.view, lang)).Append(ViewSuffix(g.view, lang)));
    }
    return out;
}

// Goes through r.keys in order and stops at the first key that opens. It returns that key's "Inno
// Setup: App Path" value, or an empty Path if the read throws; later keys are not tried. The
// result is also empty without a read report or with a blank AppName.
Path FindInstallFolder(const CheckReport& r, Registry& registry) {
    if (r.status != CheckReport::Status::Read || Trim(r.fields->AppName).empty()) return Path();
    for (const UninstallKey& k : r.keys) {
        std::unique_ptr<RegistryKey> key = registry.OpenKey(k.root, k.view, k.path);
        if (!key) continue;
        try {
            return ReadRegistryString(*key, "Inno Setup: App Path");
        } catch (const Exception&) {
            return Path();
        }
    }
    return Path();
}

// Adds a kNewFolder finding for each file entry not flagged FileNewFolder whose folder below
// appPath does not exist according to folderExists. It then sorts all findings again. Nothing is
// checked without an install folder.
void CheckInstallFolders(CheckReport& r, const Path& appPath, const std::function<bool(const Path&)>& folderExists,
                         Language lang) {
    if (appPath.empty() || r.status != CheckReport::Status::Read) return;
    Rules rules(r, CodePage932(), lang);
    const FormFields& f = rules.fields;
    for (int k = 1; k <= f.FileCount; ++k) {
        auto i = static_cast<size_t>(k - 1);
        if (f.FileNewFolder[i]) continue;
        AnsiString sub = f.FilePath[i] + f.FileName[i];
        // The part of sub up to cut, as found by the code page 932-aware search for "\" or "/", is
        // the file's folder below the install folder.
        size_t cut = EndOfLastSeparator(sub, "\\/", rules.cp);
        if (cut == 0) continue;  // the install folder itself
        Path folder = TargetPrefix(appPath, Utf8From932(sub.substr(0, cut)));
        if (folderExists(folder)) continue;
        // The arguments follow the kNewFolder template: the entry number, the folder, then the
        // number twice more.
        rules.Add(Text::kNewFolder, r.nameLines[i], {N(k), O(folder), N(k), N(k)});
    }
    SortFindings(r.findings);
}

// Repeats FindInstallFolder's search but reports it: which key was read and what it held, or that
// no key opened.
DisplayText FormatInstallation(const CheckReport& r, Registry& registry, Language lang) {
    DisplayText line = Say(lang, Text::kThisMachine);
    if (r.status != CheckReport::Status::Read || Trim(r.fields->AppName).empty())
        return line.Append(Say(lang, Text::kNoAppNameToLookFor));
    // The lookup's own search, keeping the key it stops at.
    for (const UninstallKey& k : r.keys) {
        std::unique_ptr<RegistryKey> key = registry.OpenKey(k.root, k.view, k.path);
        if (!key) continue;
        DisplayText where = PlaceName(k.root, k.view, lang).Utf8("\\").Utf8(k.path).Append(ViewSuffix(k.view, lang));
        try {
            Path path = ReadRegistryString(*key, "Inno Setup: App Path");
            if (path.empty()) return line.Append(Say(lang, Text::kAppPathEmpty)).Append(where);
            return line.Append(Say(lang, Text::kGameFound, {O(path)})).Append(where);
        } catch (const Exception& e) {
            // The exception's message goes between kKeyUnreadable's text and "): ", followed by
            // the key's place.
            return line.Append(Say(lang, Text::kKeyUnreadable)).Append(e.Message()).Utf8("): ").Append(where);
        }
    }
    return line.Append(Say(lang, Text::kGameNotFound));
}

}  // namespace tamsork
