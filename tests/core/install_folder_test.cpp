#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/install_folder.h"
#include "core/path.h"
#include "core/update.h"
#include "../builds_manifest.h"

using namespace tamsork;

namespace {

// Files and folders by exact path.
class Disk final : public FolderProbe {
public:
    std::set<std::string> files, folders;
    bool FileExists(const Path& path) override { return files.count(path) != 0; }
    bool ReadWholeFile(const Path&, std::string&) override { return false; }
    bool FolderExists(const Path& folder) override { return folders.count(folder) != 0; }
    bool FolderEmpty(const Path& folder) override {
        const std::string prefix = TargetPrefix(folder, "");
        for (const std::set<std::string>* all : {&files, &folders})
            for (const std::string& p : *all)
                if (p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0) return false;
        return true;
    }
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
    EXPECT_TRUE(j.newFilesMissing);
    EXPECT_NE(RefusalText(j, "D:\\Moved").Raw().find("展開し直して"), std::string::npos);
}

// The update as tamsork-make lays it out: the new files under game\ (FROMk),
// a manifest of the builds 1.0 and 1.1, the install of 1.0 in D:\Game.
class LayoutTest : public testing::Test {
protected:
    Disk disk;
    FormFields fields;
    Manifest manifest;

    LayoutTest() {
        const struct { const char *name, *path, *from; } entries[] = {
            {"game.exe", "", "game\\game.exe"},
            {"a.dat", "data\\", "game\\data\\a.dat"},
            {"c.dat", "data\\", "game\\data\\c.dat"},  // new in 1.2
        };
        for (const auto& e : entries) {
            fields.FileName[fields.FileCount] = e.name;
            fields.FilePath[fields.FileCount] = e.path;
            fields.FileFrom[fields.FileCount] = e.from;
            ++fields.FileCount;
        }
        fields.DeleteName[0] = "old.dat";  // only 1.1 has it
        fields.DeletePath[0] = "data\\";
        fields.DeleteCount = 1;
        disk.files = {"C:\\Up\\\\game\\game.exe", "C:\\Up\\\\game\\data\\a.dat",
                      "C:\\Up\\\\game\\data\\c.dat", "C:\\Up\\\\readme.txt",
                      // the same files as the run finds them, and as a picker sees them
                      "C:\\Up\\game\\game.exe", "C:\\Up\\game\\data\\a.dat", "C:\\Up\\game\\data\\c.dat",
                      "C:\\Up\\readme.txt"};
        // 1.2 changes game.exe and a.dat and adds c.dat; common.dat is the
        // same in every build, not shipped; only 1.1 has old.dat.
        const test::Build v10 = {{"game.exe", "exe 1.0"}, {"data\\a.dat", "a 1.0"}, {"data\\common.dat", "common"}};
        const test::Build v11 = {{"game.exe", "exe 1.1"}, {"data\\a.dat", "a 1.1"}, {"data\\common.dat", "common"},
                                 {"data\\old.dat", "old"}};
        const test::Build v12 = {{"game.exe", "exe 1.2"}, {"data\\a.dat", "a 1.2"}, {"data\\common.dat", "common"},
                                 {"data\\c.dat", "c 1.2"}};
        manifest = test::UpdateBetweenBuilds("1.2", {}, {{"1.0", v10}, {"1.1", v11}}, v12).manifest;
    }
};

TEST_F(LayoutTest, EachFolderAPlayerMightPick) {
    const std::set<std::string> install = {"D:\\Game\\game.exe", "D:\\Game\\data\\a.dat",
                                           "D:\\Game\\data\\common.dat", "D:\\Game\\unins000.dat"};
    struct Row {
        const char* what;
        Path folder;
        std::set<std::string> there;
        bool withManifest;
        bool accepted, updateFolder;
        int considered, present;
        const char* build;
    } rows[] = {
        // The file list: game.exe, a.dat and c.dat, and old.dat that goes.
        {"the install", "D:\\Game", install, false, true, false, 4, 2, ""},
        {"the update folder", "C:\\Up", install, false, false, true, 4, 0, ""},
        {"the update's game folder", "C:\\Up\\game", install, false, false, true, 4, 3, ""},
        {"a folder inside it, another spelling", "c:\\up\\GAME\\data\\", install, false, false, true, 4, 0, ""},
        {"an empty folder", "E:\\Empty", install, false, false, false, 4, 0, ""},
        {"a folder with a few of the files", "D:\\Some", {"D:\\Some\\game.exe"}, false, false, false, 4, 1, ""},
        // The manifest: the builds' own files, common.dat included.
        {"the install, manifest", "D:\\Game", install, true, true, false, 3, 3, "1.0"},
        {"the install of 1.1, manifest", "D:\\Game",
         {"D:\\Game\\game.exe", "D:\\Game\\data\\a.dat", "D:\\Game\\data\\common.dat", "D:\\Game\\data\\old.dat"},
         true, true, false, 4, 4, "1.1"},
        {"the update's game folder, manifest", "C:\\Up\\game", install, true, false, true, 3, 2, "1.0"},
        {"an empty folder, manifest", "E:\\Empty", install, true, false, false, 3, 0, "1.0"},
        {"a folder with a few of the files, manifest", "D:\\Some", {"D:\\Some\\game.exe"}, true, false, false, 3, 1,
         "1.0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Disk d = disk;
        d.files.insert(r.there.begin(), r.there.end());
        PickedFolder j = JudgePickedFolder(fields, r.folder, "C:\\Up\\", d, r.withManifest ? &manifest : nullptr);
        EXPECT_EQ(j.accepted, r.accepted);
        EXPECT_EQ(j.updateFolder, r.updateFolder);
        EXPECT_FALSE(j.newFilesMissing);
        EXPECT_EQ(j.considered, r.considered);
        EXPECT_EQ(j.present, r.present);
        EXPECT_EQ(j.build, r.build);
        if (j.accepted) continue;
        // Every refusal says what to pick, and none asks to extract the
        // zip again: its files are all there.
        const std::string text = RefusalText(j, r.folder).Raw();
        EXPECT_NE(text.find("選"), std::string::npos) << text;
        EXPECT_EQ(text.find("展開"), std::string::npos) << text;
        if (r.updateFolder) {
            EXPECT_NE(text.find("アップデートのフォルダー"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find(std::to_string(r.considered) + " 個のうち、このフォルダーにあるのは " +
                                std::to_string(r.present) + " 個です。"),
                      std::string::npos)
                << text;
        }
        if (r.withManifest && !r.updateFolder) {
            EXPECT_NE(text.find("バージョン 1.0 "), std::string::npos) << text;
        }
    }
}

TEST_F(LayoutTest, TheZipIsToBeExtractedAgainOnlyWhenTheNewFilesAreMissing) {
    Disk partly;  // only tamsork.exe, init.ini and the readme were taken out
    partly.files = {"C:\\Up\\\\readme.txt", "D:\\Game\\game.exe", "D:\\Game\\data\\a.dat"};
    PickedFolder j = JudgePickedFolder(fields, "D:\\Game", "C:\\Up\\", partly);
    EXPECT_FALSE(j.accepted);
    EXPECT_TRUE(j.newFilesMissing);
    EXPECT_NE(RefusalText(j, "D:\\Game").Raw().find("展開し直して"), std::string::npos);
    // With one new file there, the folder is judged by what is there.
    partly.files.insert("C:\\Up\\\\game\\game.exe");
    j = JudgePickedFolder(fields, "D:\\Game", "C:\\Up\\", partly);
    EXPECT_TRUE(j.accepted);
    EXPECT_FALSE(j.newFilesMissing);
    EXPECT_EQ(j.considered, 2);  // game.exe and old.dat
}

// The folder that the uninstall entry names: missing is handled before; an
// empty one, or one with none of the game's files, is as moved.
TEST_F(LayoutTest, AnEntryFolderWithoutTheGameCountsAsMoved) {
    struct Row {
        const char* what;
        std::set<std::string> there;
        bool withManifest, holds;
    } rows[] = {
        {"the install", {"D:\\Game\\game.exe"}, false, true},
        {"the install, manifest", {"D:\\Game\\data\\common.dat"}, true, true},
        {"empty", {}, false, false},
        {"empty, manifest", {}, true, false},
        {"other files only", {"D:\\Game\\save\\slot1.sav", "D:\\Game\\readme.txt"}, false, false},
        {"other files only, manifest", {"D:\\Game\\save\\slot1.sav"}, true, false},
        // The installer's uninstaller is there: its game, whatever the update lists.
        {"the uninstaller only", {"D:\\Game\\unins000.exe", "D:\\Game\\unins000.dat"}, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Disk d = disk;
        d.folders.insert("D:\\Game");
        d.files.insert(r.there.begin(), r.there.end());
        EXPECT_EQ(EntryFolderHoldsTheGame(fields, "D:\\Game", "C:\\Up\\", d, d, r.withManifest ? &manifest : nullptr),
                  r.holds);
    }
    // An update that names nothing the install has: any folder with
    // something in it is taken.
    FormFields none;
    Disk d;
    d.files = {"D:\\Game\\x.dat"};
    EXPECT_TRUE(EntryFolderHoldsTheGame(none, "D:\\Game", "C:\\Up\\", d, d, nullptr));
    d.files.clear();
    EXPECT_FALSE(EntryFolderHoldsTheGame(none, "D:\\Game", "C:\\Up\\", d, d, nullptr));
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
