// The builds read on Windows: the wide functions, a reparse point (a
// symbolic link, a junction) taken as a link and resolved by opening it.
#include <windows.h>

#include "build_tree.h"
#include "win32/handles.h"
#include "win32/widetext.h"

namespace tamsork {
namespace {

class Win32BuildFolders final : public BuildFolders {
public:
    // Lists through FindFirstFileExW on the folder plus "\*", skipping "." and "..". A reparse
    // point is reported as a Link before the directory bit is looked at, so a junction counts as a
    // link. Anything else that is not a directory counts as a File.
    bool List(const std::string& folder, std::vector<Entry>& entries, std::string& error) override {
        WIN32_FIND_DATAW found;
        FindHandle find(FindFirstFileExW(Utf8ToWide(folder + "\\*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0));
        if (!find.Valid()) return Failed(error);
        do {
            std::wstring_view name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            Entry e;
            e.name = WideToUtf8(name);
            DWORD a = found.dwFileAttributes;
            e.kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? Entry::Kind::Link
                     : (a & FILE_ATTRIBUTE_DIRECTORY)   ? Entry::Kind::Folder
                                                        : Entry::Kind::File;
            // The size comes as two 32-bit halves; for example, high 1 and low 16 give 4294967312.
            e.size = static_cast<std::uintmax_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
            entries.push_back(std::move(e));
        } while (FindNextFileW(find.Get(), &found));
        // The loop ends when FindNextFileW fails. Only ERROR_NO_MORE_FILES means the listing is
        // complete; any other code becomes the error text.
        return GetLastError() == ERROR_NO_MORE_FILES || Failed(error);
    }

    bool Resolve(const std::string& path, std::string& finalPath, Entry::Kind& kind, std::uintmax_t& size) override {
        // Opening the path itself follows links, and FILE_FLAG_BACKUP_SEMANTICS lets a folder be
        // opened too; only attributes are asked for. A path that cannot be opened, such as a
        // dangling link, gives false.
        FileHandle file(CreateFileW(Utf8ToWide(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION info;
        if (!file.Valid() || !GetFileInformationByHandle(file.Get(), &info)) return false;
        // The buffer holds 32768 wide characters; a result of 0, or of that length or more, counts
        // as failure. VOLUME_NAME_DOS gives every path in the same form, so Walk can compare
        // prefixes.
        std::wstring final(32768, L'\0');
        DWORD n = GetFinalPathNameByHandleW(file.Get(), final.data(), static_cast<DWORD>(final.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0 || n >= final.size()) return false;
        final.resize(n);
        finalPath = WideToUtf8(final);
        // Only File or Folder is reported here, never Other.
        kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Entry::Kind::Folder : Entry::Kind::File;
        size = kind == Entry::Kind::File ? static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow : 0;
        return true;
    }

    char Separator() const override { return '\\'; }

private:
    // Turns the last error into the system's message with trailing newlines and spaces removed, or
    // "error <code>" when there is no text. It must run before any other system call changes the
    // last error. It returns false so callers can return it directly.
    static bool Failed(std::string& error) {
        DWORD code = GetLastError();
        wchar_t* text = nullptr;
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        error = text ? WideToUtf8(text) : "error " + std::to_string(code);
        if (text) LocalFree(text);
        while (!error.empty() && (error.back() == '\n' || error.back() == '\r' || error.back() == ' ')) error.pop_back();
        return false;
    }
};

}  // namespace

std::unique_ptr<BuildFolders> SystemBuildFolders() { return std::make_unique<Win32BuildFolders>(); }

}  // namespace tamsork
