/*
 * Resolves optional system functions at run time, grouped by library. Named pairs a
 * pointer-to-member field with its export name. Loaded then loads the library and fills each named
 * field with GetProcAddress's result, cast to the field's function-pointer type. Each accessor
 * keeps its group in a function-local static, so the lookup runs once, on first call. C++
 * guarantees that initialisation is thread-safe. The module handle is never freed, so the pointers
 * stay valid for the process's life.
 */
#include "win32/system_functions.h"

#include <utility>

#include "win32/system_library.h"

namespace tamsork {
namespace {

// One function of a group: the field that holds it, and its name in the
// library.
template <class Group, class F>
std::pair<F Group::*, const char*> Named(F Group::*field, const char* name) {
    return {field, name};
}

// The group: library loaded through LoadSystemLibrary, each function found
// in it (null where the system lacks it or the library).
template <class Group, class... F>
Group Loaded(const wchar_t* library, std::pair<F Group::*, const char*>... functions) {
    Group group;
    // If the library cannot be loaded, find yields null for every name, so the whole group stays
    // null.
    HMODULE module = LoadSystemLibrary(library);
    auto find = [module](const char* name) {
        return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
    };
    ((group.*functions.first = reinterpret_cast<F>(find(functions.second))), ...);
    return group;
}

}  // namespace

// The list: each group made once, on its first use (a static's start is
// safe from any thread).

const NtFunctions& Nt() {
    static const NtFunctions group = Loaded<NtFunctions>(
        L"ntdll.dll", Named(&NtFunctions::flushBuffersFileEx, "NtFlushBuffersFileEx"),
        Named(&NtFunctions::setInformationFile, "NtSetInformationFile"), Named(&NtFunctions::createFile, "NtCreateFile"),
        Named(&NtFunctions::ntStatusToDosError, "RtlNtStatusToDosError"));
    return group;
}

const KernelFunctions& Kernel() {
    static const KernelFunctions group = Loaded<KernelFunctions>(
        L"kernel32.dll", Named(&KernelFunctions::setProcessMitigationPolicy, "SetProcessMitigationPolicy"));
    return group;
}

const DpiFunctions& Dpi() {
    static const DpiFunctions group = Loaded<DpiFunctions>(
        L"user32.dll", Named(&DpiFunctions::getDpiForWindow, "GetDpiForWindow"),
        Named(&DpiFunctions::getDpiForSystem, "GetDpiForSystem"),
        Named(&DpiFunctions::adjustWindowRectExForDpi, "AdjustWindowRectExForDpi"),
        Named(&DpiFunctions::getSystemMetricsForDpi, "GetSystemMetricsForDpi"),
        Named(&DpiFunctions::systemParametersInfoForDpi, "SystemParametersInfoForDpi"));
    return group;
}

const RestartManagerFunctions& RestartManager() {
    // This library is loaded only on the first call to RestartManager. Usable reports whether all
    // four functions were found.
    static const RestartManagerFunctions group = Loaded<RestartManagerFunctions>(
        L"rstrtmgr.dll", Named(&RestartManagerFunctions::startSession, "RmStartSession"),
        Named(&RestartManagerFunctions::registerResources, "RmRegisterResources"),
        Named(&RestartManagerFunctions::getList, "RmGetList"),
        Named(&RestartManagerFunctions::endSession, "RmEndSession"));
    return group;
}

const CngFunctions& Cng() {
    static const CngFunctions group = Loaded<CngFunctions>(
        L"bcrypt.dll", Named(&CngFunctions::openAlgorithmProvider, "BCryptOpenAlgorithmProvider"),
        Named(&CngFunctions::createHash, "BCryptCreateHash"), Named(&CngFunctions::hashData, "BCryptHashData"),
        Named(&CngFunctions::finishHash, "BCryptFinishHash"), Named(&CngFunctions::destroyHash, "BCryptDestroyHash"));
    return group;
}

const ComFunctions& Com() {
    static const ComFunctions group = Loaded<ComFunctions>(
        L"ole32.dll", Named(&ComFunctions::initializeEx, "CoInitializeEx"),
        Named(&ComFunctions::uninitialize, "CoUninitialize"), Named(&ComFunctions::createInstance, "CoCreateInstance"),
        Named(&ComFunctions::taskMemFree, "CoTaskMemFree"));
    return group;
}

const ShellFunctions& Shell() {
    static const ShellFunctions group = Loaded<ShellFunctions>(
        L"shell32.dll", Named(&ShellFunctions::createItemFromParsingName, "SHCreateItemFromParsingName"));
    return group;
}

}  // namespace tamsork
