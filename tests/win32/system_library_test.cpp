// Libraries loaded on demand come from the system folder, never from the
// program's folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "win32/system_library.h"

using namespace tamsork;

namespace {

std::wstring ModulePath(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

TEST(LoadSystemLibrary, LoadsASystemLibraryFromTheSystemFolder) {
    HMODULE module = LoadSystemLibrary(L"version.dll");
    ASSERT_TRUE(module);
    EXPECT_EQ(CompareStringOrdinal(Folder(ModulePath(module)).c_str(), -1, SystemFolder().c_str(), -1, TRUE),
              CSTR_EQUAL)
        << ModulePath(module).c_str();
    FreeLibrary(module);
}

// A library beside the program, which a bare LoadLibrary finds.
TEST(LoadSystemLibrary, NeverTakesALibraryFromTheProgramsFolder) {
    const std::wstring planted = Folder(ModulePath(nullptr)) + L"\\tamsork_planted_probe.dll";
    std::wstring source = PLANTED_LIBRARY_PATH;
    for (wchar_t& c : source)
        if (c == L'/') c = L'\\';
    ASSERT_TRUE(CopyFileW((L"Z:" + source).c_str(), planted.c_str(), FALSE));

    EXPECT_EQ(LoadSystemLibrary(L"tamsork_planted_probe.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    HMODULE bare = LoadLibraryW(L"tamsork_planted_probe.dll");
    EXPECT_TRUE(bare) << "the library is there for a bare LoadLibrary";
    if (bare) FreeLibrary(bare);

    DeleteFileW(planted.c_str());
    DeleteFileW((planted + L".loaded").c_str());
}

}  // namespace
