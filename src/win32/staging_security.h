// The staging folder's security, where the tool runs elevated.
//
// Elevated, the staging folder is made with a protected DACL (nothing
// inherited from the install folder, whose rights other programs may have):
// full access for SYSTEM and the Administrators and, where the calling
// thread works with the player's restricted token (win32/player_token.h),
// for that token's user too: the player, whose own rights the run then
// uses. Without that entry the restricted token (its Administrators
// deny-only) could not work in the folder it has just made; the player's own
// programs could write there anyway, as they can write every place of such
// a run. Each entry is inherited by what is made inside. Not elevated,
// nothing changes: the folder inherits as any other.
//
// A staging folder that exists already is used only when its owner is one
// that the run could have made it as: SYSTEM, the Administrators, or the
// user of the token the calling thread works with, unless that token makes
// what it makes the Administrators' (an elevated token's default owner):
// then a folder of the user's was made by another program of the player's.
// One owned by anyone else (another account) is not the run's.
//
// One that exists already and is SYSTEM's or the Administrators' (left by an
// older tamsork, which made it with the install's inherited rights, or by a
// killed run with the full token, whose DACL admits only SYSTEM and the
// Administrators, so that a run with the player's token could not open it)
// gets the DACL the run would make it with now, protected, before it is
// pinned: nothing in it is removed for that (a journal of a killed run may
// be played back), and only what the run asks for stays allowed. It is
// given with the process's own token (which alone can where the DACL
// admits only SYSTEM and the Administrators), through a handle of the
// folder itself (a link at its name is opened itself and left), only where
// the folder is no link and has the final path it must have. One of the
// user's is left as it is (made by a run with the player's token, it admits
// the player already); the owner rule below decides whether it is used.
//
// Wine keeps no DACL given at creation (it derives one from the Unix mode)
// and shows a folder of another Unix user as the anonymous logon's: its
// tests check the DACL asked for and the owner rule, not what Windows would
// enforce.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tamsork {

// The security to make the staging folder with, for the calling thread.
class StagingFolderSecurity {
public:
    // elevated: the process runs elevated (RunsElevated).
    explicit StagingFolderSecurity(bool elevated);
    StagingFolderSecurity(const StagingFolderSecurity&) = delete;
    StagingFolderSecurity& operator=(const StagingFolderSecurity&) = delete;

    // For CreateDirectoryW: null where the folder inherits (not elevated,
    // or the DACL could not be made: then CreateDirectoryW is not called,
    // see Failed).
    SECURITY_ATTRIBUTES* Attributes() { return dacl_.empty() ? nullptr : &attributes_; }
    // True where the tool runs elevated but the DACL could not be made: no
    // folder is made then.
    bool Failed() const { return failed_; }
    // The DACL (for tests); null where none is set.
    const ACL* Dacl() const { return dacl_.empty() ? nullptr : reinterpret_cast<const ACL*>(dacl_.data()); }

private:
    std::vector<unsigned char> dacl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool failed_ = false;
};

// True when folder (a path, pinned so that it stays the folder checked) is
// owned as the run could have made it (see above), by the calling thread's
// token (its impersonation token, else the process's). False when it is
// not, or the owner can't be read.
bool OwnedByTheRun(const wchar_t* folder) noexcept;

// The rule above: true when a staging folder owned by owner, found there,
// gets the run's DACL (SYSTEM's or the Administrators').
bool TakesTheRunsDacl(PSID owner);

// Gives the existing folder (its path, no final separator), whose final
// path must be final (by the system's case rule), the DACL of security as
// said above, where its owner TakesTheRunsDacl. True where it was given;
// else false, nothing changed (the last error saying why; ERROR_SUCCESS
// where it is the user's and left).
bool GiveTheRunsDacl(const std::wstring& folder, const std::wstring& final,
                     const StagingFolderSecurity& security) noexcept;

// The rule above: true when a folder owned by owner could have been made
// by a token of user whose default owner is defaultOwner.
bool OwnerIsTheRuns(PSID owner, PSID user, PSID defaultOwner);

}  // namespace tamsork
