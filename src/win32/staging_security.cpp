#include "win32/staging_security.h"

#include <aclapi.h>

#include "win32/files.h"
#include "win32/handles.h"
#include "win32/player_token.h"

namespace tamsork {
namespace {

// The calling thread's token (its impersonation token, else the
// process's), for queries; invalid when it can't be opened.
FileHandle ThreadTokenToQuery() {
    HANDLE raw = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &raw) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return FileHandle();
    return FileHandle(raw);
}

// A SID of token's information what (TokenUser or TokenOwner, whose SID
// comes first); empty when it can't be had.
std::vector<unsigned char> TokenSid(HANDLE token, TOKEN_INFORMATION_CLASS what) {
    DWORD size = 0;
    GetTokenInformation(token, what, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<unsigned char> data(size);
    if (!GetTokenInformation(token, what, data.data(), size, &size)) return {};
    PSID sid = *reinterpret_cast<PSID*>(data.data());
    const unsigned char* bytes = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

std::vector<unsigned char> ThreadUser() {
    FileHandle token = ThreadTokenToQuery();
    return token.Valid() ? TokenSid(token.Get(), TokenUser) : std::vector<unsigned char>();
}

std::vector<unsigned char> WellKnown(WELL_KNOWN_SID_TYPE type) {
    std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
    sid.resize(size);
    return sid;
}

}  // namespace

StagingFolderSecurity::StagingFolderSecurity(bool elevated) {
    if (!elevated) return;
    failed_ = true;
    std::vector<std::vector<unsigned char>> sids = {WellKnown(WinLocalSystemSid), WellKnown(WinBuiltinAdministratorsSid)};
    if (CurrentThreadRights() == ThreadRights::kPlayer) sids.push_back(ThreadUser());
    DWORD size = sizeof(ACL);
    for (const auto& sid : sids) {
        if (sid.empty()) return;
        size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + static_cast<DWORD>(sid.size());
    }
    std::vector<unsigned char> dacl(size);
    ACL* acl = reinterpret_cast<ACL*>(dacl.data());
    if (!InitializeAcl(acl, size, ACL_REVISION)) return;
    for (auto& sid : sids)
        if (!AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                                   sid.data()))
            return;
    dacl_ = std::move(dacl);
    if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, reinterpret_cast<ACL*>(dacl_.data()), FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        dacl_.clear();
        return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    failed_ = false;
}

bool TakesTheRunsDacl(PSID owner) {
    std::vector<unsigned char> system = WellKnown(WinLocalSystemSid), administrators = WellKnown(WinBuiltinAdministratorsSid);
    return !system.empty() && !administrators.empty() &&
           (EqualSid(owner, system.data()) || EqualSid(owner, administrators.data()));
}

namespace {

// GiveTheRunsDacl's work, with the token the thread holds now: the error;
// given, where the DACL was set.
DWORD GiveDacl(const std::wstring& folder, const std::wstring& final, const ACL* dacl, bool& given) {
    given = false;
    FileHandle handle(CreateFileW(folder.c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.Valid()) return GetLastError();
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.Get(), &info)) return GetLastError();
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_DIRECTORY;
    const std::wstring at = FinalPathOf(handle.Get());
    if (at.size() != final.size() ||
        CompareStringOrdinal(at.data(), static_cast<int>(at.size()), final.data(), static_cast<int>(final.size()),
                             TRUE) != CSTR_EQUAL)
        return ERROR_DIRECTORY;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetSecurityInfo(handle.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                  nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return error;
    const bool takes = owner && TakesTheRunsDacl(owner);
    LocalFree(descriptor);
    if (!takes) return ERROR_SUCCESS;
    error = SetSecurityInfo(handle.Get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, const_cast<ACL*>(dacl), nullptr);
    given = error == ERROR_SUCCESS;
    return error;
}

}  // namespace

bool GiveTheRunsDacl(const std::wstring& folder, const std::wstring& final,
                     const StagingFolderSecurity& security) noexcept {
    try {
        if (!security.Dacl()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        // The thread's impersonation set aside for this one call, then
        // taken back; where it can't be taken back, the thread takes on the
        // anonymous token, which may open no file, rather than go on with
        // the full one.
        HANDLE raw = nullptr;
        const bool impersonating = OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, &raw) != FALSE;
        FileHandle saved(raw);
        if (impersonating && !RevertToSelf()) return false;
        bool given = false;
        DWORD error = GiveDacl(folder, final, security.Dacl(), given);
        if (impersonating && !SetThreadToken(nullptr, saved.Get())) {
            error = GetLastError();
            given = false;
            ImpersonateAnonymousToken(GetCurrentThread());
        }
        SetLastError(error);
        return given;
    } catch (...) {
        return false;
    }
}

bool OwnerIsTheRuns(PSID owner, PSID user, PSID defaultOwner) {
    std::vector<unsigned char> system = WellKnown(WinLocalSystemSid), administrators = WellKnown(WinBuiltinAdministratorsSid);
    if (system.empty() || administrators.empty()) return false;
    if (EqualSid(owner, system.data()) || EqualSid(owner, administrators.data())) return true;
    // Where what the token makes is the Administrators' (an elevated
    // token's default owner), a folder of the user's was made by another
    // program of the user's, not by this token; else (the player's token,
    // or a system that makes what the token makes the user's, as Wine) the
    // user's counts.
    return EqualSid(owner, user) && !EqualSid(defaultOwner, administrators.data());
}

bool OwnedByTheRun(const wchar_t* folder) noexcept {
    try {
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (GetNamedSecurityInfoW(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                  nullptr, &descriptor) != ERROR_SUCCESS)
            return false;
        struct Free {
            PSECURITY_DESCRIPTOR d;
            ~Free() { LocalFree(d); }
        } free{descriptor};
        if (!owner) return false;
        FileHandle token = ThreadTokenToQuery();
        if (!token.Valid()) return false;
        std::vector<unsigned char> user = TokenSid(token.Get(), TokenUser), made = TokenSid(token.Get(), TokenOwner);
        return !user.empty() && !made.empty() && OwnerIsTheRuns(owner, user.data(), made.data());
    } catch (...) {
        return false;
    }
}

}  // namespace tamsork
