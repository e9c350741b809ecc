// The run's rights under Wine: which token each thread that works on the
// files holds, against the decision. Wine enforces neither DACLs nor
// integrity levels, so what the restricted token may not do can't be shown
// here; what is shown is the mechanism: the token made like the player's,
// and every file operation of the window's thread, every writer of staged
// copies and the removal of the kept originals holding it exactly where the
// decision says so.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/codepage.h"
#include "core/update_text.h"
#include "../folder_link.h"  // UnixPathOf
#include "recorded_files.h"
#include "update_fixture.h"
#include "win32/elevation.h"
#include "win32/kept_removal.h"
#include "win32/player_token.h"
#include "win32/update_files.h"
#include "win32/updaterun.h"

using namespace tamsork;
using namespace tamsork::test;

namespace {

std::vector<unsigned char> Information(HANDLE token, TOKEN_INFORMATION_CLASS what) {
    DWORD size = 0;
    GetTokenInformation(token, what, nullptr, 0, &size);
    std::vector<unsigned char> data(size);
    if (size == 0 || !GetTokenInformation(token, what, data.data(), size, &size)) data.clear();
    return data;
}

// What the threads of the run held: (thread, start, rights) from the witness.
struct Held {
    std::string what;
    DWORD thread;
    bool start;
    ThreadRights rights;
};
std::mutex heldLock;
std::vector<Held> held;

void Witness(const char* what, bool start, ThreadRights rights) {
    std::lock_guard<std::mutex> lock(heldLock);
    held.push_back({what, GetCurrentThreadId(), start, rights});
}

DWORD WINAPI HoldRunToken(LPVOID out) noexcept {
    RunThreadToken rights("test");
    *static_cast<ThreadRights*>(out) = CurrentThreadRights();
    return 0;
}

ThreadRights OnANewThread() {
    ThreadRights rights = ThreadRights::kOther;
    HANDLE t = CreateThread(nullptr, 0, HoldRunToken, &rights, 0, nullptr);
    EXPECT_TRUE(t);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    return rights;
}

TEST(PlayerToken, MadeLikeThePlayersAndTakenOnByTheRunsThreads) {
    DWORD error = 0;
    FileHandle token = MakePlayerToken(error);
    ASSERT_TRUE(token.Valid()) << error;
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof admins;
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size));
    std::vector<unsigned char> data = Information(token.Get(), TokenGroups);
    ASSERT_FALSE(data.empty());
    const auto* groups = reinterpret_cast<TOKEN_GROUPS*>(data.data());
    bool denyOnly = false;
    for (DWORD i = 0; i < groups->GroupCount; ++i)
        if (EqualSid(groups->Groups[i].Sid, admins))
            denyOnly = (groups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY) != 0;
    EXPECT_TRUE(denyOnly);
    // What it makes is not the Administrators' (Windows makes it the
    // user's; Wine keeps an owner of its own).
    std::vector<unsigned char> owner = Information(token.Get(), TokenOwner);
    ASSERT_FALSE(owner.empty());
    EXPECT_FALSE(EqualSid(reinterpret_cast<TOKEN_OWNER*>(owner.data())->Owner, admins));

    EXPECT_EQ(CurrentThreadRights(), ThreadRights::kProcess);
    {
        ThreadToken scope(token.Get());
        EXPECT_TRUE(scope.Held());
        EXPECT_EQ(CurrentThreadRights(), ThreadRights::kPlayer);
        {
            ThreadToken none(nullptr);  // the process's token: nothing changes
            EXPECT_EQ(CurrentThreadRights(), ThreadRights::kPlayer);
        }
        EXPECT_EQ(CurrentThreadRights(), ThreadRights::kPlayer);
    }
    EXPECT_EQ(CurrentThreadRights(), ThreadRights::kProcess);

    // A thread of the run takes the run's token at its start, even when it
    // starts after the token is set and the handle given away.
    EXPECT_EQ(OnANewThread(), ThreadRights::kProcess);
    SetRunToken(std::move(token));
    EXPECT_EQ(OnANewThread(), ThreadRights::kPlayer);
    SetRunToken(FileHandle());
    EXPECT_EQ(OnANewThread(), ThreadRights::kProcess);
}

// Runs a Unix program on Wine's side; Wine's handle of it does not wait
// for it, so the caller waits for its effect.
bool RunUnix(const std::wstring& program, const std::string& arguments) {
    std::string command = "x " + arguments;
    std::wstring wide(command.begin(), command.end());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return true;
}

// The linked limited token's answers, by each place's own security. Wine
// keeps no DACL of its own on files: it makes one from the Unix owner and
// mode (the owner's rights by its mode bits), which AccessCheck weighs,
// though Wine enforces none on opens. So a folder without write bits
// stands for one that only an administrator may write. (A link is opened
// as itself, but Wine gives it the security of what it points to, so that
// is left to Windows.)
TEST(LimitedTokenRights, EachPlaceByItsOwnSecurity) {
    TempDir dir;
    const std::string game = dir.Path() + "game\\";
    ASSERT_TRUE(CreateDirectoryA(game.c_str(), nullptr));
    for (const char* folder : {"open", "locked"}) ASSERT_TRUE(CreateDirectoryA((game + folder).c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(game + "open\\a.dat", "a"));
    ASSERT_TRUE(WriteBytes(game + "locked\\b.dat", "b"));
    const std::wstring locked(std::wstring(game.begin(), game.end()) + L"locked");
    const std::string unixLocked = UnixPathOf(locked);
    ASSERT_FALSE(unixLocked.empty());
    LimitedTokenRights rights;
    ASSERT_TRUE(RunUnix(L"Z:\\bin\\chmod", "555 \"" + unixLocked + "/b.dat\" \"" + unixLocked + "\""));
    for (int i = 0; i < 2400 && rights.Ask({game + "locked\\", PlaceUse::kFolder}) == PlaceRight::kPlayerCan; ++i)
        Sleep(50);
    struct Row {
        std::string path;
        PlaceUse use;
        PlaceRight right;
    } rows[] = {
        {game, PlaceUse::kFolder, PlaceRight::kPlayerCan},
        {game + "open\\", PlaceUse::kFolder, PlaceRight::kPlayerCan},
        {game + "open\\a.dat", PlaceUse::kEntry, PlaceRight::kPlayerCan},
        {game + "locked\\", PlaceUse::kFolder, PlaceRight::kAdminOnly},
        // Its folder may remove it, but it can't be written.
        {game + "locked\\b.dat", PlaceUse::kEntry, PlaceRight::kAdminOnly},
        {game + "open\\absent.dat", PlaceUse::kEntry, PlaceRight::kAbsent},
        {game + "new\\deep\\", PlaceUse::kFolder, PlaceRight::kAbsent},
    };
    for (const Row& r : rows) EXPECT_EQ(static_cast<int>(rights.Ask({r.path, r.use})), static_cast<int>(r.right)) << r.path;
    RunUnix(L"Z:\\bin\\chmod", "755 \"" + unixLocked + "/b.dat\" \"" + unixLocked + "\"");
    for (int i = 0; i < 2400 && rights.Ask({game + "locked\\", PlaceUse::kFolder}) != PlaceRight::kPlayerCan; ++i)
        Sleep(50);
}

const char* Name(ThreadRights r) {
    return r == ThreadRights::kProcess ? "process" : r == ThreadRights::kPlayer ? "player" : "other";
}

TEST(RunRights, ARefusedRunMakesNoFilesAndSaysWhy) {
    FormFields f;
    f.AppPath = "C:\\Game";
    f.FileName[0] = "a.dat";
    f.FileCount = 1;
    RightsDecision decision;
    decision.token = RunToken::kRefused;
    decision.refusal.Utf8("the refusal");
    YesView view;
    bool made = false;
    RunWithRights(f, decision, view, [&] {
        made = true;
        return std::make_unique<Win32UpdateFiles>();
    });
    EXPECT_FALSE(made);
    EXPECT_EQ(view.status, kNotDone);
    EXPECT_EQ(view.report, "the refusal");
}

TEST(RunRights, EveryFileOperationOnEveryThreadHoldsTheTokenTheDecisionGives) {
    struct Row {
        RunToken token;
        ThreadRights rights;
    } rows[] = {
        {RunToken::kOwn, ThreadRights::kProcess},
        {RunToken::kFull, ThreadRights::kProcess},
        {RunToken::kPlayer, ThreadRights::kPlayer},
    };
    SetThreadRightsWitness(Witness);
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.token));
        RunFolders folders({{"a.dat", "new a"}, {"b.dat", "new b"}},
                           {{"a.dat", "old a"}, {"b.dat", "old b"}, {"c.dat", "old c"}});
        ASSERT_TRUE(folders.ok);
        const std::string &up = folders.up, &game = folders.game;
        FormFields f;
        f.AppPath = game;
        f.FileName[0] = "a.dat";
        f.FileName[1] = "b.dat";
        f.FileBackup[0] = true;
        f.FileCount = 2;
        f.DeleteName[0] = "c.dat";
        f.DeleteCount = 1;
        {
            std::lock_guard<std::mutex> lock(heldLock);
            held.clear();
        }
        RightsDecision decision;
        decision.token = r.token;
        YesView view;
        // Each operation of the window's thread, with the rights it held.
        std::vector<std::pair<std::string, ThreadRights>> calls;
        RunWithRights(f, decision, view, [&] {
            return std::make_unique<RecordedFiles>(up, [&](const char* what) {
                calls.push_back({what, CurrentThreadRights()});
            });
        });
        EndKeptRemoval(20000);
        EXPECT_EQ(view.status, "完了しました。") << view.report;
        EXPECT_EQ(ReadBytes(game + "\\a.dat"), "new a");
        EXPECT_EQ(ReadBytes(game + "\\b.dat"), "new b");
        EXPECT_EQ(ReadBytes(game + "\\backup.a.dat"), "old a");
        EXPECT_EQ(GetFileAttributesA((game + "\\c.dat").c_str()), INVALID_FILE_ATTRIBUTES);
        // The window's thread is itself again after the run.
        EXPECT_EQ(CurrentThreadRights(), ThreadRights::kProcess);

        // Every operation of the window's thread, from the first to the
        // last (the files made and gone inside the run's rights).
        EXPECT_GT(calls.size(), 20u);
        for (const auto& [what, rights] : calls) EXPECT_EQ(Name(rights), std::string(Name(r.rights))) << what;
        std::lock_guard<std::mutex> lock(heldLock);
        std::set<DWORD> threads;
        std::set<std::string> kinds;
        for (const Held& h : held) {
            threads.insert(h.thread);
            kinds.insert(h.what);
            EXPECT_EQ(Name(h.rights), std::string(Name(r.rights))) << h.what << (h.start ? " start" : " end");
        }
        // The writers of the staged copies and the removal of the kept
        // originals, each seen at its start and its end.
        EXPECT_EQ(kinds, (std::set<std::string>{"kept removal", "writer"}));
        EXPECT_EQ(held.size(), 2 * threads.size());
    }
    SetThreadRightsWitness(nullptr);
    SetRunToken(FileHandle());
}

}  // namespace
