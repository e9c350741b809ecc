// The one list of the system's functions that this program looks up at run
// time instead of importing them: the ones a supported Windows may lack,
// and those of libraries that only some runs need.
//
// Each group is one library, loaded once, when the group is first asked
// for, through LoadSystemLibrary (win32/system_library.h: from the system
// folder only, never the program's folder, since the tool runs elevated
// from Downloads) and kept loaded for the process's life; a function the
// system lacks stays null. A group is made once, safely from any thread.
// (SetDefaultDllDirectories is not here: it decides how LoadSystemLibrary
// loads these, so system_library.cpp finds it in kernel32 itself.)
#pragma once

#include <windows.h>

namespace tamsork {

// ntdll.dll: NtFlushBuffersFileEx came with Windows 10 1709 (Wine 8 has
// none). Status codes: negative is failure.
// NtSetInformationFile, NtCreateFile (a name relative to a folder's handle;
// the third argument is an OBJECT_ATTRIBUTES*, the fourth an
// IO_STATUS_BLOCK*) and RtlNtStatusToDosError are in every Windows (looked
// up, since the import library has no ntdll).
struct NtFunctions {
    LONG(WINAPI* flushBuffersFileEx)(HANDLE, ULONG, PVOID, ULONG, PVOID) = nullptr;
    LONG(WINAPI* setInformationFile)(HANDLE, PVOID, PVOID, ULONG, int) = nullptr;
    LONG(WINAPI* createFile)(PHANDLE, ACCESS_MASK, void*, void*, PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID,
                             ULONG) = nullptr;
    ULONG(WINAPI* ntStatusToDosError)(LONG) = nullptr;
};
const NtFunctions& Nt();

// kernel32.dll: SetProcessMitigationPolicy came with Windows 8 (the
// redirection trust policy with Windows 11 and the updates of 2022 to 10).
struct KernelFunctions {
    BOOL(WINAPI* setProcessMitigationPolicy)(PROCESS_MITIGATION_POLICY, PVOID, SIZE_T) = nullptr;
};
const KernelFunctions& Kernel();

// user32.dll: the DPI functions of Windows 10 1607 (GetDpiForWindow and
// GetDpiForSystem, AdjustWindowRectExForDpi, GetSystemMetricsForDpi,
// SystemParametersInfoForDpi).
struct DpiFunctions {
    UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;
    UINT(WINAPI* getDpiForSystem)() = nullptr;
    BOOL(WINAPI* adjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
    int(WINAPI* getSystemMetricsForDpi)(int, UINT) = nullptr;
    BOOL(WINAPI* systemParametersInfoForDpi)(UINT, UINT, void*, UINT, UINT) = nullptr;
};
const DpiFunctions& Dpi();

// rstrtmgr.dll, the Restart Manager: who holds a file. Loaded only when a
// file is found held.
struct RestartManagerFunctions {
    DWORD(WINAPI* startSession)(DWORD*, DWORD, WCHAR*) = nullptr;
    // RmRegisterResources; the last two arguments are RM_UNIQUE_PROCESS*
    // and LPCWSTR*, unused here (null).
    DWORD(WINAPI* registerResources)(DWORD, UINT, LPCWSTR*, UINT, void*, UINT, LPCWSTR*) = nullptr;
    // RmGetList; the fourth argument is an RM_PROCESS_INFO array.
    DWORD(WINAPI* getList)(DWORD, UINT*, UINT*, void*, DWORD*) = nullptr;
    DWORD(WINAPI* endSession)(DWORD) = nullptr;
    bool Usable() const { return startSession && registerResources && getList && endSession; }
};
const RestartManagerFunctions& RestartManager();

// bcrypt.dll, CNG: SHA-256 (the handles are BCRYPT_ALG_HANDLE and
// BCRYPT_HASH_HANDLE, both void*). Loaded only when a run hashes.
struct CngFunctions {
    LONG(WINAPI* openAlgorithmProvider)(void**, LPCWSTR, LPCWSTR, ULONG) = nullptr;
    LONG(WINAPI* createHash)(void*, void**, PUCHAR, ULONG, PUCHAR, ULONG, ULONG) = nullptr;
    LONG(WINAPI* hashData)(void*, PUCHAR, ULONG, ULONG) = nullptr;
    LONG(WINAPI* finishHash)(void*, PUCHAR, ULONG, ULONG) = nullptr;
    LONG(WINAPI* destroyHash)(void*) = nullptr;
    bool Usable() const { return openAlgorithmProvider && createHash && hashData && finishHash && destroyHash; }
};
const CngFunctions& Cng();

// ole32.dll, COM: for the folder dialog (the interface pointers are
// IUnknown* and void**). Loaded only when the dialog is asked for.
struct ComFunctions {
    HRESULT(WINAPI* initializeEx)(LPVOID, DWORD) = nullptr;
    void(WINAPI* uninitialize)() = nullptr;
    HRESULT(WINAPI* createInstance)(const GUID&, void*, DWORD, const GUID&, void**) = nullptr;
    void(WINAPI* taskMemFree)(LPVOID) = nullptr;
    bool Usable() const { return initializeEx && uninitialize && createInstance && taskMemFree; }
};
const ComFunctions& Com();

// shell32.dll: SHCreateItemFromParsingName (Windows Vista), the dialog's
// start folder as a shell item (the second argument is an IBindCtx*).
struct ShellFunctions {
    HRESULT(WINAPI* createItemFromParsingName)(PCWSTR, void*, const GUID&, void**) = nullptr;
};
const ShellFunctions& Shell();

}  // namespace tamsork
