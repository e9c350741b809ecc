// Libraries loaded on demand come from the system folder, never from the
// program's folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "win32/system_functions.h"
#include "win32/system_library.h"

using namespace tamsork;

namespace {

// Full path of a loaded module; a null module gives the running program's own path, and a failed
// call leaves the string empty.
std::wstring ModulePath(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

// Cuts the path at its last backslash: "C:\a\b.dll" gives "C:\a"; with no backslash, npos keeps
// the whole path.
std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

TEST(LoadSystemLibrary, LoadsASystemLibraryFromTheSystemFolder) {
    HMODULE module = LoadSystemLibrary(L"version.dll");
    ASSERT_TRUE(module);
    // A length of -1 means null-terminated, and TRUE ignores case, matching how the file system
    // treats names.
    EXPECT_EQ(CompareStringOrdinal(Folder(ModulePath(module)).c_str(), -1, SystemFolder().c_str(), -1, TRUE),
              CSTR_EQUAL)
        << ModulePath(module).c_str();
    FreeLibrary(module);
}

// A library beside the program, which a bare LoadLibrary finds.
TEST(LoadSystemLibrary, NeverTakesALibraryFromTheProgramsFolder) {
    // The copy goes beside the test program, where a plain LoadLibraryW search looks first.
    const std::wstring planted = Folder(ModulePath(nullptr)) + L"\\tamsork_planted_probe.dll";
    // The build gives a path with forward slashes; they become backslashes, and "Z:" in front
    // makes it a drive path.
    std::wstring source = PLANTED_LIBRARY_PATH;
    for (wchar_t& c : source)
        if (c == L'/') c = L'\\';
    // FALSE lets the copy overwrite a file left behind by an earlier run.
    ASSERT_TRUE(CopyFileW((L"Z:" + source).c_str(), planted.c_str(), FALSE));

    EXPECT_EQ(LoadSystemLibrary(L"tamsork_planted_probe.dll"), nullptr);
    // Read straight after the call above, so no later call can overwrite the error code.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // A plain load succeeding shows the copy is loadable, so the null above comes from where
    // LoadSystemLibrary searches, not from a bad file.
    HMODULE bare = LoadLibraryW(L"tamsork_planted_probe.dll");
    EXPECT_TRUE(bare) << "the library is there for a bare LoadLibrary";
    if (bare) FreeLibrary(bare);

    // Both files are removed so that the next run starts without them.
    DeleteFileW(planted.c_str());
    DeleteFileW((planted + L".loaded").c_str());
}

// The library that holds the code at address.
std::wstring LibraryOf(const void* address) {
    HMODULE module = nullptr;
    // With FROM_ADDRESS the pointer is taken as an address, not a name, hence the cast;
    // UNCHANGED_REFCOUNT means no FreeLibrary is owed afterwards.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return L"<none>";
    return ModulePath(module);
}

// Every function of the list that Wine 8 has is found, in its library of
// the system folder (a name spelt wrong, or looked up in the wrong library,
// would be null and silently take the fallback).
TEST(SystemFunctions, EachIsFoundInItsLibraryOfTheSystemFolder) {
    // Each case holds the export's name for failure messages, the pointer the lookup found, and
    // the library expected to contain it.
    struct Case { const char* name; const void* function; const wchar_t* library; } cases[] = {
        {"GetDpiForWindow", reinterpret_cast<const void*>(Dpi().getDpiForWindow), L"user32.dll"},
        {"GetDpiForSystem", reinterpret_cast<const void*>(Dpi().getDpiForSystem), L"user32.dll"},
        {"AdjustWindowRectExForDpi", reinterpret_cast<const void*>(Dpi().adjustWindowRectExForDpi), L"user32.dll"},
        {"GetSystemMetricsForDpi", reinterpret_cast<const void*>(Dpi().getSystemMetricsForDpi), L"user32.dll"},
        {"SystemParametersInfoForDpi", reinterpret_cast<const void*>(Dpi().systemParametersInfoForDpi), L"user32.dll"},
        {"NtSetInformationFile", reinterpret_cast<const void*>(Nt().setInformationFile), L"ntdll.dll"},
        {"RtlNtStatusToDosError", reinterpret_cast<const void*>(Nt().ntStatusToDosError), L"ntdll.dll"},
        {"RmStartSession", reinterpret_cast<const void*>(RestartManager().startSession), L"rstrtmgr.dll"},
        {"RmRegisterResources", reinterpret_cast<const void*>(RestartManager().registerResources), L"rstrtmgr.dll"},
        {"RmGetList", reinterpret_cast<const void*>(RestartManager().getList), L"rstrtmgr.dll"},
        {"RmEndSession", reinterpret_cast<const void*>(RestartManager().endSession), L"rstrtmgr.dll"},
        {"BCryptOpenAlgorithmProvider", reinterpret_cast<const void*>(Cng().openAlgorithmProvider), L"bcrypt.dll"},
        {"BCryptCreateHash", reinterpret_cast<const void*>(Cng().createHash), L"bcrypt.dll"},
        {"BCryptHashData", reinterpret_cast<const void*>(Cng().hashData), L"bcrypt.dll"},
        {"BCryptFinishHash", reinterpret_cast<const void*>(Cng().finishHash), L"bcrypt.dll"},
        {"BCryptDestroyHash", reinterpret_cast<const void*>(Cng().destroyHash), L"bcrypt.dll"},
        // ole32 forwards these to combase (as Windows does since 8).
        {"CoInitializeEx", reinterpret_cast<const void*>(Com().initializeEx), L"combase.dll"},
        {"CoUninitialize", reinterpret_cast<const void*>(Com().uninitialize), L"combase.dll"},
        {"CoCreateInstance", reinterpret_cast<const void*>(Com().createInstance), L"combase.dll"},
        {"CoTaskMemFree", reinterpret_cast<const void*>(Com().taskMemFree), L"combase.dll"},
        {"SHCreateItemFromParsingName", reinterpret_cast<const void*>(Shell().createItemFromParsingName),
         L"shell32.dll"},
    };
    for (const Case& c : cases) {
        // Stops at the first null pointer, so LibraryOf is only asked about real addresses.
        ASSERT_NE(c.function, nullptr) << c.name;
        const std::wstring library = LibraryOf(c.function);
        // The whole path is compared, so a same-named library in another folder fails too.
        EXPECT_EQ(CompareStringOrdinal(library.c_str(), -1, (SystemFolder() + L"\\" + c.library).c_str(), -1, TRUE),
                  CSTR_EQUAL)
            << c.name;
    }
    // The groups were found function by function above, so each must also report itself usable.
    EXPECT_TRUE(RestartManager().Usable());
    EXPECT_TRUE(Cng().Usable());
    EXPECT_TRUE(Com().Usable());
}

}  // namespace
