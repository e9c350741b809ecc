/*
 * Answers UAC questions from the process token and checks what its linked limited token could do
 * at given places. LimitedToken duplicates the linked token as an identification token. OpenPlace
 * opens a path without following links, and Allowed reads the object's security descriptor and
 * runs AccessCheck for a token. LimitedUserCanWrite and LimitedTokenRights::Ask combine the three;
 * every failure to open, read or check counts as not allowed.
 */
#include "win32/elevation.h"

#include <windows.h>

#include <string>
#include <vector>

#include "win32/files.h"
#include "win32/handles.h"

namespace tamsork {
namespace {

bool ElevationType(HANDLE token, TOKEN_ELEVATION_TYPE& type) {
    DWORD size = 0;
    return GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size) != FALSE;
}

// The limited token linked to ours, as an identification token (what
// AccessCheck takes); invalid when there is none.
FileHandle LimitedToken() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return FileHandle();
    FileHandle token(raw);
    TOKEN_LINKED_TOKEN linked = {};
    DWORD size = 0;
    // The linked token is owned by limited and closed on return, after the duplicate is made.
    if (!GetTokenInformation(raw, TokenLinkedToken, &linked, sizeof linked, &size)) return FileHandle();
    FileHandle limited(linked.LinkedToken);
    raw = nullptr;
    // AccessCheck needs an impersonation token, so the linked one is duplicated at identification
    // level.
    if (!DuplicateToken(limited.Get(), SecurityIdentification, &raw)) return FileHandle();
    return FileHandle(raw);
}

// path without its trailing separator, but for a drive's root.
std::wstring Bare(const Path& path) {
    std::wstring wide = WidePath(path);
    while (wide.size() > 3 && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
    return wide;
}

// The place itself, never what a link there points to, opened to read its
// security and attributes.
FileHandle OpenPlace(const std::wstring& path) {
    // Backup semantics let folders open; sharing every access leaves others' use of the place
    // undisturbed.
    return FileHandle(CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// True when token may have every right of access on the object of handle.
bool Allowed(HANDLE object, HANDLE token, DWORD access) {
    std::vector<unsigned char> descriptor;
    const SECURITY_INFORMATION base = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                      DACL_SECURITY_INFORMATION;
    // The integrity label where the system keeps one.
    for (SECURITY_INFORMATION wanted : {base | LABEL_SECURITY_INFORMATION, base}) {
        DWORD needed = 0;
        // The first call only asks for the size. A size of zero or a failed second read moves on
        // to the request without the label, and an empty descriptor after both means not allowed.
        GetKernelObjectSecurity(object, wanted, nullptr, 0, &needed);
        if (needed == 0) continue;
        descriptor.resize(needed);
        if (GetKernelObjectSecurity(object, wanted, descriptor.data(), needed, &needed)) break;
        descriptor.clear();
    }
    if (descriptor.empty()) return false;
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    // Generic bits in access become the file rights they stand for, since AccessCheck takes no
    // generic rights in the desired mask.
    MapGenericMask(&access, &mapping);
    PRIVILEGE_SET privileges = {};
    DWORD privilegesSize = sizeof privileges;
    DWORD granted = 0;
    BOOL allowed = FALSE;
    if (!AccessCheck(descriptor.data(), token, access, &mapping, &privileges, &privilegesSize, &granted, &allowed))
        return false;
    return allowed != FALSE;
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
        FileHandle limited = LimitedToken();
        if (!limited.Valid()) return false;
        FileHandle place = OpenPlace(Bare(folder));
        return place.Valid() && Allowed(place.Get(), limited.Get(), FILE_ADD_FILE);
    } catch (...) {
        return false;
    }
}

LimitedTokenRights::LimitedTokenRights() : token_(LimitedToken()) {}

PlaceRight LimitedTokenRights::Ask(const RunPlace& place) {
    const std::wstring path = Bare(place.path);
    FileHandle object = OpenPlace(path);
    if (!object.Valid()) {
        const DWORD error = GetLastError();
        // Only a missing file or path means kAbsent; any other failure to open, such as access
        // denied, is treated as admin-only.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PlaceRight::kAbsent
                                                                              : PlaceRight::kAdminOnly;
    }
    if (!token_.Valid()) return PlaceRight::kAdminOnly;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(object.Get(), &info)) return PlaceRight::kAdminOnly;
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    DWORD access;
    // A place used as a folder needs the rights to make, list, traverse and set attributes. An
    // existing folder entry needs list and delete, and a file needs read, write and delete. Folder
    // use never asks DELETE, so it never reaches the parent check.
    if (place.use == PlaceUse::kFolder)
        access = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES |
                 FILE_WRITE_ATTRIBUTES;
    else if (folder)
        access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | DELETE;
    else
        access = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE;
    if (Allowed(object.Get(), token_.Get(), access)) return PlaceRight::kPlayerCan;
    // When everything but DELETE is allowed, removal may still come from FILE_DELETE_CHILD on the
    // folder above.
    if (!(access & DELETE) || !Allowed(object.Get(), token_.Get(), access & ~DELETE)) return PlaceRight::kAdminOnly;
    // Removed by the right of the folder above over what it holds.
    const size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return PlaceRight::kAdminOnly;
    // A parent at a drive root keeps its separator: C:\x gives C:\, while C:\a\b gives C:\a.
    FileHandle parent = OpenPlace(path.substr(0, cut < 3 ? cut + 1 : cut));
    return parent.Valid() && Allowed(parent.Get(), token_.Get(), FILE_DELETE_CHILD) ? PlaceRight::kPlayerCan
                                                                                     : PlaceRight::kAdminOnly;
}

}  // namespace tamsork
