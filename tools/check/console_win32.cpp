// tamsork-check on Windows: code page 932 and tamsork's own file functions;
// text to the console as the console shows it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "console.h"
#include "win32/files.h"
#include "win32/widetext.h"

namespace tamsork {

const CodePage& ConsoleCodePage() { return CodePage932(); }

std::unique_ptr<FileSystem> ConsoleFileSystem(const std::string&) {
    return std::make_unique<Win32FileSystem>();
}

bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesW(Utf8ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

char FolderSeparator() { return '\\'; }

bool ReadCommandLineFile(const std::string& path, std::string& content) {
    return !IsFolder(path) && Win32FileSystem().ReadWholeFile(path, content);
}

void WriteLine(const DisplayText& text, bool error) {
    std::wstring wide = ToWide(text);
    wide += L'\n';
    std::FILE* stream = error ? stderr : stdout;
    HANDLE handle = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode;
    if (GetConsoleMode(handle, &mode)) {
        std::fflush(stream);
        DWORD written;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::string utf8 = WideToUtf8(wide);
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
}

void UseBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace tamsork
