/*
 * Builds the restricted impersonation token that the update run's threads work with, keeps one
 * run-wide copy of it behind a reader-writer lock, and lets each thread take it on for a scope.
 * MakePlayerToken produces the token and SetRunToken stores it under the exclusive lock. Each
 * RunThreadToken duplicates the stored handle under the shared lock, so a running thread keeps its
 * own handle even after the next run replaces the stored one. ThreadToken swaps a token onto the
 * thread and restores the earlier one when it ends. CurrentThreadRights sorts what the thread
 * holds, and an optional witness reports it when a RunThreadToken starts and ends.
 */
#include "win32/player_token.h"

#include <atomic>
#include <utility>
#include <vector>

namespace tamsork {
namespace {

// A token's information of class what, whole; empty when it can't be had.
std::vector<unsigned char> Information(HANDLE token, TOKEN_INFORMATION_CLASS what) {
    DWORD size = 0;
    // The first call passes no buffer and only reports the size needed, so its failure is
    // expected; a size still 0 means the class cannot be read at all.
    GetTokenInformation(token, what, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<unsigned char> data(size);
    if (!GetTokenInformation(token, what, data.data(), size, &size)) return {};
    return data;
}

// A well-known SID, in place.
struct WellKnownSid {
    explicit WellKnownSid(WELL_KNOWN_SID_TYPE type) {
        DWORD size = sizeof bytes;
        // ok false leaves bytes unset, so callers check ok before Get.
        ok = CreateWellKnownSid(type, nullptr, bytes, &size) != FALSE;
    }
    PSID Get() { return bytes; }
    BYTE bytes[SECURITY_MAX_SID_SIZE];
    bool ok;
};

SRWLOCK runTokenLock = SRWLOCK_INIT;
FileHandle runToken;  // under runTokenLock
// Every run thread reads it at its start and end, so it is atomic rather than kept under the lock.
std::atomic<ThreadRightsWitness> witness{nullptr};

FileHandle CopyOfRunToken() {
    AcquireSRWLockShared(&runTokenLock);
    HANDLE copy = nullptr;
    // With no run token the copy stays null, and the invalid handle returned makes ThreadToken
    // change nothing, so the thread keeps the process's token.
    if (runToken.Valid())
        DuplicateHandle(GetCurrentProcess(), runToken.Get(), GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    ReleaseSRWLockShared(&runTokenLock);
    return FileHandle(copy);
}

void Witness(const char* what, bool start) {
    if (ThreadRightsWitness w = witness.load()) w(what, start, CurrentThreadRights());
}

}  // namespace

FileHandle MakePlayerToken(DWORD& error) {
    // Some steps fail without setting a last error (an empty Information result, say);
    // ERROR_ACCESS_DENIED then takes its place, so an invalid handle never comes back with
    // ERROR_SUCCESS.
    auto failed = [&error] {
        error = GetLastError();
        if (error == ERROR_SUCCESS) error = ERROR_ACCESS_DENIED;
        return FileHandle();
    };
    HANDLE raw = nullptr;
    // Wine gives the restricted copy the access of this handle.
    if (!OpenProcessToken(GetCurrentProcess(),
                          TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ADJUST_DEFAULT | TOKEN_IMPERSONATE, &raw))
        return failed();
    FileHandle process(raw);
    WellKnownSid administrators(WinBuiltinAdministratorsSid);
    WellKnownSid medium(WinMediumLabelSid);
    if (!administrators.ok || !medium.ok) return failed();
    SID_AND_ATTRIBUTES denyOnly = {administrators.Get(), 0};
    raw = nullptr;
    // Administrators is passed as a SID to disable, which makes it deny-only; no restricting SIDs
    // are added.
    if (!CreateRestrictedToken(process.Get(), DISABLE_MAX_PRIVILEGE | LUA_TOKEN, 1, &denyOnly, 0, nullptr, 0,
                               nullptr, &raw))
        return failed();
    FileHandle restricted(raw);

    TOKEN_MANDATORY_LABEL label = {{medium.Get(), SE_GROUP_INTEGRITY}};
    // The label's SID lies outside the struct, so the length given covers the struct plus the
    // SID's own bytes.
    if (!SetTokenInformation(restricted.Get(), TokenIntegrityLevel, &label,
                             sizeof label + GetLengthSid(medium.Get())))
        return failed();
    std::vector<unsigned char> user = Information(process.Get(), TokenUser);
    if (user.empty()) return failed();
    // The SID points into user, which must stay alive until SetTokenInformation has copied it.
    TOKEN_OWNER owner = {reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid};
    if (!SetTokenInformation(restricted.Get(), TokenOwner, &owner, sizeof owner)) {
        // Wine sets no owner; one that is not the Administrators will do.
        const DWORD refused = GetLastError();
        std::vector<unsigned char> current = Information(restricted.Get(), TokenOwner);
        if (current.empty() || EqualSid(reinterpret_cast<TOKEN_OWNER*>(current.data())->Owner, administrators.Get())) {
            // The refusal's error is put back so that failed reports it, not a later call's.
            SetLastError(refused);
            return failed();
        }
    }
    // Without a linked token, the restricted token keeps the process's default DACL.
    std::vector<unsigned char> linked = Information(process.Get(), TokenLinkedToken);
    if (!linked.empty()) {
        // The caller owns the linked token's handle, so wrapping it closes it at the end of the
        // block.
        FileHandle limited(reinterpret_cast<TOKEN_LINKED_TOKEN*>(linked.data())->LinkedToken);
        std::vector<unsigned char> dacl = Information(limited.Get(), TokenDefaultDacl);
        if (dacl.empty() ||
            !SetTokenInformation(restricted.Get(), TokenDefaultDacl, dacl.data(), static_cast<DWORD>(dacl.size())))
            return failed();
    }
    raw = nullptr;
    // CreateRestrictedToken gives a primary token, and SetThreadToken takes only an impersonation
    // token, hence this copy.
    if (!DuplicateTokenEx(restricted.Get(), TOKEN_IMPERSONATE | TOKEN_QUERY | TOKEN_DUPLICATE, nullptr,
                          SecurityImpersonation, TokenImpersonation, &raw))
        return failed();
    error = ERROR_SUCCESS;
    return FileHandle(raw);
}

void SetRunToken(FileHandle token) {
    AcquireSRWLockExclusive(&runTokenLock);
    runToken = std::move(token);
    ReleaseSRWLockExclusive(&runTokenLock);
}

ThreadToken::ThreadToken(HANDLE token) {
    // changed_ stays false, so the destructor leaves the thread's token as it is.
    if (!token || token == INVALID_HANDLE_VALUE) return;
    HANDLE raw = nullptr;
    // With no token on the thread, previous_ stays invalid, and the destructor then sets null,
    // which goes back to the process's token.
    if (OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE | TOKEN_QUERY, TRUE, &raw)) previous_ = FileHandle(raw);
    changed_ = true;
    if (SetThreadToken(nullptr, token)) return;
    error_ = GetLastError();
    held_ = false;
    // changed_ is already true, so the destructor still puts back the previous token.
    ImpersonateAnonymousToken(GetCurrentThread());
}

ThreadToken::~ThreadToken() {
    if (changed_) SetThreadToken(nullptr, previous_.Valid() ? previous_.Get() : nullptr);
}

// token_ is declared before scope_, so the copy exists before the thread takes it on and is closed
// only after scope_ has restored the earlier token.
RunThreadToken::RunThreadToken(const char* what) : token_(CopyOfRunToken()), scope_(token_.Get()), what_(what) {
    Witness(what_, true);
}

RunThreadToken::~RunThreadToken() { Witness(what_, false); }

ThreadRights CurrentThreadRights() noexcept {
    HANDLE raw = nullptr;
    // ERROR_NO_TOKEN means no impersonation; any other failure is counted as kOther.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &raw))
        return GetLastError() == ERROR_NO_TOKEN ? ThreadRights::kProcess : ThreadRights::kOther;
    FileHandle thread(raw);
    try {
        HANDLE processRaw = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &processRaw)) return ThreadRights::kOther;
        FileHandle process(processRaw);
        std::vector<unsigned char> mine = Information(thread.Get(), TokenUser);
        std::vector<unsigned char> its = Information(process.Get(), TokenUser);
        if (mine.empty() || its.empty() ||
            !EqualSid(reinterpret_cast<TOKEN_USER*>(mine.data())->User.Sid,
                      reinterpret_cast<TOKEN_USER*>(its.data())->User.Sid))
            return ThreadRights::kOther;
        WellKnownSid administrators(WinBuiltinAdministratorsSid);
        std::vector<unsigned char> data = Information(thread.Get(), TokenGroups);
        if (!administrators.ok || data.empty()) return ThreadRights::kOther;
        const auto* groups = reinterpret_cast<TOKEN_GROUPS*>(data.data());
        // Administrators enabled gives kOther; present but deny-only gives kPlayer; absent from
        // the groups falls through to kPlayer.
        for (DWORD i = 0; i < groups->GroupCount; ++i) {
            if (EqualSid(groups->Groups[i].Sid, administrators.Get()))
                return (groups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY) ? ThreadRights::kPlayer
                                                                                     : ThreadRights::kOther;
        }
        return ThreadRights::kPlayer;
    } catch (...) {
        return ThreadRights::kOther;
    }
}

void SetThreadRightsWitness(ThreadRightsWitness w) { witness.store(w); }

}  // namespace tamsork
