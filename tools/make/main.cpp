// tamsork-make: compares two builds of a game and writes the update folder
// that takes an install of the old one to the new one, then shows what
// tamsork-check says of it.
//
//   tamsork-make --appid ID [--exe PATH] [--title TEXT] [--text TEXT] [--english] OLD NEW OUT
//
// Exit status: 0 written and the checker silent, 1 written with the
// checker's warnings, 2 nothing written (the reason said).
#include <cstdio>
#include <string>
#include <vector>

#include "checker.h"
#include "console.h"
#include "maker.h"

using namespace tamsork;

namespace {

const unsigned char kReadmeSample[] = {
#include "readme_sample.inc"
};

DisplayText Text(Language language, std::string_view ja, std::string_view en) {
    return DisplayText().Utf8(language == Language::English ? en : ja);
}

int Usage(Language language) {
    WriteLine(Text(language,
                   "使い方: tamsork-make --appid ID [--exe tamsork.exe] [--title タイトル] [--text 状態表示] [--english]\n"
                   "                    <古い版のフォルダー> <新しい版のフォルダー> <出力先>",
                   "usage: tamsork-make --appid ID [--exe tamsork.exe] [--title TEXT] [--text TEXT] [--english]\n"
                   "                    <old build's folder> <new build's folder> <output folder>"),
              true);
    return 2;
}

std::string Bytes(std::uintmax_t n) {
    char mib[32];
    std::snprintf(mib, sizeof mib, "%.1f MiB", static_cast<double>(n) / (1024.0 * 1024.0));
    return std::to_string(n) + " (" + mib + ")";
}

int Main(std::vector<std::string> args) {
    Language language = Language::Japanese;
    MakeRequest request;
    bool haveId = false, haveExe = false;
    std::vector<std::string> folders;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string* value = a == "--appid" ? &request.appId : a == "--exe" ? &request.exe
                           : a == "--title" ? &request.title : a == "--text" ? &request.text : nullptr;
        if (value) {
            if (i + 1 == args.size()) return Usage(language);
            *value = args[++i];
            haveId = haveId || a == "--appid";
            haveExe = haveExe || a == "--exe";
        } else if (a == "--english") {
            language = Language::English;
        } else if (!a.empty() && a.front() == '-') {
            return Usage(language);
        } else {
            folders.push_back(a);
        }
    }
    if (!haveId || folders.size() != 3) return Usage(language);
    request.oldTree = folders[0];
    request.newTree = folders[1];
    request.out = folders[2];
    if (!haveExe) request.exe = OwnFolder() + "tamsork.exe";
    if (request.title.empty()) request.title = "アップデート";
    if (request.text.empty()) request.text = "「アップデート」を押すと、ゲームを新しい版に更新します。";
    request.readme.assign(reinterpret_cast<const char*>(kReadmeSample), sizeof kReadmeSample);

    MakePlan plan;
    DisplayText error = MakeUpdateFolder(request, language, plan);
    if (!error.Empty()) {
        WriteLine(DisplayText().Utf8("tamsork-make: ").Append(error).Append(
                      Text(language, " 何も書き込んでいません。", " Nothing was written.")),
                  true);
        return 2;
    }
    WriteLine(DisplayText()
                  .Utf8(language == Language::English ? "changed: " : "変更: ")
                  .Utf8(std::to_string(plan.changed.size()))
                  .Utf8(language == Language::English ? ", new: " : "、新規: ")
                  .Utf8(std::to_string(plan.added.size()))
                  .Utf8(language == Language::English ? ", removed: " : "、削除: ")
                  .Utf8(std::to_string(plan.removed.size()))
                  .Utf8(language == Language::English ? ", unchanged (left out): " : "、変更なし (入れません): ")
                  .Utf8(std::to_string(plan.unchanged))
                  .Utf8(language == Language::English ? ", bytes to ship: " : "、送るファイルのバイト数: ")
                  .Utf8(Bytes(plan.bytes)));
    WriteLine(Text(language, "書き込み先: ", "written to ").Utf8(request.out));
    WriteLine(Text(language, "readme.txt は見本です。ゲームに合わせて書き換えてください。",
                   "readme.txt is the sample: rewrite it for the game."));

    // The checker's verdict on what was written.
    std::string programFolder = request.out;
    if (programFolder.back() != '/' && programFolder.back() != '\\') programFolder += FolderSeparator();
    std::unique_ptr<FileSystem> files = ConsoleFileSystem(programFolder);
    CheckReport report = CheckUpdateFolder(programFolder, *files, ConsoleCodePage(), language);
    std::unique_ptr<Registry> registry = ConsoleRegistry();
    if (registry) CheckInstallFolders(report, FindInstallFolder(report, *registry), IsFolder, language);
    WriteLine(Text(language, "tamsork-check の結果:", "tamsork-check says:"));
    std::vector<DisplayText> lines = FormatReport(report, request.out, language);
    size_t verdict = report.status == CheckReport::Status::Read ? report.findings.size() + 1 : 1;
    for (size_t i = lines.size() - std::min(verdict, lines.size()); i < lines.size(); ++i) WriteLine(lines[i]);
    if (registry) WriteLine(FormatInstallation(report, *registry, language));
    return report.status == CheckReport::Status::Read && report.findings.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    RestrictLibrarySearchOfTheProcess();
    try {
        return Main(CommandLineArguments(argc, argv));
    } catch (const std::exception& e) {  // out of memory, say
        WriteLine(DisplayText().Utf8("tamsork-make: ").Utf8(e.what()), true);
        return 2;
    }
}
