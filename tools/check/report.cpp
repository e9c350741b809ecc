// The checker's report as lines of text.
#include "check_text.h"
#include "checker.h"

namespace tamsork {
// Emits the folder line, then, when the read failed, only the error. Otherwise it emits the
// caption, the status text, the trimmed APPNAME and the keys searched. Then come the file list,
// the delete list when it has entries, the manifest summary when one was read, and the findings,
// followed by a summary. Empty texts print as the empty word.
std::vector<DisplayText> FormatReport(const CheckReport& r, std::string_view folder, Language lang) {
    std::vector<DisplayText> out;
    auto text = [&](std::string_view bytes) { return bytes.empty() ? O(Word(lang, Text::kEmptyWord)) : A(bytes); };
    out.push_back(Say(lang, Text::kFolderLine, {O(folder)}));
    if (r.status != CheckReport::Status::Read) {
        out.push_back(r.error);
        return out;
    }
    // Dereferenced only after the return above has handled the statuses other than Read.
    const FormFields& f = *r.fields;
    out.push_back(Say(lang, Text::kCaptionLine, {text(r.caption)}));
    DisplayText status = Say(lang, Text::kStatusLine);
    out.push_back(f.InitText.Empty() ? status.Append(Say(lang, Text::kEmptyWord)) : status.Append(f.InitText));
    out.push_back(Say(lang, Text::kAppIdLine, {text(Trim(f.AppName))}));
    out.push_back(Say(lang, Text::kKeysLine));
    for (const UninstallKey& key : r.keys) {
        DisplayText line = DisplayText().Utf8("  ").Append(PlaceName(key.root, key.view, lang));
        line.Utf8("\\").Utf8(key.path).Append(ViewSuffix(key.view, lang));
        // A key whose path differs from the first key's path gets the shortened-name note.
        if (key.path != r.keys.front().path) line.Append(Say(lang, Text::kShortenedName));
        out.push_back(std::move(line));
    }
    out.push_back(Say(lang, Text::kFileListLine, {N(f.FileCount)}));
    for (int k = 1; k <= f.FileCount; ++k) {
        auto i = static_cast<size_t>(k - 1);
        // present is indexed for every entry, while byDeltas is checked against its size first.
        // With no manifest it may be shorter, and an absent file then reads as missing.
        DisplayText entry = Say(lang, Text::kFileEntry,
                                {N(k), A(f.FileName[i]), text(f.FilePath[i]),
                                 O(Word(lang, f.FileBackup[i] ? Text::kAskWord : Text::kNoWord)),
                                 O(Word(lang, r.present[i]                               ? Text::kPresentWord
                                              : i < r.byDeltas.size() && r.byDeltas[i] ? Text::kDeltasOnlyWord
                                                                                        : Text::kMissingWord))});
        if (!f.FileFrom[i].empty()) entry.Utf8(" (").Ansi(f.FileFrom[i]).Utf8(")");
        if (f.FileNewFolder[i]) entry.Append(Say(lang, Text::kMakesFolder));
        out.push_back(std::move(entry));
    }
    if (f.DeleteCount > 0) {
        out.push_back(Say(lang, Text::kDeleteListLine, {N(f.DeleteCount)}));
        for (int k = 1; k <= f.DeleteCount; ++k) {
            auto i = static_cast<size_t>(k - 1);
            DisplayText entry = Say(lang, Text::kDeleteEntry, {N(k), A(f.DeleteName[i]), text(f.DeletePath[i])});
            if (f.DeleteFolder[i]) entry.Append(Say(lang, Text::kFolderRemovedWhenEmpty));
            out.push_back(std::move(entry));
        }
    }
    if (r.manifestRead) {
        std::string accepts;
        for (const std::string& v : r.manifest.accepts)
            accepts += std::string(accepts.empty() ? "" : Word(lang, Text::kListSeparator)) + v;
        out.push_back(Say(lang, Text::kManifestLine,
                          {O(r.manifest.version), O(accepts), N(static_cast<long long>(r.manifest.files.size())),
                           N(static_cast<long long>(r.manifest.folders.size()))}));
    }
    for (const Finding& w : r.findings) {
        DisplayText line = DisplayText().Utf8(w.file);
        if (w.line > 0) line.Utf8(":").Utf8(std::to_string(w.line));
        out.push_back(line.Utf8(": [").Utf8(w.code).Utf8("] ").Append(w.message));
    }
    // The summary line counts the findings, or says there are none.
    out.push_back(r.findings.empty() ? Say(lang, Text::kNoWarnings)
                                     : Say(lang, Text::kWarnings, {N(static_cast<long long>(r.findings.size()))}));
    return out;
}

}  // namespace tamsork
