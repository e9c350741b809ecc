// The staging folder's DACL where the tool runs elevated, the owner a
// staging folder found there must have, and sub-folders that are there
// already (planted, or left) never used.
//
// Wine keeps no DACL given at creation and enforces none: what is checked
// is the DACL asked for. It shows a folder of another Unix user as owned by
// the anonymous logon, which stands in for another account's folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/staging.h"
#include "core/update_text.h"
#include "update_fixture.h"
#include "win32/files.h"
#include "win32/player_token.h"
#include "win32/staging_security.h"
#include "win32/update_files.h"
#include "win32/widetext.h"
#include "../folder_link.h"

using namespace tamsork;
using namespace tamsork::test;

namespace {

const KeepAlive kNothing = [] {};

std::vector<unsigned char> Sid(WELL_KNOWN_SID_TYPE type) {
    std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
    sid.resize(size);
    return sid;
}

std::vector<unsigned char> UserOf(HANDLE token) {
    unsigned char data[512];
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenUser, data, sizeof data, &size)) return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(data)->User.Sid;
    const unsigned char* bytes = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

// The SIDs a DACL allows, in order, each checked to give full access and
// to be inherited by files and folders.
std::vector<std::vector<unsigned char>> Allowed(const ACL* acl) {
    std::vector<std::vector<unsigned char>> sids;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(const_cast<ACL*>(acl), i, &ace)) break;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(allowed->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
        EXPECT_EQ(allowed->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
        PSID sid = &allowed->SidStart;
        const unsigned char* bytes = static_cast<const unsigned char*>(sid);
        sids.emplace_back(bytes, bytes + GetLengthSid(sid));
    }
    return sids;
}

// Runs a Unix command under Wine (as folder_link.h does ln) and waits for
// its end: Wine's handle of a Unix process does not wait for it, so the
// command is followed by the making of a marker file, which is waited for
// (two minutes at most, for a loaded machine). False elsewhere, when it
// can't be run or when it doesn't end in time.
bool RunUnix(const std::string& program, const std::string& arguments) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring marker = std::wstring(temp) + L"tamsork-unix-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(GetTickCount64()) + L".done";
    const std::string unixMarker = UnixPathOf(marker);
    if (unixMarker.empty()) return false;
    // One argument of sh, its quotes escaped as the command line wants.
    std::string script = "/bin/" + program + " " + arguments + "; : > \"" + unixMarker + "\"";
    std::string quoted;
    for (char c : script) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    std::string command = "/bin/sh -c \"" + quoted + "\"";
    std::wstring wide(command.begin(), command.end());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"Z:\\bin\\sh", wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    const ULONGLONG start = GetTickCount64();
    while (GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount64() - start < 120000) Sleep(20);
    return DeleteFileW(marker.c_str()) != FALSE;
}

// Elevated, the folder is made with a protected DACL of SYSTEM and the
// Administrators, and of the player too while the thread holds the player's
// token, which could not work in the folder otherwise; not elevated, it
// inherits.
TEST(StagingFolderSecurity, TheDaclAskedForKeepsOthersOutButNotTheTokenTheRunWorksWith) {
    EXPECT_EQ(StagingFolderSecurity(false).Attributes(), nullptr);
    EXPECT_FALSE(StagingFolderSecurity(false).Failed());

    DWORD error = ERROR_SUCCESS;
    FileHandle player = MakePlayerToken(error);
    ASSERT_TRUE(player.Valid()) << error;
    const std::vector<unsigned char> system = Sid(WinLocalSystemSid), administrators = Sid(WinBuiltinAdministratorsSid);
    struct Row {
        const char* what;
        HANDLE token;
        std::vector<std::vector<unsigned char>> allowed;
    } rows[] = {
        {"with the process's token", nullptr, {system, administrators}},
        {"with the player's token", player.Get(), {system, administrators, UserOf(player.Get())}},
    };
    for (const Row& row : rows) {
        ThreadToken held(row.token);
        ASSERT_TRUE(held.Held()) << row.what;
        StagingFolderSecurity security(true);
        ASSERT_FALSE(security.Failed()) << row.what;
        ASSERT_NE(security.Attributes(), nullptr) << row.what;
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(GetSecurityDescriptorControl(security.Attributes()->lpSecurityDescriptor, &control, &revision));
        EXPECT_TRUE(control & SE_DACL_PROTECTED) << row.what << ": inherits the install folder's rights";
        EXPECT_TRUE(control & SE_DACL_PRESENT) << row.what;
        ASSERT_NE(security.Dacl(), nullptr);
        EXPECT_EQ(Allowed(security.Dacl()), row.allowed) << row.what;
    }
}

// A staging folder that is there already is used where the run made it
// (left by an earlier run), and refused, with nothing made or changed in
// it, where another account made it.
TEST(StagingFolderSecurity, AStagingFolderOfAnotherAccountIsRefusedAndLeftAsItIs) {
    TempDir dir;
    const std::string staging = StagingFolderOf(dir.Path());
    ASSERT_TRUE(CreateDirectoryA(staging.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(staging + kJournalFile, "undo\n"));
    {
        Win32UpdateFiles files;
        EXPECT_TRUE(files.OpenStaging(dir.Path()).Ok()) << "a folder the run could have made";
        files.CloseStaging();
    }
    const std::string unix = UnixPathOf(Utf8ToWide(staging.substr(0, staging.size() - 1)));
    if (unix.empty() || !RunUnix("chown", "nobody \"" + unix + "\"") || OwnedByTheRun(Utf8ToWide(staging).c_str()))
        GTEST_SKIP() << "no folder of another account can be made here";
    Win32UpdateFiles files;
    Outcome o = files.OpenStaging(dir.Path());
    EXPECT_FALSE(o.Ok());
    EXPECT_EQ(o.system, kStagingNotOurs);
    std::string text;
    EXPECT_FALSE(files.ReadJournal(text));
    files.CloseStaging();
    EXPECT_EQ(List(staging), std::vector<std::string>{kJournalFile});
    EXPECT_EQ(ReadBytes(staging + kJournalFile), "undo\n");
}

// Whose folder the run could have made: SYSTEM's and the Administrators'
// always; the user's where the token makes what it makes the user's (the
// player's token) or another's that files don't get (Wine's), but not where
// it makes them the Administrators' (an elevated token's on Windows): there
// a folder of the user's was made by another program of the player's.
TEST(StagingFolderSecurity, WhoseFolderTheRunCouldHaveMade) {
    std::vector<unsigned char> system = Sid(WinLocalSystemSid), administrators = Sid(WinBuiltinAdministratorsSid),
                               users = Sid(WinBuiltinUsersSid), anonymous = Sid(WinAnonymousSid);
    HANDLE raw = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw));
    FileHandle process(raw);
    std::vector<unsigned char> user = UserOf(process.Get());
    ASSERT_FALSE(user.empty());
    struct Row {
        const char* what;
        std::vector<unsigned char>* owner;
        std::vector<unsigned char>* defaultOwner;
        bool ours;
    } rows[] = {
        {"SYSTEM's", &system, &administrators, true},
        {"the Administrators'", &administrators, &administrators, true},
        {"the user's, the token making the user owner", &user, &user, true},
        {"the user's, the token making the Administrators owner", &user, &administrators, false},
        {"the user's, the token's owner a group files don't get", &user, &users, true},
        {"another account's", &anonymous, &user, false},
        {"another account's, elevated", &anonymous, &administrators, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(OwnerIsTheRuns(r.owner->data(), user.data(), r.defaultOwner->data()), r.ours) << r.what;
}

// A staging folder found there gets the DACL the run would make it with
// where it is SYSTEM's or the Administrators' (left by an older tamsork
// with the install's rights, or by a killed run with the full token that
// admits no one else); one of the user's or of another account is left to
// the owner rule. Wine keeps no DACL set and shows every folder the test
// makes as the user's: the rule is checked by owner, and the giving through
// a handle of the folder itself, which a link or another final path
// refuses.
TEST(StagingFolderSecurity, AFolderFoundThereGetsTheRunsDaclWhereItIsSystemsOrTheAdministrators) {
    HANDLE raw = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw));
    FileHandle process(raw);
    struct Row {
        const char* what;
        std::vector<unsigned char> owner;
        bool takes;
    } rows[] = {
        {"SYSTEM's", Sid(WinLocalSystemSid), true},
        {"the Administrators'", Sid(WinBuiltinAdministratorsSid), true},
        {"the user's", UserOf(process.Get()), false},
        {"another account's", Sid(WinAnonymousSid), false},
        {"everyone's", Sid(WinWorldSid), false},
    };
    for (Row& r : rows) EXPECT_EQ(TakesTheRunsDacl(r.owner.data()), r.takes) << r.what;

    TempDir dir, outside;
    const std::wstring staging = Utf8ToWide(dir.Path()) + L"~tamsork-run";
    ASSERT_TRUE(CreateDirectoryW(staging.c_str(), nullptr));
    StagingFolderSecurity security(true);
    ASSERT_FALSE(security.Failed());
    const std::wstring final = FolderFinalPath(WideToUtf8(staging));
    SetLastError(ERROR_INVALID_FUNCTION);
    EXPECT_FALSE(GiveTheRunsDacl(staging, final, security));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "the user's: left, no failure";
    EXPECT_FALSE(GiveTheRunsDacl(staging, final + L"x", security));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY)) << "another final path";
    const std::wstring link = Utf8ToWide(dir.Path()) + L"linked";
    std::wstring to = Utf8ToWide(outside.Path());
    to.pop_back();
    ASSERT_TRUE(MakeFolderLink(link, to));
    EXPECT_FALSE(GiveTheRunsDacl(link, FolderFinalPath(dir.Path()) + L"\\linked", security));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY)) << "a link";
    DeleteFileW(link.c_str());
    RemoveDirectoryW(link.c_str());
    // Found there, the folder is used as before.
    Win32UpdateFiles files;
    EXPECT_TRUE(files.OpenStaging(dir.Path()).Ok());
    files.CloseStaging();
}

// Sub-folders of the staging folder that are there when the run starts (a
// real folder, a link to outside) are passed over: the staged copy goes
// into one the run made, and nothing outside or in them changes.
TEST(StagingFolderSecurity, SubFoldersFoundInTheStagingFolderAreNeverUsed) {
    TempDir dir, outside;
    const std::string staging = StagingFolderOf(dir.Path());
    ASSERT_TRUE(CreateDirectoryA(staging.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((staging + "00").c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(staging + "00\\planted", "planted"));
    ASSERT_TRUE(WriteBytes(outside.Path() + "canary", "canary"));
    const bool linked = MakeFolderLink(Utf8ToWide(staging + "01"), Utf8ToWide(outside.Path().substr(0, outside.Path().size() - 1)));
    ASSERT_TRUE(WriteBytes(dir.Path() + "a.dat", "old a"));
    ASSERT_TRUE(WriteBytes(outside.Path() + "new", "new a"));
    {
        Win32UpdateFiles files;
        ASSERT_TRUE(files.OpenStaging(dir.Path()).Ok());
        Path staged, failed;
        ASSERT_TRUE(files.Stage(outside.Path() + "new", dir.Path() + "a.dat", kNothing, staged).Ok());
        ASSERT_TRUE(files.FinishStaging(kNothing, failed).Ok());
        EXPECT_EQ(FolderOf(staged), staging + (linked ? "02\\" : "01\\"));
        files.CloseStaging();
    }
    EXPECT_EQ(List(staging + "00\\"), std::vector<std::string>{"planted"});
    EXPECT_EQ(ReadBytes(staging + "00\\planted"), "planted");
    EXPECT_EQ(List(outside.Path()), (std::vector<std::string>{"canary", "new"}));
    EXPECT_EQ(ReadBytes(outside.Path() + "canary"), "canary");
    if (linked) {
        RemoveDirectoryA((staging + "01").c_str());
        DeleteFileA((staging + "01").c_str());
    }
}

}  // namespace
