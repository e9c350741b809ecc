// tamsork-check on Windows: code page 932 and tamsork's own file functions;
// text to the console as the console shows it.
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "check_text.h"
#include "console.h"
#include "core/errors.h"
#include "core/lookup.h"
#include "file_hash.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "win32/registry.h"
#include "win32/system_library.h"
#include "win32/widetext.h"

namespace tamsork {

// Sets the library search once, at the start of main, before any library is loaded on demand.
void RestrictLibrarySearchOfTheProcess() { RestrictLibrarySearch(); }

const CodePage& ConsoleCodePage() { return CodePage932(); }

namespace {

// Tests and reads go straight to Win32FileSystem. Hashing first asks that same file system whether
// the file exists, so it gives false for any path tamsork's own test rejects. Only then is the
// file read through std::filesystem, with the UTF-8 path converted by SystemPath.
class Win32ConsoleFiles final : public ConsoleFiles {
public:
    bool FileExists(const Path& path) override { return files_.FileExists(path); }
    bool ReadWholeFile(const Path& path, std::string& content) override { return files_.ReadWholeFile(path, content); }
    bool HashFile(const Path& path, std::uintmax_t& size, std::string& sha256) override {
        return files_.FileExists(path) && tamsork::HashFile(SystemPath(path), size, sha256);
    }

private:
    Win32FileSystem files_;
};

}  // namespace

// The folder is not needed here, because every path reaches Win32FileSystem whole.
std::unique_ptr<ConsoleFiles> ConsoleFileSystem(const std::string&) {
    return std::make_unique<Win32ConsoleFiles>();
}

// argv is ignored in favour of the wide command line, so that folder names outside the ANSI code
// page survive. Element 0 is the program's name and is skipped. If the split fails, the list is
// empty, and Main answers an empty list with the usage text.
std::vector<std::string> CommandLineArguments(int, char**) {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return args;
    for (int i = 1; i < count; ++i) args.push_back(WideToUtf8(wide[i]));
    // CommandLineToArgvW returns the whole array as one LocalAlloc block, so a single LocalFree
    // releases it.
    LocalFree(wide);
    return args;
}

bool IsFolder(const std::string& path) {
    // INVALID_FILE_ATTRIBUTES covers both a missing path and a failed query, so both give false
    // here and in IsFile.
    DWORD attributes = GetFileAttributesW(Utf8ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::string& path) {
    DWORD attributes = GetFileAttributesW(Utf8ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

char FolderSeparator() { return '\\'; }

std::string OwnFolder() {
    // 32768 wide characters is the longest extended-length path. GetModuleFileNameW returns the
    // count it wrote, and resize cuts the string there.
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::string(".\\") : WideToUtf8(path.substr(0, cut + 1));
}

bool ReadCommandLineFile(const std::string& path, std::string& content) {
    // A folder gives false before any read is tried.
    return !IsFolder(path) && Win32FileSystem().ReadWholeFile(path, content);
}

void WriteLine(const DisplayText& text, bool error) {
    std::wstring wide = ToWide(text);
    wide += L'\n';
    std::FILE* stream = error ? stderr : stdout;
    HANDLE handle = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode;
    // GetConsoleMode succeeds only for a console handle. WriteConsoleW then writes UTF-16
    // directly, so every character shows whatever the console's code page. The C stream is flushed
    // first so that text it still buffers comes out before this line.
    if (GetConsoleMode(handle, &mode)) {
        std::fflush(stream);
        DWORD written;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    // Output that is redirected gets UTF-8 bytes through the C stream, in order with the stream's
    // other writes.
    std::string utf8 = WideToUtf8(wide);
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
}

// In text mode, '\n' in query answers would become CRLF and CR bytes would be stripped from the
// lookups. AnswerQueries drops a CR itself.
void UseBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

std::unique_ptr<Registry> ConsoleRegistry() { return std::make_unique<TRegistry>(); }

// Places come from UninstallPlaces in its order; a place whose key can't be opened is skipped.
// Subkeys are enumerated by index until a result other than success or ERROR_MORE_DATA, and the
// end of the list ends it that way. Returns true even when nothing is found.
bool FindInstalledGames(std::vector<InstalledGame>& games) {
    TRegistry registry;
    for (const UninstallKey& place : UninstallPlaces()) {
        HKEY rootKey = place.root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        HKEY opened = nullptr;
        if (RegOpenKeyExW(rootKey, Utf8ToWide(place.path).c_str(), 0, RegistryAccess(place.view), &opened) !=
            ERROR_SUCCESS)
            continue;
        KeyHandle uninstall(opened);
        wchar_t name[256];  // a key name has at most 255 characters
        for (DWORD i = 0;; ++i) {
            // Reset on every pass, because RegEnumKeyExW overwrites size with the length of the
            // name it returned, without the terminator.
            DWORD size = sizeof name / sizeof name[0];
            LONG result = RegEnumKeyExW(uninstall.Get(), i, name, &size, nullptr, nullptr, nullptr, nullptr);
            // A name too long for the buffer is passed over; the loop goes on with the next index.
            if (result == ERROR_MORE_DATA) continue;
            if (result != ERROR_SUCCESS) break;
            // The suffix is compared case-insensitively over the last four characters. The size
            // guard keeps name + size - 4 inside the buffer.
            if (size < 4 || CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, name + size - 4, 4, L"_is1", 4) != CSTR_EQUAL)
                continue;
            std::string keyName = WideToUtf8(std::wstring_view(name, size));
            InstalledGame game{place.root, place.view, keyName, {}, {}};
            // A key that enumerates but can't be opened still yields an entry, with an empty name
            // and an empty install folder.
            if (std::unique_ptr<RegistryKey> key = registry.OpenKey(place.root, place.view, place.path + "\\" + keyName)) {
                try {
                    game.displayName = ReadRegistryString(*key, "DisplayName");
                    game.appPath = ReadRegistryString(*key, "Inno Setup: App Path");
                } catch (const Exception&) {
                    // A value of a wrong type: shown as empty.
                }
            }
            games.push_back(std::move(game));
        }
    }
    return true;
}

void PauseIfOwnConsole(Language language) {
    DWORD processes[2];
    DWORD mode;
    // A count of exactly 1 means only this process is attached, so the console was created for it.
    // Standard input must also be a console, so that getchar never consumes piped data.
    if (GetConsoleProcessList(processes, 2) != 1 || !GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) return;
    WriteLine(Say(language, Text::kPressEnter));
    // Reads up to the first newline or the end of input, discarding what was typed.
    for (int c; (c = std::getchar()) != EOF && c != '\n';) {
    }
}

}  // namespace tamsork
