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
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    full.resize(n);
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

FileHandle CreateToWrite(const Path& path) {
    return Open(WidePath(path), GENERIC_WRITE | DELETE, 0, CREATE_NEW,
                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT);
}

FileHandle CreateToProbe(const Path& path) {
    return Open(WidePath(path), GENERIC_WRITE | DELETE, 0, CREATE_NEW,
                FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT);
}

FileHandle OpenFolderToPin(const Path& folder) {
    std::wstring wide = WidePath(folder);
    if (wide.size() > 3 && wide.back() == L'\\' && wide[wide.size() - 2] != L':') wide.pop_back();
    return Open(wide, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
}

bool LinkInFolder(HANDLE file, HANDLE folder, const std::wstring& name) {
    const NtFunctions& nt = Nt();
    if (!nt.setInformationFile || !nt.ntStatusToDosError) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    // FILE_LINK_INFORMATION: replace-if-exists, the root folder, the name's
    // length in bytes, the name.
    struct LinkInfo {
        BOOLEAN replace;
        HANDLE root;
        ULONG length;
        WCHAR name[1];
    };
    constexpr int kFileLinkInformation = 11;
    std::vector<char> buffer(sizeof(LinkInfo) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<LinkInfo*>(buffer.data());
    info->replace = FALSE;
    info->root = folder;
    info->length = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    std::memcpy(info->name, name.data(), info->length);
    struct {
        union {
            LONG status;
            PVOID pointer;
        };
        ULONG_PTR information;
    } io{};
    const LONG status =
        nt.setInformationFile(file, &io, info, static_cast<ULONG>(buffer.size()), kFileLinkInformation);
    if (status >= 0) return true;
    SetLastError(nt.ntStatusToDosError(status));
    return false;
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
        if (!ReadFile(file, data + got, size - got, &n, nullptr)) return false;
        if (n == 0) break;
        got += n;
    }
    return true;
}

bool WriteFully(HANDLE file, const char* data, DWORD size) {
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

bool ExistingFile(const Path& path) {
    if (path.find_first_of("*?") != Path::npos) return false;
    DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool ClearReadOnlyOf(HANDLE file) {
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
        !(basic.FileAttributes & FILE_ATTRIBUTE_READONLY))
        return false;
    basic.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // 0 would leave them as they are
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;                // 0: left as they are
    basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

bool ClearReadOnly(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return false;
    return SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != FALSE;
}

bool ReadWholeFileAt(const Path& path, std::string& content) {
    FileHandle file = OpenToRead(path);
    if (!file.Valid()) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > content.max_size())
        return false;
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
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
