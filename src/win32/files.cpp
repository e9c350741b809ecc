/*
 * Turns the program's UTF-8 paths into wide paths, opens files with the access, sharing and flags
 * each use needs, and checks an open handle against a Place by its attributes, link count and
 * final path. Checked opens pair an Open call with IsTheFileAt and keep the handle only when the
 * check passes, with the refusal error left as the last error. Naming relative to a pinned folder
 * goes through the native set-information call, not through a path. RemoveOurs chains
 * OpenOursToMark, IsTheFileAt and SetDeleteOnClose, so that the file goes when that one handle
 * closes.
 */
#include "win32/files.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "win32/system_functions.h"
#include "win32/widetext.h"

namespace tamsork {

std::wstring WidePath(const Path& path) {
    std::wstring wide = Utf8ToWide(path);
    if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    // With a zero-size buffer the call returns the length needed including the terminating null;
    // the second call returns the length without it, so the resize drops the null.
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    full.resize(n);
    // A share path such as \\srv\sh\f becomes \\?\UNC\srv\sh\f, with its two leading separators
    // replaced by the UNC form.
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

namespace {

FileHandle Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return FileHandle(CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

FileHandle OpenToRead(const Path& path) {
    return Open(WidePath(path), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
}

FileHandle OpenOursToRead(const Path& path) {
    return Open(WidePath(path), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
}

FileHandle OpenToIdentify(const Path& path) {
    return Open(WidePath(path), FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, 0);
}

FileHandle OpenToAsk(const Path& path) {
    return Open(WidePath(path), FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
}

FileHandle OpenToFindHolder(const Path& path, bool readOnly) {
    return Open(WidePath(path), readOnly ? GENERIC_READ | DELETE : GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
}

FileHandle OpenToTakeName(const Path& path) {
    return Open(WidePath(path), DELETE, kShareAll, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
}

FileHandle OpenToWriteOver(const Path& path) {
    return Open(WidePath(path), GENERIC_WRITE, 0, OPEN_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN);
}

FileHandle OpenToRemove(const Path& path) {
    return Open(WidePath(path), GENERIC_WRITE | DELETE, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
}

FileHandle OpenMarkedToRemove(const Path& path) {
    return Open(WidePath(path), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, OPEN_EXISTING,
                FILE_FLAG_OPEN_REPARSE_POINT);
}

FileHandle CreateToWrite(const Path& path) {
    return Open(WidePath(path), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0, CREATE_NEW,
                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT);
}

FileHandle CreateToProbe(const Path& path) {
    return Open(WidePath(path), GENERIC_WRITE | DELETE, 0, CREATE_NEW,
                FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT);
}

FileHandle OpenOursToMark(const Path& path) {
    return Open(WidePath(path), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
}

std::wstring FinalPathOf(HANDLE file) {
    std::wstring path(MAX_PATH + 1, L'\0');
    // The first pass tries MAX_PATH + 1 characters. When that is too small the call returns the
    // size needed including the null, and the buffer is regrown once to n + 1. If the path still
    // does not fit on the second pass, an empty string is returned.
    for (int i = 0; i < 2; ++i) {
        DWORD n = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return std::wstring();
        // On success n excludes the null and is smaller than the buffer.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (i == 1) return std::wstring();
        path.assign(n + 1, L'\0');
    }
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) path = L"\\" + path.substr(7);
    else if (path.rfind(L"\\\\?\\", 0) == 0) path = path.substr(4);
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

std::wstring FolderFinalPath(const Path& folder) {
    FileHandle handle = Open(WidePath(folder), FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    return handle.Valid() ? FinalPathOf(handle.Get()) : std::wstring();
}

namespace {

// a and its first n characters of b are one name by the file system's case rule.
bool SameStart(const std::wstring& a, const std::wstring& b, size_t n) {
    // The ordinal compare with TRUE ignores case, and it compares only the first n characters of
    // each string.
    return a.size() >= n && b.size() >= n &&
           CompareStringOrdinal(a.data(), static_cast<int>(n), b.data(), static_cast<int>(n), TRUE) == CSTR_EQUAL;
}

bool Where(const std::wstring& final, const Place& place) {
    // Inside requires a separator right after the folder's path and at least one character past
    // it. With folder C:\U, C:\U\a passes and C:\Ua fails because the character at index 4 is a,
    // not a separator.
    if (place.inside)
        return final.size() > place.final.size() + 1 && final[place.final.size()] == L'\\' &&
               SameStart(final, place.final, place.final.size());
    // Outside an inside place, the two paths must have equal length and match entirely.
    return final.size() == place.final.size() && SameStart(final, place.final, final.size());
}

}  // namespace

bool IsTheFileAt(HANDLE file, const Place& place, bool oneName, std::uint64_t* size, DWORD* links) {
    FILE_STANDARD_INFO standard;
    FILE_ATTRIBUTE_TAG_INFO tag;
    // When either query fails, false is returned with the system's error, and size and links are
    // left untouched.
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) ||
        !GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag))
        return false;
    // Size and links are filled before the verdict, so a caller gets them even for a refused file.
    if (size) *size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    if (links) *links = standard.NumberOfLinks;
    bool ok = !standard.Directory && (standard.NumberOfLinks == 1 || !oneName) &&
              !(tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
    // Under Wine a link of the Unix file system is no reparse point: it is
    // followed, and the final path says where to.
    if (ok && !place.final.empty()) {
        const std::wstring final = FinalPathOf(file);
        // An empty final path is accepted: the place cannot be checked then, and the file is not
        // refused for it.
        ok = final.empty() || Where(final, place);
    }
    if (!ok) SetLastError(place.refusal);
    return ok;
}

namespace {

FileHandle Checked(FileHandle file, const Place& place) {
    // The error is saved before Reset because closing the handle may overwrite the last error that
    // IsTheFileAt set.
    if (file.Valid() && !IsTheFileAt(file.Get(), place)) {
        const DWORD error = GetLastError();
        file.Reset();
        SetLastError(error);
    }
    return file;
}

}  // namespace

FileHandle OpenToReadAt(const Path& path, const Place& place) {
    return Checked(Open(WidePath(path), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT),
                   place);
}

FileHandle OpenToWriteOverAt(const Path& path, const Place& place) {
    return Checked(Open(WidePath(path), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, OPEN_ALWAYS,
                        FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT),
                   place);
}

FileHandle OpenFolderToPin(const Path& folder) {
    std::wstring wide = WidePath(folder);
    if (wide.size() > 3 && wide.back() == L'\\' && wide[wide.size() - 2] != L':') wide.pop_back();
    return Open(wide, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
}

namespace {

// FileLinkInformation or FileRenameInformation of file: name in folder,
// relative to its handle.
bool NameInFolder(HANDLE file, HANDLE folder, const std::wstring& name, int infoClass, bool replace) {
    const NtFunctions& nt = Nt();
    // These native functions are looked up at run time and may be absent; without them no relative
    // naming is attempted.
    if (!nt.setInformationFile || !nt.ntStatusToDosError) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    // FILE_LINK_INFORMATION and FILE_RENAME_INFORMATION: replace-if-exists,
    // the root folder, the name's length in bytes, the name.
    struct LinkInfo {
        BOOLEAN replace;
        HANDLE root;
        ULONG length;
        WCHAR name[1];
    };
    // sizeof(LinkInfo) already holds one WCHAR and any padding, so the buffer has room for the
    // whole name.
    std::vector<char> buffer(sizeof(LinkInfo) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<LinkInfo*>(buffer.data());
    info->replace = replace ? TRUE : FALSE;
    info->root = folder;
    info->length = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    std::memcpy(info->name, name.data(), info->length);
    // The layout matches IO_STATUS_BLOCK, which the native call fills.
    struct {
        union {
            LONG status;
            PVOID pointer;
        };
        ULONG_PTR information;
    } io{};
    const LONG status = nt.setInformationFile(file, &io, info, static_cast<ULONG>(buffer.size()), infoClass);
    // A non-negative NTSTATUS means success; a failure is turned into a Win32 error for
    // GetLastError.
    if (status >= 0) return true;
    SetLastError(nt.ntStatusToDosError(status));
    return false;
}

// These are the native information classes that select a rename or a new hard link.
constexpr int kFileRenameInformation = 10;
constexpr int kFileLinkInformation = 11;

}  // namespace

bool LinkInFolder(HANDLE file, HANDLE folder, const std::wstring& name) {
    return NameInFolder(file, folder, name, kFileLinkInformation, false);
}

bool RenameInFolder(HANDLE file, HANDLE folder, const std::wstring& name) {
    return NameInFolder(file, folder, name, kFileRenameInformation, true);
}

bool SetDeleteOnClose(HANDLE file, bool on) {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = on ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info) != FALSE;
}

bool ReadFully(HANDLE file, char* data, DWORD size, DWORD& got) {
    got = 0;
    while (got < size) {
        DWORD n = 0;
        // ReadFile may return fewer bytes than asked for, so the loop continues from where it
        // stopped.
        if (!ReadFile(file, data + got, size - got, &n, nullptr)) return false;
        // A read of zero bytes means the end of the file: the result is true with got below size.
        if (n == 0) break;
        got += n;
    }
    return true;
}

bool WriteFully(HANDLE file, const char* data, DWORD size) {
    while (size > 0) {
        DWORD n = 0;
        if (!WriteFile(file, data, size, &n, nullptr)) return false;
        // A successful write that took no bytes would loop forever, so it is reported as a full
        // disk.
        if (n == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool ExistingFile(const Path& path) {
    // A name with * or ? never counts as an existing file here, and it is not passed on to the
    // system.
    if (path.find_first_of("*?") != Path::npos) return false;
    DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool ClearReadOnlyOf(HANDLE file) {
    FILE_BASIC_INFO basic;
    // False covers both a failed query and a file without the mark; only in the first case is the
    // last error meaningful.
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
        !(basic.FileAttributes & FILE_ATTRIBUTE_READONLY))
        return false;
    basic.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // 0 would leave them as they are
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;                // 0: left as they are
    basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

bool SetMarksOf(HANDLE file, DWORD marks) {
    constexpr DWORD kMarks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return false;
    // Only the read-only and hidden bits come from marks. For example, marks = HIDDEN on a file
    // that is READONLY|ARCHIVE leaves ARCHIVE|HIDDEN.
    basic.FileAttributes = (basic.FileAttributes & ~kMarks) | (marks & kMarks);
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // 0 would leave them as they are
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;                // 0: left as they are
    basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

bool RemoveOurs(const Path& path, const Place& place) {
    FileHandle file = OpenOursToMark(path);
    // The first check lets a file with a second name through, because deleting only removes this
    // name.
    if (!file.Valid() || !IsTheFileAt(file.Get(), place, false)) return false;
    // The deletion happens when file is closed at return.
    if (SetDeleteOnClose(file.Get(), true)) return true;
    const DWORD error = GetLastError();
    // Refused for its read-only mark: taken off where it is this file's alone.
    if (error == ERROR_ACCESS_DENIED && IsTheFileAt(file.Get(), place) && ClearReadOnlyOf(file.Get()))
        return SetDeleteOnClose(file.Get(), true);
    SetLastError(error);
    return false;
}

Win32FileSystem::Win32FileSystem(const Path& updateFolder) : checked_(true) {
    // An update folder that cannot be opened leaves final empty, and then IsTheFileAt skips the
    // place check.
    place_.final = FolderFinalPath(updateFolder);
    place_.inside = true;
    place_.refusal = kErrorNotTheNewFile;
}

bool Win32FileSystem::ReadWholeFile(const Path& path, std::string& content) {
    return ReadWholeFileAt(path, content, checked_ ? &place_ : nullptr);
}

bool ReadWholeFileAt(const Path& path, std::string& content, const Place* place) {
    FileHandle file = place ? OpenToReadAt(path, *place) : OpenToRead(path);
    if (!file.Valid()) return false;
    LARGE_INTEGER size;
    // The size is read once; a file larger than a string can hold is refused before anything is
    // allocated.
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > content.max_size())
        return false;
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        // For example, a 2.5 MiB file is read in chunks of 1 MiB, 1 MiB and 0.5 MiB. A short chunk
        // ends the loop, and bytes that grow past the first size are not read.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, kFileChunk));
        DWORD got = 0;
        if (!ReadFully(file.Get(), bytes.data() + done, chunk, got)) return false;
        done += got;
        if (got < chunk) break;  // the file shrank meanwhile
    }
    bytes.resize(done);
    content = std::move(bytes);
    return true;
}

Path ModulePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A path cut to the buffer fills it (and sets ERROR_INSUFFICIENT_BUFFER).
        if (n < buffer.size() || buffer.size() >= 32768) {
            buffer.resize(std::min<size_t>(n, buffer.size()));
            return WideToUtf8(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace tamsork
