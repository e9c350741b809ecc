#include "checker.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <initializer_list>
#include <string>
#include <unordered_map>

#include "core/config.h"
#include "core/path.h"
#include "core/errors.h"
#include "core/ini.h"
#include "core/lookup.h"

namespace tamsork {
namespace {

// A piece of a message: our own text or bytes from the file.
struct Arg {
    bool ansi;
    std::string text;
};
Arg A(std::string_view bytes) { return {true, std::string(bytes)}; }
Arg N(long long number) { return {false, std::to_string(number)}; }
Arg O(std::string_view own) { return {false, std::string(own)}; }

// The template of the language, each "{}" replaced by the next argument.
DisplayText Say(Language language, std::string_view ja, std::string_view en, std::initializer_list<Arg> args = {}) {
    std::string_view t = language == Language::English ? en : ja;
    DisplayText out;
    auto arg = args.begin();
    for (size_t at; (at = t.find("{}")) != std::string_view::npos && arg != args.end(); ++arg) {
        out.Utf8(t.substr(0, at));
        if (arg->ansi)
            out.Ansi(arg->text);
        else
            out.Utf8(arg->text);
        t.remove_prefix(at + 2);
    }
    return out.Utf8(t);
}

std::string Numbered(std::string_view prefix, int k) { return std::string(prefix) + std::to_string(k); }

// Which line each of tamsork's lookups takes its value from: the last
// section of a name, and in it the last line of a key.
class LineIndex {
public:
    LineIndex(const TMemIniFile& ini, const CodePage& cp) : ini_(ini), cp_(cp), keys_(ini.Sections().size()) {
        const auto& sections = ini.Sections();
        for (size_t s = 0; s < sections.size(); ++s) sections_[cp.Upper(sections[s].name)] = static_cast<std::int32_t>(s);
        const auto& lines = ini.Lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == IniLine::Kind::Key)
                keys_[static_cast<size_t>(lines[i].section)][cp.Upper(lines[i].name)] = static_cast<std::int32_t>(i);
    }

    // The section that a lookup of name searches; -1 when none.
    std::int32_t Section(std::string_view name) const {
        auto it = sections_.find(cp_.Upper(name));
        return it == sections_.end() ? -1 : it->second;
    }
    bool IsLastOfItsName(std::int32_t section) const {
        return Section(ini_.Sections()[static_cast<size_t>(section)].name) == section;
    }
    // The line of key that a lookup in section finds; null when none.
    const IniLine* Key(std::int32_t section, std::string_view key) const {
        if (section < 0) return nullptr;
        const auto& keys = keys_[static_cast<size_t>(section)];
        auto it = keys.find(cp_.Upper(key));
        return it == keys.end() ? nullptr : &ini_.Lines()[static_cast<size_t>(it->second)];
    }

private:
    const TMemIniFile& ini_;
    const CodePage& cp_;
    std::unordered_map<std::string, std::int32_t> sections_;
    std::vector<std::unordered_map<std::string, std::int32_t>> keys_;
};

class Checker {
public:
    Checker(CheckReport& report, const CodePage& cp, Language language)
        : r_(report), cp_(cp), lang_(language) {}

    void Run(const std::string& bytes) {
        CheckEncoding(bytes);
        const TMemIniFile ini(bytes, cp_);
        const LineIndex index(ini, cp_);
        CheckLines(ini, index);
        CheckFileList(ini, index);
        if (Trim(r_.fields->AppName).empty())
            Add("no-appname", 0,
                Say(lang_, "INIT/APPNAME がないか空です。ゲームが見つからず、アップデートできません。",
                    "INIT/APPNAME is missing or empty: the game is never found and nothing can be updated."));
        if (r_.fields->FileCount == 0)
            Add("no-files", 0,
                Say(lang_, "ファイル一覧が空です (FILES/NAME1 がないか空です)。何もアップデートされません。",
                    "the file list is empty (FILES/NAME1 is missing or empty): nothing is updated."));
        std::stable_sort(r_.findings.begin(), r_.findings.end(), [](const Finding& a, const Finding& b) {
            return (a.line == 0 ? INT_MAX : a.line) < (b.line == 0 ? INT_MAX : b.line);
        });
    }

private:
    void Add(std::string_view code, std::int32_t line, DisplayText message) {
        r_.findings.push_back({code, line, std::move(message)});
    }

    // What stands before the text, and where it ends.
    void CheckEncoding(const std::string& b) {
        auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
        if (b.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF) ||
                              (at(0) != 0 && at(1) == 0) || (at(0) == 0 && at(1) != 0))) {
            Add("utf16", 1,
                Say(lang_,
                    "UTF-16 で保存されています。tamsork は最初の NUL バイトで読むのをやめるため、何も読まれません。"
                    "BOM なしの Shift-JIS で保存してください。",
                    "the file is saved as UTF-16: tamsork stops reading at the first NUL byte, so nothing is "
                    "read. Save it as Shift-JIS without a byte-order mark."));
            firstLineReported_ = true;
            return;
        }
        if (b.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
            size_t end = b.find_first_of("\r\n", 3);
            AnsiString rest = Trim(std::string_view(b).substr(3, end == std::string::npos ? std::string::npos : end - 3));
            if (!rest.empty() && rest.front() == '[' && rest.back() == ']')
                Add("bom-utf8", 1,
                    Say(lang_,
                        "UTF-8 のバイト順マーク (BOM) があります。tamsork はその 3 バイトも 1 行目の一部として"
                        "読むため、{} は見出しにならず、次の見出しまでの行は無視されます。"
                        "BOM なしの Shift-JIS で保存してください。",
                        "UTF-8 byte-order mark: tamsork reads its 3 bytes as part of line 1, so {} is no header "
                        "and the lines up to the next header are ignored. Save the file as Shift-JIS without a "
                        "byte-order mark.",
                        {A(rest)}));
            else
                Add("bom-utf8", 1,
                    Say(lang_,
                        "UTF-8 のバイト順マーク (BOM) があります。tamsork はその 3 バイトも 1 行目の一部として"
                        "読みます。BOM なしの Shift-JIS で保存してください。",
                        "UTF-8 byte-order mark: tamsork reads its 3 bytes as part of line 1. Save the file as "
                        "Shift-JIS without a byte-order mark."));
            firstLineReported_ = true;
        }
        size_t nul = b.find('\0');
        if (nul == std::string::npos) return;
        std::int32_t line = 1;  // line ends as the reader counts them: CR, LF, CR LF
        for (size_t i = 0; i < nul; ++i)
            line += b[i] == '\n' || (b[i] == '\r' && (i + 1 == nul || b[i + 1] != '\n'));
        Add("nul", line,
            Say(lang_, "NUL バイト (値 0 のバイト) があります。tamsork はここで読むのをやめ、ここからの {} バイトは読まれません。",
                "NUL byte (a byte of value 0): tamsork stops reading here; the {} bytes from here on are not read.",
                {N(static_cast<long long>(b.size() - nul))}));
    }

    void CheckLines(const TMemIniFile& ini, const LineIndex& index) {
        const auto& sections = ini.Sections();
        for (const IniLine& line : ini.Lines()) {
            if (line.number == 1 && firstLineReported_) continue;
            if (line.LooksLikeHeader()) {
                if (line.section >= 0)
                    Add("bad-header", line.number,
                        Say(lang_,
                            "「[」で始まりますが見出しではありません (「]」で終わっていません。見出しの後ろに注釈は"
                            "書けません)。次の見出しまでの行は [{}] のものになります。",
                            "starts with \"[\" but is no header (it does not end with \"]\"; no comment may follow a "
                            "header): the lines up to the next header belong to section [{}].",
                            {A(sections[static_cast<size_t>(line.section)].name)}));
                else
                    Add("bad-header", line.number,
                        Say(lang_,
                            "「[」で始まりますが見出しではありません (「]」で終わっていません。見出しの後ろに注釈は"
                            "書けません)。次の見出しまでの行は無視されます。",
                            "starts with \"[\" but is no header (it does not end with \"]\"; no comment may follow a "
                            "header): the lines up to the next header are ignored."));
                continue;
            }
            if (line.kind == IniLine::Kind::Orphan)
                Add("orphan", line.number,
                    Say(lang_, "最初の見出しより前にあるため無視されます。",
                        "comes before the first section header and is ignored."));
            else if (line.kind == IniLine::Kind::Text)
                Add("no-equals", line.number,
                    Say(lang_, "「=」がないため無視されます (キーではありません)。",
                        "has no \"=\" and is ignored (it is no key)."));
        }

        for (size_t s = 0; s < sections.size(); ++s) {
            auto self = static_cast<std::int32_t>(s);
            if (index.IsLastOfItsName(self)) continue;
            const IniSection& last = sections[static_cast<size_t>(index.Section(sections[s].name))];
            Add("dup-section", sections[s].headerLine,
                Say(lang_,
                    "[{}] はもう一度 {} 行目にもあります。同じ名前のセクションは最後のものだけが使われ、"
                    "このセクションのキーはすべて無視されます。",
                    "section [{}] occurs again on line {}: only the last section of a name is used, so every key "
                    "of this one is ignored.",
                    {A(sections[s].name), N(last.headerLine)}));
        }
        for (const IniLine& line : ini.Lines()) {
            if (line.kind != IniLine::Kind::Key) continue;
            const IniLine* winner = index.Key(line.section, line.name);
            if (winner == &line) continue;
            Add("dup-key", line.number,
                Say(lang_, "キー {} は [{}] の {} 行目にもあります。最後のものが使われ、この行は無視されます。",
                    "key {} occurs again in [{}] on line {}: the last one wins, this line is ignored.",
                    {A(line.name), A(sections[static_cast<size_t>(line.section)].name), N(winner->number)}));
        }
    }

    void CheckFileList(const TMemIniFile& ini, const LineIndex& index) {
        const FormFields& f = *r_.fields;
        std::int32_t files = index.Section("FILES");
        if (files < 0) return;

        // NAME keys that the list never reaches.
        const IniSection& section = ini.Sections()[static_cast<size_t>(files)];
        const int end = f.FileCount + 1;  // the NAME that ended the list
        for (auto i = section.firstLine; i < section.endLine; ++i) {
            const IniLine& line = ini.Lines()[static_cast<size_t>(i)];
            if (line.kind != IniLine::Kind::Key) continue;
            AnsiString name = cp_.Upper(line.name);
            if (name.compare(0, 4, "NAME") != 0) continue;
            std::string_view digits = std::string_view(name).substr(4);
            long long k = 0;
            auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
            bool number = !digits.empty() && digits.front() != '0' && ec == std::errc() &&
                          ptr == digits.data() + digits.size();
            if (!number && ec == std::errc::result_out_of_range && digits.front() != '0' &&
                digits.find_first_not_of("0123456789") == std::string_view::npos) {
                number = true;
                k = LLONG_MAX;
            }
            if (!number) {
                Add("name-unread", line.number,
                    Say(lang_,
                        "キー {} はファイル名として読まれません。番号は 1 からの 10 進数で、先頭に 0 を付けません "
                        "(NAME1、NAME2、…)。",
                        "key {} is never read as a file name: the numbers are decimal from 1, without leading "
                        "zeros (NAME1, NAME2, ...).",
                        {A(line.name)}));
            } else if (k > kMaxFiles) {
                Add("name-over-1000", line.number,
                    Say(lang_, "{} は読まれません。tamsork が読むのは NAME1000 までです。",
                        "{} is never read: tamsork reads NAME1 to NAME1000 only.", {A(line.name)}));
            } else if (k > end) {
                const IniLine* ender = index.Key(files, Numbered("NAME", end));
                Add("name-gap", line.number,
                    ender ? Say(lang_,
                                "{} は読まれません。NAME{} ({} 行目) が空なので、ファイル一覧はそこで終わります。"
                                "番号は 1 から飛ばさずに付けてください。",
                                "{} is never read: NAME{} (line {}) is empty, so the file list ends there. Number "
                                "the files from 1 without a gap.",
                                {A(line.name), N(end), N(ender->number)})
                          : Say(lang_,
                                "{} は読まれません。NAME{} がないので、ファイル一覧はその前で終わります。"
                                "番号は 1 から飛ばさずに付けてください。",
                                "{} is never read: there is no NAME{}, so the file list ends before it. Number "
                                "the files from 1 without a gap.",
                                {A(line.name), N(end)}));
            }
        }

        for (int k = 1; k <= f.FileCount; ++k) {
            const AnsiString& name = f.FileName[static_cast<size_t>(k - 1)];
            const IniLine* nameLine = index.Key(files, Numbered("NAME", k));
            std::int32_t nameAt = nameLine ? nameLine->number : 0;
            if (!r_.present[static_cast<size_t>(k - 1)])
                Add("file-missing", nameAt,
                    Say(lang_,
                        "ファイル「{}」(NAME{}) がフォルダーにありません。tamsork はこのファイルを何も言わずに"
                        "飛ばします。",
                        "the file \"{}\" of NAME{} is not in the folder: tamsork passes over it without a message.",
                        {A(name), N(k)}));

            const AnsiString& path = f.FilePath[static_cast<size_t>(k - 1)];
            if (!path.empty() && !EndsWithBackslash(path, cp_)) {
                const IniLine* pathLine = index.Key(files, Numbered("PATH", k));
                Add("path-backslash", pathLine ? pathLine->number : nameAt,
                    Say(lang_,
                        "PATH{} の「{}」が「\\」で終わっていません。PATH と NAME の間には何も足されないので、"
                        "インストール先には別の名前のファイル「{}」ができます。",
                        "PATH{} \"{}\" does not end with \"\\\": nothing is put between PATH and NAME, so the "
                        "install gets a file of another name, \"{}\".",
                        {N(k), A(path), A(path + name)}));
            }

            const IniLine* backup = index.Key(files, Numbered("BACKUP", k));
            std::int32_t value;
            if (backup && !backup->value.empty() && !ParseIniInteger(backup->value, value))
                Add("backup-not-integer", backup->number,
                    Say(lang_,
                        "BACKUP{} の「{}」は整数ではないので 0 とみなされ、バックアップの確認はありません。"
                        "確認するなら 1 と書いてください。",
                        "BACKUP{} \"{}\" is not an integer, so it counts as 0 and the user is not asked about a "
                        "backup. Write 1 to ask.",
                        {N(k), A(backup->value)}));
        }
    }

    CheckReport& r_;
    const CodePage& cp_;
    Language lang_;
    bool firstLineReported_ = false;
};

}  // namespace

CheckReport CheckUpdateFolder(const AnsiString& programFolder, FileSystem& files, const CodePage& cp,
                              Language language) {
    CheckReport r;
    r.fields = std::make_unique<FormFields>();
    r.iniPath = programFolder + "\\init.ini";
    if (!files.FileExists(r.iniPath)) {
        r.status = CheckReport::Status::Missing;
        r.error = Say(language, "{} がありません。", "{} does not exist.", {A(r.iniPath)});
        return r;
    }
    std::string bytes;
    try {
        if (!files.ReadWholeFile(r.iniPath, bytes)) throw FileOpenError(r.iniPath);
        r.caption = ReadUpdateConfig(*r.fields, programFolder, files, cp);
    } catch (const EFOpenError& e) {
        r.status = CheckReport::Status::Unreadable;
        r.error = language == Language::English ? Say(language, "", "cannot open {}.", {A(r.iniPath)}) : e.Message();
        return r;
    }
    r.keyPaths = UninstallKeyPaths(Trim(r.fields->AppName));
    for (int k = 0; k < r.fields->FileCount; ++k)
        r.present.push_back(
            files.FileExists(programFolder + "\\" + Utf8From932(r.fields->FileName[static_cast<size_t>(k)])));
    Checker(r, cp, language).Run(bytes);
    return r;
}

std::vector<DisplayText> FormatReport(const CheckReport& r, std::string_view folder, Language lang) {
    std::vector<DisplayText> out;
    auto text = [&](std::string_view bytes) { return bytes.empty() ? O(lang == Language::English ? "(empty)" : "(空)") : A(bytes); };
    out.push_back(Say(lang, "フォルダー: {}", "folder: {}", {A(folder)}));
    if (r.status != CheckReport::Status::Read) {
        out.push_back(r.error);
        return out;
    }
    const FormFields& f = *r.fields;
    out.push_back(Say(lang, "タイトル (INIT/TITLE): {}", "caption (INIT/TITLE): {}", {text(r.caption)}));
    DisplayText status = Say(lang, "状態表示 (INIT/TEXT): ", "status text (INIT/TEXT): ");
    out.push_back(f.InitText.Empty() ? status.Append(Say(lang, "(空)", "(empty)")) : status.Append(f.InitText));
    out.push_back(Say(lang, "アプリケーション ID (INIT/APPNAME): {}", "application id (INIT/APPNAME): {}",
                      {text(Trim(f.AppName))}));
    out.push_back(Say(lang, "インストール先を探すキー (この順に探し、最初に見つかったキーの値 \"Inno Setup: App Path\" を使います):",
                      "keys searched for the install (in this order; the value \"Inno Setup: App Path\" of the first "
                      "one found is used):"));
    struct Place { const char* root; std::string_view ja, en; };
    const Place places[] = {
        {"HKEY_LOCAL_MACHINE", "32 ビット", "32-bit view"},
        {"HKEY_LOCAL_MACHINE", "64 ビット", "64-bit view"},
        {"HKEY_CURRENT_USER", "", ""},
    };
    for (const Place& p : places) {
        for (size_t i = 0; i < r.keyPaths.size(); ++i) {
            DisplayText line = Say(lang, "  {}\\{}", "  {}\\{}", {O(p.root), A(r.keyPaths[i])});
            if (!p.ja.empty()) line.Append(Say(lang, " ({})", " ({})", {O(lang == Language::English ? p.en : p.ja)}));
            if (i > 0) line.Append(Say(lang, " [短くした名前]", " [shortened name]"));
            out.push_back(std::move(line));
        }
    }
    out.push_back(Say(lang, "ファイル一覧: {} 件", "file list: {} entries", {N(f.FileCount)}));
    for (int k = 1; k <= f.FileCount; ++k) {
        auto i = static_cast<size_t>(k - 1);
        out.push_back(Say(lang, "  {}  名前={}  PATH={}  バックアップ={}  新しいファイル={}",
                          "  {}  name={}  path={}  backup={}  new file={}",
                          {N(k), A(f.FileName[i]), text(f.FilePath[i]),
                           O(f.FileBackup[i] ? (lang == Language::English ? "ask" : "確認する")
                                             : (lang == Language::English ? "no" : "しない")),
                           O(r.present[i] ? (lang == Language::English ? "present" : "あり")
                                          : (lang == Language::English ? "missing" : "なし"))}));
    }
    for (const Finding& w : r.findings) {
        DisplayText line = w.line > 0 ? Say(lang, "init.ini:{}: [", "init.ini:{}: [", {N(w.line)})
                                      : Say(lang, "init.ini: [", "init.ini: [");
        out.push_back(line.Utf8(w.code).Utf8("] ").Append(w.message));
    }
    out.push_back(r.findings.empty() ? Say(lang, "警告はありません。", "no warnings.")
                                     : Say(lang, "警告: {} 件", "{} warning(s).", {N(static_cast<long long>(r.findings.size()))}));
    return out;
}

}  // namespace tamsork
