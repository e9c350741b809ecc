#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/install_folder.h"
#include "core/update.h"

using namespace tamsork;

namespace {

// Files and folders by exact path.
class Disk final : public FolderProbe {
public:
    std::set<std::string> files, folders;
    bool FileExists(const Path& path) override { return files.count(path) != 0; }
    bool ReadWholeFile(const Path&, std::string&) override { return false; }
    bool FolderExists(const Path& folder) override { return folders.count(folder) != 0; }
};

TEST(FoundInstall, EachWayOfNotFindingTheGameAndTheUserOnlyRuleWhenElevated) {
    struct Row {
        bool entry, userOnly, folderExists, elevated, userCanWrite;
        InstallVerdict verdict;
    } rows[] = {
        {false, false, false, false, false, InstallVerdict::kNoEntry},
        {true, false, false, false, false, InstallVerdict::kFolderMissing},
        {true, true, false, true, true, InstallVerdict::kFolderMissing},
        {true, false, true, false, false, InstallVerdict::kFound},
        // HKLM decides whatever the folder's rights.
        {true, false, true, true, false, InstallVerdict::kFound},
        // HKCU only: not elevated, or a folder that the player writes anyway.
        {true, true, true, false, false, InstallVerdict::kFound},
        {true, true, true, true, true, InstallVerdict::kFound},
        // Elevated, HKCU only, a folder only an administrator may write.
        {true, true, true, true, false, InstallVerdict::kNotTrusted},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(JudgeFoundInstall(r.entry, r.userOnly, r.folderExists, r.elevated, r.userCanWrite), r.verdict)
            << r.entry << r.userOnly << r.folderExists << r.elevated << r.userCanWrite;
    }
    for (InstallVerdict v : {InstallVerdict::kNoEntry, InstallVerdict::kFolderMissing, InstallVerdict::kNotTrusted})
        EXPECT_NE(NotFoundStatus(v).Raw().find("「参照...」"), std::string::npos) << NotFoundStatus(v).Raw();
}

TEST(FoundInstall, ThePickerStartsAtTheNearestExistingFolder) {
    Disk disk;
    disk.folders = {"C:\\", "C:\\Games", "D:\\Old\\Game"};
    const std::map<std::string, std::string> cases = {
        {"C:\\Games\\Hoshi\\data", "C:\\Games"},
        {"C:\\Games\\Hoshi\\", "C:\\Games"},
        {"C:\\Games", "C:\\Games"},
        {"C:\\Gone", "C:\\"},
        {"D:\\Old\\Game", "D:\\Old\\Game"},
        {"E:\\Game", ""},  // a drive that isn't there
        {"", ""},
        {"relative\\name", ""},
    };
    for (const auto& [entry, start] : cases) EXPECT_EQ(NearestExistingFolder(entry, disk), start) << entry;
}

TEST(StartedInsideArchive, OnlyInTheTemporaryFolderAndWithoutInitIni) {
    const Path temp = "C:\\users\\player\\AppData\\Local\\Temp\\";
    struct Row {
        Path program;
        bool initIni;
        bool inside;
    } rows[] = {
        {"C:\\users\\player\\AppData\\Local\\Temp\\Temp1_hoshi_update_1.1.zip\\hoshi\\", false, true},
        {"C:\\users\\player\\AppData\\Local\\Temp\\Temp1_x.zip\\", false, true},
        {"c:\\Users\\PLAYER\\appdata\\local\\temp\\7zO1234\\", false, true},  // case of ASCII letters
        {"C:\\users\\player\\AppData\\Local\\Temp\\", false, true},
        // The publisher's own test folder there, complete: as everywhere.
        {"C:\\users\\player\\AppData\\Local\\Temp\\Temp1_x.zip\\", true, false},
        // Outside: a missing init.ini stays what it is.
        {"C:\\users\\player\\Downloads\\hoshi\\", false, false},
        {"C:\\users\\player\\AppData\\Local\\Temporary\\x\\", false, false},  // a name that only begins so
        {"C:\\users\\player\\AppData\\Local\\", false, false},
    };
    for (const Row& r : rows) EXPECT_EQ(StartedInsideArchive(r.program, temp, r.initIni), r.inside) << r.program;
    EXPECT_FALSE(StartedInsideArchive("C:\\x\\", "", false));
    const std::string notice = ArchiveNotice().Raw();
    EXPECT_NE(notice.find("展開"), std::string::npos);
    EXPECT_NE(notice.find("tamsork.exe"), std::string::npos);
}

// The acceptance rule of a picked folder: init.ini's list, the update's new
// files in C:\Up\, the picked folder D:\Moved.
class PickedFolderTest : public testing::Test {
protected:
    Disk disk;
    FormFields fields;

    void List(const std::vector<std::pair<std::string, std::string>>& entries) {
        fields.FileCount = 0;
        for (const auto& [name, path] : entries) {
            fields.FileName[fields.FileCount] = name;
            fields.FilePath[fields.FileCount] = path;
            ++fields.FileCount;
        }
    }
    PickedFolder Judge(const Path& folder = "D:\\Moved") {
        return JudgePickedFolder(fields, folder, "C:\\Up\\", disk);
    }
};

TEST_F(PickedFolderTest, TakesAFolderThatHoldsAtLeastHalfOfTheReplacedFilesAtTheirPlaces) {
    // Four entries with their new file in the update, one without (it is
    // not counted), one in a sub-folder.
    List({{"game.exe", ""}, {"a.dat", ""}, {"b.dat", "data\\"}, {"c.dat", "data\\"}, {"absent.dat", ""}});
    disk.files = {"C:\\Up\\\\game.exe", "C:\\Up\\\\a.dat", "C:\\Up\\\\b.dat", "C:\\Up\\\\c.dat"};
    struct Row {
        const char* what;
        std::set<std::string> installed;
        bool accepted;
        int present;
    } rows[] = {
        {"all files there",
         {"D:\\Moved\\game.exe", "D:\\Moved\\a.dat", "D:\\Moved\\data\\b.dat", "D:\\Moved\\data\\c.dat"}, true, 4},
        {"half", {"D:\\Moved\\game.exe", "D:\\Moved\\data\\b.dat"}, true, 2},
        {"less than half", {"D:\\Moved\\game.exe"}, false, 1},
        {"none", {}, false, 0},
        {"at other places", {"D:\\Moved\\b.dat", "D:\\Moved\\c.dat", "D:\\Moved\\data\\game.exe"}, false, 0},
        {"the install's own unins000.dat but no listed file", {"D:\\Moved\\unins000.dat", "D:\\Moved\\unins000.exe"},
         false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Disk withInstall = disk;
        withInstall.files.insert(r.installed.begin(), r.installed.end());
        PickedFolder j = JudgePickedFolder(fields, "D:\\Moved", "C:\\Up\\", withInstall);
        EXPECT_EQ(j.accepted, r.accepted);
        EXPECT_EQ(j.considered, 4);
        EXPECT_EQ(j.present, r.present);
        EXPECT_FALSE(j.updateFolder);
    }
}

TEST_F(PickedFolderTest, FoldersOfTheFilesNamesAreNoFiles) {
    List({{"a.dat", ""}, {"b.dat", ""}});
    disk.files = {"C:\\Up\\\\a.dat", "C:\\Up\\\\b.dat"};
    disk.folders = {"D:\\Moved", "D:\\Moved\\a.dat", "D:\\Moved\\b.dat"};  // only folders
    PickedFolder j = Judge();
    EXPECT_FALSE(j.accepted);
    EXPECT_EQ(j.present, 0);
}

TEST_F(PickedFolderTest, ADriveRootAndNamesOfInitIniInCodePage932) {
    // 表\ソ.dat: second bytes 5C, no separators; the folder a drive's root.
    List({{"\x83\x5c.dat", "\x95\x5c\\"}});
    disk.files = {"C:\\Up\\\\ソ.dat", "E:\\表\\ソ.dat"};
    EXPECT_TRUE(Judge("E:\\").accepted);
    EXPECT_FALSE(Judge("E:\\表").accepted);
}

TEST_F(PickedFolderTest, TheUpdatesOwnFolderIsNeverTaken) {
    // Every new file is "at its place" in the update's own folder.
    List({{"a.dat", ""}, {"b.dat", ""}});
    disk.files = {"C:\\Up\\\\a.dat", "C:\\Up\\\\b.dat", "C:\\Up\\a.dat", "C:\\Up\\b.dat"};
    PickedFolder j = Judge("C:\\up");
    EXPECT_TRUE(j.updateFolder);
    EXPECT_FALSE(j.accepted);
    EXPECT_NE(RefusalText(j, "C:\\up").Raw().find("アップデートのフォルダー"), std::string::npos);
}

TEST_F(PickedFolderTest, TheRefusalSaysWhyAndNamesTheFolder) {
    List({{"a.dat", ""}, {"b.dat", ""}, {"c.dat", ""}});
    disk.files = {"C:\\Up\\\\a.dat", "C:\\Up\\\\b.dat", "C:\\Up\\\\c.dat", "D:\\Moved\\a.dat"};
    PickedFolder j = Judge();
    ASSERT_FALSE(j.accepted);
    EXPECT_EQ(RefusalText(j, "D:\\Moved").Raw(),
              "このフォルダーはゲームのインストール先ではないようです。\nD:\\Moved\n"
              "アップデートするファイル 3 個のうち、このフォルダーにあるのは 1 個です。"
              "ゲームの実行ファイルがあるフォルダーを選び直してください。");

    // Without the new files nothing can be judged: the update is incomplete.
    disk.files = {"D:\\Moved\\a.dat", "D:\\Moved\\b.dat", "D:\\Moved\\c.dat"};
    j = Judge();
    EXPECT_FALSE(j.accepted);
    EXPECT_EQ(j.considered, 0);
    EXPECT_NE(RefusalText(j, "D:\\Moved").Raw().find("展開し直して"), std::string::npos);
}

TEST(UpdateMessages, NoReasonShowsAnEmptyParenthesisOrAGuessedNumber) {
    const Trouble all[] = {Trouble::kInUse,    Trouble::kReadOnly, Trouble::kNoRight,    Trouble::kNoFolder,
                           Trouble::kDiskFull, Trouble::kTooLong,  Trouble::kIsFolder,   Trouble::kUnreadable,
                           Trouble::kOther};
    for (Trouble trouble : all) {
        Outcome o;
        o.trouble = trouble;  // no system message, no program, no folder
        const std::string text = ReasonText(o, Path()).Raw();
        EXPECT_EQ(text.find("（）"), std::string::npos) << text;
        EXPECT_FALSE(text.empty());
    }
    // A disk that filled up during the run: how much is not known.
    Outcome full;
    full.trouble = Trouble::kDiskFull;
    full.system = "disk full";
    const std::string during = ReasonText(full, "C:\\Game\\").Raw();
    EXPECT_EQ(during.find("MB"), std::string::npos) << during;
    EXPECT_NE(during.find("空き"), std::string::npos) << during;
    // Known: how much, rounded up.
    full.shortBy = (200u << 20) + 1;
    EXPECT_NE(ReasonText(full, "C:\\Game\\").Raw().find("あと 201 MB"), std::string::npos);
}

}  // namespace
