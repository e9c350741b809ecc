#include "win32/holder.h"

#include <windows.h>
#include <restartmanager.h>

#include <vector>

#include "win32/system_library.h"
#include "win32/widetext.h"

namespace tamsork {
namespace {

using StartSession = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
using RegisterResources = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
using GetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
using EndSession = DWORD(WINAPI*)(DWORD);

struct RestartManager {
    StartSession start = nullptr;
    RegisterResources add = nullptr;
    GetList list = nullptr;
    EndSession end = nullptr;

    RestartManager() {
        HMODULE dll = LoadSystemLibrary(L"rstrtmgr.dll");
        if (!dll) return;
        start = reinterpret_cast<StartSession>(reinterpret_cast<void*>(GetProcAddress(dll, "RmStartSession")));
        add = reinterpret_cast<RegisterResources>(reinterpret_cast<void*>(GetProcAddress(dll, "RmRegisterResources")));
        list = reinterpret_cast<GetList>(reinterpret_cast<void*>(GetProcAddress(dll, "RmGetList")));
        end = reinterpret_cast<EndSession>(reinterpret_cast<void*>(GetProcAddress(dll, "RmEndSession")));
    }
    bool Usable() const { return start && add && list && end; }
};

}  // namespace

std::string ProgramsHolding(const std::wstring& path) noexcept {
    try {
        static const RestartManager rm;  // loaded once, kept for the program's life
        if (!rm.Usable()) return {};
        DWORD session = 0;
        WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
        if (rm.start(&session, 0, key) != ERROR_SUCCESS) return {};
        std::string names;
        LPCWSTR files[] = {path.c_str()};
        if (rm.add(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
            std::vector<RM_PROCESS_INFO> info(8);
            UINT needed = 0, count = static_cast<UINT>(info.size());
            DWORD reasons = 0;
            DWORD r = rm.list(session, &needed, &count, info.data(), &reasons);
            if (r == ERROR_MORE_DATA) {
                info.resize(needed);
                count = needed;
                r = rm.list(session, &needed, &count, info.data(), &reasons);
            }
            if (r == ERROR_SUCCESS) {
                for (UINT i = 0; i < count && i < info.size(); ++i) {
                    if (!info[i].strAppName[0]) continue;
                    if (!names.empty()) names += "、";
                    names += WideToUtf8(info[i].strAppName);
                }
            }
        }
        rm.end(session);
        return names;
    } catch (...) {
        return {};
    }
}

}  // namespace tamsork
