#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "win32/codepage.h"
#include "win32/update_files.h"
#include "update_fixture.h"
#include "win32/widetext.h"

using namespace tamsork;
using namespace updatetest;

namespace {

const KeepAlive kNothing = [] {};

std::vector<std::string> Names(std::initializer_list<std::string> names) {
    std::vector<std::string> v(names);
    std::sort(v.begin(), v.end());
    return v;
}

std::string Pattern(size_t size, char seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * 7 + (i >> 12));
    return s;
}

// Runs the helper with the given arguments and an event it sets when it is
// ready; returns the process, or null when it did not get ready in time.
struct Helper {
    PROCESS_INFORMATION pi{};
    HANDLE event = nullptr;
    ~Helper() {
        if (pi.hProcess) {
            TerminateProcess(pi.hProcess, 99);
            WaitForSingleObject(pi.hProcess, 10000);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
        if (event) CloseHandle(event);
    }
    bool Start(const std::string& args) {
        std::string name = "tamsork-helper-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(GetTickCount());
        event = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
        std::string cmd = "\"" + DosPath(UPDATE_HELPER_PATH) + "\" " + args + " " + name;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
        HANDLE both[2] = {event, pi.hProcess};
        return WaitForMultipleObjects(2, both, FALSE, 60000) == WAIT_OBJECT_0;
    }
};

class Win32Files : public ::testing::Test {
protected:
    TempDir dir;
    Win32UpdateFiles files;
    DisplayText reason;
};

TEST_F(Win32Files, ReplacesAndCreatesUnderJapaneseNames) {
    // A folder whose name ends in ソ and files with 表 and 能: their second
    // byte is a backslash byte, which must not be taken for a separator.
    const std::string game = dir.Path() + kSo + "\\";
    ASSERT_TRUE(CreateDirectoryA(game.c_str(), nullptr));
    const std::string hyo = kHyo + ".dat", no = kNo + ".bin";
    ASSERT_TRUE(WriteBytes(dir.Path() + hyo, "new 表"));
    ASSERT_TRUE(WriteBytes(dir.Path() + no, Pattern(3 << 20, 'n')));  // several chunks
    ASSERT_TRUE(WriteBytes(game + hyo, "old 表, longer than the new one"));

    // The fixture's names are in the test's code page, 932; ours are UTF-8.
    auto u = [](const std::string& ansi) { return Utf8From932(ansi); };
    EXPECT_TRUE(files.CopyReplace(u(dir.Path() + hyo), u(game + hyo), kNothing, reason)) << reason.Raw();
    EXPECT_TRUE(files.CopyReplace(u(dir.Path() + no), u(game + no), kNothing, reason)) << reason.Raw();

    EXPECT_EQ(ReadBytes(game + hyo), "new 表");
    EXPECT_EQ(ReadBytes(game + no), Pattern(3 << 20, 'n'));
    EXPECT_EQ(List(game), Names({hyo, no}));
    EXPECT_TRUE(files.FileExists(u(game + hyo)));
    EXPECT_TRUE(files.SameContent(u(dir.Path() + no), u(game + no), kNothing));
}

TEST_F(Win32Files, CopyKeepsTheNewFilesLastWriteTime) {
    ASSERT_TRUE(WriteBytes(dir.Path() + "a", "a"));
    HANDLE h = CreateFileA((dir.Path() + "a").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME t{0x12345600u, 0x01d00000u};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
    CloseHandle(h);
    ASSERT_TRUE(files.CopyReplace(dir.Path() + "a", dir.Path() + "b", kNothing, reason));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA((dir.Path() + "b").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, t.dwLowDateTime);
    EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, t.dwHighDateTime);
}

TEST_F(Win32Files, MissingTargetFolderIsReportedAndNotCreated) {
    ASSERT_TRUE(WriteBytes(dir.Path() + "a.dat", "new"));
    EXPECT_FALSE(files.CopyReplace(dir.Path() + "a.dat", dir.Path() + "none\\a.dat", kNothing, reason));
    EXPECT_EQ(reason.Raw(), SystemMessage(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(IsFolder(dir.Path() + "none"));
}

TEST_F(Win32Files, ReadOnlyInstalledFileStaysAsItWas) {
    ASSERT_TRUE(WriteBytes(dir.Path() + "new", "new"));
    ASSERT_TRUE(WriteBytes(dir.Path() + "old", "old"));
    ASSERT_TRUE(SetFileAttributesA((dir.Path() + "old").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(files.CopyReplace(dir.Path() + "new", dir.Path() + "old", kNothing, reason));
    EXPECT_EQ(reason.Raw(), SystemMessage(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadBytes(dir.Path() + "old"), "old");
    EXPECT_EQ(List(dir.Path()), Names({"new", "old"}));
}

TEST_F(Win32Files, FileHeldOpenByAnotherProcessStaysAsItWas) {
    ASSERT_TRUE(WriteBytes(dir.Path() + "new", "new"));
    ASSERT_TRUE(WriteBytes(dir.Path() + "old", "old"));
    Helper holder;
    ASSERT_TRUE(holder.Start("hold \"" + dir.Path() + "old\""));
    EXPECT_FALSE(files.CopyReplace(dir.Path() + "new", dir.Path() + "old", kNothing, reason));
    EXPECT_FALSE(reason.Empty());
    EXPECT_FALSE(files.SameContent(dir.Path() + "new", dir.Path() + "old", kNothing));
    // And as the source of a backup: it can't be read, so no backup.
    EXPECT_FALSE(files.CopyReplace(dir.Path() + "old", dir.Path() + "backup.old", kNothing, reason));
    TerminateProcess(holder.pi.hProcess, 0);
    WaitForSingleObject(holder.pi.hProcess, 10000);
    EXPECT_EQ(ReadBytes(dir.Path() + "old"), "old");
    EXPECT_EQ(List(dir.Path()), Names({"new", "old"}));
}

TEST_F(Win32Files, ProcessKilledMidCopyLeavesTheInstalledFileAndNoTemporaryFile) {
    const std::string big = dir.Path() + "big.pak", installed = dir.Path() + "game\\big.pak";
    ASSERT_TRUE(CreateDirectoryA((dir.Path() + "game").c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(installed, "the original"));
    {
        std::string chunk = Pattern(1 << 20, 'b');
        HANDLE h = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n;
        for (int i = 0; i < 400; ++i) WriteFile(h, chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr);
        CloseHandle(h);
    }
    Helper copier;
    ASSERT_TRUE(copier.Start("copy \"" + big + "\" \"" + installed + "\""));
    // Under way and not finished: the helper is still running.
    ASSERT_EQ(WaitForSingleObject(copier.pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_TRUE(TerminateProcess(copier.pi.hProcess, 99));
    WaitForSingleObject(copier.pi.hProcess, 10000);
    DWORD code = 0;
    GetExitCodeProcess(copier.pi.hProcess, &code);
    ASSERT_EQ(code, 99u);

    EXPECT_EQ(ReadBytes(installed), "the original");
    EXPECT_EQ(List(dir.Path() + "game\\"), Names({"big.pak"}));
    DeleteFileA(big.c_str());
}

TEST_F(Win32Files, LeftoverTemporaryFilesOfOursGoWithTheNextCopyIntoTheirFolder) {
    ASSERT_TRUE(WriteBytes(dir.Path() + "~tamsork-0123abcd.tmp", "left by a power cut"));
    ASSERT_TRUE(WriteBytes(dir.Path() + "~tamsork-notours.tmp", "a user's"));
    ASSERT_TRUE(WriteBytes(dir.Path() + "~tamsork-0123abcd.tmp.txt", "a user's"));
    ASSERT_TRUE(WriteBytes(dir.Path() + "a", "a"));
    ASSERT_TRUE(files.CopyReplace(dir.Path() + "a", dir.Path() + "b", kNothing, reason));
    EXPECT_EQ(List(dir.Path()), Names({"a", "b", "~tamsork-0123abcd.tmp.txt", "~tamsork-notours.tmp"}));
}

TEST(UpdateTempName, OnlyOurExactForm) {
    EXPECT_TRUE(IsUpdateTempName("~tamsork-0123abcd.tmp"));
    for (const char* name : {"~tamsork-0123abc.tmp", "~tamsork-0123abcde.tmp", "~tamsork-0123ABCD.tmp",
                             "~tamsork-0123abcg.tmp", "x~tamsork-0123abcd.tmp", "~tamsork-0123abcd.tm"})
        EXPECT_FALSE(IsUpdateTempName(name)) << name;
}

TEST_F(Win32Files, SameContentComparesEveryByte) {
    std::string data = Pattern((1 << 20) + 5, 's');
    std::string last = data, size = data.substr(1);
    last.back() ^= 1;
    ASSERT_TRUE(WriteBytes(dir.Path() + "a", data));
    ASSERT_TRUE(WriteBytes(dir.Path() + "same", data));
    ASSERT_TRUE(WriteBytes(dir.Path() + "last", last));
    ASSERT_TRUE(WriteBytes(dir.Path() + "size", size));
    ASSERT_TRUE(WriteBytes(dir.Path() + "empty1", ""));
    ASSERT_TRUE(WriteBytes(dir.Path() + "empty2", ""));
    int calls = 0;
    EXPECT_TRUE(files.SameContent(dir.Path() + "a", dir.Path() + "same", [&] { ++calls; }));
    EXPECT_GE(calls, 1);  // more than one chunk: the window was kept alive
    EXPECT_FALSE(files.SameContent(dir.Path() + "a", dir.Path() + "last", kNothing));
    EXPECT_FALSE(files.SameContent(dir.Path() + "a", dir.Path() + "size", kNothing));
    EXPECT_FALSE(files.SameContent(dir.Path() + "a", dir.Path() + "absent", kNothing));
    EXPECT_TRUE(files.SameContent(dir.Path() + "empty1", dir.Path() + "empty2", kNothing));
}

TEST_F(Win32Files, DiskFullLeavesTheInstalledFileAndFreesTheSpace) {
    // A small tmpfs mounted by the test runner (see tests/CMakeLists.txt).
    const char* unix = std::getenv("TAMSORK_SMALL_DISK");
    if (std::getenv("TAMSORK_SMALL_DISK_REFUSED"))
        GTEST_SKIP() << "mounting a 1 MiB tmpfs was refused on this machine: no small disk to fill";
    if (!unix || !*unix)
        GTEST_SKIP() << "runs in the ctest entry win32_tests.disk_full, which mounts the small disk";
    const std::string game = DosPath(unix) + "\\";
    const std::string installed = game + "full.dat";
    ASSERT_TRUE(WriteBytes(installed, Pattern(300 << 10, 'o')));
    ASSERT_TRUE(WriteBytes(dir.Path() + "full.dat", Pattern(2 << 20, 'f')));
    ULARGE_INTEGER before{}, after{};
    ASSERT_TRUE(GetDiskFreeSpaceExA(game.c_str(), &before, nullptr, nullptr));

    EXPECT_FALSE(files.CopyReplace(dir.Path() + "full.dat", installed, kNothing, reason));
    EXPECT_EQ(reason.Raw(), SystemMessage(ERROR_DISK_FULL));
    EXPECT_EQ(ReadBytes(installed), Pattern(300 << 10, 'o'));
    EXPECT_EQ(List(game), Names({"full.dat"}));
    ASSERT_TRUE(GetDiskFreeSpaceExA(game.c_str(), &after, nullptr, nullptr));
    EXPECT_EQ(after.QuadPart, before.QuadPart);
    DeleteFileA(installed.c_str());
}

TEST(SystemMessageText, IsTheSystemsWithoutTheLineBreak) {
    std::string m = SystemMessage(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.back(), '\n');
    EXPECT_NE(m.back(), '\r');
    EXPECT_EQ(m, WideToUtf8(Utf8ToWide(m)));  // valid UTF-8
    EXPECT_EQ(SystemMessage(0x2badf00d), "エラー 732819469");
}

// The whole run over real files, with a view that answers Yes.
class YesView : public UpdateView {
public:
    std::string status, report;
    bool enabled = true;
    void SetStatus(const DisplayText& t) override { status = t.Raw(); }
    void SetProgressRange(int, int) override {}
    void SetProgress(int) override {}
    int AskBackup(const DisplayText&) override { return kAnswerYes; }
    void ReportFailures(const DisplayText& m) override { report = m.Raw(); }
    void SetUpdateEnabled(bool e) override { enabled = e; }
    void KeepAlive() override {}
};

class FilesHere : public Win32UpdateFiles {
public:
    explicit FilesHere(std::string folder) : folder_(std::move(folder)) {}
    AnsiString ProgramFolder() override { return folder_; }

private:
    std::string folder_;
};

TEST(Win32Run, BackupThatCanNotBeWrittenKeepsTheInstalledFile) {
    TempDir dir;
    const std::string up = dir.Path() + "up\\", game = dir.Path() + "game";
    ASSERT_TRUE(CreateDirectoryA(up.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(game.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(up + "a.dat", "new a"));
    ASSERT_TRUE(WriteBytes(up + "b.dat", "new b"));
    ASSERT_TRUE(WriteBytes(game + "\\a.dat", "old a"));
    ASSERT_TRUE(WriteBytes(game + "\\b.dat", "old b"));
    // A folder where the backup of a.dat would go.
    ASSERT_TRUE(CreateDirectoryA((game + "\\backup.a.dat").c_str(), nullptr));

    FormFields f;
    f.AppPath = game;  // as Inno Setup stores it: no trailing backslash
    f.FileName[0] = "a.dat";
    f.FileName[1] = "b.dat";
    f.FileBackup[0] = f.FileBackup[1] = true;
    f.FileCount = 2;
    FilesHere files(up);
    YesView view;
    RunUpdate(f, files, view, SystemCodePage());

    EXPECT_EQ(ReadBytes(game + "\\a.dat"), "old a");
    EXPECT_EQ(ReadBytes(game + "\\b.dat"), "new b");
    EXPECT_EQ(ReadBytes(game + "\\backup.b.dat"), "old b");
    EXPECT_EQ(view.status, "アップデートできなかったファイルがあります。");
    EXPECT_EQ(view.report.rfind("次のファイルをアップデートできませんでした。\na.dat: バックアップを作成できませんでした: ", 0), 0u)
        << view.report;
    EXPECT_EQ(view.report.find("b.dat"), std::string::npos);
    EXPECT_FALSE(view.enabled);
    EXPECT_EQ(List(game + "\\"), Names({"a.dat", "b.dat", "backup.a.dat", "backup.b.dat"}));
}

}  // namespace
