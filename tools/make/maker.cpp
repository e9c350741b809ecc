#include "maker.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "core/fields.h"
#include "sjis.h"

namespace tamsork {
namespace {

namespace fs = std::filesystem;

fs::path P(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string U(const fs::path& p) {
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

DisplayText Say(Language language, std::string_view ja, std::string_view en, std::string_view arg = {}) {
    std::string_view t = language == Language::English ? en : ja;
    size_t at = t.find("{}");
    if (at == std::string_view::npos) return DisplayText().Utf8(t);
    return DisplayText().Utf8(t.substr(0, at)).Utf8(arg).Utf8(t.substr(at + 2));
}

// Names as Windows compares them: A to Z without regard to case.
std::string Key(const std::vector<std::string>& parts, size_t count) {
    std::string key;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) key += '/';
        for (char c : parts[i]) key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    return key;
}
std::string Key(const TreeFile& f) { return Key(f.parts, f.parts.size()); }

std::string Joined(const std::vector<std::string>& parts, size_t count, char separator) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

struct Tree {
    std::map<std::string, TreeFile> files;  // by Key
    std::set<std::string> folders;          // Keys of the folders below the top
};

// The files and folders below root. False, with what went wrong in error,
// when it can't be read or holds two names that Windows takes for one.
bool ReadTree(const fs::path& root, Tree& tree, Language language, DisplayText& error) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::vector<std::string> parts;
        for (const fs::path& part : it->path().lexically_relative(root)) parts.push_back(U(part));
        std::string key = Key(parts, parts.size());
        if (it->is_directory(ec)) {
            tree.folders.insert(key);
            continue;
        }
        if (!it->is_regular_file(ec)) continue;
        TreeFile file{parts, it->file_size(ec)};
        if (ec) break;
        if (!tree.files.emplace(key, std::move(file)).second) {
            error = Say(language, "Windows では同じ名前になるファイルが二つあります: {}",
                        "two files have what is one name on Windows: {}", U(it->path()));
            return false;
        }
    }
    if (ec) {
        error = Say(language, "フォルダーを読めません: {}", "cannot read the folder {}", U(root))
                    .Utf8(" (")
                    .Utf8(ec.message())
                    .Utf8(")");
        return false;
    }
    return true;
}

bool SameContents(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y) return false;
    static char bx[1 << 16], by[1 << 16];
    for (;;) {
        x.read(bx, sizeof bx);
        y.read(by, sizeof by);
        if (x.gcount() != y.gcount() || !std::equal(bx, bx + x.gcount(), by)) return false;
        if (x.gcount() == 0 || !x) return !y || y.peek() == EOF;
    }
}

// True when inner is outer or lies inside it (either may not exist yet).
bool Inside(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    for (fs::path p = fs::weakly_canonical(inner, ec); !ec; p = p.parent_path()) {
        if (fs::exists(p, ec) && fs::equivalent(p, outer, ec)) return true;
        if (p == p.parent_path()) break;
    }
    return false;
}

// Each text in Shift-JIS, and none that init.ini can't carry: the reader
// trims spaces and ends a line at CR or LF.
bool Writable(const std::string& utf8, std::string& sjis) {
    if (!EncodeShiftJis(utf8, sjis)) return false;
    for (char c : sjis)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return sjis.empty() || (sjis.front() != ' ' && sjis.back() != ' ' && sjis.front() != '\t' && sjis.back() != '\t');
}

void Line(std::string& out, std::string_view key, int k, std::string_view value) {
    out.append(key).append(std::to_string(k)).append("=").append(value).append("\n");
}

}  // namespace

std::string UndoubledAppId(std::string id) {
    if (id.compare(0, 2, "{{") == 0) id.erase(0, 1);
    return id;
}

std::string InitIniText(const MakeRequest& request, const MakePlan& plan) {
    std::string out = "; tamsork-make で作ったアップデートの設定です。\n";
    out += "[INIT]\n";
    out += "TITLE=" + request.title + "\n";
    out += "TEXT=" + request.text + "\n";
    out += "APPNAME=" + UndoubledAppId(request.appId) + "\n";
    out += "\n[FILES]\n";
    // The changed and the new files, in the order of their paths.
    std::vector<std::pair<const TreeFile*, bool>> entries;
    for (const TreeFile& f : plan.changed) entries.emplace_back(&f, false);
    for (size_t i = 0; i < plan.added.size(); ++i) entries.emplace_back(&plan.added[i], plan.addedNewFolder[i]);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return Key(*a.first) < Key(*b.first); });
    int k = 0;
    for (const auto& [file, newFolder] : entries) {
        ++k;
        const std::vector<std::string>& parts = file->parts;
        Line(out, "NAME", k, parts.back());
        if (parts.size() > 1) Line(out, "PATH", k, Joined(parts, parts.size() - 1, '\\') + "\\");
        Line(out, "FROM", k, std::string(kGameFolder) + "\\" + Joined(parts, parts.size(), '\\'));
        if (newFolder) Line(out, "NEWFOLDER", k, "1");
    }
    if (!plan.removed.empty()) {
        out += "\n[DELETE]\n";
        k = 0;
        for (const TreeFile& file : plan.removed) {
            ++k;
            Line(out, "NAME", k, file.parts.back());
            if (file.parts.size() > 1) Line(out, "PATH", k, Joined(file.parts, file.parts.size() - 1, '\\') + "\\");
        }
    }
    return out;
}

DisplayText MakeUpdateFolder(const MakeRequest& request, Language language, MakePlan& plan) {
    std::error_code ec;
    const fs::path oldRoot = P(request.oldTree), newRoot = P(request.newTree), out = P(request.out);
    for (const fs::path& root : {oldRoot, newRoot})
        if (!fs::is_directory(root, ec))
            return Say(language, "フォルダーがありません: {}", "no such folder: {}", U(root));
    if (Inside(out, oldRoot) || Inside(out, newRoot))
        return Say(language, "出力先 {} が比べるフォルダーの中にあります。別の場所を指定してください。",
                   "the output folder {} lies inside a build being compared: give another place.", U(out));
    if (fs::exists(out, ec) && (!fs::is_directory(out, ec) || !fs::is_empty(out, ec)))
        return Say(language, "出力先 {} が空ではありません。空のフォルダーか、まだないフォルダーを指定してください。",
                   "the output folder {} is not empty: give an empty folder or one that does not exist yet.",
                   U(out));
    if (!fs::is_regular_file(P(request.exe), ec))
        return Say(language, "tamsork.exe がありません: {} (--exe で場所を指定してください)",
                   "no tamsork.exe at {} (give its place with --exe)", request.exe);
    std::string sjis;
    if (UndoubledAppId(request.appId).empty())
        return Say(language, "--appid が空です。", "--appid is empty.");
    for (const std::string* text : {&request.appId, &request.title, &request.text})
        if (!Writable(*text, sjis))
            return Say(language, "「{}」は init.ini に書けません (Shift-JIS にない文字か、改行、前後の空白があります)。",
                       "\"{}\" can't be written in init.ini (a character that Shift-JIS lacks, a line break, or a "
                       "space before or after it).",
                       *text);

    Tree before, after;
    DisplayText error;
    if (!ReadTree(oldRoot, before, language, error) || !ReadTree(newRoot, after, language, error)) return error;
    plan = MakePlan();
    for (const auto& [key, file] : after.files) {
        auto old = before.files.find(key);
        if (old == before.files.end()) {
            plan.added.push_back(file);
            plan.addedNewFolder.push_back(file.parts.size() > 1 &&
                                          !before.folders.count(Key(file.parts, file.parts.size() - 1)));
        } else if (old->second.size != file.size ||
                   !SameContents(oldRoot / P(Joined(old->second.parts, old->second.parts.size(), '/')),
                                 newRoot / P(Joined(file.parts, file.parts.size(), '/')))) {
            plan.changed.push_back(file);
        } else {
            ++plan.unchanged;
        }
    }
    for (const auto& [key, file] : before.files)
        if (!after.files.count(key)) plan.removed.push_back(file);

    // Every name must go into init.ini as it is.
    for (const std::vector<TreeFile>* list : {&plan.changed, &plan.added, &plan.removed})
        for (const TreeFile& f : *list)
            for (const std::string& part : f.parts)
                if (!Writable(part, sjis))
                    return Say(language,
                               "ファイル名「{}」は Shift-JIS で書けないため、init.ini に書けません。Shift-JIS にある"
                               "文字だけの名前にしてください。",
                               "the name \"{}\" can't be written in Shift-JIS, so it can't go into init.ini: name it "
                               "with characters that Shift-JIS has.",
                               Joined(f.parts, f.parts.size(), '\\'));
    std::size_t files = plan.changed.size() + plan.added.size();
    if (files > static_cast<std::size_t>(kMaxFiles) || plan.removed.size() > static_cast<std::size_t>(kMaxFiles))
        return Say(language,
                   "ファイルが多すぎます ({})。tamsork が一度に扱えるのは、更新するファイル 1000 件と削除するファイル "
                   "1000 件までです。アップデートを分けてください。",
                   "too many files ({}): tamsork takes at most 1000 files to update and 1000 files to remove at "
                   "once. Split the update.",
                   std::to_string(files) + " / " + std::to_string(plan.removed.size()));
    if (files == 0 && plan.removed.empty())
        return Say(language, "二つのフォルダーに違いがありません。アップデートは作りません。",
                   "the two folders hold the same files: no update made.");
    for (const TreeFile& f : plan.changed) plan.bytes += f.size;
    for (const TreeFile& f : plan.added) plan.bytes += f.size;

    // Written: the tool, its readme, init.ini and the files. On a failure
    // what was written goes again.
    std::string ini, readme;
    std::string iniText = InitIniText(request, plan), readmeText = request.readme;
    for (auto [text, bytes] : {std::pair{&iniText, &ini}, std::pair{&readmeText, &readme}}) {
        std::string crlf;
        for (char c : *text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        if (!EncodeShiftJis(crlf, *bytes)) return Say(language, "内部の誤り: Shift-JIS にできません。", "internal error: not Shift-JIS.");
    }
    bool made = !fs::exists(out, ec);
    auto failed = [&](const fs::path& what, const std::error_code& why) {
        std::error_code ignored;
        if (made) {
            fs::remove_all(out, ignored);
        } else {
            for (fs::directory_iterator it(out, ignored), end; !ignored && it != end; it.increment(ignored))
                fs::remove_all(it->path(), ignored);
        }
        return Say(language, "書き込めません: {}", "cannot write {}", U(what)).Utf8(" (").Utf8(why.message()).Utf8(")");
    };
    fs::create_directories(out, ec);
    if (ec) return failed(out, ec);
    fs::copy_file(P(request.exe), out / "tamsork.exe", ec);
    if (ec) return failed(out / "tamsork.exe", ec);
    for (auto [name, bytes] : {std::pair{"init.ini", &ini}, std::pair{"readme.txt", &readme}}) {
        std::ofstream file(out / name, std::ios::binary);
        file.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        file.close();
        if (!file) return failed(out / name, std::make_error_code(std::errc::io_error));
    }
    for (const std::vector<TreeFile>* list : {&plan.changed, &plan.added})
        for (const TreeFile& f : *list) {
            fs::path relative = P(Joined(f.parts, f.parts.size(), '/'));
            fs::path target = out / kGameFolder / relative;
            fs::create_directories(target.parent_path(), ec);
            if (!ec) fs::copy_file(newRoot / relative, target, ec);
            if (ec) return failed(target, ec);
        }
    return DisplayText();
}

}  // namespace tamsork
