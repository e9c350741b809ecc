// tamsork-make: compares the new build of a game with one or more old
// builds and writes the update folder that takes an install of any of them
// to the new one, with its manifest, then shows what tamsork-check says of
// it.
//
//   tamsork-make --appid ID --version NAME --old NAME=FOLDER [--old NAME=FOLDER ...]
//                [--keep PATTERN ...] [--record FILE ...] [--exe PATH] [--title TEXT] [--text TEXT] [--delta | --no-delta]
//                [--english] NEW OUT
//
// The older form, "tamsork-make --appid ID [options] OLD NEW OUT", still
// works: the two builds are named after their folders, and a line says the
// form above.
//
// Exit status: 0 written and the checker silent, 1 written with the
// checker's warnings, 2 nothing written (the reasons said).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "checker.h"
#include "console.h"
#include "file_hash.h"
#include "maker.h"

using namespace tamsork;

namespace {

// The sample readme's bytes. Main passes all sizeof of them, as text, to FilledSampleReadme.
const unsigned char kReadmeSample[] = {
#include "readme_sample.inc"
};

DisplayText Text(Language language, std::string_view ja, std::string_view en) {
    return DisplayText().Utf8(language == Language::English ? en : ja);
}

// Returns 2, the status for nothing written, so each bad argument ends Main with it.
int Usage(Language language) {
    WriteLine(Text(language,
                   "使い方: tamsork-make --appid ID --version 新しい版の名前 --old 古い版の名前=フォルダー\n"
                   "                    [--old 古い版の名前=フォルダー ...] [--keep ファイル ...] [--record 記録 ...]\n"
                   "                    [--exe tamsork.exe] [--title タイトル]\n"
                   "                    [--text 状態表示] [--delta | --no-delta] [--english]\n"
                   "                    <新しい版のフォルダー> <出力先>",
                   "usage: tamsork-make --appid ID --version NEW_NAME --old OLD_NAME=FOLDER [--old OLD_NAME=FOLDER ...]\n"
                   "                    [--keep FILE ...] [--record FILE ...] [--exe tamsork.exe] [--title TEXT] [--text TEXT] [--delta | --no-delta] [--english]\n"
                   "                    <new build's folder> <output folder>"),
              true);
    return 2;
}

// Gives the exact count and MiB to one decimal: 1572864 gives "1572864 bytes, 1.5 MiB".
std::string Bytes(std::uintmax_t n, Language language) {
    char mib[32];
    std::snprintf(mib, sizeof mib, "%.1f MiB", static_cast<double>(n) / (1024.0 * 1024.0));
    return std::to_string(n) + (language == Language::English ? " bytes, " : " バイト、") + mib;
}

// Joins with ", " or the Japanese comma, with no separator before the first name.
std::string Listed(const std::vector<std::string>& names, Language language) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : language == Language::English ? ", " : "、") + name;
    return out;
}

// A build's name in the older command line: its folder's own name.
std::string FolderName(const std::string& folder) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(SystemPath(folder), ec).lexically_normal();
    // lexically_normal keeps a final separator as an empty filename. "C:\games\old\" has none, so
    // its parent "C:\games\old" supplies "old".
    if (!path.has_filename()) path = path.parent_path();
    std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

// What the update holds, per old build, and what it leaves out.
void PrintSummary(const MakeRequest& request, const MakePlan& plan, Language language) {
    bool en = language == Language::English;
    auto n = [](std::size_t k) { return std::to_string(k); };
    std::vector<std::string> accepted;
    for (const OldBuild& old : request.olds) accepted.push_back(old.name);
    // The first line names the new version and every --old name the update accepts.
    WriteLine(DisplayText().Utf8(en ? "new build: " + request.version + " (accepts the old builds " +
                                          Listed(accepted, language) + ")"
                                    : "新しい版: " + request.version + " (受け付ける古い版: " +
                                          Listed(accepted, language) + ")"));
    for (const OldDifference& old : plan.olds)
        WriteLine(DisplayText().Utf8(en ? "  from " + old.name + ": changed " + n(old.changed) + ", new " +
                                              n(old.added) + ", removed " + n(old.removed)
                                        : "  " + old.name + " から: 変更 " + n(old.changed) + "、新規 " +
                                              n(old.added) + "、削除 " + n(old.removed)));
    // Counts come from the plan: shipped files and their bytes, removals, and files equal in every
    // old build (so left out). Deltas are added only when some were kept.
    WriteLine(DisplayText().Utf8(
        en ? "files to ship: " + n(plan.shipped.size()) + " (" + Bytes(plan.bytes, language) + "), files removed: " +
                 n(plan.removedFiles.size()) + ", folders removed: " + n(plan.removedFolders.size()) +
                 ", the same in every old build (left out): " + n(plan.relied) +
                 (plan.manifest.deltas.empty() ? std::string()
                                               : ", deltas: " + n(plan.manifest.deltas.size()) + " (" +
                                                     Bytes(plan.deltaBytes, language) + ")")
           : "送るファイル: " + n(plan.shipped.size()) + " (" + Bytes(plan.bytes, language) + ")、削除するファイル: " +
                 n(plan.removedFiles.size()) + "、削除するフォルダー: " + n(plan.removedFolders.size()) +
                 "、どの古い版とも同じ (入れません): " + n(plan.relied) +
                 (plan.manifest.deltas.empty() ? std::string()
                                               : "、差分: " + n(plan.manifest.deltas.size()) + " (" +
                                                     Bytes(plan.deltaBytes, language) + ")")));
    // One line for each file whose deltas were tried: either what the deltas save against the
    // compressed whole, or why the whole is sent.
    for (const DeltaNote& note : plan.deltaNotes) {
        std::string path, deltas;
        for (const std::string& part : note.parts) path += (path.empty() ? "" : "\\") + part;
        std::uintmax_t sum = 0;
        for (const auto& [name, size] : note.deltas) {
            deltas += (deltas.empty() ? "" : en ? ", " : "、") + (en ? "from " + name + " " : name + " から ") +
                      Bytes(size, language);
            sum += size;
        }
        // sum totals the deltas over every old build. The saving shown is the compressed whole
        // less that sum.
        std::string whole = Bytes(note.compressed, language);
        if (note.shipped)
            WriteLine(DisplayText().Utf8(
                en ? "  " + path + ": deltas (" + deltas + ") instead of the whole file (compressed " + whole +
                         "): saves " + Bytes(note.compressed - sum, language)
                   : "  " + path + ": 全体 (圧縮して " + whole + ") の代わりに差分 (" + deltas + ") を送ります。" +
                         Bytes(note.compressed - sum, language) + " 減ります。"));
        else
            WriteLine(DisplayText().Utf8(
                en ? "  " + path + ": the whole file (compressed " + whole + "): its deltas (" + deltas +
                         ") would take more than half of it or save less than 1 MiB"
                   : "  " + path + ": 全体 (圧縮して " + whole + ") を送ります。差分 (" + deltas +
                         ") では半分より大きいか、減りが 1 MiB 未満です。"));
    }
    if (plan.kept > 0)
        WriteLine(DisplayText().Utf8(en ? "kept files (put only where an install lacks them, never replaced): " + n(plan.kept)
                                        : "残すファイル (インストール先にないときだけ入れ、置き換えません): " + n(plan.kept)));
    // A --keep pattern that matched no file of any build is only warned of; the update is still
    // made.
    for (const std::string& pattern : plan.keepUnused)
        WriteLine(DisplayText().Utf8(en ? "warning: --keep " + pattern + " names no file of any build."
                                        : "警告: --keep " + pattern + " に当たるファイルがどの版にもありません。"));
    // Filled only with a single old build: unchanged files whose names or folders look like
    // settings or saves.
    if (!plan.looksRewritten.empty()) {
        WriteLine(Text(language,
                       "警告: 古い版が一つだけなので、次のファイルが変わっていると、ゲームやプレイヤーが書き換えたのか"
                       "別の版なのか tamsork には分かりません。アップデートを受け付けず、置き換えもしません。"
                       "設定やセーブのようにゲームやプレイヤーが書き換えるファイルなら、--keep で指定してください:",
                       "warning: with one old build, tamsork can't tell whether one of these files was rewritten by the "
                       "game or the player or belongs to another build, and refuses the update where one differs. If "
                       "the game or the player rewrites it (settings, saves), name it with --keep:"));
        for (const std::string& path : plan.looksRewritten) WriteLine(DisplayText().Utf8("  --keep " + path));
    }
    if (!plan.madeFolders.empty()) {
        WriteLine(Text(language, "作る空のフォルダー (アップデートが作ります):", "new empty folders (the update makes them):"));
        for (const std::string& folder : plan.madeFolders) WriteLine(DisplayText().Utf8("  " + folder + "\\"));
    }
    if (plan.leftOut.empty()) return;
    WriteLine(Text(language, "入れなかったもの:", "left out:"));
    for (const LeftOut& left : plan.leftOut) {
        std::string_view why;
        switch (left.why) {
        case LeftOut::Why::Uninstaller:
            why = en ? "Inno Setup's uninstaller: removing or replacing it would keep the game from being "
                       "uninstalled, so it is in neither [FILES] nor [DELETE]."
                     : "Inno Setup のアンインストーラーのファイルです。消したり置き換えたりするとゲームをアンインストール"
                       "できなくなるため、[FILES] にも [DELETE] にも入れません。";
            break;
        case LeftOut::Why::NotAFile:
            why = en ? "neither a file nor a folder (a pipe or a device)." : "ファイルでもフォルダーでもありません (パイプや装置)。";
            break;
        case LeftOut::Why::FolderCase:
            why = en ? "a folder renamed in case only: installs keep the folder's old spelling (tamsork renames "
                       "files, not folders; Windows finds it either way)."
                     : "大文字と小文字だけを変えたフォルダーです。インストール先のフォルダーの名前は前の書き方のままです "
                       "(tamsork が名前を変えるのはファイルだけです。Windows ではどちらの書き方でも同じフォルダーです)。";
            break;
        }
        // A folder renamed in case only gets a final "\" to show it is a folder.
        WriteLine(DisplayText().Utf8("  " + left.path + (left.why == LeftOut::Why::FolderCase ? "\\" : "") + ": ").Utf8(why));
    }
}

// Parses the arguments into a MakeRequest and makes the update, printing its summary. It then runs
// the checker on the written folder and takes the exit status from its report.
int Main(std::vector<std::string> args) {
    // Messages stay Japanese until --english is read, so an argument error before that flag is
    // shown in Japanese.
    Language language = Language::Japanese;
    MakeRequest request;
    bool haveId = false, haveExe = false;
    std::vector<std::string> folders;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string old, keep, record;
        // Each option that takes a value maps to the string it fills. --old, --keep and --record
        // fill locals that are appended below, so they may repeat; a repeated --appid or --title
        // keeps its last value.
        std::string* value = a == "--appid" ? &request.appId : a == "--exe" ? &request.exe
                           : a == "--title" ? &request.title : a == "--text" ? &request.text
                           : a == "--version" ? &request.version : a == "--old" ? &old
                           : a == "--keep" ? &keep : a == "--record" ? &record : nullptr;
        if (value) {
            // An option given as the last argument has no value, which is a usage error.
            if (i + 1 == args.size()) return Usage(language);
            *value = args[++i];
            // haveId is set even for an empty --appid value; MakeUpdateFolder refuses that later.
            haveId = haveId || a == "--appid";
            haveExe = haveExe || a == "--exe";
            if (value == &keep) request.keep.push_back(keep);
            if (value == &record) request.records.push_back(record);
            if (value == &old) {
                // NAME=FOLDER: the name stops at the first "=".
                size_t cut = old.find('=');
                // "a=b=c" gives the name "a" and the folder "b=c". A missing "=" or nothing after
                // it is refused here; an empty name passes on to the later name check.
                if (cut == std::string::npos || cut + 1 == old.size()) return Usage(language);
                request.olds.push_back({old.substr(0, cut), old.substr(cut + 1)});
            }
        } else if (a == "--english") {
            language = Language::English;
        } else if (a == "--delta" || a == "--no-delta") {
            // The last of --delta and --no-delta wins. Without either, deltas keeps the value
            // MakeRequest starts with.
            request.deltas = a == "--delta";
        } else if (!a.empty() && a.front() == '-') {
            return Usage(language);
        } else {
            folders.push_back(a);
        }
    }
    // The older form applies only when neither --version nor --old was given and exactly three
    // folders are left.
    if (haveId && request.version.empty() && request.olds.empty() && folders.size() == 3) {
        // The older form: OLD NEW OUT, each build named after its folder.
        request.olds.push_back({FolderName(folders[0]), folders[0]});
        request.version = FolderName(folders[1]);
        // Drops OLD so that folders holds NEW and OUT, as in the current form.
        folders.erase(folders.begin());
        WriteLine(Text(language,
                       "古い書き方です。版の名前はフォルダーの名前 (古い版 " + request.olds[0].name + "、新しい版 " +
                           request.version + ") にしました。今の書き方: tamsork-make --appid ID --version " +
                           request.version + " --old " + request.olds[0].name + "=古い版のフォルダー "
                           "<新しい版のフォルダー> <出力先>",
                       "the older form: the builds are named after their folders (old " + request.olds[0].name +
                           ", new " + request.version + "). The form of now: tamsork-make --appid ID --version " +
                           request.version + " --old " + request.olds[0].name +
                           "=OLD_FOLDER <new build's folder> <output folder>"),
                  true);
    }
    if (!haveId || request.version.empty() || request.olds.empty() || folders.size() != 2) return Usage(language);
    request.newTree = folders[0];
    request.out = folders[1];
    // Without --exe, the tool is looked for as "tamsork.exe" appended to OwnFolder's result.
    if (!haveExe) request.exe = OwnFolder() + "tamsork.exe";
    // The readme is filled before the title default below. An empty --title therefore gives the
    // sample's own title pattern with the version, not the default title.
    request.readme = FilledSampleReadme(std::string(reinterpret_cast<const char*>(kReadmeSample), sizeof kReadmeSample),
                                        request.title, request.version);
    if (request.title.empty()) request.title = "アップデート";
    if (request.text.empty()) request.text = "「アップデート」を押すと、ゲームを新しい版に更新します。";

    MakePlan plan;
    std::unique_ptr<BuildFolders> system = SystemBuildFolders();
    // An empty list of problems means the update folder was written.
    std::vector<DisplayText> problems = MakeUpdateFolder(request, *system, language, plan);
    if (!problems.empty()) {
        // Every problem is printed before the closing line, then status 2.
        for (const DisplayText& problem : problems) WriteLine(DisplayText().Utf8("tamsork-make: ").Append(problem), true);
        WriteLine(Text(language, "tamsork-make: 何も書き込んでいません。", "tamsork-make: nothing was written."), true);
        return 2;
    }
    PrintSummary(request, plan, language);
    WriteLine(Text(language, "書き込み先: ", "written to ").Utf8(request.out));
    WriteLine(Text(language, "新しい版の記録 (次のアップデートで --record に): ",
                   "the new build's record (for --record in the next update): ")
                  .Utf8(plan.record));
    // checkedOlds are the old builds that match their --record; unusedRecords are records whose
    // version no --old names.
    for (const std::string& version : plan.checkedOlds)
        WriteLine(DisplayText().Utf8(language == Language::English ? "old build " + version + ": as its record has it"
                                                                   : "古い版 " + version + ": 記録のとおりです"));
    for (const std::string& version : plan.unusedRecords)
        WriteLine(DisplayText().Utf8(language == Language::English
                                         ? "note: no --old names the record's build " + version + ": not used"
                                         : "注意: 記録の版 " + version + " はどの --old にもないので、使っていません"));
    WriteLine(Text(language, "readme.txt は見本です。ゲームに合わせて書き換えてください。",
                   "readme.txt is the sample: rewrite it for the game."));

    // The checker's verdict on what was written.
    std::string programFolder = request.out;
    // The checker is given the output folder with a final separator.
    if (programFolder.back() != '/' && programFolder.back() != '\\') programFolder += FolderSeparator();
    std::unique_ptr<ConsoleFiles> files = ConsoleFileSystem(programFolder);
    CheckReport report = CheckUpdateFolder(programFolder, *files, ConsoleCodePage(), language, files.get());
    // The sample readme was said above: the publisher rewrites it next.
    std::erase_if(report.findings, [](const Finding& f) { return f.code == "readme-sample"; });
    std::unique_ptr<Registry> registry = ConsoleRegistry();
    // Without a registry, the installed game's folders are not checked and no installation line is
    // printed.
    if (registry) CheckInstallFolders(report, FindInstallFolder(report, *registry), IsFolder, language);
    WriteLine(Text(language, "tamsork-check の結果:", "tamsork-check says:"));
    std::vector<DisplayText> lines = FormatReport(report, request.out, language);
    // verdict is how many of the report's last lines to show. When the folder was read, that is
    // the findings plus the verdict line; otherwise it is the last line alone. With two findings,
    // the last three lines print, and min keeps the start at 0 for a shorter report.
    size_t verdict = report.status == CheckReport::Status::Read ? report.findings.size() + 1 : 1;
    for (size_t i = lines.size() - std::min(verdict, lines.size()); i < lines.size(); ++i) WriteLine(lines[i]);
    if (registry) WriteLine(FormatInstallation(report, *registry, language));
    // 0 only when the folder was read and nothing was found; otherwise 1, since the update was
    // written anyway.
    return report.status == CheckReport::Status::Read && report.findings.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Called first, before anything else can load a library.
    RestrictLibrarySearchOfTheProcess();
    try {
        return Main(CommandLineArguments(argc, argv));
    } catch (const std::exception& e) {  // out of memory, say
        WriteLine(DisplayText().Utf8("tamsork-make: ").Utf8(e.what()), true);
        return 2;
    }
}
