#include "win32/update_files.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/progfolder.h"
#include "win32/codepage.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "win32/holder.h"
#include "win32/install_key.h"
#include "win32/widetext.h"

namespace tamsork {
namespace {

constexpr DWORD kChunk = 1u << 20;  // bytes read or written in one go
constexpr char kTempPrefix[] = "~tamsork-";
constexpr char kTempSuffix[] = ".tmp";
// Room kept free on a volume beyond what the run writes (file system
// overhead, the journal).
constexpr std::uint64_t kSpaceMargin = 1u << 20;

// The folder part of path, up to and including its last separator.
AnsiString FolderOf(const AnsiString& path) {
    return path.substr(0, EndOfLastSeparator(path, "\\/:", SystemCodePage()));
}

// The outcome of a failed call, by its error code. retry: the operation
// comes after the check said the file was free, so a hold is probably
// passing.
Outcome FromError(DWORD error, bool retry = false) {
    Outcome o;
    o.system = SystemMessage(error);
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        o.trouble = Trouble::kInUse;
        o.retry = retry;
        break;
    case ERROR_ACCESS_DENIED:
        o.trouble = Trouble::kNoRight;
        o.retry = retry;
        break;
    case ERROR_PATH_NOT_FOUND:
        o.trouble = Trouble::kNoFolder;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        o.trouble = Trouble::kDiskFull;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        o.trouble = Trouble::kTooLong;
        break;
    default:
        o.trouble = Trouble::kOther;
    }
    return o;
}

Outcome InUse(const AnsiString& path, DWORD error) {
    Outcome o = FromError(error);
    o.trouble = Trouble::kInUse;
    o.program = ProgramsHolding(WidePath(path));
    return o;
}

bool SetDeleteOnClose(HANDLE file, bool on) {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = on ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info) != FALSE;
}

// Reads up to size bytes, as many as the file still has.
bool ReadChunk(HANDLE file, char* data, DWORD size, DWORD& got) {
    got = 0;
    while (got < size) {
        DWORD n = 0;
        if (!ReadFile(file, data + got, size - got, &n, nullptr)) return false;
        if (n == 0) break;
        got += n;
    }
    return true;
}

bool WriteAll(HANDLE file, const char* data, DWORD size) {
    while (size > 0) {
        DWORD n = 0;
        if (!WriteFile(file, data, size, &n, nullptr)) return false;
        if (n == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

HANDLE OpenRead(const AnsiString& path) {
    return CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// Copies everything of in to out from the start; gives out in's last-write
// time. False with the last error set on failure.
bool CopyContent(HANDLE in, HANDLE out, char* chunk, const KeepAlive& keepAlive) {
    for (;;) {
        DWORD got = 0;
        if (!ReadChunk(in, chunk, kChunk, got)) return false;
        if (got > 0 && !WriteAll(out, chunk, got)) return false;
        if (got < kChunk) break;
        keepAlive();
    }
    FILETIME written;
    return GetFileTime(in, nullptr, nullptr, &written) && SetFileTime(out, nullptr, nullptr, &written);
}

std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH + 2];
    DWORD n = GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
    if (n == 0 || n >= std::size(buffer)) return L"C:\\";
    return std::wstring(buffer, n);
}

bool MoveFileW2(const AnsiString& from, const AnsiString& to, DWORD flags) {
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), flags | MOVEFILE_WRITE_THROUGH) != FALSE;
}

}  // namespace

std::wstring WidePath(const AnsiString& path) {
    std::wstring wide = AnsiToWide(path);
    if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    full.resize(n);
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring JournalPath(const AnsiString& install) {
    return TempFolder() + L"tamsork-" + InstallKey(install) + L".journal";
}

Win32UpdateFiles::Win32UpdateFiles()
    : serial_(static_cast<unsigned>(GetTickCount()) * 2654435761u ^ (GetCurrentProcessId() << 16)) {}

Win32UpdateFiles::~Win32UpdateFiles() = default;

AnsiString Win32UpdateFiles::ProgramFolder() { return ProgramFolderOf(ModulePath(), SystemCodePage()); }

bool Win32UpdateFiles::FileExists(const AnsiString& path) {
    if (path.find_first_of("*?") != AnsiString::npos) return false;
    DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32UpdateFiles::FolderExists(const AnsiString& folder) {
    DWORD attributes = GetFileAttributesW(WidePath(folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::uint64_t Win32UpdateFiles::SizeOf(const AnsiString& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

char* Win32UpdateFiles::Buffer(int which) {
    if (!buffer_) buffer_.reset(new char[2 * static_cast<size_t>(kChunk)]);
    return buffer_.get() + which * static_cast<size_t>(kChunk);
}

bool Win32UpdateFiles::SameContent(const AnsiString& a, const AnsiString& b, const KeepAlive& keepAlive) {
    FileHandle fa(OpenRead(a));
    if (!fa.Valid()) return false;
    FileHandle fb(OpenRead(b));
    if (!fb.Valid()) return false;
    LARGE_INTEGER sa, sb;
    if (!GetFileSizeEx(fa.Get(), &sa) || !GetFileSizeEx(fb.Get(), &sb) || sa.QuadPart != sb.QuadPart) return false;
    char* ba = Buffer(0);
    char* bb = Buffer(1);
    for (;;) {
        DWORD na = 0, nb = 0;
        if (!ReadChunk(fa.Get(), ba, kChunk, na) || !ReadChunk(fb.Get(), bb, kChunk, nb)) return false;
        if (na != nb || std::memcmp(ba, bb, na) != 0) return false;
        if (na < kChunk) return true;
        keepAlive();
    }
}

Outcome Win32UpdateFiles::CheckSource(const AnsiString& source) {
    FileHandle in(OpenRead(source));
    if (in.Valid()) return {};
    Outcome o = FromError(GetLastError());
    if (o.trouble != Trouble::kTooLong) o.trouble = Trouble::kUnreadable;
    return o;
}

Outcome Win32UpdateFiles::CheckTarget(const AnsiString& target) {
    const AnsiString folder = FolderOf(target);
    if (!FolderExists(folder)) return FromError(ERROR_PATH_NOT_FOUND);
    const std::wstring wide = WidePath(target);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool present = attributes != INVALID_FILE_ATTRIBUTES;
    if (!present) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return FromError(error);
    } else {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            Outcome o = FromError(ERROR_ACCESS_DENIED);
            o.trouble = Trouble::kIsFolder;
            return o;
        }
        // Windows refuses to replace a read-only file, but not every file
        // system under it does (Wine's rename() ignores the flag): the same
        // answer everywhere.
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            Outcome o = FromError(ERROR_ACCESS_DENIED);
            o.trouble = Trouble::kReadOnly;
            return o;
        }
        // Held open by anyone (a running game's exe is): no sharing at all.
        FileHandle probe(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!probe.Valid()) {
            DWORD error = GetLastError();
            if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return InUse(target, error);
            return FromError(error);
        }
    }
    // Can a file be made beside it?
    const AnsiString temp = NewTempName(folder);
    FileHandle made(CreateFileW(WidePath(temp).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (made.Valid()) {
        inPlace_.erase(target);
        return {};
    }
    DWORD error = GetLastError();
    if (present && (error == ERROR_ACCESS_DENIED || error == ERROR_FILENAME_EXCED_RANGE ||
                    error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)) {
        // The file itself may be written (the probe above opened it so):
        // it is written over in place.
        inPlace_.insert(target);
        return {};
    }
    return FromError(error);
}

AnsiString Win32UpdateFiles::VolumeOf(const AnsiString& folder) {
    wchar_t volume[MAX_PATH + 1];
    if (!GetVolumePathNameW(WidePath(folder).c_str(), volume, static_cast<DWORD>(std::size(volume))))
        return folder;
    std::wstring v(volume);
    CharUpperBuffW(v.data(), static_cast<DWORD>(v.size()));
    return WideToUtf8(v);
}

Outcome Win32UpdateFiles::CheckSpace(const AnsiString& folder, std::uint64_t bytes) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(WidePath(folder).c_str(), &available, nullptr, nullptr)) return {};  // can't tell
    std::uint64_t needed = bytes + kSpaceMargin;
    if (needed <= available.QuadPart) return {};
    Outcome o = FromError(ERROR_DISK_FULL);
    o.shortBy = needed - available.QuadPart;
    return o;
}

AnsiString Win32UpdateFiles::NewTempName(const AnsiString& folder) {
    for (;;) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%08x%s", kTempPrefix, serial_, kTempSuffix);
        serial_ = serial_ * 1103515245u + 12345u;
        AnsiString path = folder + name;
        if (GetFileAttributesW(WidePath(path).c_str()) == INVALID_FILE_ATTRIBUTES) return path;
    }
}

Outcome Win32UpdateFiles::CopyToNew(const AnsiString& source, const AnsiString& dest, const KeepAlive& keepAlive) {
    FileHandle in(OpenRead(source));
    if (!in.Valid()) return FromError(GetLastError(), true);
    const std::wstring wide = WidePath(dest);
    FileHandle out(CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (!out.Valid()) return FromError(GetLastError());
    if (!SetDeleteOnClose(out.Get(), true)) {
        DWORD error = GetLastError();
        out.Reset();
        DeleteFileW(wide.c_str());
        return FromError(error);
    }
    // From here on, closing out without taking the mark back deletes it.
    if (!CopyContent(in.Get(), out.Get(), Buffer(0), keepAlive) || !SetDeleteOnClose(out.Get(), false))
        return FromError(GetLastError());
    return {};
}

Outcome Win32UpdateFiles::Stage(const AnsiString& source, const AnsiString& target, const KeepAlive& keepAlive,
                                AnsiString& staged) {
    staged.clear();
    if (inPlace_.count(target)) return {};
    AnsiString temp = NewTempName(FolderOf(target));
    Outcome o = CopyToNew(source, temp, keepAlive);
    if (o.Ok()) staged = temp;
    return o;
}

AnsiString Win32UpdateFiles::KeptFolder(const AnsiString& target) {
    if (!inPlace_.count(target)) return FolderOf(target);
    // The temporary folder's path in the ANSI code page; a name there that
    // the code page can't spell falls back to the target's own folder.
    std::wstring folder = TempFolder();
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, folder.c_str(), static_cast<int>(folder.size()), nullptr, 0, nullptr, &lossy);
    AnsiString ansi(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, folder.c_str(), static_cast<int>(folder.size()), ansi.data(), n, nullptr, &lossy);
    return lossy ? FolderOf(target) : ansi;
}

AnsiString Win32UpdateFiles::KeptName(const AnsiString& target) { return NewTempName(KeptFolder(target)); }

AnsiString Win32UpdateFiles::KeptCopyFolder(const AnsiString& target) {
    AnsiString folder = KeptFolder(target);
    return folder == FolderOf(target) ? AnsiString() : folder;
}

Outcome Win32UpdateFiles::MoveAside(const AnsiString& target, const AnsiString& kept) {
    if (FolderOf(kept) == FolderOf(target)) {
        if (MoveFileW2(target, kept, 0)) return {};
        return FromError(GetLastError(), true);
    }
    return CopyToNew(target, kept, [] {});
}

Outcome Win32UpdateFiles::PutInPlace(const AnsiString& source, const AnsiString& staged, const AnsiString& target,
                                     const KeepAlive& keepAlive) {
    if (!staged.empty()) {
        if (MoveFileW2(staged, target, MOVEFILE_REPLACE_EXISTING)) return {};
        return FromError(GetLastError(), true);
    }
    FileHandle in(OpenRead(source));
    if (!in.Valid()) return FromError(GetLastError(), true);
    FileHandle out(CreateFileW(WidePath(target).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                               FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (!out.Valid()) return FromError(GetLastError(), true);
    if (!SetEndOfFile(out.Get()) || !CopyContent(in.Get(), out.Get(), Buffer(0), keepAlive) ||
        !SetEndOfFile(out.Get()))
        return FromError(GetLastError());
    return {};
}

Outcome Win32UpdateFiles::Restore(const AnsiString& kept, const AnsiString& target) {
    if (kept.empty()) {
        if (DeleteFileW(WidePath(target).c_str())) return {};
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return {};
        return FromError(error, true);
    }
    if (GetFileAttributesW(WidePath(kept).c_str()) == INVALID_FILE_ATTRIBUTES) return {};  // never moved
    if (FolderOf(kept) == FolderOf(target)) {
        if (MoveFileW2(kept, target, MOVEFILE_REPLACE_EXISTING)) return {};
        return FromError(GetLastError(), true);
    }
    Outcome o = PutInPlace(kept, AnsiString(), target, [] {});
    if (!o.Ok()) return o;
    return Remove(kept);
}

Outcome Win32UpdateFiles::Remove(const AnsiString& path) {
    if (DeleteFileW(WidePath(path).c_str())) return {};
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {};
    return FromError(error, true);
}

bool IsUpdateTempName(const std::string& name) {
    const size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
    if (name.size() != prefix + 8 + suffix) return false;
    if (name.compare(0, prefix, kTempPrefix) != 0 || name.compare(prefix + 8, suffix, kTempSuffix) != 0) return false;
    for (size_t i = prefix; i < prefix + 8; ++i)
        if (!std::strchr("0123456789abcdef", name[i]) || name[i] == '\0') return false;
    return true;
}

void Win32UpdateFiles::RemoveLeftovers(const AnsiString& folder) {
    const std::wstring wide = WidePath(folder);
    WIN32_FIND_DATAW found;
    FindHandle search(FindFirstFileW((wide + L"~tamsork-*.tmp").c_str(), &found));
    if (!search.Valid()) return;
    do {
        // The pattern also matches short names: only our exact form goes.
        // One that another copy is still writing is open without sharing and
        // stays.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsUpdateTempName(WideToUtf8(found.cFileName)))
            DeleteFileW((wide + found.cFileName).c_str());
    } while (FindNextFileW(search.Get(), &found));
}

void Win32UpdateFiles::RemoveKeptLeftovers() {
    // First the copies, then the journals: a copy that a run makes from now
    // on is named in its journal before it exists, so it is never taken
    // for a leftover.
    const std::wstring temp = TempFolder();
    std::vector<std::wstring> copies;
    WIN32_FIND_DATAW found;
    {
        FindHandle search(FindFirstFileW((temp + L"~tamsork-*.tmp").c_str(), &found));
        if (!search.Valid()) return;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsUpdateTempName(WideToUtf8(found.cFileName)))
                copies.push_back(found.cFileName);
        } while (FindNextFileW(search.Get(), &found));
    }
    std::string journals;  // every journal's text, one after the other
    {
        FindHandle search(FindFirstFileW((temp + L"tamsork-*.journal*").c_str(), &found));
        if (search.Valid()) {
            do {
                FileHandle file(CreateFileW((temp + found.cFileName).c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
                if (!file.Valid()) return;  // a journal we can't read might name any copy
                DWORD got = 0;
                do {
                    if (!ReadChunk(file.Get(), Buffer(0), kChunk, got)) return;
                    journals.append(Buffer(0), got);
                } while (got == kChunk);
                journals += '\n';
            } while (FindNextFileW(search.Get(), &found));
        }
    }
    // One that a run is still writing is open without sharing and stays.
    for (const std::wstring& name : copies)
        if (journals.find(WideToUtf8(name)) == std::string::npos) DeleteFileW((temp + name).c_str());
}

void Win32UpdateFiles::Wait(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

bool Win32UpdateFiles::ReadJournal(const AnsiString& install, std::string& text) {
    FileHandle file(CreateFileW(JournalPath(install).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr));
    if (!file.Valid()) return false;
    std::string bytes;
    char* chunk = Buffer(0);
    DWORD got = 0;
    do {
        if (!ReadChunk(file.Get(), chunk, kChunk, got)) return false;
        bytes.append(chunk, got);
    } while (got == kChunk);
    text = std::move(bytes);
    return true;
}

Outcome Win32UpdateFiles::WriteJournal(const AnsiString& install, const std::string& text) {
    const std::wstring path = JournalPath(install), temp = path + L".new";
    {
        FileHandle out(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_WRITE_THROUGH,
                                   nullptr));
        if (!out.Valid()) return FromError(GetLastError());
        if (!WriteAll(out.Get(), text.data(), static_cast<DWORD>(text.size())) || !FlushFileBuffers(out.Get())) {
            DWORD error = GetLastError();
            out.Reset();
            DeleteFileW(temp.c_str());
            return FromError(error);
        }
    }
    if (MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
    DWORD error = GetLastError();
    DeleteFileW(temp.c_str());
    return FromError(error, true);
}

Outcome Win32UpdateFiles::RemoveJournal(const AnsiString& install) {
    if (DeleteFileW(JournalPath(install).c_str())) return {};
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {};
    return FromError(error, true);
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
