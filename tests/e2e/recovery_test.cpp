// A run killed while files are put in place, then the tool started again:
// the window plays the journal back before anything is pressed.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/staging.h"
#include "harness.h"
#include "win32/resource.h"

using namespace tamsork::e2e;

namespace {

const std::wstring kStaging(std::begin(tamsork::kStagingFolder), std::end(tamsork::kStagingFolder) - 1);
const std::wstring kLock(std::begin(tamsork::kLockFile), std::end(tamsork::kLockFile) - 1);
const std::wstring kJournal(std::begin(tamsork::kJournalFile), std::end(tamsork::kJournalFile) - 1);

// Every name under folder ("sub\\name"), the staging folder's lock left
// out, so that anything else left there shows.
void Walk(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& out) {
    for (const std::wstring& n : Names(folder)) {
        if (prefix == kStaging + L"\\" && n == kLock) continue;
        const std::wstring path = folder + L"\\" + n;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            if (n != kStaging) out.push_back(prefix + n + L"\\");
            Walk(path, prefix + n + L"\\", out);
        } else {
            out.push_back(prefix + n);
        }
    }
}

std::vector<std::wstring> Tree(const std::wstring& folder) {
    std::vector<std::wstring> names;
    Walk(folder, L"", names);
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring Status(HWND main) { return Text(Control(main, IDC_STATUS)); }

class StartupRecoveryTest : public testing::Test {
protected:
    TempFolder folder, game;
    std::wstring id = UniqueAppId();

    // Three files of the install, c.dat asked about, and a new file in a
    // folder the install doesn't have yet.
    void Prepare() {
        for (const wchar_t* n : {L"a.dat", L"b.dat", L"c.dat"}) {
            game.Write(n, "old " + Utf8(n));
            folder.Write(n, "new " + Utf8(n));
        }
        folder.Write(L"new.dat", "new new.dat");
        WriteUpdate(folder, id,
                    "[FILES]\nNAME1=a.dat\nNAME2=b.dat\nNAME3=c.dat\nBACKUP3=1\nNAME4=new.dat\nPATH4=追加\\\nNEWFOLDER4=1\n");
    }

    // Answers the backup question of c.dat with いいえ.
    static void AnswerNo(HWND box) {
        PressMessageBoxButton(box, IDNO);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }));
    }
};

TEST_F(StartupRecoveryTest, AKillWhileFilesArePutInPlaceIsRolledBackAtStartAndTheNextPressUpdates) {
    InnoSetupEntry entry(id, game.Path());
    Prepare();
    const std::vector<std::wstring> before = Tree(game.Path());
    {
        ToolProcess tool(folder / L"tamsork.exe", folder.Path());
        HWND main = tool.WaitForMainWindow();
        ASSERT_TRUE(main);
        // A scanner holds b.dat once everything is checked: the new folder
        // is made and a.dat goes in, then b.dat is refused and tried again;
        // the tool is killed meanwhile.
        const std::unique_ptr<LockedFile> scanner = CatchPuttingInPlace(
            tool, main, game / L"b.dat", AnswerNo, [&] { return game.Read(L"a.dat") == "new a.dat"; });
        ASSERT_TRUE(scanner);
        Hold held(tool);
        ASSERT_TRUE(held.Held());
        ASSERT_TRUE(game.Exists(kStaging + L"\\" + kJournal)) << "no journal while files are put in place";
        ASSERT_TRUE(game.Exists(L"追加")) << Listing(game.Path());
        tool.Kill();
    }
    // Started again, nothing pressed: the window is up with the install
    // exactly as it was, the new folder gone, nothing of ours left.
    ToolProcess again(folder / L"tamsork.exe", folder.Path());
    HWND main = again.WaitForMainWindow();
    ASSERT_TRUE(main);
    EXPECT_EQ(Utf8(Status(main)), "途中で止まった前回のアップデートを取り消し、元に戻しました。");
    for (const wchar_t* n : {L"a.dat", L"b.dat", L"c.dat"}) EXPECT_EQ(game.Read(n), "old " + Utf8(n));
    EXPECT_EQ(Tree(game.Path()), before) << Listing(game.Path());
    EXPECT_FALSE(again.FindWindowOfClass(L"#32770")) << "a box at start-up";
    EXPECT_TRUE(IsWindowEnabled(Control(main, IDC_UPDATE)));

    // The press updates as if nothing had happened.
    HWND question = PressUpdateForBox(again, main);
    ASSERT_TRUE(question);
    AnswerNo(question);
    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; })) << Utf8(Status(main));
    for (const wchar_t* n : {L"a.dat", L"b.dat", L"c.dat"}) EXPECT_EQ(game.Read(n), "new " + Utf8(n));
    EXPECT_EQ(game.Read(L"追加\\new.dat"), "new new.dat");
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(again.WaitForExit(), 0u);
}

}  // namespace
