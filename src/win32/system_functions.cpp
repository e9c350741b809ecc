#include "win32/system_functions.h"

#include "win32/system_library.h"

namespace tamsork {
namespace {

template <class F>
void Find(HMODULE library, F& function, const char* name) {
    function = library ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}

}  // namespace

const NtFunctions& Nt() {
    static const NtFunctions functions = [] {
        NtFunctions f;
        HMODULE library = LoadSystemLibrary(L"ntdll.dll");
        Find(library, f.flushBuffersFileEx, "NtFlushBuffersFileEx");
        Find(library, f.setInformationFile, "NtSetInformationFile");
        Find(library, f.createFile, "NtCreateFile");
        Find(library, f.ntStatusToDosError, "RtlNtStatusToDosError");
        return f;
    }();
    return functions;
}

const KernelFunctions& Kernel() {
    static const KernelFunctions functions = [] {
        KernelFunctions f;
        HMODULE library = LoadSystemLibrary(L"kernel32.dll");
        Find(library, f.setProcessMitigationPolicy, "SetProcessMitigationPolicy");
        return f;
    }();
    return functions;
}

const DpiFunctions& Dpi() {
    static const DpiFunctions functions = [] {
        DpiFunctions f;
        HMODULE library = LoadSystemLibrary(L"user32.dll");
        Find(library, f.getDpiForWindow, "GetDpiForWindow");
        Find(library, f.getDpiForSystem, "GetDpiForSystem");
        Find(library, f.adjustWindowRectExForDpi, "AdjustWindowRectExForDpi");
        Find(library, f.getSystemMetricsForDpi, "GetSystemMetricsForDpi");
        Find(library, f.systemParametersInfoForDpi, "SystemParametersInfoForDpi");
        return f;
    }();
    return functions;
}

const RestartManagerFunctions& RestartManager() {
    static const RestartManagerFunctions functions = [] {
        RestartManagerFunctions f;
        HMODULE library = LoadSystemLibrary(L"rstrtmgr.dll");
        Find(library, f.startSession, "RmStartSession");
        Find(library, f.registerResources, "RmRegisterResources");
        Find(library, f.getList, "RmGetList");
        Find(library, f.endSession, "RmEndSession");
        return f;
    }();
    return functions;
}

const CngFunctions& Cng() {
    static const CngFunctions functions = [] {
        CngFunctions f;
        HMODULE library = LoadSystemLibrary(L"bcrypt.dll");
        Find(library, f.openAlgorithmProvider, "BCryptOpenAlgorithmProvider");
        Find(library, f.createHash, "BCryptCreateHash");
        Find(library, f.hashData, "BCryptHashData");
        Find(library, f.finishHash, "BCryptFinishHash");
        Find(library, f.destroyHash, "BCryptDestroyHash");
        return f;
    }();
    return functions;
}

}  // namespace tamsork
