#include "win32/update_files.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "core/path.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "win32/widetext.h"

namespace tamsork {
namespace {

constexpr char kTempPrefix[] = "~tamsork-";
constexpr char kTempSuffix[] = ".tmp";

bool Fail(DWORD error, DisplayText& reason) {
    reason = DisplayText().Utf8(SystemMessage(error));
    return false;
}

bool SetDeleteOnClose(HANDLE file, bool on) {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = on ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info) != FALSE;
}

}  // namespace

Win32UpdateFiles::Win32UpdateFiles()
    : serial_(static_cast<unsigned>(GetTickCount()) * 2654435761u ^ (GetCurrentProcessId() << 16)) {}

Win32UpdateFiles::~Win32UpdateFiles() = default;

Path Win32UpdateFiles::ProgramFolder() { return FolderOf(ModulePath()); }

bool Win32UpdateFiles::FileExists(const Path& path) { return ExistingFile(path); }

bool Win32UpdateFiles::ReadWholeFile(const Path& path, std::string& content) { return ReadWholeFileAt(path, content); }

char* Win32UpdateFiles::Buffer(int which) {
    if (!buffer_) buffer_.reset(new char[2 * static_cast<size_t>(kFileChunk)]);
    return buffer_.get() + which * static_cast<size_t>(kFileChunk);
}

bool Win32UpdateFiles::SameContent(const Path& a, const Path& b, const KeepAlive& keepAlive) {
    FileHandle fa = OpenToRead(a, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!fa.Valid()) return false;
    FileHandle fb = OpenToRead(b, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!fb.Valid()) return false;
    LARGE_INTEGER sa, sb;
    if (!GetFileSizeEx(fa.Get(), &sa) || !GetFileSizeEx(fb.Get(), &sb) || sa.QuadPart != sb.QuadPart) return false;
    char* ba = Buffer(0);
    char* bb = Buffer(1);
    for (;;) {
        DWORD na = 0, nb = 0;
        if (!ReadFully(fa.Get(), ba, kFileChunk, na) || !ReadFully(fb.Get(), bb, kFileChunk, nb)) return false;
        if (na != nb || std::memcmp(ba, bb, na) != 0) return false;
        if (na < kFileChunk) return true;
        keepAlive();
    }
}

bool IsUpdateTempName(const std::string& name) {
    const size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
    if (name.size() != prefix + 8 + suffix) return false;
    if (name.compare(0, prefix, kTempPrefix) != 0 || name.compare(prefix + 8, suffix, kTempSuffix) != 0) return false;
    for (size_t i = prefix; i < prefix + 8; ++i)
        if (!std::strchr("0123456789abcdef", name[i]) || name[i] == '\0') return false;
    return true;
}

void Win32UpdateFiles::RemoveLeftovers(const Path& folder) {
    if (!cleaned_.insert(folder).second) return;
    WIN32_FIND_DATAW found;
    FindHandle search(FindFirstFileW(Utf8ToWide(folder + kTempPrefix + "*" + kTempSuffix).c_str(), &found));
    if (!search.Valid()) return;
    do {
        // The pattern also matches short names: only our exact form goes.
        // One that another copy is still writing is open without sharing and
        // stays.
        std::string name = WideToUtf8(found.cFileName);
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsUpdateTempName(name))
            DeleteFileW(Utf8ToWide(folder + name).c_str());
    } while (FindNextFileW(search.Get(), &found));
}

bool Win32UpdateFiles::CopyReplace(const Path& source, const Path& target, const KeepAlive& keepAlive,
                                   DisplayText& reason) {
    const Path folder = FolderOf(target);
    const std::wstring wideTarget = Utf8ToWide(target);
    RemoveLeftovers(folder);

    // Windows refuses to replace a read-only file, but not every file system
    // under it does (Wine's rename() ignores the flag): ask first, the same
    // everywhere, before any byte is copied.
    DWORD attributes = GetFileAttributesW(wideTarget.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return Fail(ERROR_ACCESS_DENIED, reason);

    FileHandle in = OpenToRead(source, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!in.Valid()) return Fail(GetLastError(), reason);

    std::wstring temp;
    FileHandle out;
    for (int attempt = 0; !out.Valid(); ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%08x%s", kTempPrefix, serial_, kTempSuffix);
        serial_ = serial_ * 1103515245u + 12345u;
        temp = Utf8ToWide(folder + name);
        out = FileHandle(CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_WRITE_THROUGH,
                                     nullptr));
        DWORD error = GetLastError();
        if (!out.Valid() && (attempt >= 100 || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)))
            return Fail(error, reason);
    }
    if (!SetDeleteOnClose(out.Get(), true)) {
        DWORD error = GetLastError();
        out.Reset();
        DeleteFileW(temp.c_str());
        return Fail(error, reason);
    }

    // From here on, closing out without taking the mark back deletes it.
    char* chunk = Buffer(0);
    for (;;) {
        DWORD got = 0;
        if (!ReadFully(in.Get(), chunk, kFileChunk, got)) return Fail(GetLastError(), reason);
        if (got > 0 && !WriteFully(out.Get(), chunk, got)) return Fail(GetLastError(), reason);
        if (got < kFileChunk) break;
        keepAlive();
    }
    FILETIME written;
    if (!GetFileTime(in.Get(), nullptr, nullptr, &written) || !SetFileTime(out.Get(), nullptr, nullptr, &written) ||
        !SetDeleteOnClose(out.Get(), false))
        return Fail(GetLastError(), reason);
    in.Reset();
    out.Reset();

    if (!MoveFileExW(temp.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        DeleteFileW(temp.c_str());
        return Fail(error, reason);
    }
    return true;
}

std::string SystemMessage(DWORD error) {
    wchar_t text[1024];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             static_cast<DWORD>(std::size(text)), nullptr);
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) --n;
    if (n == 0) return "エラー " + std::to_string(error);
    return WideToUtf8(std::wstring_view(text, n));
}

}  // namespace tamsork
