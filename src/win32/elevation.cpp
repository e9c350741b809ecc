#include "win32/elevation.h"

#include <windows.h>

#include <vector>

#include "win32/files.h"
#include "win32/handles.h"

namespace tamsork {
namespace {

bool ElevationType(HANDLE token, TOKEN_ELEVATION_TYPE& type) {
    DWORD size = 0;
    return GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size) != FALSE;
}

}  // namespace

bool RunsElevated() noexcept {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    FileHandle token(raw);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return GetTokenInformation(raw, TokenElevation, &elevation, sizeof elevation, &size) && elevation.TokenIsElevated;
}

bool RunsAboveALimitedToken() noexcept {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    FileHandle token(raw);
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    return ElevationType(raw, type) && type == TokenElevationTypeFull;
}

bool LimitedUserCanWrite(const Path& folder) noexcept {
    try {
        HANDLE raw = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
        FileHandle token(raw);
        TOKEN_LINKED_TOKEN linked = {};
        DWORD size = 0;
        if (!GetTokenInformation(raw, TokenLinkedToken, &linked, sizeof linked, &size)) return false;
        FileHandle limited(linked.LinkedToken);
        // AccessCheck takes an impersonation token.
        HANDLE rawImpersonation = nullptr;
        if (!DuplicateToken(limited.Get(), SecurityIdentification, &rawImpersonation)) return false;
        FileHandle impersonation(rawImpersonation);

        const std::wstring path = WidePath(folder);
        const SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                            DACL_SECURITY_INFORMATION;
        DWORD needed = 0;
        GetFileSecurityW(path.c_str(), wanted, nullptr, 0, &needed);
        if (needed == 0) return false;
        std::vector<unsigned char> descriptor(needed);
        if (!GetFileSecurityW(path.c_str(), wanted, descriptor.data(), needed, &needed)) return false;

        GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
        DWORD access = FILE_ADD_FILE;
        MapGenericMask(&access, &mapping);
        PRIVILEGE_SET privileges = {};
        DWORD privilegesSize = sizeof privileges;
        DWORD granted = 0;
        BOOL allowed = FALSE;
        if (!AccessCheck(descriptor.data(), impersonation.Get(), access, &mapping, &privileges, &privilegesSize,
                         &granted, &allowed))
            return false;
        return allowed != FALSE;
    } catch (...) {
        return false;
    }
}

}  // namespace tamsork
