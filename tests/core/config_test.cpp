/*
 * Tests ReadUpdateConfig against an in-memory FileSystem whose file map, unreadable set and log of
 * asked paths let each test check what was read, in which order, and what came back. Read runs the
 * reader on one init.ini text stored at kPath and returns the fields and the caption. The cases
 * cover the keys of [INIT], [FILES] and [DELETE], the integer parsing of the backup flag, where
 * the list ends, the thousand-entry cap, and how missing, garbled or unreadable files behave.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/config.h"
#include "core/errors.h"

using namespace tamsork;

namespace {

// Files in memory; some of them present but unreadable.
class FakeFileSystem final : public FileSystem {
public:
    std::map<std::string, std::string> files;
    std::set<std::string> unreadable;
    // Both methods append here, so a test can check that only the composed path was asked for, and
    // how often.
    std::vector<std::string> asked;  // every path asked about, in order

    bool FileExists(const AnsiString& path) override {
        asked.push_back(path);
        return files.count(path) > 0;
    }
    bool ReadWholeFile(const AnsiString& path, std::string& content) override {
        asked.push_back(path);
        // A path in unreadable still exists for FileExists; that is how a present but unreadable
        // file is made.
        if (!files.count(path) || unreadable.count(path)) return false;
        content = files[path];
        return true;
    }
};

const char kFolder[] = "C:\\Games\\Update\\";
// kFolder already ends in a backslash and the reader adds another before init.ini; the tests
// expect this doubled path, as AMissingFileIsTheEmptyConfiguration shows.
const char kPath[] = "C:\\Games\\Update\\\\init.ini";

struct Result {
    // A fresh FormFields for each Read, so no case sees another's values.
    std::unique_ptr<FormFields> fields = std::make_unique<FormFields>();
    AnsiString caption;
};

Result Read(const std::string& ini) {
    FakeFileSystem fs;
    fs.files[kPath] = ini;
    Result r;
    r.caption = ReadUpdateConfig(*r.fields, kFolder, fs, CodePage932());
    return r;
}

// What a configuration reads as when nothing usable was found: no text, no app name, no files.
void ExpectEmpty(const FormFields& f) {
    EXPECT_TRUE(f.InitText.Empty());
    EXPECT_EQ(f.AppName, "");
    EXPECT_EQ(f.FileCount, 0);
}

}  // namespace

TEST(ReadUpdateConfig, ReadsTheTextsAndTheFileList) {
    Result r = Read(
        "[INIT]\r\n"
        "TEXT=\x83\x51\x81\x5B\x83\x80 update\r\n"  // ゲーム
        "APPNAME={B5A3C1D2-0001}\r\n"
        "TITLE= My Game \r\n"
        "[FILES]\r\n"
        "NAME1=game.exe\r\n"
        "PATH1=\r\n"
        "BACKUP1=1\r\n"
        "name2=data\\\x83\x5C.dat\r\n"  // ソ.dat
        "path2=data\\\r\n"
        "NAME3=readme.txt\r\n"
        "BACKUP3=0\r\n");
    // TEXT stays as code page 932 bytes in an Ansi piece; it is not converted when read.
    EXPECT_EQ(r.fields->InitText, DisplayText().Ansi("\x83\x51\x81\x5B\x83\x80 update"));
    EXPECT_EQ(r.fields->AppName, "{B5A3C1D2-0001}");
    // The blanks around TITLE are trimmed for the caption.
    EXPECT_EQ(r.caption, "My Game");
    ASSERT_EQ(r.fields->FileCount, 3);
    const FormFields& f = *r.fields;
    // Keys count from 1 while the arrays count from 0; the lowercase name2 and path2 are read like
    // their capitals.
    EXPECT_EQ(f.FileName[0], "game.exe");
    EXPECT_EQ(f.FilePath[0], "");
    EXPECT_TRUE(f.FileBackup[0]);
    // The 0x5C trail byte of ソ is kept as part of the name, not taken as a separator.
    EXPECT_EQ(f.FileName[1], "data\\\x83\x5C.dat");
    EXPECT_EQ(f.FilePath[1], "data\\");
    EXPECT_FALSE(f.FileBackup[1]);
    EXPECT_EQ(f.FileName[2], "readme.txt");
    EXPECT_FALSE(f.FileBackup[2]);
}

TEST(ReadUpdateConfig, ReadsWhereNewFilesLieTheFoldersToMakeAndTheFilesToRemove) {
    Result r = Read(
        "[FILES]\n"
        "NAME1=001.png\nPATH1=data\\bg\\\nFROM1=game\\data\\bg\\001.png\n"
        "NAME2=dlc01.arc\nPATH2=data\\dlc\\\nNEWFOLDER2=1\nFROM2=game\\data\\dlc\\dlc01.arc\n"
        "NAME3=plain.dat\nNEWFOLDER3=0\n"
        "[DELETE]\n"
        "NAME1=old.dat\nPATH1=data\\\n"
        "NAME2=gone.exe\nFOLDER2=0\n"
        "NAME3=manual\nFOLDER3=1\n"
        "NAME5=after a gap\n");
    const FormFields& f = *r.fields;
    ASSERT_EQ(f.FileCount, 3);
    EXPECT_EQ(f.FileFrom[0], "game\\data\\bg\\001.png");
    EXPECT_FALSE(f.FileNewFolder[0]);
    EXPECT_EQ(f.FileFrom[1], "game\\data\\dlc\\dlc01.arc");
    EXPECT_TRUE(f.FileNewFolder[1]);
    EXPECT_EQ(f.FileFrom[2], "");
    EXPECT_FALSE(f.FileNewFolder[2]);
    // NAME4 is missing, so the list stops at three and NAME5 is never read.
    ASSERT_EQ(f.DeleteCount, 3);
    EXPECT_EQ(f.DeleteName[0], "old.dat");
    EXPECT_EQ(f.DeletePath[0], "data\\");
    EXPECT_EQ(f.DeleteName[1], "gone.exe");
    // A missing PATH reads as empty.
    EXPECT_EQ(f.DeletePath[1], "");
    EXPECT_FALSE(f.DeleteFolder[0]);
    EXPECT_FALSE(f.DeleteFolder[1]);
    EXPECT_TRUE(f.DeleteFolder[2]);
    EXPECT_EQ(f.Manifest, "");
    EXPECT_FALSE(f.RefuseModified);
    // Without the section, nothing is removed.
    EXPECT_EQ(Read("[FILES]\nNAME1=a\n").fields->DeleteCount, 0);
}

TEST(ReadUpdateConfig, ReadsTheManifestAndWhetherModifiedFilesRefuseTheRun) {
    Result r = Read("[INIT]\nMANIFEST=manifest.txt\nREFUSEMODIFIED=1\n[FILES]\nNAME1=a\n");
    EXPECT_EQ(r.fields->Manifest, "manifest.txt");
    EXPECT_TRUE(r.fields->RefuseModified);
    EXPECT_FALSE(Read("[INIT]\nREFUSEMODIFIED=0\n").fields->RefuseModified);
}

// Hex in the forms 0x10, $10 and x10 sets the flag; zero, negative zero, empty, words, decimals
// and values beyond a 32-bit int leave it clear.
TEST(ReadUpdateConfig, BackupFlagIsSetByAnyValidNonZeroInteger) {
    const char* values[] = {"1", "-1", "0x10", "$10", "x10", "0", "-0", "", "yes", "1.5", "2147483648",
                            "$123456789"};
    const bool set[] = {true, true, true, true, true, false, false, false, false, false, false, false};
    std::string ini = "[FILES]\n";
    for (size_t i = 0; i < std::size(values); ++i)
        ini += "NAME" + std::to_string(i + 1) + "=f\nBACKUP" + std::to_string(i + 1) + "=" + values[i] + "\n";
    ini += "NAME13=f\n";  // BACKUP13 absent
    Result r = Read(ini);
    // Twelve listed values plus NAME13 without a BACKUP key.
    ASSERT_EQ(r.fields->FileCount, 13);
    for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(r.fields->FileBackup[i], set[i]) << values[i];
    EXPECT_FALSE(r.fields->FileBackup[12]);
}

TEST(ReadUpdateConfig, TheFirstEmptyNameEndsTheList) {
    // Each case is the body of [FILES] only; count is the FileCount expected when the first absent
    // or blank NAMEn ends the list.
    struct Case { const char* what; std::string files; int count; } cases[] = {
        {"a gap", "NAME1=a\nNAME2=b\nNAME4=d\n", 2},
        {"NAME1 absent", "NAME2=b\nNAME3=c\n", 0},
        {"NAME1 empty", "NAME1=\nNAME2=b\n", 0},
        {"a name of blanks", "NAME1=a\nNAME2= \t \nNAME3=c\n", 1},
        {"leading zeros are another key", "NAME1=a\nNAME02=b\n", 1},
        {"paths and backups may be missing", "NAME1=a\nNAME2=b\nPATH5=x\n", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Read("[FILES]\n" + c.files).fields->FileCount, c.count) << c.what;
}

TEST(ReadUpdateConfig, StopsAtAThousandEntries) {
    std::string ini = "[FILES]\n";
    // 1001 names are written; only the first 1000, f1 to f1000, are kept.
    for (int k = 1; k <= 1001; ++k) ini += "NAME" + std::to_string(k) + "=f" + std::to_string(k) + "\n";
    Result r = Read(ini);
    EXPECT_EQ(r.fields->FileCount, 1000);
    EXPECT_EQ(r.fields->FileName[0], "f1");
    EXPECT_EQ(r.fields->FileName[999], "f1000");
}

TEST(ReadUpdateConfig, ContentIsNeverAnError) {
    // A UTF-16 file with its byte order mark, lines without sections or values, and keys without
    // '=' are all read as bytes and yield nothing.
    const std::string files[] = {
        "",
        std::string("\xFF\xFE[\0I\0N\0I\0T\0]\0", 14),  // UTF-16
        "garbage\n[\n=\n;;\n]]\n\x81",
        "[INIT]\nTITLE\nTEXT\n",
    };
    for (const std::string& f : files) {
        Result r = Read(f);
        ExpectEmpty(*r.fields);
        EXPECT_EQ(r.caption, "");
    }
}

TEST(ReadUpdateConfig, AMissingFileIsTheEmptyConfiguration) {
    FakeFileSystem fs;
    fs.files["C:\\Games\\Update\\init.ini"] = "[INIT]\nTITLE=x\n";  // one backslash: not the path used
    FormFields fields;
    EXPECT_EQ(ReadUpdateConfig(fields, kFolder, fs, CodePage932()), "");
    ExpectEmpty(fields);
    // One existence check on the composed path; nothing is read when the file is missing.
    EXPECT_EQ(fs.asked, std::vector<std::string>{kPath});
}

TEST(ReadUpdateConfig, APresentButUnreadableFileThrowsNamingThePathAsComposed) {
    FakeFileSystem fs;
    fs.files[kPath] = "[INIT]\nTEXT=x\nAPPNAME=y\n[FILES]\nNAME1=a\n";
    fs.unreadable.insert(kPath);
    FormFields fields;
    try {
        ReadUpdateConfig(fields, kFolder, fs, CodePage932());
        ADD_FAILURE() << "no exception";
    } catch (const EFOpenError& e) {
        // The path is UTF-8, shown as it is.
        EXPECT_EQ(e.Message().Pieces(),
                  (std::vector<DisplayText::Piece>{{false, "ファイル " + std::string(kPath) + " は開けません"}}));
    }
    // The exception leaves the fields as they were, empty.
    ExpectEmpty(fields);
    // Asked twice: FileExists finds the file, then ReadWholeFile fails on it.
    EXPECT_EQ(fs.asked, (std::vector<std::string>{kPath, kPath}));
}
