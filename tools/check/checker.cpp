#include "checker.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <initializer_list>
#include <map>
#include <set>
#include <string>

#include "core/config.h"
#include "core/path.h"
#include "core/errors.h"
#include "core/ini.h"
#include "core/lookup.h"
#include "core/name_case.h"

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

class Checker {
public:
    Checker(CheckReport& report, const CodePage& cp, Language language)
        : r_(report), cp_(cp), lang_(language) {}

    // The file's bytes, before the parse.
    void LookAtBytes(const std::string& bytes) { CheckEncoding(bytes); }

    // ini: their parse; readme: readme.txt is in the folder.
    void Run(const TMemIniFile& ini, bool readme) {
        CheckLines(ini);
        CheckKeys(ini);
        CheckAppName(ini);
        CheckFileList(ini);
        CheckText(ini);
        if (!readme)
            Add("no-readme", 0,
                Say(lang_,
                    "readme.txt がフォルダーにありません。tamsork は起動時に readme.txt を表示するため、"
                    "これがないと「readme.txt は開けません」と出て起動しません。readme.txt を tamsork.exe と"
                    "同じフォルダーに入れてください。",
                    "there is no readme.txt in the folder: tamsork shows readme.txt when it starts, so without "
                    "it it says \"readme.txt は開けません\" (readme.txt can't be opened) and does not start. Put a "
                    "readme.txt beside tamsork.exe."),
                "readme.txt");
        if (Trim(r_.fields->AppName).empty())
            Add("no-appname", 0,
                Say(lang_, "INIT/APPNAME がないか空です。ゲームが見つからず、アップデートできません。",
                    "INIT/APPNAME is missing or empty: the game is never found and nothing can be updated."));
        if (r_.fields->FileCount == 0 && r_.deleteName.empty())
            Add("no-files", 0,
                Say(lang_,
                    "ファイル一覧も削除の一覧も空です (FILES/NAME1 と DELETE/NAME1 がないか空です)。何もアップデート"
                    "されません。",
                    "both the file list and the list of removals are empty (FILES/NAME1 and DELETE/NAME1 are "
                    "missing or empty): nothing is updated."));
        std::stable_sort(r_.findings.begin(), r_.findings.end(), [](const Finding& a, const Finding& b) {
            return (a.line == 0 ? INT_MAX : a.line) < (b.line == 0 ? INT_MAX : b.line);
        });
    }

private:
    void Add(std::string_view code, std::int32_t line, DisplayText message, std::string_view file = "init.ini") {
        r_.findings.push_back({code, line, std::move(message), file});
    }

    // The characters of text, each a view of its one or two bytes.
    std::vector<std::string_view> Characters(std::string_view text) const {
        std::vector<std::string_view> out;
        for (size_t i = 0; i < text.size();) {
            size_t n = cp_.IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
            out.push_back(text.substr(i, n));
            i += n;
        }
        return out;
    }
    // The parts of a path between its separators ("\" or "/" of their own).
    std::vector<std::string_view> Components(std::string_view path) const {
        std::vector<std::string_view> out;
        size_t start = 0, at = 0;
        for (std::string_view c : Characters(path)) {
            if (c == "\\" || c == "/") {
                out.push_back(path.substr(start, at - start));
                start = at + 1;
            }
            at += c.size();
        }
        out.push_back(path.substr(start));
        return out;
    }
    bool HasFolderPart(std::string_view name) const { return Components(name).size() > 1; }

    static constexpr std::string_view kFullWidthSpace = "\x81\x40";
    bool FullWidth() const { return cp_.IsLeadByte(0x81); }
    // text without the full-width spaces (and bytes of 0x20 or less) at its
    // front, its back or both, found in one walk over its characters.
    std::string_view WithoutFullWidthSpaces(std::string_view text, bool front, bool back) const {
        size_t begin = std::string_view::npos, end = 0;
        for (size_t i = 0; i < text.size();) {
            size_t n = cp_.IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
            bool blank = (n == 1 && static_cast<unsigned char>(text[i]) <= 0x20) ||
                         (FullWidth() && text.substr(i, n) == kFullWidthSpace);
            if (!blank || (!front && begin == std::string_view::npos)) {
                if (begin == std::string_view::npos) begin = i;
                if (!blank || !back) end = i + n;
            }
            i += n;
        }
        if (begin == std::string_view::npos) return text.substr(0, 0);
        if (!back) end = text.size();
        return text.substr(begin, end - begin);
    }
    std::string_view WithoutTrailingFullWidthSpaces(std::string_view text) const {
        return WithoutFullWidthSpaces(text, false, true);
    }
    bool EndsWithFullWidthSpaceAfterBracket(std::string_view text) const {
        std::string_view bare = WithoutTrailingFullWidthSpaces(text);
        return bare.size() < text.size() && !bare.empty() && bare.back() == ']';
    }
    static bool Quoted(std::string_view v) {
        return !v.empty() && (v.front() == '"' || v.back() == '"' || v.front() == '\'' || v.back() == '\'');
    }
    static std::string_view Unquoted(std::string_view v) {
        while (!v.empty() && (v.front() == '"' || v.front() == '\'')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == '"' || v.back() == '\'')) v.remove_suffix(1);
        return v;
    }

    // The value of NAMEk or PATHk as a place inside the install (and the
    // update) folder. False when a finding was made for it.
    bool CheckPlace(const IniLine* line, std::string_view key, int k) {
        if (!line || line->value.empty()) return true;
        std::string_view v = line->value;
        bool sound = true;
        if (Quoted(v)) {
            bool path = key == "PATH";
            Add("quotes", line->number,
                Say(lang_,
                    "{}{} の値が引用符で囲まれています。tamsork は引用符も{}の一部として読むため、{}"
                    "引用符を外してください: {}{}={}",
                    "the value of {}{} is in quotation marks: tamsork reads the marks as part of the {}, so {} "
                    "Drop them: {}{}={}",
                    {O(key), N(k), O(path ? (lang_ == Language::English ? "folder name" : "フォルダー名")
                                          : (lang_ == Language::English ? "file name" : "ファイル名")),
                     O(path ? (lang_ == Language::English ? "the folder is never found and the file is not updated."
                                                          : "フォルダーが見つからず、このファイルはアップデートされません。")
                            : (lang_ == Language::English ? "the file is never found."
                                                          : "このファイルは見つかりません。")),
                     O(key), N(k), A(Unquoted(v))}));
            sound = false;
        }
        if (key == "PATH" && v.find('{') != std::string_view::npos && v.find('}') != std::string_view::npos) {
            Add("path-constant", line->number,
                Say(lang_,
                    "PATH{} の「{}」に Inno Setup の定数 ({app} など) があります。tamsork は定数を置き換えず、"
                    "そのままの名前のフォルダーを探します。PATH にはインストール先から見たフォルダーだけを書きます"
                    " ({app}\\data\\ なら PATH{}=data\\)。",
                    "PATH{} \"{}\" holds an Inno Setup constant ({app} or the like): tamsork does not replace "
                    "constants and looks for a folder of that very name. PATH holds only the folder as seen from "
                    "the install folder ({app}\\data\\ becomes PATH{}=data\\).",
                    {N(k), A(v), N(k)}));
            return false;
        }
        std::vector<std::string_view> parts = Components(v);
        bool drive = v.size() >= 2 && v[1] == ':' && ((v[0] >= 'A' && v[0] <= 'Z') || (v[0] >= 'a' && v[0] <= 'z'));
        bool unc = parts.size() >= 3 && parts[0].empty() && parts[1].empty();
        if (drive || unc) {
            Add("path-absolute", line->number,
                key == "PATH"
                    ? Say(lang_,
                          "PATH{} の「{}」は{}です。PATH はいつもインストール先のフォルダーの後ろに付けられるので、"
                          "別の場所は指せません。インストール先から見たフォルダーを書いてください (例: PATH{}=data\\)。",
                          "PATH{} \"{}\" is {}: PATH always goes after the install folder, so it can't point "
                          "anywhere else. Write the folder as seen from the install folder (PATH{}=data\\, say).",
                          {N(k), A(v), O(drive ? (lang_ == Language::English ? "a path with a drive" : "ドライブ付きのパス")
                                               : (lang_ == Language::English ? "a network (UNC) path" : "ネットワーク (UNC) のパス")),
                           N(k)})
                    : Say(lang_,
                          "NAME{} の「{}」は{}です。NAME はアップデート用フォルダーとインストール先の中のファイル名"
                          "です。ファイル名だけを書いてください。",
                          "NAME{} \"{}\" is {}: NAME is a file name inside the update folder and the install "
                          "folder. Write the file name only.",
                          {N(k), A(v), O(drive ? (lang_ == Language::English ? "a path with a drive" : "ドライブ付きのパス")
                                               : (lang_ == Language::English ? "a network (UNC) path" : "ネットワーク (UNC) のパス"))}));
            return false;
        }
        for (std::string_view part : parts)
            if (part == "..") {
                Add("path-parent", line->number,
                    Say(lang_,
                        "{}{} の「{}」に「..」があります。「..」は一つ上のフォルダーを指し、インストール先の外に"
                        "ファイルを書くことになります。インストール先の中のフォルダーだけを書いてください。",
                        "{}{} \"{}\" holds \"..\", which climbs to the folder above: the file would be written "
                        "outside the install folder. Name only folders inside the install folder.",
                        {O(key), N(k), A(v)}));
                return false;
            }
        return sound;
    }

    // APPNAME as the .iss or the registry shows it, but not as tamsork
    // looks for it.
    void CheckAppName(const TMemIniFile& ini) {
        const IniLine* line = ini.FindKey("INIT", "APPNAME");
        AnsiString id = Trim(r_.fields->AppName);
        if (!line || id.empty()) return;
        std::string_view fixed = Unquoted(WithoutFullWidthSpaces(id, true, true));
        fixed = WithoutFullWidthSpaces(fixed, true, true);
        if (fixed.substr(0, 2) == "{{") fixed.remove_prefix(1);
        bool is1 = fixed.size() >= 4 && cp_.Upper(fixed.substr(fixed.size() - 4)) == "_IS1";
        if (is1) fixed.remove_suffix(4);
        auto fix = [&] { return A(fixed); };
        if (id.substr(0, 2) == "{{" || (Unquoted(id).substr(0, 2) == "{{"))
            Add("appname-braces", line->number,
                Say(lang_,
                    "APPNAME が「{{」で始まっています。.iss の AppId={{...} の「{{」は「{」一つを表す書き方で、"
                    "本当の ID は「{」一つで始まります。APPNAME={} と書いてください。",
                    "APPNAME starts with \"{{\": in the .iss, AppId={{...} is how \"{\" is written, and the real id "
                    "starts with one \"{\". Write APPNAME={}.",
                    {fix()}));
        if (is1)
            Add("appname-is1", line->number,
                Say(lang_,
                    "APPNAME が「_is1」で終わっています。「_is1」は tamsork が自分で付けるので、"
                    "レジストリーのキー名から写すときは外してください。APPNAME={} と書いてください。",
                    "APPNAME ends with \"_is1\": tamsork adds \"_is1\" itself, so drop it when copying the "
                    "registry key's name. Write APPNAME={}.",
                    {fix()}));
        if (FullWidth() && WithoutFullWidthSpaces(id, true, true).size() < id.size())
            Add("appname-space", line->number,
                Say(lang_,
                    "APPNAME の前か後ろに全角スペースがあります (目に見えません)。全角スペースは取り除かれず ID の"
                    "一部になるため、ゲームが見つかりません。APPNAME={} と書いてください。",
                    "APPNAME has a full-width space (invisible) before or after it: full-width spaces are not "
                    "trimmed and become part of the id, so the game is never found. Write APPNAME={}.",
                    {fix()}));
        if (IsBareGuid(id))
            Add("appname-guid", line->number,
                Say(lang_,
                    "APPNAME が「{」「}」のない GUID です。Inno Setup の AppId が GUID なら、本当の ID は"
                    "「{」で始まり「}」で終わります (.iss の AppId={{{}} の ID は {{}})。APPNAME={{}} と書いてください。",
                    "APPNAME is a GUID without its braces: when Inno Setup's AppId is a GUID, the real id starts "
                    "with \"{\" and ends with \"}\" (the id of AppId={{{}} in the .iss is {{}}). Write APPNAME={{}}.",
                    {A(id), A(id), A(id)}));
        if (Quoted(id) || Quoted(WithoutFullWidthSpaces(id, true, true)))
            Add("quotes", line->number,
                Say(lang_,
                    "APPNAME が引用符で囲まれています。引用符も ID の一部として読まれるため、ゲームが見つかりません。"
                    "APPNAME={} と書いてください。",
                    "APPNAME is in quotation marks: the marks are read as part of the id, so the game is never "
                    "found. Write APPNAME={}.",
                    {fix()}));
    }

    // 8-4-4-4-12 hexadecimal digits and nothing else.
    static bool IsBareGuid(std::string_view id) {
        if (id.size() != 36) return false;
        for (size_t i = 0; i < id.size(); ++i) {
            char c = id[i];
            bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
                return false;
        }
        return true;
    }

    // Keys and sections that tamsork never reads.
    void CheckKeys(const TMemIniFile& ini) {
        const auto& sections = ini.Sections();
        std::int32_t init = ini.FindSection("INIT"), files = ini.FindSection("FILES"),
                     deletes = ini.FindSection("DELETE");
        for (size_t s = 0; s < sections.size(); ++s) {
            auto self = static_cast<std::int32_t>(s);
            if (ini.FindSection(sections[s].name) != self) continue;  // dup-section says it
            if (self != init && self != files && self != deletes) {
                Add("unknown-section", sections[s].headerLine,
                    Say(lang_,
                        "セクション [{}] は tamsork が読みません。tamsork が読むのは [INIT]、[FILES]、[DELETE] だけで、"
                        "このセクションのキーはすべて無視されます。{}",
                        "tamsork never reads section [{}]: it reads [INIT], [FILES] and [DELETE] only, and every key of "
                        "this one is ignored. {}",
                        {A(sections[s].name), O(Suggestion(sections[s].name))}));
                continue;
            }
            bool afterBadHeader = false;  // its bad-header finding explains the keys after it
            for (auto i = sections[s].firstLine; i < sections[s].endLine; ++i) {
                const IniLine& line = ini.Lines()[static_cast<size_t>(i)];
                afterBadHeader = afterBadHeader || line.LooksLikeHeader();
                if (line.kind != IniLine::Kind::Key || afterBadHeader) continue;
                AnsiString name = cp_.Upper(line.name);
                bool listKey = ListKeyNumber(name, "NAME") || ListKeyNumber(name, "PATH") ||
                               ListKeyNumber(name, "BACKUP") || ListKeyNumber(name, "FROM") ||
                               ListKeyNumber(name, "NEWFOLDER");
                if (self == init && name != "TITLE" && name != "TEXT" && name != "APPNAME" && name != "MANIFEST" &&
                    name != "REFUSEMODIFIED")
                    Add("unknown-key", line.number,
                        listKey ? Say(lang_,
                                      "キー {} は [INIT] にあるため読まれません。ファイル一覧のキーは [FILES] に書いてください。",
                                      "key {} is in [INIT] and never read: the keys of the file list belong in [FILES].",
                                      {A(line.name)})
                                : Say(lang_,
                                      "キー {} は tamsork が読みません。[INIT] で読むのは TITLE、TEXT、APPNAME、MANIFEST、"
                                      "REFUSEMODIFIED だけです。綴りを確かめてください。",
                                      "tamsork never reads key {}: in [INIT] it reads TITLE, TEXT, APPNAME, MANIFEST and "
                                      "REFUSEMODIFIED only. Check the spelling.",
                                      {A(line.name)}));
                if (self == files && name.compare(0, 4, "NAME") != 0 && !listKey)  // NAME keys: name-unread
                    Add("unknown-key", line.number,
                        Say(lang_,
                            "キー {} は tamsork が読みません。[FILES] で読むのは NAMEk、PATHk、BACKUPk、FROMk、"
                            "NEWFOLDERk (k は 1 から1000 までの番号、先頭に 0 を付けない) だけです。綴りを確かめてください。",
                            "tamsork never reads key {}: in [FILES] it reads NAMEk, PATHk, BACKUPk, FROMk and "
                            "NEWFOLDERk only (k a number from 1 to 1000, without leading zeros). Check the spelling.",
                            {A(line.name)}));
                if (self == deletes && name.compare(0, 4, "NAME") != 0 && !ListKeyNumber(name, "PATH") &&
                    !ListKeyNumber(name, "FOLDER"))
                    Add("unknown-key", line.number,
                        Say(lang_,
                            "キー {} は tamsork が読みません。[DELETE] で読むのは NAMEk、PATHk、FOLDERk (k は 1 から"
                            "1000 までの番号、先頭に 0 を付けない) だけです。綴りを確かめてください。",
                            "tamsork never reads key {}: in [DELETE] it reads NAMEk, PATHk and FOLDERk only (k a "
                            "number from 1 to 1000, without leading zeros). Check the spelling.",
                            {A(line.name)}));
            }
        }
    }
    // True when upperName is prefix and a number 1 to kMaxFiles as tamsork writes it.
    static bool ListKeyNumber(std::string_view upperName, std::string_view prefix) {
        if (upperName.substr(0, prefix.size()) != prefix) return false;
        std::string_view digits = upperName.substr(prefix.size());
        int k = 0;
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
        return !digits.empty() && digits.front() != '0' && ec == std::errc() &&
               ptr == digits.data() + digits.size() && k <= kMaxFiles;
    }
    std::string Suggestion(std::string_view name) const {
        AnsiString upper = cp_.Upper(name);
        bool english = lang_ == Language::English;
        if (upper.find("FILE") != std::string::npos) return english ? "Did you mean [FILES]?" : "[FILES] のつもりなら、そう書いてください。";
        if (upper.find("INI") != std::string::npos) return english ? "Did you mean [INIT]?" : "[INIT] のつもりなら、そう書いてください。";
        return "";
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
        if (!firstLineReported_) CheckUtf8WithoutMark(std::string_view(b).substr(0, b.find('\0')));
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

    // Notepad's default, UTF-8 without a byte-order mark: tamsork reads the
    // bytes as Shift-JIS. Text that is valid UTF-8 with Japanese characters
    // in it, or valid UTF-8 that is no valid Shift-JIS, was saved so; real
    // Shift-JIS Japanese is almost never valid UTF-8.
    // Where the first non-ASCII byte of b stands when b was saved as UTF-8
    // rather than Shift-JIS; npos otherwise.
    static size_t SavedAsUtf8(std::string_view b) {
        bool japanese = false;
        size_t firstHigh = std::string_view::npos;
        for (size_t i = 0; i < b.size();) {
            auto c = static_cast<unsigned char>(b[i]);
            if (c < 0x80) {
                ++i;
                continue;
            }
            if (firstHigh == std::string_view::npos) firstHigh = i;
            size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
            if (n == 0 || i + n > b.size()) return std::string_view::npos;
            std::uint32_t cp = c & (0x7F >> n);
            for (size_t k = 1; k < n; ++k) {
                auto t = static_cast<unsigned char>(b[i + k]);
                if ((t & 0xC0) != 0x80) return std::string_view::npos;
                cp = cp << 6 | (t & 0x3F);
            }
            if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
                return std::string_view::npos;
            japanese = japanese || (cp >= 0x3000 && cp <= 0x30FF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
                       (cp >= 0xFF00 && cp <= 0xFFEF);
            i += n;
        }
        if (firstHigh == std::string_view::npos || (!japanese && PlausibleShiftJis(b))) return std::string_view::npos;
        return firstHigh;
    }

public:
    // The manifest that INIT/MANIFEST names, against init.ini and, with a
    // hasher, against the files beside it.
    void CheckManifest(const TMemIniFile& ini, const Path& programFolder, FileSystem& files, FileHasher* hasher) {
        const FormFields& f = *r_.fields;
        const IniLine* line = ini.FindKey("INIT", "MANIFEST");
        std::int32_t at = line ? line->number : 0;
        if (f.Manifest.empty()) {
            if (const IniLine* refuse = ini.FindKey("INIT", "REFUSEMODIFIED"); refuse && f.RefuseModified)
                Add("refuse-no-manifest", refuse->number,
                    Say(lang_,
                        "REFUSEMODIFIED=1 はマニフェスト (MANIFEST) があるときだけ働きます。MANIFEST がないので、"
                        "書き換えられたファイルも断られずに置き換えられます。tamsork-make で作るとマニフェストが付きます。",
                        "REFUSEMODIFIED=1 works only with a manifest (MANIFEST): without one, a modified file is "
                        "replaced, not refused. tamsork-make writes a manifest."));
            return;
        }
        if (OutsideFolder(f.Manifest)) {
            Add("manifest-outside", at,
                Say(lang_,
                    "MANIFEST の「{}」はアップデート用フォルダーの外を指しています。マニフェストはアップデート用フォルダー"
                    "の中に置き、そこから見た名前を書いてください (例: MANIFEST=manifest.txt)。",
                    "MANIFEST \"{}\" points outside the update folder: put the manifest inside the update folder "
                    "and write its name as seen from there (MANIFEST=manifest.txt, say).",
                    {A(f.Manifest)}));
            return;
        }
        std::string text;
        Path path = programFolder + "\\" + Utf8From932(f.Manifest);
        if (!files.FileExists(path) || !files.ReadWholeFile(path, text)) {
            Add("manifest-missing", at,
                Say(lang_,
                    "MANIFEST の「{}」がアップデート用フォルダーにありません (または読めません)。tamsork はダウンロードが"
                    "壊れているとみなし、何も変えずにアップデートを断ります。tamsork-make で作り直してください。",
                    "MANIFEST \"{}\" is not in the update folder (or can't be read): tamsork takes the download for "
                    "damaged and refuses the update, changing nothing. Make the update again with tamsork-make.",
                    {A(f.Manifest)}));
            return;
        }
        std::string error;
        if (!ParseManifest(text, r_.manifest, error)) {
            Add("manifest-malformed", at,
                Say(lang_,
                    "マニフェスト「{}」が読めない形です ({})。tamsork はダウンロードが壊れているとみなし、何も変えずに"
                    "アップデートを断ります。tamsork-make で作り直してください。",
                    "the manifest \"{}\" is malformed ({}): tamsork takes the download for damaged and refuses the "
                    "update, changing nothing. Make the update again with tamsork-make.",
                    {A(f.Manifest), O(error)}));
            return;
        }
        r_.manifestRead = true;
        std::map<std::string, const ManifestFile*> made;
        for (const ManifestFile& file : r_.manifest.files) made.emplace(UpperName(file.path), &file);
        std::map<std::string, bool> touched;  // shipped or removed, by key
        std::int32_t files_ = ini.FindSection("FILES"), deletes = ini.FindSection("DELETE");
        for (int k = 1; k <= f.FileCount; ++k) {
            auto i = static_cast<size_t>(k - 1);
            const IniLine* nameLine = ini.FindKeyIn(files_, Numbered("NAME", k));
            const IniLine* fromLine = ini.FindKeyIn(files_, Numbered("FROM", k));
            std::int32_t nameAt = nameLine ? nameLine->number : 0;
            std::string target = ManifestPath(f.FilePath[i] + f.FileName[i]);
            touched[UpperName(target)] = true;
            auto file = made.find(UpperName(target));
            if (file == made.end()) {
                Add("manifest-entry", nameAt,
                    Say(lang_,
                        "NAME{} の「{}」がマニフェストにありません。tamsork は書いたファイルを確かめられず、アップデートを"
                        "断ります。init.ini を手で書き足したなら、tamsork-make で作り直してください。",
                        "NAME{} \"{}\" is not in the manifest: tamsork can't prove the file it writes and refuses the "
                        "update. If init.ini was added to by hand, make the update again with tamsork-make.",
                        {N(k), O(target)}));
                continue;
            }
            std::uintmax_t size = 0;
            std::string sha;
            const AnsiString& from = r_.from[i];
            if (!hasher || !r_.present[i] || OutsideFolder(from)) continue;
            if (!hasher->HashFile(programFolder + "\\" + Utf8From932(from.empty() ? f.FileName[i] : from), size, sha))
                continue;
            if (size != file->second->size || sha != file->second->sha256)
                Add("manifest-differs", fromLine ? fromLine->number : nameAt,
                    Say(lang_,
                        "{} の新しいファイルはマニフェストの記録と違います ({} バイト、記録では {} バイト{})。作った後に"
                        "書き換えられたか、壊れています。tamsork はこのアップデートを断ります。tamsork-make で作り直して"
                        "ください。",
                        "the new file of {} differs from the manifest ({} bytes, the manifest says {}{}): it was changed "
                        "after making, or is damaged. tamsork refuses this update. Make the update again with "
                        "tamsork-make.",
                        {O(target), N(static_cast<long long>(size)), N(static_cast<long long>(file->second->size)),
                         O(size != file->second->size ? ""
                                                      : lang_ == Language::English ? ", other contents" : "、中身が違います")}));
        }
        for (size_t i = 0; i < r_.deleteName.size(); ++i) {
            if (f.DeleteFolder[i]) continue;
            const IniLine* nameLine = ini.FindKeyIn(deletes, Numbered("NAME", static_cast<int>(i + 1)));
            std::string target = ManifestPath(r_.deletePath[i] + r_.deleteName[i]);
            touched.emplace(UpperName(target), false);
            if (made.count(UpperName(target)))
                Add("manifest-entry", nameLine ? nameLine->number : 0,
                    Say(lang_,
                        "[DELETE] NAME{} の「{}」は、マニフェストでは新しい版にあるファイルです。tamsork は消したうえで"
                        "足りないとみなします。どちらが正しいか確かめ、tamsork-make で作り直してください。",
                        "[DELETE] NAME{} \"{}\" is a file of the new build by the manifest: tamsork would remove it "
                        "and then miss it. Check which is right and make the update again with tamsork-make.",
                        {N(static_cast<long long>(i + 1)), O(target)}));
        }
        std::set<std::string> said;
        for (const ManifestOld& old : r_.manifest.old)
            if (!touched.count(UpperName(old.file.path)) && said.insert(UpperName(old.file.path)).second)
                Add("manifest-entry", at,
                    Say(lang_,
                        "マニフェストには「{}」の古い版が書かれていますが、init.ini はこのファイルを送りも消しもしません。"
                        "init.ini を手で変えたなら、tamsork-make で作り直してください。",
                        "the manifest lists old versions of \"{}\", which init.ini neither ships nor removes. If "
                        "init.ini was changed by hand, make the update again with tamsork-make.",
                        {O(old.file.path)}));
    }

    // readme.txt's bytes: the readme is shown as Shift-JIS text.
    void LookAtReadme(std::string_view b) {
        auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
        std::int32_t line = 0;
        std::string_view how;
        if (b.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF) ||
                              (at(0) != 0 && at(1) == 0) || (at(0) == 0 && at(1) != 0))) {
            line = 1;
            how = "UTF-16";
        } else if (b.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
            line = 1;
            how = "UTF-8";
        } else if (size_t high = SavedAsUtf8(b.substr(0, b.find('\0'))); high != std::string_view::npos) {
            line = 1;
            for (size_t i = 0; i < high; ++i) line += b[i] == '\n' || (b[i] == '\r' && (i + 1 == high || b[i + 1] != '\n'));
            how = "UTF-8";
        }
        if (line > 0)
            Add("readme-encoding", line,
                Say(lang_,
                    "readme.txt が {} で保存されています。tamsork は readme.txt を Shift-JIS として表示するため、"
                    "プレイヤーには文字化けして見えます。Shift-JIS (メモ帳では「ANSI」) で保存し直してください。",
                    "readme.txt is saved as {}: tamsork shows readme.txt as Shift-JIS text, so players see it "
                    "garbled. Save it again as Shift-JIS (\"ANSI\" in Notepad on a Japanese Windows).",
                    {O(how)}),
                "readme.txt");
    }

private:
    void CheckUtf8WithoutMark(std::string_view b) {
        size_t firstHigh = SavedAsUtf8(b);
        if (firstHigh == std::string_view::npos) return;
        std::int32_t line = 1;
        for (size_t i = 0; i < firstHigh; ++i)
            line += b[i] == '\n' || (b[i] == '\r' && (i + 1 == firstHigh || b[i + 1] != '\n'));
        Add("utf8-no-bom", line,
            Say(lang_,
                "UTF-8 (BOM なし) で保存されています。tamsork は Shift-JIS として読むため、タイトルや状態表示の"
                "日本語は化け、日本語の名前のファイルは見つかりません。メモ帳なら「名前を付けて保存」で文字コードを"
                "「ANSI」(日本語版 Windows では Shift-JIS) にして保存し直してください。",
                "the file is saved as UTF-8 without a byte-order mark: tamsork reads it as Shift-JIS, so Japanese "
                "in the caption and status text is garbled and files with Japanese names are never found. Save it "
                "again as Shift-JIS (in Notepad: Save As, encoding \"ANSI\" on a Japanese Windows)."));
    }
    // Every byte a character of code page 932's structure: single bytes
    // below 0x80 or half-width katakana, or a lead byte and a trail byte.
    static bool PlausibleShiftJis(std::string_view b) {
        for (size_t i = 0; i < b.size(); ++i) {
            auto c = static_cast<unsigned char>(b[i]);
            if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
            if (!((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) || i + 1 == b.size()) return false;
            auto t = static_cast<unsigned char>(b[++i]);
            if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
        }
        return true;
    }

    void CheckLines(const TMemIniFile& ini) {
        const auto& sections = ini.Sections();
        for (const IniLine& line : ini.Lines()) {
            if (line.number == 1 && firstLineReported_) continue;
            if (line.LooksLikeHeader()) {
                if (EndsWithFullWidthSpaceAfterBracket(line.text))
                    Add("bad-header", line.number,
                        Say(lang_,
                            "見出しの「]」の後ろに全角スペースがあります (目に見えません)。このため見出しになりません。"
                            "「]」の後ろの全角スペースを消してください: {}",
                            "a full-width space (invisible) follows the \"]\" of the header, so it is no header. "
                            "Delete the full-width space after \"]\": {}",
                            {A(WithoutTrailingFullWidthSpaces(line.text))}));
                else if (line.section >= 0)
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
            std::int32_t lastOfName = ini.FindSection(sections[s].name);
            if (lastOfName == self) continue;
            const IniSection& last = sections[static_cast<size_t>(lastOfName)];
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
            const IniLine* winner = ini.FindKeyIn(line.section, line.name);
            if (winner == &line) continue;
            Add("dup-key", line.number,
                Say(lang_, "キー {} は [{}] の {} 行目にもあります。最後のものが使われ、この行は無視されます。",
                    "key {} occurs again in [{}] on line {}: the last one wins, this line is ignored.",
                    {A(line.name), A(sections[static_cast<size_t>(line.section)].name), N(winner->number)}));
        }
    }

    // NAME keys of a list's section that the list never reaches; end is
    // the number of the NAME that ended it.
    void CheckNameKeys(const TMemIniFile& ini, std::int32_t section, int end, bool files) {
        const IniSection& sec = ini.Sections()[static_cast<size_t>(section)];
        Arg list = O(files ? (lang_ == Language::English ? "the file list" : "ファイル一覧")
                           : (lang_ == Language::English ? "the list of [DELETE]" : "[DELETE] の一覧"));
        for (auto i = sec.firstLine; i < sec.endLine; ++i) {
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
                const IniLine* ender = ini.FindKeyIn(section, Numbered("NAME", end));
                Add("name-gap", line.number,
                    ender ? Say(lang_,
                                "{} は読まれません。NAME{} ({} 行目) が空なので、{}はそこで終わります。"
                                "番号は 1 から飛ばさずに付けてください。",
                                "{} is never read: NAME{} (line {}) is empty, so {} ends there. Number "
                                "the files from 1 without a gap.",
                                {A(line.name), N(end), N(ender->number), list})
                          : Say(lang_,
                                "{} は読まれません。NAME{} がないので、{}はその前で終わります。"
                                "番号は 1 から飛ばさずに付けてください。",
                                "{} is never read: there is no NAME{}, so {} ends before it. Number "
                                "the files from 1 without a gap.",
                                {A(line.name), N(end), list}));
            }
        }
    }

    // A target as Windows compares it: "/" as "\", no empty parts, each
    // letter upper-cased as the file system does (full-width ones too).
    std::string TargetKey(std::string_view path, std::string_view name) const {
        std::string joined = std::string(path) + "\\" + std::string(name);
        return UpperName(ManifestPath(joined));
    }

    // A target as the manifest writes it: UTF-8, "\" between its parts.
    std::string ManifestPath(std::string_view ansi) const {
        AnsiString out;
        bool afterSeparator = true;  // no empty part, none at the front
        for (std::string_view ch : Characters(ansi)) {
            bool separator = ch == "\\" || ch == "/";
            if (separator && afterSeparator) continue;
            out += separator ? std::string_view("\\") : ch;
            afterSeparator = separator;
        }
        if (afterSeparator && !out.empty()) out.pop_back();  // a separator at the end
        return Utf8From932(out);
    }

    std::string_view Noun(bool folder) const {
        return lang_ == Language::English ? (folder ? "folder" : "file") : (folder ? "フォルダー" : "ファイル");
    }

    // A FROM value that leaves the update folder: a drive, a network path or "..".
    bool OutsideFolder(std::string_view v) const {
        std::vector<std::string_view> parts = Components(v);
        bool drive = v.size() >= 2 && v[1] == ':';
        bool rooted = !v.empty() && (v.front() == '\\' || v.front() == '/');
        return drive || rooted || std::find(parts.begin(), parts.end(), "..") != parts.end();
    }

    void CheckFileList(const TMemIniFile& ini) {
        const FormFields& f = *r_.fields;
        std::int32_t files = ini.FindSection("FILES");
        std::int32_t deletes = ini.FindSection("DELETE");
        // Each file target once, and each folder of [DELETE] once: the first
        // line that names it, by its key, and whether that line is in [FILES].
        // A folder removed and a file made of its name is a change of type.
        std::map<std::string, std::pair<std::int32_t, bool>> targets, folders;
        std::vector<std::pair<std::string, std::int32_t>> made;  // [FILES] targets and their lines
        auto once = [&](std::string_view path, std::string_view name, std::int32_t line, std::string_view key, int k,
                        bool folder = false) {
            bool listed = key == "NAME";
            std::string target = TargetKey(path, name);
            if (listed) made.emplace_back(target, line);
            auto [seen, first] = (folder ? folders : targets).emplace(target, std::pair{line, listed});
            if (first) return;
            if (listed != seen->second.second)
                Add("dup-target", line,
                    Say(lang_,
                        "{}{} の「{}」は、{} 行目の{}と同じファイルです (Windows は大文字と小文字、全角の大文字と小文字、"
                        "「/」と「\\」を区別しません)。[FILES] と [DELETE] が同じファイルを指すと、tamsork はアップデートを"
                        "始めません。どちらか一方だけを書いてください。",
                        "{}{} \"{}\" is the same file as the {} on line {} (Windows does not tell upper from lower "
                        "case, full-width letters included, nor \"/\" from \"\\\"). When [FILES] and [DELETE] name "
                        "one file, tamsork does not start the update. Keep one of the two.",
                        lang_ == Language::English
                            ? std::initializer_list<Arg>{O(key), N(k), A(std::string(path) + std::string(name)),
                                                         O(listed ? "removal" : "file list entry"), N(seen->second.first)}
                            : std::initializer_list<Arg>{O(key), N(k), A(std::string(path) + std::string(name)),
                                                         N(seen->second.first), O(listed ? "削除" : "ファイル一覧の項目")}));
            else
                Add("dup-target", line,
                    Say(lang_,
                        "{}{} は{}「{}」を指していますが、{} 行目も同じ{}を指しています (大文字と小文字、全角の大文字と"
                        "小文字、「/」と「\\」は区別されません)。一つの{}には一つの項目だけを書いてください。",
                        "{}{} names the {} \"{}\", and so does line {} (Windows does not tell upper from lower "
                        "case, full-width letters included, nor \"/\" from \"\\\"). Give each {} one entry only.",
                        {O(key), N(k), O(Noun(folder)), A(std::string(path) + std::string(name)),
                         N(seen->second.first), O(Noun(folder)), O(Noun(folder))}));
        };
        if (deletes >= 0) CheckNameKeys(ini, deletes, static_cast<int>(r_.deleteName.size()) + 1, false);
        if (files < 0) {
            CheckDeletes(ini, deletes, once);
            return;
        }
        CheckNameKeys(ini, files, f.FileCount + 1, true);

        for (int k = 1; k <= f.FileCount; ++k) {
            const AnsiString& name = f.FileName[static_cast<size_t>(k - 1)];
            const IniLine* nameLine = ini.FindKeyIn(files, Numbered("NAME", k));
            std::int32_t nameAt = nameLine ? nameLine->number : 0;
            const AnsiString& from = r_.from[static_cast<size_t>(k - 1)];
            const IniLine* fromLine = ini.FindKeyIn(files, Numbered("FROM", k));
            if (!from.empty() && OutsideFolder(from))
                Add("from-outside", fromLine ? fromLine->number : nameAt,
                    Say(lang_,
                        "FROM{} の「{}」はアップデート用フォルダーの外を指しています。FROM はアップデート用フォルダー"
                        "から見た場所で、ドライブ、先頭の「\\」、「..」は書けません。新しいファイルをアップデート用"
                        "フォルダーの中に置き、そこから見た場所を書いてください (例: FROM{}=game\\{})。",
                        "FROM{} \"{}\" points outside the update folder: FROM is a place as seen from the update "
                        "folder, without a drive, a leading \"\\\" or \"..\". Put the new file inside the update "
                        "folder and write its place from there (FROM{}=game\\{}, say).",
                        {N(k), A(from), N(k), A(f.FilePath[static_cast<size_t>(k - 1)] + name)}));
            else if (!from.empty() && !r_.present[static_cast<size_t>(k - 1)])
                Add("from-missing", fromLine ? fromLine->number : nameAt,
                    Say(lang_,
                        "FROM{} の「{}」がアップデート用フォルダーにありません。tamsork は何も変えずに止まり、"
                        "zip ファイルをすべて展開し直すようプレイヤーに言います。場所と綴りを確かめてください。",
                        "FROM{} \"{}\" is not in the update folder: tamsork stops with nothing changed and tells the "
                        "player to extract the whole zip file again. Check the place and the spelling.",
                        {N(k), A(from)}));
            else if (from.empty() && !HasFolderPart(name) &&
                     (cp_.Upper(name) == "README.TXT" || cp_.Upper(name) == "INIT.INI"))
                Add("own-file", nameAt,
                    Say(lang_,
                        "NAME{} の「{}」は、FROM{} がないのでアップデート用フォルダーの {} (tamsork 自身の説明書か"
                        "設定) から取られ、それがゲームに入ります。ゲームの {} はアップデート用フォルダーの別の"
                        "フォルダーに置き、その場所を書いてください: FROM{}=game\\{}{}",
                        "NAME{} \"{}\" has no FROM{}, so it is taken from the update folder's {} (tamsork's own "
                        "readme or settings) and that goes into the game. Put the game's {} in a sub-folder of the "
                        "update folder and write its place: FROM{}=game\\{}{}",
                        {N(k), A(name), N(k), A(name), A(name), N(k), A(f.FilePath[static_cast<size_t>(k - 1)]),
                         A(name)}));
            else if (!r_.present[static_cast<size_t>(k - 1)])
                Add("file-missing", nameAt,
                    Say(lang_,
                        "ファイル「{}」(NAME{}) がフォルダーにありません。tamsork はこのファイルを何も言わずに"
                        "飛ばします。",
                        "the file \"{}\" of NAME{} is not in the folder: tamsork passes over it without a message.",
                        {A(name), N(k)}));

            CheckPlace(nameLine, "NAME", k);
            const AnsiString& path = f.FilePath[static_cast<size_t>(k - 1)];
            const IniLine* pathLine = ini.FindKeyIn(files, Numbered("PATH", k));
            bool pathSound = CheckPlace(pathLine, "PATH", k);
            // A "/" at the end works: Windows takes it as a separator.
            if (pathSound && !path.empty() && !EndsWithBackslash(path, cp_) && path.back() != '/') {
                Add("path-backslash", pathLine ? pathLine->number : nameAt,
                    Say(lang_,
                        "PATH{} の「{}」が「\\」で終わっていません。PATH と NAME の間には何も足されないので、"
                        "インストール先には別の名前のファイル「{}」ができます。PATH{}={}\\ と書いてください。",
                        "PATH{} \"{}\" does not end with \"\\\": nothing is put between PATH and NAME, so the "
                        "install gets a file of another name, \"{}\". Write PATH{}={}\\.",
                        {N(k), A(path), A(path + name), N(k), A(path)}));
            }

            const IniLine* backup = ini.FindKeyIn(files, Numbered("BACKUP", k));
            if (f.FileBackup[static_cast<size_t>(k - 1)] && HasFolderPart(name)) {
                size_t cut = EndOfLastSeparator(name, "\\/", cp_);
                Add("backup-subfolder", backup ? backup->number : nameAt,
                    Say(lang_,
                        "NAME{} の「{}」にフォルダーが含まれているため、バックアップ「backup.{}」は存在しない"
                        "フォルダー「backup.{}」の中に作ろうとして必ず失敗し、このファイルはアップデートされません。"
                        "フォルダーは PATH に書いてください: PATH{}={} と NAME{}={} (新しいファイルはアップデート用"
                        "フォルダーの直下に置きます)。",
                        "NAME{} \"{}\" has a folder part, so its backup \"backup.{}\" would go into a folder "
                        "\"backup.{}\" that does not exist: the backup always fails and this file is not "
                        "updated. Put the folder in PATH: PATH{}={} and NAME{}={} (with the new file at the top "
                        "of the update folder).",
                        {N(k), A(name), A(name), A(Components(name).front()), N(k),
                         A(path + name.substr(0, cut)), N(k), A(name.substr(cut))}));
            }
            once(path, name, nameAt, "NAME", k);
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
        CheckDeletes(ini, deletes, once);
        // A folder that the update removes and puts a file into stays.
        for (const auto& [target, line] : made)
            for (size_t cut = target.find('\\'); cut != std::string::npos; cut = target.find('\\', cut + 1))
                if (auto gone = folders.find(target.substr(0, cut)); gone != folders.end())
                    Add("folder-kept", gone->second.first,
                        Say(lang_,
                            "[DELETE] のこのフォルダーには {} 行目のファイルが入るため、空にならず、消されません。"
                            "フォルダーを消すなら、その中のファイルを [FILES] から外してください。",
                            "this folder of [DELETE] gets the file of line {}, so it is never empty and never "
                            "removed. To remove the folder, take the files in it out of [FILES].",
                            {N(line)}));
    }

    // The list of [DELETE]: places as in [FILES], each target once.
    template <typename Once>
    void CheckDeletes(const TMemIniFile& ini, std::int32_t deletes, Once& once) {
        for (int k = 1; k <= static_cast<int>(r_.deleteName.size()); ++k) {
            const IniLine* nameLine = ini.FindKeyIn(deletes, Numbered("NAME", k));
            const IniLine* pathLine = ini.FindKeyIn(deletes, Numbered("PATH", k));
            std::int32_t nameAt = nameLine ? nameLine->number : 0;
            CheckPlace(nameLine, "NAME", k);
            const AnsiString& path = r_.deletePath[static_cast<size_t>(k - 1)];
            if (CheckPlace(pathLine, "PATH", k) && !path.empty() && !EndsWithBackslash(path, cp_) &&
                path.back() != '/')
                Add("path-backslash", pathLine ? pathLine->number : nameAt,
                    Say(lang_,
                        "[DELETE] の PATH{} の「{}」が「\\」で終わっていません。PATH と NAME の間には何も足されないので、"
                        "別の名前のファイル「{}」を消そうとします。PATH{}={}\\ と書いてください。",
                        "PATH{} \"{}\" of [DELETE] does not end with \"\\\": nothing is put between PATH and NAME, "
                        "so a file of another name, \"{}\", would be removed. Write PATH{}={}\\.",
                        {N(k), A(path), A(path + r_.deleteName[static_cast<size_t>(k - 1)]), N(k), A(path)}));
            const AnsiString& name = r_.deleteName[static_cast<size_t>(k - 1)];
            bool folder = r_.fields->DeleteFolder[static_cast<size_t>(k - 1)];
            once(path, name, nameAt, "[DELETE] NAME", k, folder);
            std::string base = Utf8From932(name.substr(EndOfLastSeparator(name, "\\/", cp_)));
            if (!folder && IsUninstallerFile(base))
                Add("delete-uninstaller", nameAt,
                    Say(lang_,
                        "[DELETE] NAME{} の「{}」は Inno Setup のアンインストーラーのファイルです。消すとプレイヤーは"
                        "ゲームをアンインストールできなくなります。この項目を消してください (古い版をインストール先から"
                        "取ったときに紛れ込みます)。",
                        "[DELETE] NAME{} \"{}\" is a file of Inno Setup's uninstaller: removed, the player can no "
                        "longer uninstall the game. Drop the entry (it slips in when the old build is taken from "
                        "an install).",
                        {N(k), A(path + name)}));
            if (folder && !name.empty() && (EndsWithBackslash(name, cp_) || name.back() == '/'))
                Add("folder-backslash", nameAt,
                    Say(lang_,
                        "[DELETE] NAME{} の「{}」(FOLDER{}=1) が「\\」で終わっています。フォルダーの名前は「\\」を"
                        "付けずに書き、その上のフォルダーは PATH{} に書いてください。",
                        "[DELETE] NAME{} \"{}\" (FOLDER{}=1) ends with \"\\\": write the folder's name without "
                        "it, and the folders above it in PATH{}.",
                        {N(k), A(name), N(k), N(k)}));
        }
    }

    // INIT/TEXT as the status line shows it: a lone "&" underlines the
    // next character, and the line is as wide as the window.
    void CheckText(const TMemIniFile& ini) {
        const IniLine* line = ini.FindKey("INIT", "TEXT");
        if (!line) return;
        AnsiString text = ini.ReadString("INIT", "TEXT", "");
        bool lone = false;
        int width = 0;  // pixels of the window font: 6 a half-width character, 12 a full-width one
        AnsiString doubled;  // the text with each lone "&" doubled
        std::vector<std::string_view> chars = Characters(text);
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
        if (lone) {
            Add("text-ampersand", line->number,
                Say(lang_,
                    "TEXT に「&」があります。状態表示は「&」を表示せず、次の文字に下線を引きます。「&」を見せるには"
                    "二つ重ねて書いてください: TEXT={}",
                    "TEXT holds \"&\": the status line does not show it but underlines the next character. Write it "
                    "twice to show one: TEXT={}",
                    {A(doubled)}));
        }
        if (width > kStatusWidth)
            Add("text-long", line->number,
                Say(lang_,
                    "TEXT が長すぎます。状態表示に見えるのは全角でおよそ 35 文字 (半角 70 文字) までで、それより後ろは"
                    "ウィンドウの外に切れて見えません。短くしてください。",
                    "TEXT is too long: the status line shows about 35 full-width (70 half-width) characters, and "
                    "the rest is cut off at the window's edge. Shorten it."));
    }
    // The status line's visible width in the layout's pixels (the bottom
    // panel's 437 less its margins, as the progress bar).
    static constexpr int kStatusWidth = 429;

    CheckReport& r_;
    const CodePage& cp_;
    Language lang_;
    bool firstLineReported_ = false;
};

}  // namespace

CheckReport CheckUpdateFolder(const Path& programFolder, FileSystem& files, const CodePage& cp,
                              Language language, FileHasher* hasher) {
    CheckReport r;
    r.fields = std::make_unique<FormFields>();
    r.iniPath = programFolder + "\\init.ini";
    if (!files.FileExists(r.iniPath)) {
        r.status = CheckReport::Status::Missing;
        r.error = Say(language, "{} がありません。", "{} does not exist.", {O(r.iniPath)});
        return r;
    }
    // Read once: the checks look at the bytes, tamsork's rules and the
    // checks at their one parse.
    std::string bytes;
    if (!files.ReadWholeFile(r.iniPath, bytes)) {
        r.status = CheckReport::Status::Unreadable;
        r.error = language == Language::English ? Say(language, "", "cannot open {}.", {O(r.iniPath)})
                                                : FileOpenError(r.iniPath).Message();
        return r;
    }
    Checker checker(r, cp, language);
    checker.LookAtBytes(bytes);
    const TMemIniFile ini(std::move(bytes), cp);
    r.caption = ApplyUpdateConfig(ini, *r.fields);
    r.keys = UninstallKeys(Utf8From932(Trim(r.fields->AppName)));
    std::int32_t list = ini.FindSection("FILES");
    for (int k = 1; k <= r.fields->FileCount; ++k) {
        AnsiString from = ini.ReadString("FILES", Numbered("FROM", k), "");
        const AnsiString& name = r.fields->FileName[static_cast<size_t>(k - 1)];
        r.present.push_back(files.FileExists(programFolder + "\\" + Utf8From932(from.empty() ? name : from)));
        r.from.push_back(std::move(from));
        r.newFolder.push_back(ini.ReadInteger("FILES", Numbered("NEWFOLDER", k), 0) != 0);
        const IniLine* line = ini.FindKeyIn(list, Numbered("NAME", k));
        r.nameLines.push_back(line ? line->number : 0);
    }
    for (int k = 1; k <= kMaxFiles; ++k) {
        AnsiString name = ini.ReadString("DELETE", Numbered("NAME", k), "");
        if (name.empty()) break;
        r.deleteName.push_back(std::move(name));
        r.deletePath.push_back(ini.ReadString("DELETE", Numbered("PATH", k), ""));
    }
    bool readme = files.FileExists(programFolder + "readme.txt");
    std::string readmeBytes;
    if (readme && files.ReadWholeFile(programFolder + "readme.txt", readmeBytes)) checker.LookAtReadme(readmeBytes);
    checker.CheckManifest(ini, programFolder, files, hasher);
    checker.Run(ini, readme);
    return r;
}

bool IsUninstallerFile(std::string_view name) {
    std::string upper(name);
    for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    if (upper.size() < 9 || upper.compare(0, 5, "UNINS") != 0) return false;
    std::string_view ext = std::string_view(upper).substr(upper.size() - 4);
    return ext == ".EXE" || ext == ".DAT" || ext == ".MSG";
}

std::vector<DisplayText> FormatReport(const CheckReport& r, std::string_view folder, Language lang) {
    std::vector<DisplayText> out;
    auto text = [&](std::string_view bytes) { return bytes.empty() ? O(lang == Language::English ? "(empty)" : "(空)") : A(bytes); };
    out.push_back(Say(lang, "フォルダー: {}", "folder: {}", {O(folder)}));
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
    for (const UninstallKey& key : r.keys) {
        DisplayText line = Say(lang, "  ", "  ").Append(PlaceName(key.root, key.view, lang));
        line.Append(Say(lang, "\\{}", "\\{}", {O(key.path)}));
        if (key.view != RegistryView::Shared) line.Append(Say(lang, " ({} ビット)", " ({}-bit view)", {N(key.view == RegistryView::View32 ? 32 : 64)}));
        if (key.path != r.keys.front().path) line.Append(Say(lang, " [短くした名前]", " [shortened name]"));
        out.push_back(std::move(line));
    }
    out.push_back(Say(lang, "ファイル一覧: {} 件", "file list: {} entries", {N(f.FileCount)}));
    for (int k = 1; k <= f.FileCount; ++k) {
        auto i = static_cast<size_t>(k - 1);
        DisplayText entry = Say(lang, "  {}  名前={}  PATH={}  バックアップ={}  新しいファイル={}",
                                "  {}  name={}  path={}  backup={}  new file={}",
                                {N(k), A(f.FileName[i]), text(f.FilePath[i]),
                                 O(f.FileBackup[i] ? (lang == Language::English ? "ask" : "確認する")
                                                   : (lang == Language::English ? "no" : "しない")),
                                 O(r.present[i] ? (lang == Language::English ? "present" : "あり")
                                                : (lang == Language::English ? "missing" : "なし"))});
        if (i < r.from.size() && !r.from[i].empty()) entry.Append(Say(lang, " ({})", " ({})", {A(r.from[i])}));
        if (i < r.newFolder.size() && r.newFolder[i])
            entry.Append(Say(lang, "  フォルダーを作る", "  makes its folder"));
        out.push_back(std::move(entry));
    }
    if (!r.deleteName.empty()) {
        out.push_back(Say(lang, "削除するファイル ([DELETE]): {} 件", "files removed ([DELETE]): {} entries",
                          {N(static_cast<long long>(r.deleteName.size()))}));
        for (size_t i = 0; i < r.deleteName.size(); ++i) {
            DisplayText entry = Say(lang, "  {}  名前={}  PATH={}", "  {}  name={}  path={}",
                                    {N(static_cast<long long>(i + 1)), A(r.deleteName[i]), text(r.deletePath[i])});
            if (f.DeleteFolder[i]) entry.Append(Say(lang, "  フォルダー (空なら消す)", "  folder (removed when empty)"));
            out.push_back(std::move(entry));
        }
    }
    if (r.manifestRead) {
        std::string accepts;
        for (const std::string& v : r.manifest.accepts)
            accepts += (accepts.empty() ? "" : lang == Language::English ? ", " : "、") + v;
        out.push_back(Say(lang, "マニフェスト: {} を作ります。受け付ける古い版: {} (新しい版のファイル {} 件、フォルダー {} 件)",
                          "manifest: makes {}, accepts the old builds {} (the new build's files: {}, folders: {})",
                          {O(r.manifest.version), O(accepts), N(static_cast<long long>(r.manifest.files.size())),
                           N(static_cast<long long>(r.manifest.folders.size()))}));
    }
    for (const Finding& w : r.findings) {
        DisplayText line = w.line > 0 ? Say(lang, "{}:{}: [", "{}:{}: [", {O(w.file), N(w.line)})
                                      : Say(lang, "{}: [", "{}: [", {O(w.file)});
        out.push_back(line.Utf8(w.code).Utf8("] ").Append(w.message));
    }
    out.push_back(r.findings.empty() ? Say(lang, "警告はありません。", "no warnings.")
                                     : Say(lang, "警告: {} 件", "{} warning(s).", {N(static_cast<long long>(r.findings.size()))}));
    return out;
}

DisplayText PlaceName(RegistryRoot root, RegistryView, Language) {
    return DisplayText().Utf8(root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER");
}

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

void CheckInstallFolders(CheckReport& r, const Path& appPath, const std::function<bool(const Path&)>& folderExists,
                         Language lang) {
    if (appPath.empty() || r.status != CheckReport::Status::Read) return;
    const CodePage& cp = CodePage932();
    for (int k = 1; k <= r.fields->FileCount; ++k) {
        auto i = static_cast<size_t>(k - 1);
        if (r.newFolder[i]) continue;
        AnsiString sub = r.fields->FilePath[i] + r.fields->FileName[i];
        size_t cut = EndOfLastSeparator(sub, "\\/", cp);
        if (cut == 0) continue;  // the install folder itself
        Path folder = TargetPrefix(appPath, Utf8From932(sub.substr(0, cut)));
        if (folderExists(folder)) continue;
        r.findings.push_back(
            {"new-folder", r.nameLines[i],
             Say(lang,
                 "NAME{} のフォルダー「{}」がこのパソコンのインストール先にありません。NEWFOLDER{} がないと tamsork は"
                 "フォルダーを作らないので、アップデート全体が失敗します。新しいフォルダーなら NEWFOLDER{}=1 と書いてください。",
                 "the folder of NAME{}, \"{}\", is missing in the install on this machine: without NEWFOLDER{} "
                 "tamsork makes no folder, so the whole update fails. If the folder is new, write NEWFOLDER{}=1.",
                 {N(k), O(folder), N(k), N(k)})});
    }
    std::stable_sort(r.findings.begin(), r.findings.end(), [](const Finding& a, const Finding& b) {
        return (a.line == 0 ? INT_MAX : a.line) < (b.line == 0 ? INT_MAX : b.line);
    });
}

DisplayText FormatInstallation(const CheckReport& r, Registry& registry, Language lang) {
    DisplayText line = Say(lang, "このパソコン: ", "on this machine: ");
    if (r.status != CheckReport::Status::Read || Trim(r.fields->AppName).empty()) return line.Append(Say(lang, "(APPNAME がないので探しません)", "(no APPNAME to look for)"));
    // The lookup's own search, keeping the key it stops at.
    for (const UninstallKey& k : r.keys) {
        std::unique_ptr<RegistryKey> key = registry.OpenKey(k.root, k.view, k.path);
        if (!key) continue;
        DisplayText where = PlaceName(k.root, k.view, lang).Utf8("\\").Utf8(k.path);
        if (k.view != RegistryView::Shared) where.Append(Say(lang, " ({} ビット)", " ({}-bit view)", {N(k.view == RegistryView::View32 ? 32 : 64)}));
        try {
            Path path = ReadRegistryString(*key, "Inno Setup: App Path");
            if (path.empty())
                return line.Append(Say(lang, "キーはありますが、インストール先 (Inno Setup: App Path) が空です。tamsork は何もアップデートしません。キー: ",
                                       "the key is there, but its install folder (Inno Setup: App Path) is empty: tamsork updates nothing. Key: "))
                    .Append(where);
            return line.Append(Say(lang, "ゲームが見つかりました。インストール先: {}  キー: ", "the game is found, installed in {}  key: ", {O(path)}))
                .Append(where);
        } catch (const Exception& e) {
            return line.Append(Say(lang, "キーはありますが読めません (", "the key is there but can't be read (")).Append(e.Message()).Utf8("): ").Append(where);
        }
    }
    return line.Append(Say(lang, "ゲームは見つかりませんでした (上のキーはどれもありません)。このパソコンにインストールしていなければ問題ありません。",
                           "the game is not found (none of the keys above exists); that is fine if it is not installed here."));
}

std::vector<DisplayText> FormatInstalled(const std::vector<InstalledGame>& games, Language lang) {
    std::vector<DisplayText> out;
    out.push_back(Say(lang, "このパソコンにある Inno Setup のインストール: {} 件", "Inno Setup installs on this machine: {}",
                      {N(static_cast<long long>(games.size()))}));
    for (const InstalledGame& g : games) {
        std::string id = g.keyName.substr(0, g.keyName.size() - 4);  // without "_is1"
        out.push_back(Say(lang, "", ""));
        out.push_back(Say(lang, "{}", "{}", {g.displayName.empty() ? O(lang == Language::English ? "(no display name)" : "(表示名なし)") : O(g.displayName)}));
        out.push_back(Say(lang, "  APPNAME={}", "  APPNAME={}", {O(id)}));
        if (!id.empty() && id.front() == '{')
            out.push_back(Say(lang, "    (.iss では AppId={{{} と「{」を二つ重ねて書かれています。APPNAME には一つだけ書きます)",
                              "    (the .iss writes it AppId={{{}, the \"{\" doubled; APPNAME takes one)", {O(id.substr(1))}));
        if (id.size() == 57 && id[48] == '~')
            out.push_back(Say(lang, "    (Inno Setup が短くした名前です。APPNAME には .iss の AppId をそのまま書いてください)",
                              "    (a name Inno Setup shortened: write the .iss's whole AppId in APPNAME)"));
        out.push_back(Say(lang, "  インストール先: {}", "  install folder: {}", {g.appPath.empty() ? O(lang == Language::English ? "(empty)" : "(空)") : O(g.appPath)}));
        DisplayText place = Say(lang, "  場所: ", "  place: ").Append(PlaceName(g.root, g.view, lang));
        if (g.view != RegistryView::Shared) place.Append(Say(lang, " ({} ビット)", " ({}-bit view)", {N(g.view == RegistryView::View32 ? 32 : 64)}));
        out.push_back(std::move(place));
    }
    return out;
}

}  // namespace tamsork
