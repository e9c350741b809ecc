// tamsork-check: shows what tamsork will read from an update folder's
// init.ini and warns about the traps in it.
//
//   tamsork-check [--english] <update folder>
//   tamsork-check --query <init.ini>   < lookups
//
// Exit status: 0 clean, 1 with warnings, 2 when the folder or the file
// can't be read (or the command line is wrong).
#include <cstdio>
#include <string>
#include <vector>

#include "checker.h"
#include "console.h"
#include "core/ini.h"
#include "core/path.h"
#include "query.h"

using namespace tamsork;

namespace {

int Usage(Language language) {
    WriteLine(DisplayText().Utf8(language == Language::English
                                    ? "usage: tamsork-check [--english] <update folder>\n"
                                      "       tamsork-check --query <init.ini> < queries"
                                    : "使い方: tamsork-check [--english] <アップデート用フォルダー>\n"
                                      "        tamsork-check --query <init.ini> < 問い合わせ"),
              true);
    return 2;
}

int Query(const std::string& path) {
    UseBinaryStandardStreams();
    std::string bytes;
    if (!ReadCommandLineFile(path, bytes)) {
        WriteLine(DisplayText().Utf8("tamsork-check: cannot read ").Ansi(path), true);
        return 2;
    }
    const TMemIniFile ini(std::move(bytes), ConsoleCodePage());
    std::string input, output, error;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) input.append(buffer, n);
    bool ok = AnswerQueries(ini, input, output, error);
    std::fwrite(output.data(), 1, output.size(), stdout);
    std::fflush(stdout);
    if (!ok) WriteLine(DisplayText().Utf8("tamsork-check: ").Utf8(error), true);
    return ok ? 0 : 2;
}

int Check(const std::string& folder, Language language) {
    if (!IsFolder(folder)) {
        WriteLine(DisplayText()
                      .Utf8(language == Language::English ? "cannot read the folder " : "フォルダーを読めません: ")
                      .Ansi(folder),
                  true);
        return 2;
    }
    // The program folder ends with its separator, as tamsork's does.
    std::string programFolder = folder;
    if (!EndsWithBackslash(programFolder, ConsoleCodePage()) && programFolder.back() != '/' &&
        programFolder.back() != ':')
        programFolder += FolderSeparator();
    std::unique_ptr<FileSystem> files = ConsoleFileSystem(programFolder);
    CheckReport report = CheckUpdateFolder(programFolder, *files, ConsoleCodePage(), language);
    for (const DisplayText& line : FormatReport(report, folder, language))
        WriteLine(line, report.status != CheckReport::Status::Read);
    if (report.status != CheckReport::Status::Read) return 2;
    return report.findings.empty() ? 0 : 1;
}

int Main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Language language = Language::Japanese;
    if (!args.empty() && args[0] == "--english") {
        language = Language::English;
        args.erase(args.begin());
    }
    if (args.size() == 2 && args[0] == "--query") return Query(args[1]);
    if (args.size() != 1 || args[0].empty() || args[0].front() == '-') return Usage(language);
    return Check(args[0], language);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {  // out of memory, say: the file could not be checked
        WriteLine(DisplayText().Utf8("tamsork-check: ").Utf8(e.what()), true);
        return 2;
    }
}
