// A folder link for the tests of the Win32 layer and the end-to-end tests:
// a symbolic link to a folder, made as the system makes one. Wine makes none
// through CreateSymbolicLinkW (it answers yes and makes nothing); there the
// link is a link of the Unix file system, made by ln, which Wine shows as a
// folder that is a reparse point.
#pragma once

#include <windows.h>

#include <string>

namespace tamsork::test {

// The Unix path of a DOS path under Wine; empty elsewhere.
inline std::string UnixPathOf(const std::wstring& path) {
    using Convert = char*(CDECL*)(LPCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
    if (!convert) return std::string();
    char* unix = convert(path.c_str());
    if (!unix) return std::string();
    std::string out(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

// Makes link (absent) a symbolic link to the folder target. True when link
// then shows as a folder that is a reparse point.
inline bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
    auto made = [&] {
        DWORD a = GetFileAttributesW(link.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_REPARSE_POINT);
    };
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) && made()) return true;
    size_t cut = link.find_last_of(L'\\');
    std::string to = UnixPathOf(target), parent = UnixPathOf(link.substr(0, cut));
    if (to.empty() || parent.empty() || cut == std::wstring::npos) return false;
    std::string name;
    for (wchar_t c : link.substr(cut + 1)) name += static_cast<char>(c);  // ASCII names only
    std::string command = "/bin/ln -s \"" + to + "\" \"" + parent + "/" + name + "\"";
    std::wstring wide(command.begin(), command.end());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"Z:\\bin\\ln", wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    // Wine's handle of a Unix process does not wait for it: the link is
    // waited for.
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    for (int i = 0; i < 1200 && !made(); ++i) Sleep(100);  // two minutes at most, for a loaded machine
    return made();
}

}  // namespace tamsork::test
