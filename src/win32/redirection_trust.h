// Redirection trust: the process follows no junction or mount point that a
// non-administrator made.
//
// The tool runs elevated in folders that the player's own programs may
// write, and a folder that it holds empty could become a junction between
// two of its steps (setting a reparse point needs no more than the right to
// write the folder's attributes). Windows 11 (and 10 from build 19041 with
// the updates of 2022) can make such a process refuse to follow a junction
// made by anyone but an administrator: SetProcessMitigationPolicy with
// ProcessRedirectionTrustPolicy. It is looked up at run time
// (win32/system_functions.h); where the system lacks it, the tool goes on
// without it. Wine 8 has the function but does nothing with it.
#pragma once

#include <windows.h>

namespace tamsork {

enum class RedirectionTrust {
    kEnforced,  // the system took the policy
    kRefused,   // the system has the function but refused the policy
    kAbsent,    // the system has no such function
};

using SetMitigationPolicy = BOOL(WINAPI*)(PROCESS_MITIGATION_POLICY policy, PVOID buffer, SIZE_T length);

// Enforces redirection trust for the whole process, where the system
// offers it. Called by WinMain before the first file is opened.
RedirectionTrust EnforceRedirectionTrust() noexcept;

// The same through set (the system's function, or a test's); null: absent.
RedirectionTrust EnforceRedirectionTrustWith(SetMitigationPolicy set) noexcept;

}  // namespace tamsork
