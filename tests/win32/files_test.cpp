// The real file system (Wine's) behind FileSystem, and the configuration
// read from real files.
#include <gtest/gtest.h>
#include <windows.h>

#include "win32/codepage.h"
#include "core/config.h"
#include "core/errors.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "scratch.h"
#include "win32/widetext.h"

using namespace tamsork;
using tamsork::test::ScratchFolder;

namespace {

// 1970-01-01 00:00 UTC and 2200-01-01 00:00 UTC, in FILETIME units.
constexpr ULONGLONG kYear1970 = 116444736000000000ull;
// There are 7258118400 seconds from 1970 to 2200: 84006 days, 56 of them leap days, times 86400.
// At 10,000,000 FILETIME ticks per second, that is the offset added to kYear1970.
constexpr ULONGLONG kYear2200 = kYear1970 + 7258118400ull * 10000000;

// All three times are set, and the last-write time is read back to make sure the file system kept
// a value this far out of range.
void SetLastWriteTime(const std::string& path, ULONGLONG when) {
    FileHandle f(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(f.Valid()) << path;
    FILETIME t{static_cast<DWORD>(when), static_cast<DWORD>(when >> 32)};
    ASSERT_TRUE(SetFileTime(f.Get(), &t, &t, &t));
    FILETIME back{};
    ASSERT_TRUE(GetFileTime(f.Get(), nullptr, nullptr, &back));
    ASSERT_EQ((static_cast<ULONGLONG>(back.dwHighDateTime) << 32) | back.dwLowDateTime, when) << "time not set";
}

// The returned handle keeps the file open with the given access and sharing until it is destroyed.
FileHandle HoldOpen(const std::string& path, DWORD access, DWORD share) {
    FileHandle f(CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(f.Valid()) << path;
    return f;
}

}  // namespace

TEST(Win32FileSystem, FileExistsMeansAnExistingFileThatIsNoFolder) {
    ScratchFolder dir("tamsork_exists_\x83\x5C");  // ソ
    std::string file = dir.AddFile("init.ini", "[INIT]\n");
    std::string old = dir.AddFile("old.dat", "x");
    SetLastWriteTime(old, kYear1970);
    std::string future = dir.AddFile("future.dat", "x");
    SetLastWriteTime(future, kYear2200);
    dir.AddFile("\x95\x5C.txt", "x");  // 表.txt
    std::string locked = dir.AddFile("locked.dat", "x");
    // Held with no sharing, yet FileExists must still report the file.
    FileHandle holder = HoldOpen(locked, GENERIC_READ | GENERIC_WRITE, 0);
    dir.AddFolder("sub");
    // A folder named like the file, so a path that ends at it must not count as a file.
    dir.AddFolder("sub\\init.ini");

    struct Case { std::string path; bool exists; } cases[] = {
        {file, true},
        {dir.Path() + "\\init.ini", true},  // two backslashes, as the configuration composes it
        {old, true},                        // dated 1970, before any DOS date
        {future, true},                     // dated 2200, after any DOS date
        {dir.Path() + "\x95\x5C.txt", true},
        {locked, true},                     // held open by someone else: still there
        {dir.Path() + "missing.ini", false},
        {dir.Path() + "sub", false},
        {dir.Path() + "sub\\", false},
        {dir.Path() + "sub\\init.ini", false},  // a folder named like the file
        {dir.Path() + "sub\\\\init.ini", false},
        {dir.Path() + "init.*", false},         // wildcards name no file
        {dir.Path() + "init.in?", false},
        {dir.Path() + "*", false},
        {dir.Path() + "old.dat\\x", false},
        {"", false},
    };
    Win32FileSystem fs;
    // The same FileSystem object answers every case.
    for (const Case& c : cases) EXPECT_EQ(fs.FileExists(c.path), c.exists) << c.path;
}

TEST(Win32FileSystem, ReadWholeFileGivesEveryByte) {
    ScratchFolder dir("tamsork_read");
    // The explicit count keeps the bytes that follow the embedded NUL.
    std::string bytes("[INIT]\r\nTEXT=a\0b\r\r\n\x83\x5C\xFF", 20);
    // 3 << 20 is 3145728 bytes, with a NUL placed in the middle.
    std::string big(3 << 20, 'x');
    big[12345] = '\0';
    Win32FileSystem fs;
    std::string content;
    ASSERT_TRUE(fs.ReadWholeFile(dir.AddFile("init.ini", bytes), content));
    EXPECT_EQ(content, bytes);
    ASSERT_TRUE(fs.ReadWholeFile(dir.AddFile("big.ini", big), content));
    EXPECT_EQ(content, big);
    ASSERT_TRUE(fs.ReadWholeFile(dir.AddFile("empty.ini", ""), content));
    EXPECT_EQ(content, "");

    // A failed read leaves content exactly as it was.
    content = "untouched";
    EXPECT_FALSE(fs.ReadWholeFile(dir.Path() + "missing.ini", content));
    EXPECT_FALSE(fs.ReadWholeFile(dir.AddFolder("folder"), content));
    EXPECT_EQ(content, "untouched");
}

TEST(Win32FileSystem, ReadWholeFileLetsOthersReadButNotWrite) {
    ScratchFolder dir("tamsork_share");
    std::string path = dir.AddFile("init.ini", "[INIT]\n");
    // Any holder with write access blocks the read, even one that shares reading and writing,
    // while a reader that shares reading does not. So ReadWholeFile shares reading but not
    // writing.
    struct Case { const char* what; DWORD access, share; bool readable; } cases[] = {
        {"held without sharing", GENERIC_READ, 0, false},
        {"held for writing", GENERIC_WRITE, FILE_SHARE_READ, false},
        {"held for writing, sharing all", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"held for reading, sharing reading", GENERIC_READ, FILE_SHARE_READ, true},
    };
    Win32FileSystem fs;
    for (const Case& c : cases) {
        // The holder closes at the end of each iteration, so each case starts with the file free.
        FileHandle holder = HoldOpen(path, c.access, c.share);
        std::string content;
        EXPECT_EQ(fs.ReadWholeFile(path, content), c.readable) << c.what;
    }
}

TEST(ReadUpdateConfigOnRealFiles, ReadsTheFileOfTheFolder) {
    ScratchFolder dir("tamsork_config");
    dir.AddFile("init.ini", "[INIT]\r\nTITLE=\x83\x5C\x83\x74\x83\x67\r\n[FILES]\r\nNAME1=a.dat\r\nBACKUP1=1\r\n");
    FormFields fields;
    Win32FileSystem fs;
    // The TITLE bytes come back unconverted, as they are in the file.
    EXPECT_EQ(ReadUpdateConfig(fields, dir.Path(), fs, SystemCodePage()), "\x83\x5C\x83\x74\x83\x67");
    EXPECT_EQ(fields.FileCount, 1);
    EXPECT_TRUE(fields.FileBackup[0]);
}

TEST(ReadUpdateConfigOnRealFiles, AFolderNamedInitIniIsNoConfiguration) {
    ScratchFolder dir("tamsork_config_folder");
    dir.AddFolder("init.ini");
    FormFields fields;
    Win32FileSystem fs;
    // A folder named init.ini gives an empty title and no files, not an error.
    EXPECT_EQ(ReadUpdateConfig(fields, dir.Path(), fs, SystemCodePage()), "");
    EXPECT_EQ(fields.FileCount, 0);
}

TEST(ReadUpdateConfigOnRealFiles, AFileHeldWithoutReadSharingThrowsTheOpenErrorWithThePath) {
    ScratchFolder dir("tamsork_\x90\xDD\x92\xE8");  // 設定
    std::string path = dir.AddFile("init.ini", "[INIT]\r\nTEXT=x\r\n");
    FileHandle holder = HoldOpen(path, GENERIC_READ | GENERIC_WRITE, 0);

    // The expected path is the temp path, which ends in a backslash, plus the folder name with the
    // process id added. The doubled backslash before init.ini comes from joining a folder path
    // that already ends in a backslash.
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring expected = std::wstring(L"ファイル ") + temp + L"tamsork_設定_" +
                            std::to_wstring(GetCurrentProcessId()) + L"\\\\init.ini は開けません";
    FormFields fields;
    Win32FileSystem fs;
    try {
        ReadUpdateConfig(fields, dir.Path(), fs, SystemCodePage());
        ADD_FAILURE() << "no exception";
    } catch (const EFOpenError& e) {
        // The message is shown in UTF-8 when it does not match.
        EXPECT_EQ(ToWide(e.Message()), expected) << WideToUtf8(ToWide(e.Message()));
    }
    // The throw leaves InitText empty.
    EXPECT_TRUE(fields.InitText.Empty());
}
