#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/staging.h"
#include "win32/codepage.h"
#include "win32/kept_removal.h"
#include "win32/update_files.h"
#include "../folder_link.h"
#include "recorded_files.h"
#include "update_fixture.h"
#include "win32/widetext.h"

using namespace tamsork;
using namespace tamsork::test;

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

// The file's bytes as a reader that lets it be renamed or removed
// meanwhile reads them; "<unreadable>" when it can't be read.
std::string ReadSharingRemoval(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<unreadable>";
    std::string out;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(h);
    return out;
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

    // dir is the install folder, its staging folder open, as in a run.
    void SetUp() override { ASSERT_TRUE(files.OpenStaging(dir.Path()).Ok()); }
    void TearDown() override { files.CloseStaging(); }

    // One file replaced as the run does it: checked, staged, the original
    // moved aside, the copy put in place, the original removed.
    Outcome Replace(const std::string& source, const std::string& target) {
        UpdateFiles::TargetPlan plan;
        Outcome o = files.CheckTarget(target, plan);
        if (!o.Ok()) return o;
        Path staged;
        if (!plan.inPlace) o = files.Stage(source, target, kNothing, staged);
        if (!o.Ok()) return o;
        Path failed;
        o = files.FinishStaging(kNothing, failed);
        if (!o.Ok()) return o;
        Path kept;
        std::uint32_t marks = 0;
        if (files.FileExists(target)) {
            kept = files.KeptName(target);
            marks = files.MarksOf(target);
            o = files.MoveAside(target, kept, plan.inPlace);
            if (!o.Ok()) return o;
        }
        o = files.PutInPlace(source, staged, target, marks, kNothing);
        if (!o.Ok()) return o;
        return kept.empty() ? Outcome{} : files.Remove(kept);
    }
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
    EXPECT_TRUE(Replace(u(dir.Path() + hyo), u(game + hyo)).Ok());
    EXPECT_TRUE(Replace(u(dir.Path() + no), u(game + no)).Ok());

    EXPECT_EQ(ReadBytes(game + hyo), "new 表");
    EXPECT_EQ(ReadBytes(game + no), Pattern(3 << 20, 'n'));
    EXPECT_EQ(List(game), Names({hyo, no}));
    EXPECT_TRUE(files.FileExists(u(game + hyo)));
    bool opened = false;
    EXPECT_TRUE(files.SameContent(u(dir.Path() + no), u(game + no), kNothing, opened));
}

// The bar's count: the bytes of the staged copies as they are written, and
// the target being written one of theirs; every byte counted at the end.
TEST_F(Win32Files, BytesWrittenCountEveryStagedByteAndNameTheTargetBeingWritten) {
    const std::string big = Pattern(5 << 20, 'b'), small = "small";
    ASSERT_TRUE(WriteBytes(dir.Path() + "big.new", big));
    ASSERT_TRUE(WriteBytes(dir.Path() + "small.new", small));
    const std::string bigTarget = dir.Path() + "big.dat", smallTarget = dir.Path() + "small.dat";
    Path writing;
    EXPECT_EQ(files.BytesWritten(writing), 0u);
    EXPECT_EQ(writing, "");
    Path staged;
    UpdateFiles::TargetPlan plan;
    ASSERT_TRUE(files.CheckTarget(bigTarget, plan).Ok());
    ASSERT_TRUE(files.CheckTarget(smallTarget, plan).Ok());
    ASSERT_TRUE(files.Stage(dir.Path() + "big.new", bigTarget, kNothing, staged).Ok());
    ASSERT_TRUE(files.Stage(dir.Path() + "small.new", smallTarget, kNothing, staged).Ok());
    std::uint64_t last = 0;
    bool ordered = true, named = true;
    const KeepAlive watch = [&] {
        Path now;
        std::uint64_t n = files.BytesWritten(now);
        ordered = ordered && n >= last && n <= big.size() + small.size();
        named = named && (now.empty() || now == bigTarget || now == smallTarget);
        last = n;
    };
    Path failed;
    ASSERT_TRUE(files.FinishStaging(watch, failed).Ok());
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(named);
    EXPECT_EQ(files.BytesWritten(writing), big.size() + small.size());
    EXPECT_EQ(writing, "");
}

TEST_F(Win32Files, CopyKeepsTheNewFilesLastWriteTime) {
    ASSERT_TRUE(WriteBytes(dir.Path() + "a", "a"));
    HANDLE h = CreateFileA((dir.Path() + "a").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME t{0x12345600u, 0x01d00000u};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
    CloseHandle(h);
    ASSERT_TRUE(Replace(dir.Path() + "a", dir.Path() + "b").Ok());
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA((dir.Path() + "b").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, t.dwLowDateTime);
    EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, t.dwHighDateTime);
}

// The installed file is kept under a second name, then the staged copy
// replaces it: undoing either step gives back the original alone, and a
// file that someone holds is not kept at all.
TEST_F(Win32Files, RestoreAfterEachStepOfPuttingInPlaceLeavesTheOriginalAlone) {
    ASSERT_TRUE(WriteBytes(dir.Path() + "new", "new"));
    for (bool put : {false, true}) {
        SCOPED_TRACE(put ? "after the copy was put in place" : "after the original was kept");
        const std::string game = dir.Path() + (put ? "put\\" : "kept\\");
        ASSERT_TRUE(CreateDirectoryA(game.c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(game + "a.dat", "old"));
        UpdateFiles::TargetPlan plan;
        ASSERT_TRUE(files.CheckTarget(game + "a.dat", plan).Ok());
        Path staged;
        ASSERT_TRUE(files.Stage(dir.Path() + "new", game + "a.dat", kNothing, staged).Ok());
        Path failed;
        ASSERT_TRUE(files.FinishStaging(kNothing, failed).Ok());
        const Path kept = files.KeptName(game + "a.dat");
        ASSERT_TRUE(files.MoveAside(game + "a.dat", kept, false).Ok());
        // Kept as a second name: the installed file stays where it is.
        EXPECT_EQ(ReadBytes(game + "a.dat"), "old");
        if (put) {
            ASSERT_TRUE(files.PutInPlace(dir.Path() + "new", staged, game + "a.dat", 0, kNothing).Ok());
        }
        // Once its file is replaced, the original is held to be removed:
        // only a reader that lets it be removed meanwhile opens it.
        EXPECT_EQ(ReadSharingRemoval(kept), "old");
        EXPECT_TRUE(files.Restore(kept, game + "a.dat").Ok());
        EXPECT_TRUE(files.Restore(kept, game + "a.dat").Ok());  // again: no harm
        if (!put) {
            EXPECT_TRUE(files.Remove(staged).Ok());
        }
        EXPECT_EQ(ReadBytes(game + "a.dat"), "old");
        EXPECT_EQ(List(game), Names({"a.dat"}));
    }

    // Held by someone after the check: it takes its second name, then is
    // not replaced (a hold that may pass); undone, the original stands
    // alone, and its second name goes once the file is let go.
    const std::string held = dir.Path() + "held";
    ASSERT_TRUE(WriteBytes(held, "old"));
    UpdateFiles::TargetPlan plan;
    ASSERT_TRUE(files.CheckTarget(held, plan).Ok());
    Path staged;
    ASSERT_TRUE(files.Stage(dir.Path() + "new", held, kNothing, staged).Ok());
    Path failed;
    ASSERT_TRUE(files.FinishStaging(kNothing, failed).Ok());
    const Path kept = files.KeptName(held);
    {
        Helper holder;
        ASSERT_TRUE(holder.Start("hold \"" + held + "\""));
        Outcome o = files.MoveAside(held, kept, false);
        if (o.Ok()) o = files.PutInPlace(dir.Path() + "new", staged, held, 0, kNothing);
        EXPECT_EQ(o.trouble, Trouble::kInUse) << o.system;
        EXPECT_TRUE(o.retry);
        EXPECT_TRUE(files.Restore(kept, held).Ok());
    }
    EXPECT_TRUE(files.Restore(kept, held).Ok());
    EXPECT_TRUE(files.Remove(staged).Ok());
    EXPECT_EQ(ReadBytes(held), "old");
    files.CloseStaging();  // empty: it goes
    EXPECT_EQ(List(dir.Path()), Names({"held", "kept", "new", "put"}));
}

TEST_F(Win32Files, AReadOnlyHiddenFileIsReplacedWithItsMarksAndComesBackWithThemOnRestore) {
    const DWORD marks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    auto marksOf = [](const std::string& path) {
        DWORD a = GetFileAttributesA(path.c_str());
        return a == INVALID_FILE_ATTRIBUTES ? a : a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    };
    ASSERT_TRUE(WriteBytes(dir.Path() + "new", "new"));
    for (DWORD original : {DWORD{FILE_ATTRIBUTE_READONLY}, DWORD{FILE_ATTRIBUTE_HIDDEN}, marks}) {
        SCOPED_TRACE("attributes " + std::to_string(original));
        const std::string game = dir.Path() + "game" + std::to_string(original) + "\\";
        const std::string target = game + "a.dat", backup = game + "backup.a.dat";
        ASSERT_TRUE(CreateDirectoryA(game.c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(target, "old"));
        ASSERT_TRUE(SetFileAttributesA(target.c_str(), original));
        ASSERT_EQ(marksOf(target), original);
        // As the run does it: the backup and the new file staged, the
        // original kept, both put in place.
        UpdateFiles::TargetPlan plan;
        ASSERT_TRUE(files.CheckTarget(target, plan).Ok());
        ASSERT_TRUE(files.CheckTarget(backup, plan).Ok());
        Path stagedBackup, staged, failed;
        ASSERT_TRUE(files.Stage(target, backup, kNothing, stagedBackup).Ok());
        const std::uint32_t backupMarks = files.MarksOf(target);
        ASSERT_TRUE(files.Stage(dir.Path() + "new", target, kNothing, staged).Ok());
        ASSERT_TRUE(files.FinishStaging(kNothing, failed).Ok());
        ASSERT_TRUE(files.PutInPlace(target, stagedBackup, backup, backupMarks, kNothing).Ok());
        const Path kept = files.KeptName(target);
        const std::uint32_t targetMarks = files.MarksOf(target);
        ASSERT_TRUE(files.MoveAside(target, kept, false).Ok());
        ASSERT_TRUE(files.PutInPlace(dir.Path() + "new", staged, target, targetMarks, kNothing).Ok());
        EXPECT_EQ(ReadBytes(target), "new");
        EXPECT_EQ(marksOf(target), original);
        EXPECT_EQ(ReadBytes(backup), "old");
        EXPECT_EQ(marksOf(backup), original);
        // Rolled back: the original is there again with its marks, the
        // backup gone, nothing of ours left.
        EXPECT_TRUE(files.Restore(kept, target).Ok());
        EXPECT_TRUE(files.Restore(Path(), backup).Ok());
        EXPECT_EQ(ReadBytes(target), "old");
        EXPECT_EQ(marksOf(target), original);
        EXPECT_EQ(List(game), Names({"a.dat"}));
        // And a kept original that is read-only is removed once the update
        // stands.
        ASSERT_TRUE(files.Stage(dir.Path() + "new", target, kNothing, staged).Ok());
        ASSERT_TRUE(files.FinishStaging(kNothing, failed).Ok());
        const Path kept2 = files.KeptName(target);
        const std::uint32_t marks2 = files.MarksOf(target);
        ASSERT_TRUE(files.MoveAside(target, kept2, false).Ok());
        ASSERT_TRUE(files.PutInPlace(dir.Path() + "new", staged, target, marks2, kNothing).Ok());
        EXPECT_TRUE(files.RemoveKept(kept2, kNothing).Ok());
        EXPECT_EQ(GetFileAttributesA(kept2.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(marksOf(target), original);
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(Win32Files, ListsAFolderAndRemovesOneOfTheOldBuildOnlyWhereEmpty) {
    const std::string x = dir.Path() + "x\\";
    ASSERT_TRUE(CreateDirectoryA(x.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((x + "empty").c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(x + "f.dat", "f"));
    ASSERT_TRUE(files.PinFolder(x + "empty\\").Ok());
    std::vector<Path> entries;
    ASSERT_TRUE(files.ListFolder(x, entries));
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<Path>{x + "empty\\", x + "f.dat"}));
    ASSERT_TRUE(files.ListFolder(x + "empty\\", entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(files.ListFolder(x + "none\\", entries));
    // Pinned, it goes all the same (its pin let go first); one that holds
    // something stays.
    EXPECT_TRUE(files.RemoveFolder(x + "empty\\").Ok());
    EXPECT_FALSE(IsFolder(x + "empty"));
    EXPECT_TRUE(files.RemoveFolder(x).Ok());
    EXPECT_TRUE(IsFolder(x));
    // A link to a folder is never listed through.
    const std::string outside = dir.Path() + "outside";
    ASSERT_TRUE(CreateDirectoryA(outside.c_str(), nullptr));
    if (MakeFolderLink(Utf8ToWide(x + "link"), Utf8ToWide(outside))) {
        EXPECT_FALSE(files.ListFolder(x, entries));
    }
}

TEST_F(Win32Files, CheckNamesWhatStandsInTheWay) {
    ASSERT_TRUE(WriteBytes(dir.Path() + "ro", "old"));
    ASSERT_TRUE(SetFileAttributesA((dir.Path() + "ro").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectoryA((dir.Path() + "folder").c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(dir.Path() + "held", "old"));
    Helper holder;
    ASSERT_TRUE(holder.Start("hold \"" + dir.Path() + "held\""));
    struct Case {
        std::string target;
        Trouble trouble;
    } cases[] = {
        {"none\\a.dat", Trouble::kNoFolder}, {"ro", Trouble::kNone}, {"folder", Trouble::kIsFolder},
        {"held", Trouble::kInUse},           {"free.dat", Trouble::kNone},
    };
    for (const Case& c : cases) {
        UpdateFiles::TargetPlan plan;
        Outcome o = files.CheckTarget(dir.Path() + c.target, plan);
        EXPECT_EQ(o.trouble, c.trouble) << c.target << ": " << o.system;
        if (c.trouble != Trouble::kNone) {
            EXPECT_FALSE(o.system.empty()) << c.target;
        }
    }
    EXPECT_EQ(files.CheckSource(dir.Path() + "absent").trouble, Trouble::kUnreadable);
    EXPECT_EQ(files.CheckSource(dir.Path() + "held").trouble, Trouble::kUnreadable);
    EXPECT_FALSE(IsFolder(dir.Path() + "none"));
    SetFileAttributesA((dir.Path() + "ro").c_str(), FILE_ATTRIBUTE_NORMAL);
    files.CloseStaging();
    EXPECT_EQ(List(dir.Path()), Names({"folder", "held", "ro"}));  // the check made nothing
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
    // The copy was begun in the install's staging folder, and nothing of it is left.
    EXPECT_EQ(List(dir.Path() + "game\\"), Names({"big.pak", kStagingFolder}));
    EXPECT_EQ(List(dir.Path() + "game\\" + kStagingFolder + "\\" + StagingSubFolderName(0) + "\\"), Names({}));
    DeleteFileA(big.c_str());
}

TEST_F(Win32Files, LeftoversOfOursAndOnlyThoseAreRemovedAndOnlyInPinnedFolders) {
    const std::string staging = StagingFolderOf(dir.Path()), sub = staging + "00\\", other = dir.Path() + "other\\";
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
    for (const std::string& folder : {dir.Path(), staging, sub, other}) {
        ASSERT_TRUE(WriteBytes(folder + "~tamsork-0123abcd.tmp", "left by a power cut"));
        ASSERT_TRUE(WriteBytes(folder + "~tamsork-notours.tmp", "a user's"));
        ASSERT_TRUE(WriteBytes(folder + "~tamsork-0123abcd.tmp.txt", "a user's"));
    }
    files.RemoveLeftovers(dir.Path());
    files.RemoveLeftovers(staging);  // and its sub-folders
    files.RemoveLeftovers(other);    // never pinned: nothing goes
    for (const std::string& folder : {dir.Path(), staging, sub}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(GetFileAttributesA((folder + "~tamsork-0123abcd.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_NE(GetFileAttributesA((folder + "~tamsork-notours.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_NE(GetFileAttributesA((folder + "~tamsork-0123abcd.tmp.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_EQ(List(other), Names({"~tamsork-0123abcd.tmp", "~tamsork-0123abcd.tmp.txt", "~tamsork-notours.tmp"}));
}

TEST_F(Win32Files, APinnedFolderCanNotBeRenamedUntilTheStagingFolderIsClosed) {
    const std::string sub = dir.Path() + "data\\inner\\";
    ASSERT_TRUE(CreateDirectoryA((dir.Path() + "data").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    ASSERT_TRUE(files.PinFolder(sub).Ok());
    for (const char* folder : {"data", "data\\inner"}) {
        EXPECT_FALSE(MoveFileA((dir.Path() + folder).c_str(), (dir.Path() + "moved").c_str())) << folder;
    }
    EXPECT_FALSE(MoveFileA(StagingFolderOf(dir.Path()).substr(0, StagingFolderOf(dir.Path()).size() - 1).c_str(),
                           (dir.Path() + "moved").c_str()));
    // A folder not there yet is passed over.
    EXPECT_TRUE(files.PinFolder(dir.Path() + "data\\later\\").Ok());
    files.CloseStaging();
    EXPECT_TRUE(MoveFileA((dir.Path() + "data").c_str(), (dir.Path() + "moved").c_str()));
    EXPECT_EQ(List(dir.Path()), Names({"moved"}));  // the staging folder went with the pins
}

TEST_F(Win32Files, AFolderThatIsALinkIsNotPinned) {
    TempDir outside;
    const std::wstring link = Utf8ToWide(dir.Path() + "linked");
    std::wstring to = Utf8ToWide(outside.Path());
    to.pop_back();
    ASSERT_TRUE(CreateDirectoryW((to + L"\\deeper").c_str(), nullptr));
    ASSERT_TRUE(MakeFolderLink(link, to));
    Outcome o = files.PinFolder(dir.Path() + "linked\\");
    EXPECT_EQ(o.trouble, Trouble::kLink);
    o = files.PinFolder(dir.Path() + "linked\\deeper\\");
    EXPECT_EQ(o.trouble, Trouble::kLink);
    // Below a folder that is not a link, a link found deeper also is.
    const std::string data = dir.Path() + "data\\";
    ASSERT_TRUE(CreateDirectoryA(data.c_str(), nullptr));
    ASSERT_TRUE(MakeFolderLink(Utf8ToWide(data + "inner"), to));
    EXPECT_EQ(files.PinFolder(data + "inner\\").trouble, Trouble::kLink);
    EXPECT_TRUE(files.PinFolder(data).Ok());
    // The sweep goes nowhere through it.
    ASSERT_TRUE(WriteBytes(outside.Path() + "~tamsork-0123abcd.tmp", "outside"));
    files.RemoveLeftovers(dir.Path() + "linked\\");
    EXPECT_EQ(ReadBytes(outside.Path() + "~tamsork-0123abcd.tmp"), "outside");
    DeleteFileW(link.c_str());
    RemoveDirectoryW(link.c_str());
    DeleteFileW(Utf8ToWide(data + "inner").c_str());
    RemoveDirectoryW(Utf8ToWide(data + "inner").c_str());
}

TEST_F(Win32Files, ABigKeptOriginalIsCutDownAndRemovedButNeverThroughAnotherName) {
    const std::string staging = StagingFolderOf(dir.Path());
    const std::string big = staging + "~tamsork-0000000a.tmp", linked = staging + "~tamsork-0000000b.tmp";
    {
        HANDLE h = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size;
        size.QuadPart = (std::int64_t{200} << 20) + 5;
        ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h));
        CloseHandle(h);
    }
    int calls = 0;
    EXPECT_TRUE(files.RemoveKept(big, [&] { ++calls; }).Ok());
    EXPECT_EQ(calls, 13);  // 200 MiB: twelve steps of 16 MiB, then the rest goes with the name
    EXPECT_EQ(GetFileAttributesA(big.c_str()), INVALID_FILE_ATTRIBUTES);
    // A kept name that is still the installed file's second name: only the
    // name goes, the file stays whole.
    const std::string installed = dir.Path() + "installed.pak", content = Pattern(3 << 20, 'i');
    ASSERT_TRUE(WriteBytes(installed, content));
    ASSERT_TRUE(CreateHardLinkA(linked.c_str(), installed.c_str(), nullptr));
    EXPECT_TRUE(files.RemoveKept(linked, kNothing).Ok());
    EXPECT_EQ(ReadBytes(installed), content);
    // A read-only kept original (the installed file's mark) goes too; one
    // that is gone already is no failure.
    const std::string readOnly = staging + "~tamsork-0000000c.tmp";
    ASSERT_TRUE(WriteBytes(readOnly, "kept"));
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(files.RemoveKept(readOnly, kNothing).Ok());
    EXPECT_EQ(GetFileAttributesA(readOnly.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(files.RemoveKept(readOnly, kNothing).Ok());
}

TEST(RunFileName, OnlyOurExactForm) {
    EXPECT_TRUE(IsRunFileName("~tamsork-0123abcd.tmp"));
    EXPECT_EQ(RunFileName(0x0123abcd), "~tamsork-0123abcd.tmp");
    for (const char* name : {"~tamsork-0123abc.tmp", "~tamsork-0123abcde.tmp", "~tamsork-0123ABCD.tmp",
                             "~tamsork-0123abcg.tmp", "x~tamsork-0123abcd.tmp", "~tamsork-0123abcd.tm"})
        EXPECT_FALSE(IsRunFileName(name)) << name;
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
    bool opened = false;
    EXPECT_TRUE(files.SameContent(dir.Path() + "a", dir.Path() + "same", [&] { ++calls; }, opened));
    EXPECT_GE(calls, 1);  // more than one chunk: the window was kept alive
    EXPECT_FALSE(files.SameContent(dir.Path() + "a", dir.Path() + "last", kNothing, opened));
    EXPECT_FALSE(files.SameContent(dir.Path() + "a", dir.Path() + "size", kNothing, opened));
    // The first file opened, which the check then need not open again; an
    // absent one not.
    EXPECT_FALSE(files.SameContent(dir.Path() + "a", dir.Path() + "absent", kNothing, opened));
    EXPECT_TRUE(opened);
    EXPECT_FALSE(files.SameContent(dir.Path() + "absent", dir.Path() + "a", kNothing, opened));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(files.SameContent(dir.Path() + "empty1", dir.Path() + "empty2", kNothing, opened));
}

TEST_F(Win32Files, DiskFullIsFoundByTheCheckAndACopyThatFillsItLeavesNothing) {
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

    Outcome check = files.CheckSpace(game, 2 << 20);
    EXPECT_EQ(check.trouble, Trouble::kDiskFull);
    EXPECT_GE(check.shortBy, (2u << 20) - before.QuadPart);
    Path staged;
    Win32UpdateFiles onDisk;  // the install is the small disk's folder
    ASSERT_TRUE(onDisk.OpenStaging(game).Ok());
    UpdateFiles::TargetPlan plan;
    ASSERT_TRUE(onDisk.CheckTarget(installed, plan).Ok());
    Outcome o = onDisk.Stage(dir.Path() + "full.dat", installed, kNothing, staged);
    Path failed;
    if (o.Ok()) o = onDisk.FinishStaging(kNothing, failed);  // the copy is written by another thread
    EXPECT_EQ(o.trouble, Trouble::kDiskFull);
    EXPECT_EQ(o.system, SystemMessage(ERROR_DISK_FULL));
    EXPECT_EQ(ReadBytes(installed), Pattern(300 << 10, 'o'));
    onDisk.CloseStaging();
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

TEST_F(Win32Files, TheJournalIsInTheStagingFolderOnlyAndItsTemporaryNameIsCreatedNew) {
    const std::string staging = StagingFolderOf(dir.Path());
    std::string text;
    EXPECT_FALSE(files.ReadJournal(text));
    // Left by a killed run, or planted: removed, never written through.
    TempDir outside;
    ASSERT_TRUE(WriteBytes(outside.Path() + "canary", "canary"));
    const bool linked = CreateSymbolicLinkW(Utf8ToWide(staging + kJournalTemp).c_str(),
                                            Utf8ToWide(outside.Path() + "canary").c_str(), 0);
    if (!linked) {
        ASSERT_TRUE(WriteBytes(staging + kJournalTemp, "stale"));
    }
    ASSERT_TRUE(files.WriteJournal("undo\nfile\tx\ty\n", kNothing).Ok());
    ASSERT_TRUE(files.WriteJournal("done\nfile\tx\ty\n", kNothing).Ok());
    EXPECT_EQ(ReadBytes(outside.Path() + "canary"), "canary");
    EXPECT_EQ(ReadBytes(staging + kJournalFile), "done\nfile\tx\ty\n");
    ASSERT_TRUE(files.ReadJournal(text));
    EXPECT_EQ(text, "done\nfile\tx\ty\n");
    EXPECT_EQ(List(staging), Names({kJournalFile, kLockFile}));  // and the run's lock
    EXPECT_TRUE(files.RemoveJournal().Ok());
    EXPECT_FALSE(files.ReadJournal(text));
    EXPECT_TRUE(files.RemoveJournal().Ok());  // absent is fine
    // Another install's journal is not this one's.
    TempDir other;
    Win32UpdateFiles elsewhere;
    ASSERT_TRUE(elsewhere.OpenStaging(other.Path()).Ok());
    ASSERT_TRUE(files.WriteJournal("undo\n", kNothing).Ok());
    EXPECT_FALSE(elsewhere.ReadJournal(text));
    EXPECT_TRUE(files.RemoveJournal().Ok());
}

FormFields TwoWithBackups(const std::string& game) {
    FormFields f;
    f.AppPath = game;  // as Inno Setup stores it: no trailing backslash
    f.FileName[0] = "a.dat";
    f.FileName[1] = "b.dat";
    f.FileBackup[0] = f.FileBackup[1] = true;
    f.FileCount = 2;
    return f;
}

TEST(Win32Run, BackupThatCanNotBeWrittenChangesNothing) {
    RunFolders folders({{"a.dat", "new a"}, {"b.dat", "new b"}},
                       {{"a.dat", "old a"}, {"b.dat", "old b"}, {"backup.a.dat", "earlier"}});
    ASSERT_TRUE(folders.ok);
    const std::string &up = folders.up, &game = folders.game;
    // A folder where the backup of b.dat would go.
    ASSERT_TRUE(CreateDirectoryA((game + "\\backup.b.dat").c_str(), nullptr));

    RecordedFiles files(up);
    YesView view;
    RunUpdate(TwoWithBackups(game), files, view);

    EXPECT_EQ(ReadBytes(game + "\\a.dat"), "old a");
    EXPECT_EQ(ReadBytes(game + "\\b.dat"), "old b");
    EXPECT_EQ(ReadBytes(game + "\\backup.a.dat"), "earlier");
    EXPECT_EQ(view.status, "アップデートは行われませんでした。");
    EXPECT_EQ(view.report.rfind("次のファイルをアップデートできませんでした。\nインストール先: " + game +
                                    "\nb.dat: バックアップを作成できませんでした: 同じ名前のフォルダーがあるため、", 0), 0u)
        << view.report;
    EXPECT_TRUE(view.enabled);
    EXPECT_EQ(List(game + "\\"), Names({"a.dat", "b.dat", "backup.a.dat", "backup.b.dat"}));
}

TEST(Win32Run, AFileBecomesAFolderAndAFolderAFile) {
    TempDir dir;
    const std::string up = dir.Path() + "up\\", game = dir.Path() + "game";
    for (const char* folder : {"up", "up\\font", "game", "game\\manual", "game\\manual\\sub"})
        ASSERT_TRUE(CreateDirectoryA((dir.Path() + folder).c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(up + "font\\body.ttf", "new body"));
    ASSERT_TRUE(WriteBytes(up + "manual", "new manual"));
    ASSERT_TRUE(WriteBytes(game + "\\font", "old font"));
    ASSERT_TRUE(WriteBytes(game + "\\manual\\a.txt", "old a"));
    ASSERT_TRUE(WriteBytes(game + "\\manual\\sub\\b.txt", "old b"));
    FormFields f;
    f.AppPath = game;
    f.FileName[0] = "body.ttf";
    f.FilePath[0] = "font\\";
    f.FileFrom[0] = "font\\body.ttf";
    f.FileNewFolder[0] = true;
    f.FileName[1] = "manual";
    f.FileCount = 2;
    auto remove = [&](const char* name, const char* path, bool folder) {
        f.DeleteName[f.DeleteCount] = name;
        f.DeletePath[f.DeleteCount] = path;
        f.DeleteFolder[f.DeleteCount] = folder;
        ++f.DeleteCount;
    };
    remove("font", "", false);
    remove("a.txt", "manual\\", false);
    remove("b.txt", "manual\\sub\\", false);
    remove("sub", "manual\\", true);
    remove("manual", "", true);
    RecordedFiles files(up);
    YesView view;
    RunUpdate(f, files, view);
    EXPECT_EQ(view.report, "");
    EXPECT_EQ(view.status, "完了しました。");
    EXPECT_EQ(ReadBytes(game + "\\font\\body.ttf"), "new body");
    EXPECT_EQ(ReadBytes(game + "\\manual"), "new manual");
    EndKeptRemoval(INFINITE);  // the kept originals, removed after the run told the player
    EXPECT_EQ(List(game + "\\"), Names({"font", "manual"}));
    EXPECT_TRUE(IsFolder(game + "\\font"));
}

TEST(Win32Run, FolderPastTheClassicPathLimitIsUpdated) {
    TempDir dir;
    const std::string up = dir.Path() + "up\\";
    ASSERT_TRUE(CreateDirectoryA(up.c_str(), nullptr));
    // A folder whose path is 245 characters: the temporary names beside its
    // files pass MAX_PATH.
    std::string game = dir.Path() + std::string(245 - dir.Path().size(), 'g');
    ASSERT_EQ(game.size(), 245u);
    ASSERT_TRUE(CreateDirectoryA(game.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(up + "a.dat", "new a"));
    ASSERT_TRUE(WriteBytes(up + "b.dat", "new b"));
    ASSERT_TRUE(WriteBytes(game + "\\a.dat", "old a"));
    RecordedFiles files(up);
    YesView view;
    RunUpdate(TwoWithBackups(game), files, view);
    EXPECT_EQ(view.report, "");
    EXPECT_EQ(view.status, "完了しました。");
    EXPECT_EQ(ReadBytes(game + "\\a.dat"), "new a");
    EXPECT_EQ(ReadBytes(game + "\\b.dat"), "new b");
    EXPECT_EQ(ReadBytes(game + "\\backup.a.dat"), "old a");
    EndKeptRemoval(INFINITE);  // the kept original of a.dat, removed after the run told the player
    EXPECT_EQ(List(game + "\\"), Names({"a.dat", "b.dat", "backup.a.dat"}));
}

// After the run: every kept original, then the journal, then the empty
// folders, their pins let go; one that stays held keeps the journal. A
// journal that another program (a virus scanner, a listing) has open for
// a moment when the kept originals are gone goes all the same, as a held
// file does.
TEST(KeptRemoval, TheKeptOriginalsGoAfterTheRunAndOneThatStaysHeldKeepsTheJournal) {
    TempDir dir;
    enum class Hold { kNone, kKeptOriginal, kJournalForAMoment };
    for (Hold hold : {Hold::kNone, Hold::kKeptOriginal, Hold::kJournalForAMoment}) {
        SCOPED_TRACE(hold == Hold::kNone ? "all free" : hold == Hold::kKeptOriginal ? "a kept original held"
                                                                                   : "the journal held for a moment");
        const std::string staging = StagingFolderOf(dir.Path()), sub = staging + "00\\";
        ASSERT_TRUE(CreateDirectoryA(staging.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
        const std::string big = sub + "~tamsork-0000000a.tmp", small = sub + "~tamsork-0000000b.tmp";
        ASSERT_TRUE(WriteBytes(big, Pattern(40 << 20, 'b')));  // cut in steps
        ASSERT_TRUE(WriteBytes(small, "small"));
        ASSERT_TRUE(WriteBytes(staging + "journal", "done\n"));
        // Read, without delete sharing, as a program that reads what it finds.
        const std::string held = hold == Hold::kKeptOriginal ? small : staging + "journal";
        HANDLE holder = hold != Hold::kNone ? CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                          OPEN_EXISTING, 0, nullptr)
                                            : INVALID_HANDLE_VALUE;
        std::map<Path, FileHandle> pins;
        pins.emplace(sub, FileHandle(CreateFileA(sub.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
        ASSERT_TRUE(pins.begin()->second.Valid());
        StartKeptRemoval(std::make_unique<KeptRemoval>(std::vector<Path>{big, small}, std::map<Path, HeldKept>{},
                                                       Utf8ToWide(staging + "journal"),
                                                       std::vector<Path>{sub, staging}, std::move(pins)));
        if (hold == Hold::kJournalForAMoment) {
            // Let go once the removal has come to it: the kept originals gone.
            for (int i = 0; i < 1000 && GetFileAttributesA(small.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(5);
            Sleep(100);
            CloseHandle(holder);
        }
        EndKeptRemoval(INFINITE);
        EXPECT_EQ(GetFileAttributesA(big.c_str()), INVALID_FILE_ATTRIBUTES);
        if (hold != Hold::kKeptOriginal) {
            EXPECT_EQ(GetFileAttributesA(staging.c_str()), INVALID_FILE_ATTRIBUTES);  // all gone, the pins too
            if (GetFileAttributesA(staging.c_str()) != INVALID_FILE_ATTRIBUTES) {
                DeleteFileA((staging + "journal").c_str());
                RemoveDirectoryA(sub.c_str());
                RemoveDirectoryA(staging.c_str());
            }
            continue;
        }
        EXPECT_EQ(ReadBytes(staging + "journal"), "done\n");  // for the next run
        EXPECT_EQ(ReadBytes(small), "small");
        CloseHandle(holder);
        ASSERT_TRUE(DeleteFileA(small.c_str()) && RemoveDirectoryA(sub.c_str()));
        ASSERT_TRUE(DeleteFileA((staging + "journal").c_str()) && RemoveDirectoryA(staging.c_str()));
    }
}

}  // namespace

// The install folder is the one its registered path names, by the file
// system's rule for names, however the path is spelt; a link on the way (a
// folder above it swapped for a link to elsewhere) takes the run nowhere,
// and nothing is made there.
TEST(Win32Pins, TheInstallFolderIsWhereItsRegisteredPathLeadsOrTheRunIsRefused) {
    TempDir base;
    const std::string real = base.Path() + "Real Folder\\", game = real + "Game Folder\\";
    ASSERT_TRUE(CreateDirectoryA(real.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(game.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(game + "a.dat", "installed"));
    const bool linked = MakeFolderLink(Utf8ToWide(base.Path() + "x"), Utf8ToWide(base.Path() + "Real Folder"));
    std::string upper = game;
    CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
    char shortName[MAX_PATH] = {};
    const std::string shortGame =
        GetShortPathNameA(game.c_str(), shortName, MAX_PATH) > 0 ? std::string(shortName) : std::string();
    struct Case { const char* what; std::string install; bool link; bool ok; } cases[] = {
        {"as it is", game, false, true},
        {"in other case", upper, false, true},
        {"without its final separator", game.substr(0, game.size() - 1), false, true},
        {"with . and .. in it", real + ".\\Game Folder\\..\\Game Folder\\", false, true},
        {"with \\\\?\\ in front", "\\\\?\\" + game, false, true},
        {"in its short form", shortGame, false, true},
        {"in its short form with \\\\?\\ in front", "\\\\?\\" + shortGame, false, true},
        {"through a link above it", base.Path() + "x\\Game Folder\\", true, false},
    };
    for (const Case& c : cases) {
        if (c.link && !linked) {
            ADD_FAILURE() << "no folder link could be made here";
            continue;
        }
        if (c.install.empty() || c.install == "\\\\?\\") continue;  // no short names here
        Win32UpdateFiles files;
        Outcome o = files.OpenStaging(c.install);
        EXPECT_EQ(o.Ok(), c.ok) << c.what << ": " << c.install;
        if (!c.ok) {
            EXPECT_EQ(o.trouble, Trouble::kLink) << c.what;
            EXPECT_EQ(List(game), Names({"a.dat"})) << c.what;
        }
        files.CloseStaging();
        EXPECT_EQ(ReadBytes(game + "a.dat"), "installed") << c.what;
    }
    EXPECT_EQ(List(game), Names({"a.dat"}));
    if (linked) {
        DeleteFileA((base.Path() + "x").c_str());
        RemoveDirectoryA((base.Path() + "x").c_str());
    }
}
