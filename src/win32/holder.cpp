/*
 * Asks the Restart Manager which applications have one file open and returns their names joined by
 * "、". A session is started, the single path registered, and the list fetched with room for eight
 * entries, then again at the size the first call reported when that was too small. Any failure
 * gives an empty string.
 */
#include "win32/holder.h"

#include <windows.h>
#include <restartmanager.h>

#include <vector>

#include "win32/system_functions.h"
#include "win32/widetext.h"

namespace tamsork {

std::string ProgramsHolding(const std::wstring& path) noexcept {
    try {
        const RestartManagerFunctions& rm = RestartManager();
        if (!rm.Usable()) return {};
        DWORD session = 0;
        WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
        if (rm.startSession(&session, 0, key) != ERROR_SUCCESS) return {};
        std::string names;
        LPCWSTR files[] = {path.c_str()};
        if (rm.registerResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
            std::vector<RM_PROCESS_INFO> info(8);
            UINT needed = 0, count = static_cast<UINT>(info.size());
            DWORD reasons = 0;
            DWORD r = rm.getList(session, &needed, &count, info.data(), &reasons);
            // ERROR_MORE_DATA leaves the needed count in needed; the buffer grows to it and count
            // is reset to that capacity for the second call.
            if (r == ERROR_MORE_DATA) {
                info.resize(needed);
                count = needed;
                r = rm.getList(session, &needed, &count, info.data(), &reasons);
            }
            if (r == ERROR_SUCCESS) {
                // The list can change between the two calls, so i is also bounded by the buffer's
                // size.
                for (UINT i = 0; i < count && i < info.size(); ++i) {
                    // An entry with an empty name is skipped and adds no separator.
                    if (!info[i].strAppName[0]) continue;
                    if (!names.empty()) names += "、";
                    names += WideToUtf8(info[i].strAppName);
                }
            }
        }
        rm.endSession(session);
        return names;
    } catch (...) {
        return {};
    }
}

}  // namespace tamsork
