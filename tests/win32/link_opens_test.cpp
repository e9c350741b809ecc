// Links planted where the elevated run reads, writes or marks a file: in the
// update folder (a source, init.ini, the manifest) and in the install (a
// file written in place, copied for a backup or kept, marked read-only).
// Each row plants a hard link or a symbolic link to a file outside, runs
// what the tool runs, and checks that the outside file is byte for byte and
// mark for mark as it was, and what the player is told. Under Wine a
// symbolic link is a link of the Unix file system, made by ln: Wine follows
// it (it shows no reparse point for a file), so the final path is what
// refuses it; a hard link shows as a file of two names.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/codepage.h"
#include "core/errors.h"
#include "core/manifest.h"
#include "core/staging.h"
#include "core/update.h"
#include "../builds_manifest.h"
#include "../folder_link.h"
#include "recorded_files.h"
#include "update_fixture.h"
#include "win32/files.h"
#include "win32/kept_removal.h"
#include "win32/update_files.h"

using namespace tamsork;
using namespace tamsork::test;

namespace {

const KeepAlive kNothing = [] {};
const char kSecret[] = "the outside file's own bytes";

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Runs a Unix command (ASCII) and waits for it.
bool RunUnix(const std::wstring& program, std::wstring command) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    WaitForSingleObject(pi.hProcess, 30000);  // Wine's handle of a Unix process may not wait: callers check
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return true;
}

// Makes link (absent, ASCII path) a symbolic link of the Unix file system
// to target, as a program of the player's could under Wine.
bool MakeUnixLink(const std::string& link, const std::string& target) {
    const std::string to = UnixPathOf(Wide(target)), from = UnixPathOf(Wide(link));
    if (to.empty() || from.empty() || !RunUnix(L"Z:\\bin\\ln", Wide("/bin/ln -s \"" + to + "\" \"" + from + "\"")))
        return false;
    for (int i = 0; i < 1200; ++i) {  // two minutes at most, for a loaded machine
        if (GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(100);
    }
    return false;
}

// Removes a link MakeUnixLink made, from the Unix side: Wine's DeleteFile
// removes what a link of the Unix file system leads to, not the link.
void RemoveUnixLink(const std::string& link) {
    const std::string path = UnixPathOf(Wide(link));
    if (path.empty() || !RunUnix(L"Z:\\bin\\rm", Wide("/bin/rm -f \"" + path + "\""))) return;
    for (int i = 0; i < 1200 && GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
}

bool MakeHardLink(const std::string& link, const std::string& target) {
    return CreateHardLinkA(link.c_str(), target.c_str(), nullptr) != FALSE;
}

DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

// An update folder, an install and a folder outside both, with its canary
// (and a read-only one); the update replaces a.dat (with a backup) and b.dat.
class LinkOpens : public ::testing::Test {
public:  // to the rows' plants
    TempDir dir;
    std::string up = dir.Path() + "up\\", game = dir.Path() + "game\\", outside = dir.Path() + "outside\\";
    std::string canary = outside + "secret.dat", marked = outside + "marked.dat";

    void SetUp() override {
        for (const std::string& folder : {up, game, outside}) ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(canary, kSecret));
        ASSERT_TRUE(WriteBytes(marked, kSecret));
        ASSERT_TRUE(SetFileAttributesA(marked.c_str(), FILE_ATTRIBUTE_READONLY));
        ASSERT_TRUE(WriteBytes(up + "b.dat", "new b"));
        ASSERT_TRUE(WriteBytes(game + "b.dat", "old b"));
    }
    void TearDown() override {
        EndKeptRemoval(INFINITE);
        RemoveLinks();
        SetFileAttributesA(marked.c_str(), FILE_ATTRIBUTE_NORMAL);
    }

    // Plants a symbolic link, removed at the end of the test.
    bool Link(const std::string& link, const std::string& target) {
        links.push_back(link);
        return MakeUnixLink(link, target);
    }
    // The links go themselves, before the folders are removed with
    // everything in them (never through a link).
    void RemoveLinks() {
        for (const std::string& link : links) RemoveUnixLink(link);
        links.clear();
    }
    std::vector<std::string> links;

    FormFields Fields() const {
        FormFields f;
        f.AppPath = game.substr(0, game.size() - 1);  // as Inno Setup stores it
        f.FileName[0] = "a.dat";
        f.FileBackup[0] = true;
        f.FileName[1] = "b.dat";
        f.FileCount = 2;
        return f;
    }

    void ExpectOutsideUntouched() {
        EXPECT_EQ(ReadBytes(canary), kSecret);
        EXPECT_EQ(ReadBytes(marked), kSecret);
        EXPECT_EQ(Attributes(canary) & FILE_ATTRIBUTE_READONLY, 0u);
        EXPECT_NE(Attributes(marked) & FILE_ATTRIBUTE_READONLY, 0u);
        std::vector<std::string> names = List(outside);
        EXPECT_EQ(names, (std::vector<std::string>{"marked.dat", "secret.dat"}));
    }
};

const char kNewRefused[] = "a.dat: アップデートのこのファイルは、リンクか、ほかの名前も持つファイル（ハードリンク）になっているか、"
                           "アップデートのフォルダーの外にあります。安全のため、読み込みません。"
                           "zip ファイルを展開し直してから、もう一度「アップデート」を押してください。";
const char kInstalledRefused[] = "a.dat: このファイルは、リンクか、ほかの名前も持つファイル（ハードリンク）になっているか、"
                                 "ゲームのフォルダーの外にあります。安全のため、このファイルには触れません。"
                                 "ゲームをインストールし直してから、もう一度「アップデート」を押してください。";

TEST_F(LinkOpens, ALinkInTheUpdateOrTheInstallRefusesTheRunWithTheOutsideFileUntouched) {
    struct Row {
        const char* what;
        std::function<bool(LinkOpens&, FormFields&)> plant;
        const char* told;  // a line of the report
    } rows[] = {
        {"a source that is a second name of a file outside",
         [](LinkOpens& t, FormFields&) {
             return MakeHardLink(t.up + "a.dat", t.canary) && WriteBytes(t.game + "a.dat", "old a");
         },
         kNewRefused},
        {"a source that is a symbolic link to a file outside",
         [](LinkOpens& t, FormFields&) {
             return t.Link(t.up + "a.dat", t.canary) && WriteBytes(t.game + "a.dat", "old a");
         },
         kNewRefused},
        {"a source in a folder of the update that is a link to a folder outside",
         [](LinkOpens& t, FormFields& f) {
             f.FileFrom[0] = "data\\secret.dat";
             return t.Link(t.up + "data", t.outside.substr(0, t.outside.size() - 1)) &&
                    WriteBytes(t.game + "a.dat", "old a");
         },
         kNewRefused},
        {"an installed file, copied for its backup, that is a second name of a file outside",
         [](LinkOpens& t, FormFields&) {
             return WriteBytes(t.up + "a.dat", "new a") && MakeHardLink(t.game + "a.dat", t.canary);
         },
         kInstalledRefused},
        {"an installed file that is a symbolic link to a file outside",
         [](LinkOpens& t, FormFields&) {
             return WriteBytes(t.up + "a.dat", "new a") && t.Link(t.game + "a.dat", t.canary);
         },
         kInstalledRefused},
        {"a read-only installed file that is a second name of a read-only file outside",
         [](LinkOpens& t, FormFields&) {
             return WriteBytes(t.up + "a.dat", "new a") && MakeHardLink(t.game + "a.dat", t.marked);
         },
         kInstalledRefused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RemoveLinks();
        for (const std::string& file : {up + "a.dat", game + "a.dat"}) {
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(file.c_str());
        }
        SetFileAttributesA(marked.c_str(), FILE_ATTRIBUTE_READONLY);  // a.dat, its second name, lost its mark
        FormFields f = Fields();
        ASSERT_TRUE(row.plant(*this, f));
        RecordedFiles files(up);
        YesView view;
        RunUpdate(f, files, view);
        EndKeptRemoval(INFINITE);
        EXPECT_EQ(view.status, "アップデートは行われませんでした。");
        EXPECT_NE(view.report.find(std::string("\n") + row.told + "\n"), std::string::npos) << view.report;
        EXPECT_NE(view.report.find("ファイルは何も変更されていません。"), std::string::npos) << view.report;
        EXPECT_EQ(ReadBytes(game + "b.dat"), "old b");
        EXPECT_EQ(List(game), (std::vector<std::string>{"a.dat", "b.dat"}));  // no backup, nothing staged
        ExpectOutsideUntouched();
    }
}

TEST_F(LinkOpens, AManifestThatIsASecondNameOfAFileOutsideIsNotRead) {
    ASSERT_TRUE(WriteBytes(up + "a.dat", "new a"));
    ASSERT_TRUE(WriteBytes(game + "a.dat", "old a"));
    ASSERT_TRUE(MakeHardLink(up + "manifest.txt", canary));
    FormFields f = Fields();
    f.Manifest = "manifest.txt";
    RecordedFiles files(up);
    YesView view;
    RunUpdate(f, files, view);
    EXPECT_EQ(view.status, "アップデートは行われませんでした。");
    EXPECT_NE(view.report.find("アップデートの内容の一覧（manifest.txt）を読み込めませんでした。"), std::string::npos)
        << view.report;
    EXPECT_EQ(ReadBytes(game + "a.dat"), "old a");
    ExpectOutsideUntouched();
}

// A file the manifest relies on (the new build has it as the old) that is
// a link to a file outside: its size and bytes are never told, whether the
// manifest guessed them right or not; it is not read, and the run is
// refused with it named.
TEST_F(LinkOpens, AReliedOnFileThatIsALinkIsNotReadAndNothingOfItIsTold) {
    const char kLinkedTold[] = "\nc.dat: リンクか、ほかの名前も持つファイルです。読み込んでいません。";
    struct Row {
        const char* what;
        bool symbolic;
        std::string guess;  // the manifest's c.dat
    } rows[] = {
        {"a second name, its size and bytes guessed right", false, kSecret},
        {"a second name, its size guessed wrong", false, "a guess"},
        {"a symbolic link, its size and bytes guessed right", true, kSecret},
        {"a symbolic link, its size guessed wrong", true, "a guess"},
    };
    ASSERT_TRUE(WriteBytes(up + "a.dat", "new a"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RemoveLinks();
        DeleteFileA((game + "c.dat").c_str());
        ASSERT_TRUE(WriteBytes(game + "a.dat", "old a"));
        ASSERT_TRUE(row.symbolic ? Link(game + "c.dat", canary) : MakeHardLink(game + "c.dat", canary));
        const BuildsUpdate u = UpdateBetweenBuilds("1.1", {}, {{"1.0", {{"a.dat", "old a"}, {"b.dat", "old b"}, {"c.dat", row.guess}}}},
                                                   {{"a.dat", "new a"}, {"b.dat", "new b"}, {"c.dat", row.guess}});
        ASSERT_TRUE(WriteBytes(up + "manifest.txt", ManifestText(u.manifest)));
        FormFields f = Fields();
        f.Manifest = "manifest.txt";
        RecordedFiles files(up);
        YesView view;
        RunUpdate(f, files, view);
        EXPECT_EQ(view.status, "アップデートは行われませんでした。");
        EXPECT_NE(view.report.find(kLinkedTold), std::string::npos) << view.report;
        EXPECT_EQ(view.report.find(kLinkedTold), view.report.rfind(kLinkedTold)) << view.report;  // named once
        EXPECT_EQ(view.report.find("大きさ"), std::string::npos) << view.report;
        EXPECT_EQ(view.report.find("内容が違います"), std::string::npos) << view.report;
        EXPECT_EQ(files.HashOf(game + "c.dat", kNothing), "");
        EXPECT_EQ(ReadBytes(game + "a.dat"), "old a");
        EXPECT_EQ(ReadBytes(game + "b.dat"), "old b");
        ExpectOutsideUntouched();
    }
}

// The files the window reads before anything is pressed: only those of the
// update folder itself are read; the checker, given no folder, reads any.
TEST_F(LinkOpens, TheWindowReadsOnlyTheUpdatesOwnFiles) {
    ASSERT_TRUE(WriteBytes(up + "readme.txt", "the readme"));
    ASSERT_TRUE(MakeHardLink(up + "init.ini", canary));
    ASSERT_TRUE(Link(up + "linked.txt", canary));
    ASSERT_TRUE(Link(up + "data", outside.substr(0, outside.size() - 1)));
    struct Row {
        std::string path;
        bool read;
    } rows[] = {
        {up + "readme.txt", true},
        {up + "init.ini", false},           // a second name of the canary
        {up + "linked.txt", false},         // a symbolic link to it
        {up + "data\\secret.dat", false},   // through a folder link
        {up + "..\\outside\\secret.dat", false},
        {canary, false},
    };
    Win32FileSystem window(up), checker;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        std::string content = "untouched";
        EXPECT_EQ(window.ReadWholeFile(row.path, content), row.read);
        EXPECT_EQ(content, row.read ? "the readme" : "untouched");
        EXPECT_TRUE(checker.ReadWholeFile(row.path, content));
    }
    // What the player is told of init.ini: the file that can't be opened.
    FormFields fields;
    try {
        ReadUpdateConfig(fields, up.substr(0, up.size() - 1), window, CodePage932());
        ADD_FAILURE() << "read";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message().Raw(), "ファイル " + up + "init.ini は開けません");
    }
    ExpectOutsideUntouched();
}

// The steps themselves, where the check found the file as it should be and
// a link is planted after: written over in place, copied to be kept, and
// a file of ours removed, each through a handle that refuses the link.
TEST_F(LinkOpens, AStepRefusesALinkPlantedAfterTheCheck) {
    ASSERT_TRUE(WriteBytes(up + "a.dat", "new a"));
    Win32UpdateFiles files;
    ASSERT_TRUE(files.OpenStaging(game).Ok());
    struct Row {
        const char* what;
        std::string planted, to;
        std::function<Outcome()> step;
        bool refused;
        bool symbolic = false;
    } rows[] = {
        {"written over in place", game + "a.dat", canary,
         [&] { return files.PutInPlace(up + "a.dat", Path(), game + "a.dat", 0, kNothing); }, true},
        {"copied to be kept", game + "a.dat", canary,
         [&] { return files.MoveAside(game + "a.dat", files.KeptName(game + "a.dat"), true); }, true},
        {"put back where the run had made it", game + "a.dat", marked,
         [&] { return files.Restore(Path(), game + "a.dat"); }, false},
        {"a leftover of ours", game + RunFileName(12345), marked,
         [&] {
             files.RemoveLeftovers(game);
             return Outcome{};
         },
         false},
        {"a leftover of ours that is a symbolic link", game + RunFileName(23456), canary,
         [&] {
             files.RemoveLeftovers(game);
             return Outcome{};
         },
         false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(row.symbolic ? Link(row.planted, row.to) : MakeHardLink(row.planted, row.to));
        Outcome o = row.step();
        if (row.refused) {
            EXPECT_EQ(o.trouble, Trouble::kLinkedFile);
        }
        ExpectOutsideUntouched();
        RemoveLinks();
        SetFileAttributesA(row.planted.c_str(), FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesA(marked.c_str(), FILE_ATTRIBUTE_READONLY);
        DeleteFileA(row.planted.c_str());
    }
    files.CloseStaging();
}

// Asked whether to back up b.dat, once a.dat's staged copy is written whole
// (FinishStaging waits for it), another program tries to write over every
// staged copy: none can be opened, and the game gets the bytes the run
// wrote (and hashed as it wrote them).
class ChangingView : public YesView {
public:
    ChangingView(UpdateFiles& files, std::string staging) : files_(files), staging_(std::move(staging)) {}
    int AskBackup(const DisplayText& question) override {
        Path failed;
        files_.FinishStaging(kNothing, failed);
        for (const std::string& sub : List(staging_)) {
            if (!IsFolder(staging_ + sub)) continue;
            for (const std::string& name : List(staging_ + sub + "\\")) {
                ++staged;
                HANDLE h = CreateFileA((staging_ + sub + "\\" + name).c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       0, nullptr);
                if (h == INVALID_HANDLE_VALUE) continue;
                DWORD n = 0;
                WriteFile(h, "changed", 7, &n, nullptr);
                CloseHandle(h);
                ++changed;
            }
        }
        return YesView::AskBackup(question);
    }
    int staged = 0, changed = 0;

private:
    UpdateFiles& files_;
    std::string staging_;
};

TEST_F(LinkOpens, AStagedCopyCanNotBeChangedBeforeTheGameGetsIt) {
    ASSERT_TRUE(WriteBytes(up + "a.dat", "new a"));
    ASSERT_TRUE(WriteBytes(game + "a.dat", "old a"));
    FormFields f = Fields();
    f.FileName[0] = "b.dat";  // asked of b.dat after a.dat is staged
    f.FileName[1] = "a.dat";
    f.FileBackup[0] = false;
    f.FileBackup[1] = true;
    RecordedFiles files(up);
    ChangingView view(files, game + kStagingFolder + "\\");
    RunUpdate(f, files, view);
    EXPECT_EQ(view.status, "完了しました。");
    EXPECT_GE(view.staged, 1);
    EXPECT_EQ(view.changed, 0);
    EXPECT_EQ(ReadBytes(game + "a.dat"), "new a");
    EXPECT_EQ(ReadBytes(game + "b.dat"), "new b");
    EXPECT_EQ(ReadBytes(game + "backup.a.dat"), "old a");
}

// Once a.dat is replaced or removed, its kept original is held until it is
// removed: another program can neither remove nor rename it to plant a link
// there. One not held (a kept name found by a later run) is removed only
// where it is the file its pinned folder says: a link planted there stays,
// and what it leads to too (Wine would remove that).
TEST_F(LinkOpens, AKeptOriginalCanNotBeSwappedForALinkBeforeItIsRemoved) {
    ASSERT_TRUE(WriteBytes(up + "a.dat", "new a"));
    for (bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced" : "removed");
        ASSERT_TRUE(WriteBytes(game + "a.dat", "old a"));
        Win32UpdateFiles files;
        ASSERT_TRUE(files.OpenStaging(game).Ok());
        const Path target = game + "a.dat";
        UpdateFiles::TargetPlan plan;
        ASSERT_TRUE(files.CheckTarget(target, plan).Ok());
        Path staged, failed;
        if (replaced) {
            ASSERT_TRUE(files.Stage(up + "a.dat", target, kNothing, staged).Ok());
        }
        ASSERT_TRUE(files.FinishStaging(kNothing, failed).Ok());
        const Path kept = files.KeptName(target);
        ASSERT_TRUE(files.MoveAside(target, kept, false).Ok());
        if (replaced) {
            ASSERT_TRUE(files.PutInPlace(up + "a.dat", staged, target, 0, kNothing).Ok());
        } else {
            ASSERT_TRUE(files.Remove(target).Ok());
        }
        EXPECT_FALSE(DeleteFileA(kept.c_str()));
        EXPECT_FALSE(MoveFileA(kept.c_str(), (game + "moved.dat").c_str()));
        files.FinishInBackground({kept});
        EndKeptRemoval(INFINITE);
        EXPECT_EQ(Attributes(kept), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(Attributes(game + "moved.dat"), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(ReadBytes(target), replaced ? "new a" : "<unreadable>");
    }

    const std::string planted = game + RunFileName(34567);
    ASSERT_TRUE(Link(planted, canary));
    Place place{FolderFinalPath(game) + L"\\" + Wide(RunFileName(34567))};
    EXPECT_EQ(RemoveKeptFile(planted, [] { return true; }, place), kErrorNotTheFile);
    ExpectOutsideUntouched();
}

}  // namespace
