// The player's rights on the threads of the update run.
//
// Elevated, the run works with a restricted copy of the process's own token
// made like the player's wherever the player's rights suffice (see
// core/run_rights.h): every file operation of the run, on every thread
// (the window's thread during the run, the writers of the staged copies,
// the removal of the kept originals), is made while impersonating it. The
// run sets it as the run's token (SetRunToken) before any of its threads
// starts, and each such thread holds a RunThreadToken for its whole life.
//
// Wine gives every process the full token with a linked limited one and
// enforces neither DACLs nor integrity levels: there the restricted token is
// made and held as on Windows (its Administrators group deny-only, which
// CurrentThreadToken shows), but it changes no file operation's outcome,
// and its integrity level stays the process's.
#pragma once

#include <windows.h>

#include "win32/handles.h"

namespace tamsork {

// A restricted copy of the process's token, for impersonation: made by
// CreateRestrictedToken with LUA_TOKEN and DISABLE_MAX_PRIVILEGE (no
// privilege but change notification), Administrators deny-only; its
// integrity level medium, its owner the user (where the system doesn't set
// it, Wine, any owner but the Administrators) and its default DACL the
// linked limited token's (where there is one), so that what it makes is the
// player's as if the player's own program made it. Invalid, with error set
// to the system's, when any step fails.
FileHandle MakePlayerToken(DWORD& error);

// The token that the run's threads take on (an impersonation token, kept
// here; an invalid handle: none, the process's own). Set by each run before
// it starts a thread and kept until the next run sets its own, so that a
// thread of the run that is still starting after the run returned (the
// removal of the kept originals) gets it too.
void SetRunToken(FileHandle token);

// The calling thread impersonates token (none: nothing changes) until the
// end of the scope, where it goes back to the token it held before. Where
// the system refuses the impersonation, the thread impersonates the
// anonymous token instead, which may open no file: the run then fails
// rather than work with the full token (Held() is false).
class ThreadToken {
public:
    explicit ThreadToken(HANDLE token);
    ~ThreadToken();
    ThreadToken(const ThreadToken&) = delete;
    ThreadToken& operator=(const ThreadToken&) = delete;

    // True unless the impersonation was refused.
    bool Held() const { return held_; }
    DWORD Error() const { return error_; }

private:
    FileHandle previous_;  // the thread's token before; invalid: none
    bool changed_ = false;
    bool held_ = true;
    DWORD error_ = ERROR_SUCCESS;
};

// At the entry of each thread that works on the run's files: the thread
// takes on the run's token (SetRunToken) for its life. what names the
// thread for the witness below (a literal).
class RunThreadToken {
public:
    explicit RunThreadToken(const char* what);
    ~RunThreadToken();
    RunThreadToken(const RunThreadToken&) = delete;
    RunThreadToken& operator=(const RunThreadToken&) = delete;

private:
    FileHandle token_;  // a copy of the run's token, held while the thread uses it
    ThreadToken scope_;
    const char* what_;
};

// Which rights the calling thread works with now.
enum class ThreadRights {
    kProcess,  // no impersonation: the process's token
    kPlayer,   // impersonating a token whose Administrators group is deny-only (or absent)
    kOther,    // impersonating any other token (the anonymous one, say)
};
ThreadRights CurrentThreadRights() noexcept;

// For tests: called on the thread, with its name and the rights it holds
// then, when a RunThreadToken has been taken on (start true) and when it is
// about to be let go (start false). Null: none (the default).
using ThreadRightsWitness = void (*)(const char* what, bool start, ThreadRights rights);
void SetThreadRightsWitness(ThreadRightsWitness witness);

}  // namespace tamsork
