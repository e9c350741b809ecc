// What the real tool plays back of a journal: planted ones that name a link
// to outside the install (links made by ln under Wine: tests/folder_link.h),
// and a link planted at a removed folder's name while a failed run is rolled
// back. An outside canary file and folder stay byte for byte as they were,
// and the box says what happened. Wine enforces no DACL, so these rows show
// the check of each folder's final path, whatever the token.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../folder_link.h"
#include "core/staging.h"
#include "harness.h"
#include "win32/resource.h"

using namespace tamsork::e2e;
using tamsork::test::MakeFolderLink;
using tamsork::test::UnixPathOf;

namespace {

const std::wstring kStaging(std::begin(tamsork::kStagingFolder), std::end(tamsork::kStagingFolder) - 1);
const std::wstring kJournal(std::begin(tamsork::kJournalFile), std::end(tamsork::kJournalFile) - 1);
const std::string kNothingChanged = "ファイルは何も変更されていません。";
const std::string kNotDone = "アップデートは行われませんでした。";

std::wstring Status(HWND main) { return Text(Control(main, IDC_STATUS)); }

// Runs a shell command of the Unix side (Wine's handle of it does not wait
// for it to end). Paths in it hold no spaces or quotes.
bool UnixShell(const std::string& command) {
    std::string line = "/bin/sh -c \"" + command + "\"";
    std::wstring wide(line.begin(), line.end());  // ASCII paths only
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"Z:\\bin\\sh", wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return true;
}

bool Gone(const std::wstring& path) { return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; }

// Removes a link that MakeFolderLink made (a link of the Unix file system,
// which Wine's calls would follow), not what it leads to.
bool RemoveLink(const std::wstring& link) {
    const std::string path = UnixPathOf(link);
    return !path.empty() && UnixShell("rm " + path) && WaitUntil([&] { return Gone(link); });
}

std::string Listed(const std::map<std::wstring, std::string>& contents) {
    std::string s;
    for (const auto& [name, bytes] : contents) s += Utf8(name) + " = " + bytes + "\n";
    return s;
}

class JournalTrustTest : public testing::Test {
protected:
    TempFolder folder, game, outside;
    std::wstring id = UniqueAppId();
    std::map<std::wstring, std::string> before;  // the outside folder, as it was

    // The outside folder: a canary, a file a journal would remove, an empty
    // folder one would remove, and one of our names, for a kept sub-folder
    // that is a link to it.
    void SetUp() override {
        outside.Write(L"canary.dat", "the canary");
        outside.Write(L"victim.dat", "the victim");
        outside.MakeFolder(L"sub");
        outside.Write(Wide(tamsork::RunFileName(2)), "another account's file");
        before = Contents(outside.Path());
    }

    void Prepare(const std::string& ini) { WriteUpdate(folder, id, ini); }

    void ExpectOutsideAsItWas() { EXPECT_EQ(Contents(outside.Path()), before) << Listed(Contents(outside.Path())); }

    std::string Path(const std::wstring& relative) const { return Utf8(game / relative); }
};

TEST_F(JournalTrustTest, APlantedJournalNamingALinkToOutsideIsNotPlayedBack) {
    InnoSetupEntry entry(id, game.Path());
    game.Write(L"a.dat", "old a");
    folder.Write(L"a.dat", "new a");
    Prepare("[FILES]\nNAME1=a.dat\n");
    const std::wstring kept = kStaging + L"\\00\\" + Wide(tamsork::RunFileName(1));
    game.Write(kept, "the player's payload");
    struct Row {
        const char* what;
        std::wstring link;  // made a link to the outside folder
        std::string journal;
        std::string named;  // the folder the box names
    } rows[] = {
        {"a link inside the install", L"evil",
         "undo\nfile\t" + Path(kept) + "\t" + Path(L"evil\\canary.dat") + "\nfile\t\t" + Path(L"evil\\victim.dat") +
             "\nfolder\t" + Path(L"evil\\sub\\") + "\nrmfolder\t" + Path(L"evil\\made\\") + "\n",
         Path(L"evil\\")},
        {"a done journal whose kept sub-folder is a link", kStaging + L"\\57",
         "done\nfile\t" + Path(kStaging + L"\\57\\" + Wide(tamsork::RunFileName(2))) + "\t" + Path(L"a.dat") + "\n",
         Path(kStaging + L"\\57\\")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(MakeFolderLink(game / row.link, outside.Path()));
        game.Write(kStaging + L"\\" + kJournal, row.journal);
        {
            ToolProcess tool(folder / L"tamsork.exe", folder.Path());
            HWND main = tool.WaitForMainWindow();
            ASSERT_TRUE(main);
            HWND box = PressUpdateForBox(tool, main);
            ASSERT_TRUE(box);
            std::string text = Utf8(ReadMessageBox(box).text);
            text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
            EXPECT_EQ(text.rfind("前回止まったアップデートの記録にある次のフォルダーを確かめられないため、"
                                 "記録は使わずに残しました。\nインストール先: " + Utf8(game.Path()) + "\n" +
                                     row.named + ": フォルダーの代わりにリンク",
                                 0),
                      0u)
                << text;
            EXPECT_NE(text.find("\n" + kNothingChanged), std::string::npos) << text;
            PressMessageBoxButton(box, IDOK);
            EXPECT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == kNotDone; })) << Utf8(Status(main));
            ExpectOutsideAsItWas();
            EXPECT_EQ(game.Read(L"a.dat"), "old a");
            EXPECT_EQ(game.Read(kept), "the player's payload");
            Click(Control(main, IDC_EXIT));
            EXPECT_EQ(tool.WaitForExit(), 0u);
        }
        // The journal stays for a press once the link is gone.
        EXPECT_EQ(game.Read(kStaging + L"\\" + kJournal), row.journal);
        ExpectOutsideAsItWas();
        EXPECT_TRUE(RemoveLink(game / row.link));
    }
}

// A version bump that removes old\ with its file; b.dat is held by another
// program from the backup question on, so its put fails once old\ is gone
// and the run is rolled back.
class RollbackTest : public JournalTrustTest {
protected:
    void SetUp() override {
        JournalTrustTest::SetUp();
        game.Write(L"a.dat", "old a");
        game.Write(L"b.dat", "old b");
        game.Write(L"old\\o.dat", "old o");
        folder.Write(L"a.dat", "new a");
        folder.Write(L"b.dat", "new b");
        Prepare("[FILES]\nNAME1=a.dat\nBACKUP1=1\nNAME2=b.dat\n[DELETE]\nNAME1=o.dat\nPATH1=old\\\nNAME2=old\nFOLDER2=1\n");
    }

    // Presses アップデート and answers はい with b.dat held by another
    // program from then on; returns the text of the box that follows, and
    // closes it.
    std::string RunWithBHeld(const ToolProcess& tool, HWND main) {
        HWND question = PressUpdateForBox(tool, main);
        if (!question) return std::string();
        LockedFile held(game / L"b.dat");
        EXPECT_TRUE(held.Locked());
        PressMessageBoxButton(question, IDYES);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(question); }));
        HWND box = tool.WaitForMessageBox();
        if (!box) {
            ADD_FAILURE() << "no box after the question; status: " << Utf8(Status(main));
            return std::string();
        }
        const std::string text = Utf8(ReadMessageBox(box).text);
        PressMessageBoxButton(box, IDOK);
        return text;
    }
};

TEST_F(RollbackTest, ALinkPlantedAtARemovedFoldersNameIsNotRestoredInto) {
    InnoSetupEntry entry(id, game.Path());
    // Another program that puts a link to outside at old\'s name as soon as
    // the name is free.
    const std::string old = UnixPathOf(game / L"old"), to = UnixPathOf(outside.Path());
    ASSERT_TRUE(UnixShell("while [ -e " + old + " ]; do sleep 0.01; done; ln -s " + to + " " + old));
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    // While b.dat's put is tried again, old\ is gone and the link comes.
    const std::string text = RunWithBHeld(tool, main);
    EXPECT_NE(text.find("次のファイルを元に戻せませんでした。"), std::string::npos) << text;
    EXPECT_NE(text.find(Path(L"old\\") + ": フォルダーの代わりにリンク"), std::string::npos) << text;
    EXPECT_EQ(text.find(kNothingChanged), std::string::npos) << text;
    ExpectOutsideAsItWas();
    // Nothing of the journal was played back through the link; it stays.
    EXPECT_TRUE(game.Exists(kStaging + L"\\" + kJournal));

    // The link gone and b.dat free, the next press puts back what the run
    // changed and updates.
    ASSERT_TRUE(RemoveLink(game / L"old"));
    HWND again = PressUpdateForBox(tool, main);
    ASSERT_TRUE(again);
    PressMessageBoxButton(again, IDYES);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(again); }));
    ASSERT_TRUE(WaitUntil([&] { return Utf8(Status(main)) == "完了しました。"; })) << Utf8(Status(main));
    EXPECT_EQ(game.Read(L"a.dat"), "new a");
    EXPECT_EQ(game.Read(L"backup.a.dat"), "old a");
    EXPECT_EQ(game.Read(L"b.dat"), "new b");
    EXPECT_FALSE(game.Exists(L"old"));
    ExpectOutsideAsItWas();
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

TEST_F(RollbackTest, ARollbackThatPutFilesBackSaysSoAndNotThatNothingChanged) {
    InnoSetupEntry entry(id, game.Path());
    ToolProcess tool(folder / L"tamsork.exe", folder.Path());
    HWND main = tool.WaitForMainWindow();
    ASSERT_TRUE(main);
    const std::string text = RunWithBHeld(tool, main);
    EXPECT_EQ(text.rfind("次のファイルをアップデートできませんでした。", 0), 0u) << text;
    EXPECT_NE(text.find("b.dat: ほかのプログラムが使用中です。"), std::string::npos) << text;
    EXPECT_EQ(text.find(kNothingChanged), std::string::npos) << text;
    EXPECT_NE(text.find("\n変更したファイルはすべて元に戻しました。"), std::string::npos) << text;
    EXPECT_EQ(game.Read(L"a.dat"), "old a");
    EXPECT_FALSE(game.Exists(L"backup.a.dat"));
    EXPECT_EQ(game.Read(L"b.dat"), "old b");
    EXPECT_EQ(game.Read(L"old\\o.dat"), "old o");
    Click(Control(main, IDC_EXIT));
    EXPECT_EQ(tool.WaitForExit(), 0u);
}

}  // namespace
