// tamsork-check: shows what tamsork will read from an update folder's
// init.ini and warns about the traps in it.
//
//   tamsork-check [--english] <update folder, or a file in it>   (options before or after it)
//   tamsork-check [--english] --installed     (Windows)
//   tamsork-check --query <init.ini>   < lookups
//   tamsork-check --help
//
// Exit status: 0 clean (and for --help, --installed), 1 with warnings, 2
// when the folder or the file can't be read (or the command line is
// wrong).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "check_text.h"
#include "checker.h"
#include "console.h"
#include "core/ini.h"
#include "core/path.h"
#include "query.h"

using namespace tamsork;

namespace {

void PrintUsage(Language language, bool error) {
    WriteLine(Say(language, Text::kUsage), error);
}

int Usage(Language language) {
    PrintUsage(language, true);
    return 2;
}

int Installed(Language language) {
    std::vector<InstalledGame> games;
    if (!FindInstalledGames(games)) {
        WriteLine(Say(language, Text::kInstalledWindowsOnly), true);
        return 2;
    }
    for (const DisplayText& line : FormatInstalled(games, language)) WriteLine(line);
    return 0;
}

int Query(const std::string& path) {
    UseBinaryStandardStreams();
    std::string bytes;
    if (!ReadCommandLineFile(path, bytes)) {
        WriteLine(DisplayText().Utf8("tamsork-check: cannot read ").Utf8(path), true);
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

int Check(std::string folder, Language language) {
    // A file names its folder: init.ini dropped on the checker, say.
    if (!IsFolder(folder)) {
        size_t end = EndOfLastSeparator(folder, "\\/:", ConsoleCodePage());
        std::string parent = end > 0 ? folder.substr(0, end) : std::string(".");
        if (IsFolder(parent) && IsFile(folder)) folder = parent;
    }
    if (!IsFolder(folder)) {
        WriteLine(Say(language, Text::kFolderUnreadable).Utf8(folder), true);
        return 2;
    }
    // The program folder ends with its separator, as tamsork's does.
    std::string programFolder = folder;
    if (!EndsWithBackslash(programFolder, ConsoleCodePage()) && programFolder.back() != '/' &&
        programFolder.back() != ':')
        programFolder += FolderSeparator();
    std::unique_ptr<ConsoleFiles> files = ConsoleFileSystem(programFolder);
    CheckReport report = CheckUpdateFolder(programFolder, *files, ConsoleCodePage(), language, files.get());
    std::unique_ptr<Registry> registry = ConsoleRegistry();
    if (registry) CheckInstallFolders(report, FindInstallFolder(report, *registry), IsFolder, language);
    for (const DisplayText& line : FormatReport(report, folder, language))
        WriteLine(line, report.status != CheckReport::Status::Read);
    if (report.status != CheckReport::Status::Read) return 2;
    if (registry) WriteLine(FormatInstallation(report, *registry, language));
    return report.findings.empty() ? 0 : 1;
}

int Main(std::vector<std::string> args) {
    // The options go before or after the folder.
    Language language = Language::Japanese;
    if (auto english = std::find(args.begin(), args.end(), "--english"); english != args.end()) {
        language = Language::English;
        args.erase(english);
    }
    if (args.size() == 2 && args[1] == "--installed") std::swap(args[0], args[1]);
    if (args.size() == 2 && args[0] == "--query") return Query(args[1]);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "/?")) {
        PrintUsage(language, false);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--installed") return Installed(language);
    if (args.size() != 1 || args[0].empty() || args[0].front() == '-') return Usage(language);
    return Check(args[0], language);
}

}  // namespace

int main(int argc, char** argv) {
    RestrictLibrarySearchOfTheProcess();
    try {
        std::vector<std::string> args = CommandLineArguments(argc, argv);
        bool english = std::find(args.begin(), args.end(), "--english") != args.end();
        int status = Main(args);
        PauseIfOwnConsole(english ? Language::English : Language::Japanese);
        return status;
    } catch (const std::exception& e) {  // out of memory, say: the file could not be checked
        WriteLine(DisplayText().Utf8("tamsork-check: ").Utf8(e.what()), true);
        return 2;
    }
}
