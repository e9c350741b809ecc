// The real tool, elevated as it runs for most players, against what other
// programs can write: %TEMP%, HKCU, the install folder made outside Program
// Files. A canary file outside the install must stay as it is.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "../folder_link.h"
#include "core/staging.h"
#include "harness.h"
#include "win32/install_key.h"
#include "win32/resource.h"

using namespace tamsork::e2e;
using tamsork::test::MakeFolderLink;

namespace {

const std::wstring kStaging(std::begin(tamsork::kStagingFolder), std::end(tamsork::kStagingFolder) - 1);
const std::wstring kJournal(std::begin(tamsork::kJournalFile), std::end(tamsork::kJournalFile) - 1);
const std::wstring kLock(std::begin(tamsork::kLockFile), std::end(tamsork::kLockFile) - 1);

std::wstring Status(HWND main) { return Text(Control(main, IDC_STATUS)); }

std::wstring TempPath() {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp, n);
}

// Every name under folder (files and folders, "sub\\name"), sorted.
std::vector<std::wstring> Tree(const std::wstring& folder) {
    std::vector<std::wstring> out;
    VisitTree(folder, [&](const std::wstring& path, const WIN32_FIND_DATAW&) {
        out.push_back(path);
        return true;
    });
    std::sort(out.begin(), out.end());
    return out;
}

std::string Joined(const std::vector<std::wstring>& names) {
    std::string s;
    for (const std::wstring& n : names) s += Utf8(n) + "\n";
    return s;
}

class TrustTest : public testing::Test {
protected:
    TempFolder folder, game, outside;
    std::wstring id = UniqueAppId();
    std::wstring canary;

    void SetUp() override { canary = outside.Write(L"canary.dat", "the canary"); }

    void Prepare(const std::string& files) { WriteUpdate(folder, id, "[FILES]\n" + files); }

    void ExpectCanary() {
        EXPECT_EQ(outside.Read(L"canary.dat"), "the canary");
        EXPECT_EQ(Tree(outside.Path()), std::vector<std::wstring>{L"canary.dat"}) << Joined(Tree(outside.Path()));
    }

    // Presses Update and waits for the failure box; returns its text (and
    // closes it). Prints what the tool showed when it does not come.
    std::string Refused(ToolProcess& tool, HWND main) {
        HWND box = PressUpdateForBox(tool, main);
        if (!box) return std::string();
        std::string text = Utf8(ReadMessageBox(box).text);
        PressMessageBoxButton(box, IDOK);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
        return text;
    }
};

TEST_F(TrustTest, JournalsPlantedWhereverTheToolEverKeptOneAreNotPlayedBack) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"a.dat", "old a");
    folder.Write(L"a.dat", "new a");
    Prepare("NAME1=a.dat\n");
    // Where earlier versions kept it (and its temporary name), in the old
    // form and the new, with "undo" and "done" lines naming the canary.
    const std::wstring old = TempPath() + L"tamsork-" + tamsork::InstallKey(Utf8(game.Path())) + L".journal";
    const std::string undoOld = "undo\n\t" + Utf8(canary) + "\n" + Utf8(canary) + "\t" + Utf8(game / L"a.dat") + "\n";
    const std::string doneNew = "done\nfile\t" + Utf8(canary) + "\t" + Utf8(game / L"a.dat") + "\n";
    const std::string undoNew = "undo\nfile\t\t" + Utf8(canary) + "\n";
    for (const std::wstring& path : {old, old + L".new"}) {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD n;
        WriteFile(h, undoOld.data(), static_cast<DWORD>(undoOld.size()), &n, nullptr);
        CloseHandle(h);
    }
    for (const std::string& planted : {doneNew, undoNew}) {
        SCOPED_TRACE(planted);
        game.Write(kStaging + L"\\" + kJournal, planted);
        game.Write(L"a.dat", "old a");
        ToolProcess tool(folder / L"tamsork.exe", folder.Path());
        HWND main = tool.WaitForMainWindow();
        ASSERT_TRUE(main);
        // Found at start-up, removed unplayed, and said on the status line.
        EXPECT_NE(Utf8(Status(main)).find("確かめられない記録"), std::string::npos) << Utf8(Status(main));
        ExpectCanary();
        Click(Control(main, IDC_UPDATE));
        ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; }, 60000)) << Utf8(Status(main));
        EXPECT_EQ(game.Read(L"a.dat"), "new a");
        ExpectCanary();
        // Nothing is left once the kept original is gone, after
        // 完了しました。, though the tool is still open.
        EXPECT_TRUE(WaitUntil([&] { return Tree(game.Path()) == std::vector<std::wstring>{L"a.dat"}; }))
            << Joined(Tree(game.Path()));
        Click(Control(main, IDC_EXIT));
        EXPECT_EQ(tool.WaitForExit(), 0u);
        EXPECT_EQ(Tree(game.Path()), std::vector<std::wstring>{L"a.dat"}) << Joined(Tree(game.Path()));
    }
    // The old places are neither read nor written.
    for (const std::wstring& path : {old, old + L".new"}) {
        EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
        DeleteFileW(path.c_str());
    }
}

// %TEMP% that any program can set for the player (HKCU\Environment), here
// pointing nowhere: the run needs none of it.
TEST_F(TrustTest, ARunWithTheTemporaryFolderPointingNowhereCompletes) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"a.dat", "old a");
    game.MakeFolder(L"ro");
    folder.Write(L"a.dat", "new a");
    folder.Write(L"b.dat", "new b");
    Prepare("NAME1=a.dat\nBACKUP1=1\nNAME2=b.dat\n");
    const std::wstring nowhere = L"C:\\tamsork-nowhere-" + id;
    HKEY env = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Environment", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &env, nullptr),
              ERROR_SUCCESS);
    auto set = [&](const wchar_t* name, const std::wstring& value, std::wstring* was) {
        wchar_t buffer[1024];
        DWORD size = sizeof buffer, type = 0;
        if (was && RegQueryValueExW(env, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS)
            *was = std::wstring(buffer, size / sizeof(wchar_t) - 1);
        RegSetValueExW(env, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    };
    std::wstring temp, tmp;
    set(L"TEMP", nowhere, &temp);
    set(L"TMP", nowhere, &tmp);
    // What the tool inherits from this process, too.
    const std::wstring processTemp = TempPath();
    SetEnvironmentVariableW(L"TEMP", nowhere.c_str());
    SetEnvironmentVariableW(L"TMP", nowhere.c_str());
    {
        ToolProcess tool(folder / L"tamsork.exe", folder.Path());
        HWND main = tool.WaitForMainWindow();
        SetEnvironmentVariableW(L"TEMP", processTemp.c_str());
        SetEnvironmentVariableW(L"TMP", processTemp.c_str());
        if (!temp.empty()) set(L"TEMP", temp, nullptr);
        else RegDeleteValueW(env, L"TEMP");
        if (!tmp.empty()) set(L"TMP", tmp, nullptr);
        else RegDeleteValueW(env, L"TMP");
        RegCloseKey(env);
        ASSERT_TRUE(main);
        HWND box = PressUpdateForBox(tool, main);
        ASSERT_TRUE(box);
        PressMessageBoxButton(box, IDYES);
        ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; }, 60000)) << Utf8(Status(main));
        Click(Control(main, IDC_EXIT));
        EXPECT_EQ(tool.WaitForExit(), 0u);
    }
    EXPECT_EQ(game.Read(L"a.dat"), "new a");
    EXPECT_EQ(game.Read(L"backup.a.dat"), "old a");
    EXPECT_EQ(game.Read(L"b.dat"), "new b");
    EXPECT_EQ(Tree(game.Path()), (std::vector<std::wstring>{L"a.dat", L"b.dat", L"backup.a.dat", L"ro"}));
    EXPECT_EQ(GetFileAttributesW(nowhere.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(TrustTest, EntriesLeadingOutOfTheInstallAreRefusedBeforeAnythingIsAskedOrChanged) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"a.dat", "old a");
    game.MakeFolder(L"data");
    folder.Write(L"a.dat", "new a");
    folder.Write(L"canary.dat", "planted");
    const std::wstring outsideName = outside.Path().substr(outside.Path().find_last_of(L'\\') + 1);
    struct Row {
        std::string files;
        std::string says;
    } rows[] = {
        {"NAME1=a.dat\nBACKUP1=1\nNAME2=canary.dat\nPATH2=..\\" + Utf8(outsideName) + "\\\n", "「..」"},
        {"NAME1=a.dat\nBACKUP1=1\nNAME2=canary.dat\nPATH2=data\\..\\..\\" + Utf8(outsideName) + "\\\n", "「..」"},
        {"NAME1=a.dat\nBACKUP1=1\nNAME2=" + Utf8(canary) + "\n", "ドライブ"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.files);
        Prepare(row.files);
        ToolProcess tool(folder / L"tamsork.exe", folder.Path());
        HWND main = tool.WaitForMainWindow();
        ASSERT_TRUE(main);
        const std::string text = Refused(tool, main);  // no question first
        EXPECT_NE(text.find(row.says), std::string::npos) << text;
        EXPECT_NE(text.find("ファイルは何も変更されていません。"), std::string::npos) << text;
        EXPECT_EQ(Utf8(Status(main)), "アップデートは行われませんでした。");
        EXPECT_EQ(game.Read(L"a.dat"), "old a");
        ExpectCanary();
        Click(Control(main, IDC_EXIT));
        EXPECT_EQ(tool.WaitForExit(), 0u);
        EXPECT_EQ(Tree(game.Path()), (std::vector<std::wstring>{L"a.dat", L"data"})) << Joined(Tree(game.Path()));
    }
}

TEST_F(TrustTest, AFolderOfTheInstallThatIsALinkToOutsideIsNotFollowed) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"a.dat", "old a");
    folder.Write(L"a.dat", "new a");
    folder.Write(L"canary.dat", "planted");
    ASSERT_TRUE(MakeFolderLink(game / L"data", outside.Path()));
    Prepare("NAME1=a.dat\nBACKUP1=1\nNAME2=canary.dat\nPATH2=data\\\n");
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    const std::string text = Refused(tool, main);
    EXPECT_NE(text.find("canary.dat: "), std::string::npos) << text;
    EXPECT_NE(text.find("リンク"), std::string::npos) << text;
    EXPECT_EQ(game.Read(L"a.dat"), "old a");
    ExpectCanary();
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
    DeleteFileW((game / L"data").c_str());
    RemoveDirectoryW((game / L"data").c_str());
}

// While the backup question is open, another program tries to swap a folder
// of the install for a link to outside: the folder is held, it can't.
TEST_F(TrustTest, AFolderOfTheInstallCanNotBeSwappedDuringTheRun) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"a.dat", "old a");
    game.Write(L"data\\canary.dat", "old in the install");
    folder.Write(L"a.dat", "new a");
    folder.Write(L"canary.dat", "new");
    Prepare("NAME1=a.dat\nBACKUP1=1\nNAME2=canary.dat\nPATH2=data\\\n");
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    HWND box = PressUpdateForBox(tool, main);
    ASSERT_TRUE(box);
    for (const std::wstring& f : {game / L"data", game / kStaging, game.Path()}) {
        EXPECT_FALSE(MoveFileW(f.c_str(), (outside / L"moved").c_str())) << Utf8(f);
    }
    EXPECT_FALSE(RemoveDirectoryW((game / kStaging).c_str()));
    EXPECT_FALSE(MoveFileW((game / L"data").c_str(), (game / L"data.old").c_str()));  // to put a link in its place
    PressMessageBoxButton(box, IDNO);
    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; }, 60000)) << Utf8(Status(main));
    EXPECT_EQ(game.Read(L"a.dat"), "new a");
    EXPECT_EQ(game.Read(L"data\\canary.dat"), "new");
    ExpectCanary();
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
    // Once the tool has ended, the folder is free again.
    EXPECT_TRUE(MoveFileW((game / L"data").c_str(), (game / L"moved").c_str()));
}

// The name of the lock of earlier versions, a mutex that any program can
// create first: the tool is not silenced by it.
TEST_F(TrustTest, AMutexOfTheOldLocksNameDoesNotSilenceTheTool) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"a.dat", "old a");
    folder.Write(L"a.dat", "new a");
    Prepare("NAME1=a.dat\n");
    HANDLE squatter = CreateMutexW(nullptr, TRUE, (L"Local\\tamsork-" + tamsork::InstallKey(Utf8(game.Path()))).c_str());
    ASSERT_TRUE(squatter);
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    Click(Control(main, IDC_UPDATE));
    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; }, 60000)) << Utf8(Status(main));
    EXPECT_EQ(game.Read(L"a.dat"), "new a");
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
    CloseHandle(squatter);
}

// The lock is taken when アップデート is pressed, not at start-up: one
// held by something that can write the install refuses the run, and says
// so, but not the start.
TEST_F(TrustTest, ALockHeldByAnotherProgramRefusesTheRunNotTheStart) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"a.dat", "old a");
    folder.Write(L"a.dat", "new a");
    Prepare("NAME1=a.dat\n");
    LockedFile squatter(game.Write(kStaging + L"\\" + kLock, "squatter"));
    ASSERT_TRUE(squatter.Locked());
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    const std::string text = Refused(tool, main);
    EXPECT_NE(text.find("ほかの tamsork がアップデートに使っています。ほかの tamsork を閉じてから、もう一度「アップデート」を押してください。"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("ファイルは何も変更されていません。"), std::string::npos) << text;
    EXPECT_EQ(game.Read(L"a.dat"), "old a");
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

// A staging folder planted at start-up as a link to an outside folder
// that holds a file named like the lock (and an outside folder that a
// path-based start would have hidden or removed): starting the tool touches
// nothing there; pressing アップデート then refuses the link, and closing
// the tool changes nothing either.
TEST_F(TrustTest, NothingIsTakenOrRemovedAtStartUpThroughAPlantedStagingLink) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"a.dat", "old a");
    folder.Write(L"a.dat", "new a");
    Prepare("NAME1=a.dat\n");
    outside.Write(kLock, "outside lock");
    const DWORD attributes = GetFileAttributesW(outside.Path().c_str());
    ASSERT_TRUE(MakeFolderLink(game / kStaging, outside.Path()));
    {
        ToolProcess tool(folder / L"tamsork.exe", folder.Path());
        HWND main = tool.WaitForMainWindow();
        ASSERT_TRUE(main);
        EXPECT_EQ(outside.Read(kLock), "outside lock");
        EXPECT_EQ(GetFileAttributesW(outside.Path().c_str()), attributes);
        const std::string text = Refused(tool, main);
        EXPECT_NE(text.find("リンク"), std::string::npos) << text;
        EXPECT_NE(text.find("ファイルは何も変更されていません。"), std::string::npos) << text;
        EXPECT_EQ(outside.Read(kLock), "outside lock");
        EXPECT_EQ(game.Read(L"a.dat"), "old a");
        Click(Control(main, IDC_EXIT));
        EXPECT_EQ(tool.WaitForExit(), 0u);
    }
    EXPECT_EQ(outside.Read(kLock), "outside lock");
    EXPECT_EQ(outside.Read(L"canary.dat"), "the canary");
    EXPECT_EQ(Tree(outside.Path()), (std::vector<std::wstring>{L"canary.dat", kLock})) << Joined(Tree(outside.Path()));
    EXPECT_EQ(GetFileAttributesW(outside.Path().c_str()), attributes);
}

}  // namespace
