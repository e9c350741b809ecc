/*
 * Drives RunUpdate end to end over in-memory files (MemFiles) and a scripted window
 * (ScriptedView), then compares what each case expects with the window's recorded events, the
 * resulting files and folders, the operation log, the journal and the staging state. Most tests
 * seed files and answers, build fields with Fields or a fixture, run once and assert; some run
 * again to show that a second run changes nothing or finishes what a killed run left. The fixtures
 * Install, Bump, TypeChange and ManifestUpdate each hold the starting files, the fields and the
 * expected result, and Into loads them into a file set. CallsOfACleanRun counts each kind of call
 * in a clean run. FailEachCall then fails every counted call in turn, and KillAtEachChange kills
 * the run at every change, so the counts must come first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/confine.h"
#include "core/manifest.h"
#include "core/manifest_check.h"
#include "core/path.h"
#include "core/sha256.h"
#include "core/staging.h"
#include "core/update.h"
#include "core/update_recovery.h"
#include "../builds_manifest.h"
#include "update_fakes.h"

using namespace tamsork;
using namespace tamsork::test;

namespace {

// The final status of a run that went through. In every complete sequence here it comes right
// after kFull and before "idle" and "disable".
const std::string kDone = "status 完了しました。";
// The final status of a run that changed nothing or was put back. When the check refuses, it
// follows kRange directly, with no bar position in between.
const std::string kNotDone = "status アップデートは行われませんでした。";
// Positions are floored ten-thousandths of the run's bytes. For example, 5 of 35 bytes gives 5 ×
// 10000 / 35 = 1428.57, which shows as "pos 1428".
const std::string kRange = "range 0..10000";  // the bar's range, whatever the bytes
// Expected even for an empty list, so the bar always reaches the top before the done status is
// shown.
const std::string kFull = "pos 10000";
// The head of a failure box built from per-file lines. Each following line is the entry's folder
// and name, then a colon and the reason.
const std::string kReportHead = "report 次のファイルをアップデートできませんでした。\nインストール先: C:\\Game";
// The tail of a box where no installed file was touched. After a rollback the box ends with the
// put-back sentence instead, as FailingStepKOfNLeavesEveryFileAsItWas checks.
const std::string kNothingChanged = "\nファイルは何も変更されていません。";

// Each test gets a fresh file set and scripted window. Tests seed files.files, answers, troubles
// or volumes before calling Run.
class UpdateRun : public ::testing::Test {
protected:
    MemFiles files;
    ScriptedView view;
    void Run(const FormFields& f) { RunUpdate(f, files, view); }
    // Checks the four traces a finished run must clear: a temporary-named file anywhere, the
    // journal, the staging folder, and an open handle on the staging folder. A leftover of any one
    // of them fails the test.
    void ExpectNoTemporaryFile() {
        for (const auto& [path, bytes] : files.files) EXPECT_FALSE(IsTemp(path)) << path;
        EXPECT_FALSE(files.journal) << *files.journal;
        EXPECT_FALSE(files.folders.count(kStaging));
        EXPECT_FALSE(files.stagingOpen);
    }
};

// Entries with the backup flag are asked after their status line. Yes makes the backup; No and
// Cancel skip only that backup, and the new file still goes in. d.dat has no flag, so it asks
// nothing.
TEST_F(UpdateRun, WalksTheListAskingAndBackingUpOnYesOnly) {
    files.files = {
        {"C:\\Up\\\\a.dat", "new a"}, {"C:\\Up\\\\b.dat", "new b"}, {"C:\\Up\\\\c.dat", "new c"},
        {"C:\\Up\\\\d.dat", "new d"}, {"C:\\Game\\a.dat", "old a"}, {"C:\\Game\\b.dat", "old b"},
        {"C:\\Game\\c.dat", "old c"}, {"C:\\Game\\d.dat", "old d"}, {"C:\\Game\\backup.a.dat", "older a"},
    };
    // Answers are used one per question, in entry order: a gets Yes, b gets No, c gets Cancel.
    view.answers = {kAnswerYes, kAnswerNo, kAnswerCancel};
    // AppPath here ends with a separator, and the targets must still come out as C:\Game\x.dat.
    Run(Fields("C:\\Game\\", {{"a.dat", "", true}, {"b.dat", "", true}, {"c.dat", "", true}, {"d.dat", ""}}));

    // The bar moves only where a declined backup counts as written. The run has 35 bytes: four new
    // files of 5 and three backups of 5. b's skip gives 5/35, so "pos 1428"; c's gives 10/35, so
    // "pos 2857"; the rest goes straight to kFull.
    std::vector<std::string> expected = {
        "running", kRange,
        Updating("a.dat"), Ask("a.dat"),
        Updating("b.dat"), Ask("b.dat"), "pos 1428",  // the backup not made counts as written (5 of 35 bytes)
        Updating("c.dat"), Ask("c.dat"), "pos 2857",  // Cancel skips this backup only
        Updating("d.dat"),
        kFull, kDone, "idle", "disable",
    };
    // Compares the whole event list, so an extra question or bar position fails the test.
    EXPECT_EQ(view.events, expected);
    // backup.a.dat is overwritten with the installed a.dat, which replaces the older backup that
    // was there.
    std::map<std::string, std::string> after = {
        {"C:\\Up\\\\a.dat", "new a"}, {"C:\\Up\\\\b.dat", "new b"}, {"C:\\Up\\\\c.dat", "new c"},
        {"C:\\Up\\\\d.dat", "new d"}, {"C:\\Game\\a.dat", "new a"}, {"C:\\Game\\b.dat", "new b"},
        {"C:\\Game\\c.dat", "new c"}, {"C:\\Game\\d.dat", "new d"}, {"C:\\Game\\backup.a.dat", "old a"},
    };
    // Compares the whole map, so any extra file, such as a staged copy left behind, fails here.
    EXPECT_EQ(files.files, after);
    // Everything is staged before the first file is touched; the backup's
    // copy is taken from the installed original.
    auto firstPut = std::find_if(files.log.begin(), files.log.end(),
                                 [](const std::string& op) { return op.rfind("aside ", 0) == 0; });
    // Searches from the end to find the last staging operation in the log.
    auto lastStage = std::find_if(files.log.rbegin(), files.log.rend(),
                                  [](const std::string& op) { return op.rfind("stage ", 0) == 0; });
    // At least one aside must exist; otherwise the ordering check below would compare against
    // end().
    ASSERT_NE(firstPut, files.log.end());
    // lastStage.base() points one past the last stage, so this holds exactly when the last stage
    // comes before the first aside. For example, a stage at index 3 and an aside at index 5 give 4
    // < 6.
    EXPECT_LT(lastStage.base(), firstPut + 1);
    // The backup's source is the installed C:\Game\a.dat, staged beside it under the backup name.
    // It is not the new file.
    EXPECT_NE(std::find(files.log.begin(), files.log.end(), "stage C:\\Game\\a.dat > C:\\Game\\backup.a.dat"),
              files.log.end());
    ExpectNoTemporaryFile();
}

// An empty AppPath stops the run before anything happens: no event, no query of the program
// folder, and no file operation.
TEST_F(UpdateRun, AppPathEmptyDoesNothingAtAll) {
    files.files = {{"C:\\Up\\\\a.dat", "new"}};
    Run(Fields("", {{"a.dat", "", true}}));
    // Not even "running" is shown, so the window state is never touched.
    EXPECT_TRUE(view.events.empty());
    EXPECT_EQ(files.folderCalls, 0);
    EXPECT_TRUE(files.log.empty());
}

// With no entries the run still shows the range, fills the bar, and ends as done.
TEST_F(UpdateRun, EmptyListCompletesWithTheBarFull) {
    Run(Fields("C:\\Game", {}));
    EXPECT_EQ(view.events, (std::vector<std::string>{"running", kRange, kFull, kDone, "idle", "disable"}));
}

// The backup question is still asked. With no installed a.dat there is nothing to copy, so no
// backup.a.dat appears, and the new file is written all the same.
TEST_F(UpdateRun, BackupOfAbsentInstalledFileIsNoOpAndTheNewFileStillGoesIn) {
    files.files = {{"C:\\Up\\\\a.dat", "new"}};
    view.answers = {kAnswerYes};
    Run(Fields("C:\\Game\\", {{"a.dat", "", true}}));
    EXPECT_EQ(view.events, (std::vector<std::string>{"running", kRange, Updating("a.dat"), Ask("a.dat"), kFull, kDone,
                                                     "idle", "disable"}));
    EXPECT_EQ(files.files["C:\\Game\\a.dat"], "new");
    EXPECT_FALSE(files.files.count("C:\\Game\\backup.a.dat"));
}

// a.dat has no new file, so its installed bytes stay. b.dat still goes in, and no box is shown for
// the missing source.
TEST_F(UpdateRun, AbsentNewFileIsPassedOverSilently) {
    files.files = {{"C:\\Game\\a.dat", "old a"}, {"C:\\Up\\\\b.dat", "new b"}};
    view.answers = {kAnswerYes};
    Run(Fields("C:\\Game\\", {{"a.dat", "", true}, {"b.dat", ""}}));
    // The question still comes and its backup is taken; nothing is reported.
    EXPECT_EQ(view.events, (std::vector<std::string>{"running", kRange, Updating("a.dat"), Ask("a.dat"),
                                                     Updating("b.dat"), kFull, kDone, "idle", "disable"}));
    EXPECT_EQ(files.files["C:\\Game\\a.dat"], "old a");
    // a.dat's backup is taken from the installed file even though no new a.dat replaces it.
    EXPECT_EQ(files.files["C:\\Game\\backup.a.dat"], "old a");
    EXPECT_EQ(files.files["C:\\Game\\b.dat"], "new b");
}

// AppPath without a trailing separator must still be joined with one. a.dat lands inside C:\Game\,
// not beside it as C:\Gamea.dat.
TEST_F(UpdateRun, EmptyFilePathPutsTheFileInsideTheInstallFolder) {
    files.files = {{"C:\\Up\\\\a.dat", "new"}};
    Run(Fields("C:\\Game", {{"a.dat", ""}}));
    EXPECT_EQ(files.files["C:\\Game\\a.dat"], "new");
    EXPECT_FALSE(files.files.count("C:\\Gamea.dat"));
}

// The backup prefix goes before the name's first part, so data\a.dat backs up to
// backup.data\a.dat. That folder is seeded here, because the run writes into it.
TEST_F(UpdateRun, NameWithAFolderPartKeepsItAndGetsBackupPrefixInFront) {
    files.folders.insert("C:\\Game\\data\\");
    files.folders.insert("C:\\Game\\backup.data\\");
    files.files = {{"C:\\Up\\\\data\\a.dat", "new"}, {"C:\\Game\\data\\a.dat", "old"}};
    view.answers = {kAnswerYes};
    Run(Fields("C:\\Game", {{"data\\a.dat", "", true}}));
    EXPECT_EQ(files.files["C:\\Game\\backup.data\\a.dat"], "old");
    EXPECT_EQ(files.files["C:\\Game\\data\\a.dat"], "new");
    EXPECT_NE(std::find(files.log.begin(), files.log.end(),
                        "stage C:\\Game\\data\\a.dat > C:\\Game\\backup.data\\a.dat"),
              files.log.end());
}

// FileFrom names the source below the program folder, so each 001.png comes from its own subfolder
// and C:\Up\\001.png is never read. The backup is made in the target's folder, not the source's.
TEST_F(UpdateRun, NewFileComesFromWhereTheEntrySaysAndTheBackupStaysBesideItsTarget) {
    files.folders.insert("C:\\Game\\data\\bg\\");
    files.folders.insert("C:\\Game\\data\\chr\\");
    files.files = {{"C:\\Up\\\\game\\data\\bg\\001.png", "new bg"},
                   {"C:\\Up\\\\game\\data\\chr\\001.png", "new chr"},
                   {"C:\\Up\\\\001.png", "not this one"},
                   {"C:\\Game\\data\\bg\\001.png", "old bg"},
                   {"C:\\Game\\data\\chr\\001.png", "old chr"}};
    view.answers = {kAnswerYes};
    // Fields sets no FileFrom. The two lines after it set one for each entry by index.
    FormFields f = Fields("C:\\Game", {{"001.png", "data\\bg\\", true}, {"001.png", "data\\chr\\"}});
    f.FileFrom[0] = "game\\data\\bg\\001.png";
    f.FileFrom[1] = "game\\data\\chr\\001.png";
    Run(f);
    EXPECT_EQ(files.files["C:\\Game\\data\\bg\\001.png"], "new bg");
    EXPECT_EQ(files.files["C:\\Game\\data\\bg\\backup.001.png"], "old bg");
    EXPECT_EQ(files.files["C:\\Game\\data\\chr\\001.png"], "new chr");
    EXPECT_EQ(view.events.back(), "disable");
}

// Each call for the program folder returns the next entry of programFolders, so a and b come from
// different folders. Two entries mean exactly two calls, and the stale C:\Up\\b.dat is not used.
TEST_F(UpdateRun, ProgramFolderIsAskedAnewForEveryEntry) {
    files.programFolders = {"C:\\Up\\", "C:\\Moved\\"};
    files.folders.insert("C:\\Moved\\");
    files.files = {{"C:\\Up\\\\a.dat", "a"}, {"C:\\Moved\\\\b.dat", "b"}, {"C:\\Up\\\\b.dat", "stale b"}};
    Run(Fields("C:\\Game", {{"a.dat", ""}, {"b.dat", ""}}));
    // folderCalls counts the program-folder queries. It equals the entry count, so the folder is
    // never cached between entries.
    EXPECT_EQ(files.folderCalls, 2);
    EXPECT_EQ(files.files["C:\\Game\\a.dat"], "a");
    EXPECT_EQ(files.files["C:\\Game\\b.dat"], "b");
}

// Entry names and folders are raw code-page bytes, and the files are reached by their decoded
// UTF-8 paths. The status shows the folder as UTF-8 and the name in the entry's own bytes.
TEST_F(UpdateRun, StatusNamesTheFileByItsFolderAndTheNameAsWrittenAndPathsAreDecoded) {
    const std::string so = "\x83\x5c.dat";  // ソ.dat in code page 932
    files.files = {{"C:\\Up\\\\ソ.dat", "new"}, {"C:\\Game\\表\\ソ.dat", "old"}};
    // The folder exists only under its decoded UTF-8 name, so the run finds it only if it decodes
    // the entry's folder bytes.
    files.folders.insert("C:\\Game\\表\\");
    view.answers = {kAnswerYes};
    Run(Fields("C:\\Game", {{so, "\x95\x5c\\", true}}));  // in 表\ (95 5C)
    ASSERT_FALSE(view.statuses.empty());
    // Each Piece pairs an ansi flag with bytes. The folder part is UTF-8, the name keeps the
    // entry's own bytes, and the suffix is UTF-8 text.
    EXPECT_EQ(view.statuses[0].Pieces(),
              (std::vector<DisplayText::Piece>{{false, "表\\"}, {true, so}, {false, "をアップデート中"}}));
    // The target and its backup are both reached by their decoded paths.
    EXPECT_EQ(files.files["C:\\Game\\表\\ソ.dat"], "new");
    EXPECT_EQ(files.files["C:\\Game\\表\\backup.ソ.dat"], "old");
    ExpectNoTemporaryFile();
}

// One target is read-only and the other's folder is absent. Both land in a single box, and each
// name is an ansi piece of its own.
TEST_F(UpdateRun, ReportKeepsTheNameAsWrittenAndNamesTheFolderAsThePathItIs) {
    // The name is shown as init.ini writes it (code page 932), a folder as
    // the path it is (UTF-8).
    const std::string hyo = "\x95\x5c.dat";  // 表.dat
    const std::string so = "\x83\x5c.dat";   // ソ.dat
    files.files = {{"C:\\Up\\\\表.dat", "new"}, {"C:\\Up\\\\ソ.dat", "new"}, {"C:\\Game\\表.dat", "old"}};
    // kReadOnly on the installed 表.dat gives its entry a reason in the box, and its bytes stay
    // "old".
    files.troubles = {{"C:\\Game\\表.dat", Trouble::kReadOnly}};
    Run(Fields("C:\\Game", {{hyo, ""}, {so, "\x94\x5c\\"}}));  // ソ.dat in 能\, absent
    // Two problems, one box: problems are gathered, not reported one at a time.
    ASSERT_EQ(view.reports.size(), 1u);
    const std::vector<DisplayText::Piece>& pieces = view.reports[0].Pieces();
    // True where the box holds a piece equal to p in both its flag and its bytes.
    auto has = [&](const DisplayText::Piece& p) { return std::find(pieces.begin(), pieces.end(), p) != pieces.end(); };
    EXPECT_TRUE(has({true, hyo}));
    EXPECT_TRUE(has({true, so}));
    // Our own texts and the folder's path may share one UTF-8 piece.
    auto utf8Holds = [&](const std::string& text) {
        // Looks for text inside any UTF-8 piece, because fixed wording and the folder path may be
        // joined into one piece.
        return std::any_of(pieces.begin(), pieces.end(), [&](const DisplayText::Piece& p) {
            return !p.ansi && p.bytes.find(text) != std::string::npos;
        });
    };
    // The folder is named by its decoded full path inside the UTF-8 text, not by the entry's raw
    // bytes.
    EXPECT_TRUE(utf8Holds("フォルダーが見つかりません（C:\\Game\\能\\）"));
    EXPECT_EQ(files.files["C:\\Game\\表.dat"], "old");
}

// Problems found before anything changes give one box that lists each in entry order: a target in
// use, a missing target folder, and an unreadable new file. No question is asked, though a, b and
// c are flagged for backup. c.dat has no problem, so it is not listed.
TEST_F(UpdateRun, ProblemsFoundByTheCheckChangeNothingAndAskNothing) {
    files.files = {
        {"C:\\Up\\\\a.dat", "new a"}, {"C:\\Up\\\\b.dat", "new b"}, {"C:\\Up\\\\c.dat", "new c"},
        {"C:\\Up\\\\d.dat", "new d"}, {"C:\\Game\\a.dat", "old a"}, {"C:\\Game\\c.dat", "old c"},
        {"C:\\Game\\~tamsork-77.tmp", "left by a killed run"},
    };
    // kInUse makes the installed a.dat count as held by another program.
    files.troubles = {{"C:\\Game\\a.dat", Trouble::kInUse}};
    // The new d.dat exists but cannot be read.
    files.unreadable = {"C:\\Up\\\\d.dat"};
    view.answers = {};
    Run(Fields("C:\\Game", {{"a.dat", "", true}, {"b.dat", "nofolder\\", true}, {"c.dat", "", true}, {"d.dat", ""}}));

    // A refused run shows no bar position. "enable" comes before the report, so the button is
    // usable again when the box appears. Each reason ends with the underlying system text in
    // parentheses.
    std::vector<std::string> expected = {
        "running", kRange, kNotDone, "idle", "enable",
        kReportHead +
            "\na.dat: ほかのプログラムが使用中です。ゲームを終了してから、もう一度「アップデート」を押してください。（system says no）"
            "\nnofolder\\b.dat: フォルダーが見つかりません（C:\\Game\\nofolder\\）。ゲームのインストール先を確かめてください。（path not found）"
            "\nd.dat: 新しいファイルを読み込めません。アップデートのファイルを展開し直してください。（unreadable）" +
            kNothingChanged,
    };
    EXPECT_EQ(view.events, expected);
    std::map<std::string, std::string> after = {
        {"C:\\Up\\\\a.dat", "new a"}, {"C:\\Up\\\\b.dat", "new b"}, {"C:\\Up\\\\c.dat", "new c"},
        {"C:\\Up\\\\d.dat", "new d"}, {"C:\\Game\\a.dat", "old a"}, {"C:\\Game\\c.dat", "old c"},
    };
    EXPECT_EQ(files.files, after);  // only the leftover went
    // The check finds the folder missing but does not create it.
    EXPECT_FALSE(files.folders.count("C:\\Game\\nofolder\\"));
}

// Three hundred entries under an absent install folder give one sentence about the folder, not a
// line per file.
TEST_F(UpdateRun, MissingInstallFolderIsOneMessage) {
    Entry e{"f.dat", "", true};
    std::vector<Entry> many(300, e);
    for (int i = 0; i < 300; ++i) {
        many[i].name = "f" + std::to_string(i) + ".dat";
        // Every new file exists, so the only problem is the missing install folder.
        files.files["C:\\Up\\\\" + many[i].name] = "new";
    }
    Run(Fields("D:\\Gone", many));
    ASSERT_EQ(view.reports.size(), 1u);
    // Raw joins the pieces into one string for comparing.
    std::string text = view.reports[0].Raw();
    EXPECT_EQ(text,
              "ゲームのインストール先のフォルダーが見つかりません。\nD:\\Gone\nゲームがインストールされているか、"
              "ドライブがつながっているかを確かめてから、もう一度「アップデート」を押してください。" + kNothingChanged);
    // The report is the last event.
    EXPECT_EQ(view.events.back().rfind("report ", 0), 0u);
    // "enable" comes right before the report, as in other refusals.
    EXPECT_EQ(view.events[view.events.size() - 2], "enable");
}

TEST_F(UpdateRun, NotEnoughSpaceOnAVolumeNamesTheDriveAndWhatTheRunNeedsThere) {
    // C:\Game\data\ is another volume mounted there.
    files.folders.insert("C:\\Game\\data\\");
    // volumes maps a folder to the volume it sits on; any folder not listed counts as being on C.
    files.volumes = {{"C:\\Game\\data\\", "D"}};
    files.files = {{"C:\\Up\\\\a.dat", std::string(3u << 20, 'a')},
                   {"C:\\Up\\\\b.dat", std::string(1u << 20, 'b')},
                   {"C:\\Up\\\\c.dat", std::string(1u << 20, 'c')},
                   {"C:\\Game\\data\\b.dat", std::string(2u << 20, 'o')}};
    // On D the run needs 1 MiB (new b) + 2 MiB (b's backup) + 1 MiB (new c) = 4 MiB, but only 2
    // MiB + 5 bytes are free. The box asks for 4 MB and 2 MB more. a.dat's 3 MiB on C fits within
    // 10 MiB.
    files.freeBytes = {{"C", 10u << 20}, {"D", (2u << 20) + 5}};
    // On D: b.dat's new 1 MiB and its 2 MiB backup, c.dat's 1 MiB.
    Run(Fields("C:\\Game", {{"a.dat", ""}, {"b.dat", "data\\", true}, {"c.dat", "data\\"}}));
    ASSERT_EQ(view.reports.size(), 1u);
    EXPECT_EQ(view.reports[0].Raw(),
              "次のファイルをアップデートできませんでした。\nインストール先: C:\\Game\nドライブ D の空き容量が足りません。"
              "このアップデートには、このドライブに 4 MB の空きが必要です。あと 2 MB 以上の空きを作ってから、"
              "もう一度「アップデート」を押してください。" + kNothingChanged);
    // Nothing was written: the install side still holds only data\b.dat.
    EXPECT_EQ(files.Install().size(), 1u);
}

TEST_F(UpdateRun, CopiesOfOriginalsKeptInTheStagingFolderCountOnTheInstallsVolume) {
    // C:\Game\ro\ takes no new file: its b.dat is written in place and
    // its original copied into the staging folder, on C. D:\ (the update
    // folder's volume) has no say.
    files.folders.insert("C:\\Game\\ro\\");
    // Nothing can be created in ro\, so b.dat there is written over in place instead of through a
    // staged copy.
    files.noWrite = {"C:\\Game\\ro\\"};
    files.files = {{"C:\\Up\\\\a.dat", "new a"},
                   {"C:\\Game\\a.dat", std::string(4u << 20, 'o')},
                   {"C:\\Up\\\\b.dat", "new b"},
                   {"C:\\Game\\ro\\b.dat", std::string(3u << 20, 'o')}};
    // The update folder is on D, which has no free bytes; this must not block the run.
    files.volumes = {{"C:\\Up\\", "D"}};
    // C has just over 1 MiB free, which is short of the 3 MiB copy of ro\b.dat's original that the
    // staging folder must hold.
    files.freeBytes = {{"C", (1u << 20) + 10}, {"D", 0}};
    Run(Fields("C:\\Game", {{"a.dat", ""}, {"b.dat", "ro\\"}}));
    ASSERT_EQ(view.reports.size(), 1u);
    EXPECT_EQ(view.reports[0].Raw(),
              "次のファイルをアップデートできませんでした。\nインストール先: C:\\Game\nドライブ C の空き容量が足りません。"
              "このアップデートには、このドライブに 4 MB の空きが必要です。あと 2 MB 以上の空きを作ってから、"
              "もう一度「アップデート」を押してください。" + kNothingChanged);
    // The refused run leaves the 3 MiB original in place.
    EXPECT_EQ(files.files["C:\\Game\\ro\\b.dat"].size(), 3u << 20);

    // With room there it completes; the staging folder was swept first.
    view.reports.clear();
    // With 4 MiB free on C, the same fields complete.
    files.freeBytes["C"] = 4u << 20;
    Run(Fields("C:\\Game", {{"a.dat", ""}, {"b.dat", "ro\\"}}));
    EXPECT_TRUE(view.reports.empty());
    EXPECT_EQ(files.files["C:\\Game\\ro\\b.dat"], "new b");
    // There is one sweep line per run: one for the refused run and one for the completed one.
    EXPECT_EQ(std::count(files.log.begin(), files.log.end(), "leftovers " + kStaging), 2);
    ExpectNoTemporaryFile();
}

// A target already equal to its new file is skipped entirely. It is not asked about or staged, its
// existing backup is kept, and its bytes count toward the bar as done.
TEST_F(UpdateRun, UpToDateEntryIsLeftAloneAndCountsAsDone) {
    // A second run over an updated install: the original's backup must stay.
    files.files = {
        {"C:\\Up\\\\a.dat", "new a"}, {"C:\\Game\\a.dat", "new a"}, {"C:\\Game\\backup.a.dat", "original a"},
        {"C:\\Up\\\\b.dat", "new b"}, {"C:\\Game\\b.dat", "new bb"}, {"C:\\Game\\~tamsork-9.tmp", "leftover"},
    };
    // Only b.dat is asked, so one answer is enough; No means b gets no backup.
    view.answers = {kAnswerNo};
    // The bar's bytes are b's new 5 and b's 6-byte backup of "new bb", 11 in all. a.dat, being up
    // to date, adds nothing. Declining counts 6, so 6 × 10000 / 11 = 5454.5, which floors to 5454.
    Run(Fields("C:\\Game", {{"a.dat", "", true}, {"b.dat", "", true}}));

    // The backup not made counts as written: 6 of the 11 bytes.
    EXPECT_EQ(view.events, (std::vector<std::string>{"running", kRange, Updating("a.dat"), Updating("b.dat"),
                                                     Ask("b.dat"), "pos 5454", kFull, kDone, "idle", "disable"}));
    // The backup from an earlier run must not be overwritten by the up-to-date a.dat.
    EXPECT_EQ(files.files["C:\\Game\\backup.a.dat"], "original a");
    EXPECT_EQ(files.files["C:\\Game\\b.dat"], "new b");
    // a.dat's source is never staged, not even for a comparison.
    for (const std::string& op : files.log) EXPECT_NE(op.rfind("stage C:\\Up\\\\a.dat", 0), 0u) << op;
    ExpectNoTemporaryFile();
}

// Each row sets one installed target, whether it sits in a no-write folder, and whether it is held
// open. The row then checks which comparison the log shows and whether the target was written.
TEST(UpdateRunCompare, AFileAskingNoBackupIsComparedWhileStagedAndLeftAloneWhereEqual) {
    // Without a manifest, a target of its new file's size that asks no
    // backup is compared as it is staged (on a writer), not in the check;
    // where equal, nothing is written or put in place. One that can't be
    // replaced now, or is written over in place, is compared in the check.
    struct Row {
        const char* what;
        std::string installed;  // C:\Game\a.dat (or ro\a.dat)
        bool inPlace;           // nothing can be made beside it
        bool inUse;             // held open by another program
        // True where the log shows the staging-time comparison, the line "stage unless same".
        bool comparedWhileStaged;
        // Whether the target ends up holding "new a".
        bool written;
        // The final status as raw text.
        const char* status;
    } rows[] = {
        {"equal", "new a", false, false, true, false, "完了しました。"},
        {"differing within the same size", "old a", false, false, true, true, "完了しました。"},
        {"of another size: not compared", "older a", false, false, false, true, "完了しました。"},
        {"equal but held open: left alone, not refused", "new a", false, true, false, false, "完了しました。"},
        {"differing and held open: refused", "old a", false, true, false, false, "アップデートは行われませんでした。"},
        {"equal, written in place: compared in the check", "new a", true, false, false, false, "完了しました。"},
        {"differing, written in place", "old a", true, false, false, true, "完了しました。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemFiles files;
        ScriptedView view;
        // In-place rows put the target in ro\, a folder marked no-write.
        const std::string folder = row.inPlace ? "C:\\Game\\ro\\" : "C:\\Game\\";
        const std::string target = folder + "a.dat";
        files.folders.insert(folder);
        // noWrite stops anything from being created beside the target, so the target can only be
        // written over in place.
        if (row.inPlace) files.noWrite = {folder};
        files.files = {{"C:\\Up\\\\a.dat", "new a"}, {target, row.installed}};
        // kInUse makes the target impossible to replace now, which moves its comparison into the
        // check.
        if (row.inUse) files.troubles[target] = Trouble::kInUse;
        RunUpdate(Fields("C:\\Game", {{"a.dat", row.inPlace ? "ro\\" : ""}}), files, view);
        // statuses holds every status that was set; back() is the last one.
        EXPECT_EQ(view.statuses.back().Raw(), row.status);
                // An unwritten target keeps the row's installed bytes, including the refused "old
                // a".
                EXPECT_EQ(files.files[target], row.written ? "new a" : row.installed);
        auto logged = [&](const std::string& line) {
            return std::find(files.log.begin(), files.log.end(), line) != files.log.end();
        };
        // Logged only where a same-size target was compared while its copy was staged.
        EXPECT_EQ(logged("stage unless same " + target), row.comparedWhileStaged);
        // Every target of the new file's five bytes is compared once, either while staging or in
        // the check. "older a" has 7 bytes, so it is never compared.
        EXPECT_EQ(logged("compare C:\\Up\\\\a.dat " + target), row.installed.size() == 5);
        // A staged copy aimed at the target appears only where the target is written and not in
        // place. In-place writes skip staging.
        EXPECT_EQ(logged("stage C:\\Up\\\\a.dat > " + target), row.written && !row.inPlace);
        // put appears for every written target, whether written in place or not.
        EXPECT_EQ(logged("put " + target), row.written);
        if (!row.written) {
            // Where nothing is written, no journal is left behind.
            EXPECT_FALSE(files.journal);
        }
        for (const auto& [path, bytes] : files.files) EXPECT_FALSE(IsTemp(path)) << path;
    }
}

TEST_F(UpdateRun, LeftoversGoFromEveryTargetFolderAlsoWhenAllIsUpToDate) {
    files.folders.insert("C:\\Game\\data\\");
    files.files = {{"C:\\Up\\\\a.dat", "a"}, {"C:\\Game\\data\\a.dat", "a"},
                   {"C:\\Game\\data\\~tamsork-1.tmp", "x"}, {"C:\\Game\\~tamsork-2.tmp", "y"}};
    Run(Fields("C:\\Game", {{"a.dat", "data\\", true}}));
    EXPECT_EQ(view.events.back(), "disable");
    ExpectNoTemporaryFile();
}

// keepAlives counts calls that keep the window responsive; at least three are expected over a
// one-entry run.
TEST_F(UpdateRun, WindowIsKeptAliveDuringTheRun) {
    files.files = {{"C:\\Up\\\\a.dat", "new"}};
    Run(Fields("C:\\Game", {{"a.dat", ""}}));
    EXPECT_GE(view.keepAlives, 3);  // the check, the entry, the copy
}

// onFinish receives the kept originals after the run has already shown done and sent "disable". At
// that moment the journal is marked "done" and the originals still exist.
TEST_F(UpdateRun, DoneIsSaidAndTheButtonsComeBackBeforeTheKeptOriginalsGo) {
    files.files = {{"C:\\Up\\\\a.dat", "new a"}, {"C:\\Up\\\\b.dat", "new b"}, {"C:\\Game\\a.dat", "old a"},
                   {"C:\\Game\\b.dat", "old b"}};
    bool finished = false;
    // Runs at the point where the kept originals are handed over for removal.
    files.onFinish = [&](const std::vector<Path>& kept) {
        finished = true;
        EXPECT_EQ(view.events, (std::vector<std::string>{"running", kRange, Updating("a.dat"), Updating("b.dat"),
                                                         kFull, kDone, "idle", "disable"}));
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(files.files[kept[0]], "old a");  // still there: nothing waited for them
        EXPECT_EQ(files.files[kept[1]], "old b");
        // The journal still exists and starts with "done" while the originals are being removed.
        ASSERT_TRUE(files.journal);
        EXPECT_EQ(files.journal->rfind("done", 0), 0u);
    };
    Run(Fields("C:\\Game", {{"a.dat", ""}, {"b.dat", ""}}));
    // Guards against onFinish never being called, which would skip every check inside it.
    EXPECT_TRUE(finished);
    EXPECT_EQ(files.files["C:\\Game\\a.dat"], "new a");
    ExpectNoTemporaryFile();
}

// A kept original that can't be removed leaves the journal behind, but the run still ends as done.
// The next run finishes the cleanup without a box.
TEST_F(UpdateRun, AKeptOriginalThatCanNotBeRemovedLeavesTheJournalAndTheNextRunRemovesIt) {
    files.files = {{"C:\\Up\\\\a.dat", "new a"}, {"C:\\Game\\a.dat", "old a"}};
    // The first removal of a kept original fails once; the false argument makes the failure not a
    // transient hold.
    files.FailAt("remove", 1, false, 1);
    Run(Fields("C:\\Game", {{"a.dat", ""}}));
    EXPECT_EQ(view.events.back(), "disable");  // done, as it is
    ASSERT_TRUE(files.journal);
    EXPECT_EQ(files.files["C:\\Game\\a.dat"], "new a");
    ScriptedView again;
    // A second run over the same files, with a new window.
    RunUpdate(Fields("C:\\Game", {{"a.dat", ""}}), files, again);
    EXPECT_TRUE(again.reports.empty());
    EXPECT_EQ(files.files["C:\\Game\\a.dat"], "new a");
    ExpectNoTemporaryFile();
}

// When nothing is written there are no kept originals, so no background finish is logged.
TEST_F(UpdateRun, UpToDateInstallHandsNothingToTheBackground) {
    files.files = {{"C:\\Up\\\\a.dat", "same"}, {"C:\\Game\\a.dat", "same"}};
    Run(Fields("C:\\Game", {{"a.dat", ""}}));
    EXPECT_EQ(view.events.back(), "disable");
    EXPECT_EQ(std::count(files.log.begin(), files.log.end(), "finish in background"), 0);
    ExpectNoTemporaryFile();
}

// A bad_alloc from staging passes out of RunUpdate. The events end at "idle" with neither "enable"
// nor "disable", and the installed a.dat is untouched.
TEST_F(UpdateRun, ExceptionRollsBackAndLeavesTheButtonEnabled) {
    files.files = {{"C:\\Up\\\\a.dat", "new a"}, {"C:\\Up\\\\b.dat", "new b"}, {"C:\\Game\\a.dat", "old a"}};
    // throwOnStage makes the first staging call throw.
    files.throwOnStage = true;
    EXPECT_THROW(Run(Fields("C:\\Game", {{"a.dat", ""}, {"b.dat", ""}})), std::bad_alloc);
    EXPECT_EQ(view.events, (std::vector<std::string>{"running", kRange, Updating("a.dat"), "idle"}));
    EXPECT_EQ(files.files["C:\\Game\\a.dat"], "old a");
}

// The install of the failure table: a.dat with a backup asked for over an
// earlier one, b.dat replaced, c.dat new, d.dat in a folder where nothing
// can be made beside it (replaced in place, its original copied into the
// staging folder).
struct Install {
    // The starting files: new files under C:\Up\, plus the install with an earlier backup.a.dat
    // and d.dat in ro\.
    std::map<std::string, std::string> files = {
        {"C:\\Up\\\\a.dat", "new a"},           {"C:\\Up\\\\b.dat", "new b"},
        {"C:\\Up\\\\c.dat", "new c"},           {"C:\\Up\\\\d.dat", "new d"},
        {"C:\\Game\\a.dat", "old a"},           {"C:\\Game\\backup.a.dat", "earlier backup of a"},
        {"C:\\Game\\b.dat", "old b"},           {"C:\\Game\\ro\\d.dat", "old d"},
    };
    // Only a.dat asks for a backup; d.dat's target is in ro\.
    FormFields fields = Fields("C:\\Game", {{"a.dat", "", true}, {"b.dat", ""}, {"c.dat", ""}, {"d.dat", "ro\\"}});
    // The result of a clean run that answers Yes: backup.a.dat now holds the old a.dat, and c.dat
    // has appeared.
    std::map<std::string, std::string> updated = {
        {"C:\\Up\\\\a.dat", "new a"},           {"C:\\Up\\\\b.dat", "new b"},
        {"C:\\Up\\\\c.dat", "new c"},           {"C:\\Up\\\\d.dat", "new d"},
        {"C:\\Game\\a.dat", "new a"},           {"C:\\Game\\backup.a.dat", "old a"},
        {"C:\\Game\\b.dat", "new b"},           {"C:\\Game\\c.dat", "new c"},
        {"C:\\Game\\ro\\d.dat", "new d"},
    };
    void Into(MemFiles& m) const {
        m.files = files;
        m.folders.insert("C:\\Game\\ro\\");
        m.noWrite = {"C:\\Game\\ro\\"};
    }
};

// Drops every path that starts with C:\Up\, leaving the install side.
std::map<std::string, std::string> InstallPart(const std::map<std::string, std::string>& all) {
    std::map<std::string, std::string> m;
    for (const auto& [p, b] : all)
        if (p.rfind("C:\\Up\\", 0) != 0) m[p] = b;
    return m;
}

// The runs of the failure and kill tables, over a fixture of files (files,
// fields, updated, Into): each run on a fresh copy of the fixture's install.

// The calls of each kind that a clean run of fixture makes, yes answered
// to its backup question.
template <class Fixture>
std::map<std::string, int> CallsOfACleanRun(const Fixture& fixture) {
    // Runs the fixture once, answering Yes to its one question, and returns how many calls of each
    // kind it made.
    MemFiles files;
    ScriptedView view;
    fixture.Into(files);
    view.answers = {kAnswerYes};
    RunUpdate(fixture.fields, files, view);
    // The counts only mean something if this clean run reached fixture.updated.
    EXPECT_EQ(files.files, fixture.updated);
    return files.calls;
}

// For each kind of counts and each k up to its count: a run of fixture
// whose k-th call of that kind fails, then check(files, view). The box
// always speaks of a run that is over: nothing of it is held then.
template <class Fixture>
void FailEachCall(const Fixture& fixture, const std::map<std::string, int>& counts,
                  const std::function<void(MemFiles&, ScriptedView&)>& check) {
    // For each kind with n calls there are n runs; run k fails the k-th call of that kind, so
    // every call a clean run makes fails once.
    for (const auto& [kind, n] : counts) {
        for (int k = 1; k <= n; ++k) {
            SCOPED_TRACE(kind + " " + std::to_string(k) + " of " + std::to_string(n));
            MemFiles files;
            ScriptedView view;
            fixture.Into(files);
            view.answers = {kAnswerYes};
            // With two arguments, the k-th call of this kind fails for good.
            files.FailAt(kind, k);
            // Checked as the box opens: the staging folder must already be closed.
            view.onReport = [&] { EXPECT_FALSE(files.stagingOpen); };
            RunUpdate(fixture.fields, files, view);
            // check sees the files and window exactly as the failed run left them.
            check(files, view);
        }
    }
}

// For each change k of those a clean run of fixture makes: a run of it
// killed at change k (answers: the killed run's), then check(files, view)
// with the files revived. Returns the number of changes.
template <class Fixture>
int KillAtEachChange(const Fixture& fixture, const std::deque<int>& answers,
                     const std::function<void(MemFiles&, ScriptedView&)>& check) {
    // First a run with no kill, which counts the changes a clean run makes.
    int changes = 0;
    {
        MemFiles files;
        ScriptedView view;
        fixture.Into(files);
        view.answers = {kAnswerYes};
        // The kill point is far past any change count, so this run is never killed.
        files.killAt = 1000000;
        RunUpdate(fixture.fields, files, view);
        // changing holds the number of changes the run made.
        changes = files.changing;
    }
    for (int k = 1; k <= changes; ++k) {
        SCOPED_TRACE("killed at change " + std::to_string(k) + " of " + std::to_string(changes));
        MemFiles files;
        ScriptedView view;
        fixture.Into(files);
        // The killed run gets the caller's answers, which may differ from the counting run's
        // single Yes.
        view.answers = answers;
        files.killAt = k;
        // Killed is thrown at change k and escapes RunUpdate, leaving the files as they were at
        // that moment.
        EXPECT_THROW(RunUpdate(fixture.fields, files, view), Killed);
        // Revives the killed file set so that check can run more updates on it.
        files.Revive();
        check(files, view);
    }
    return changes;
}

// Fails each counted call of a clean run in turn. Each time it expects the install exactly as
// before, no temporary file, no journal, and a box.
TEST(UpdateRunFailures, FailingStepKOfNLeavesEveryFileAsItWas) {
    Install install;
    std::map<std::string, int> counts = CallsOfACleanRun(install);
    // A call kind and the number of times a clean run of Install makes it.
    struct Kind {
        std::string name;
        int expectedRows;
    } kinds[] = {
        {"check", 9},     // 4 targets, the sources of b, c, d (a's read by the comparison), the volume, backup.a.dat
        {"stage", 3},     // a, b, c (d is written in place)
        {"backup", 1},    // the backup of a
        {"finish", 1},    // the staged copies on the disk
        {"open", 1},      // the staging folder
        {"pin", 2},       // the install folder and ro
        {"journal", 2},   // "undo", then "done": the moment the update stands
        {"aside", 4},     // backup.a, a, b, d
        {"put", 5},       // backup.a, a, b, c, d
    };
    std::map<std::string, int> failing;
    for (const Kind& kind : kinds) {
        // Pins the clean run's counts, so a change in the calls made fails here before the failure
        // runs.
        EXPECT_EQ(counts[kind.name], kind.expectedRows) << kind.name;
        failing[kind.name] = counts[kind.name];
    }
    int rows = 0;
    FailEachCall(install, failing, [&](MemFiles& files, ScriptedView& view) {
        // Only the install side is compared; the update folder is never written.
        EXPECT_EQ(InstallPart(files.files), InstallPart(install.files));
        for (const auto& [path, bytes] : files.files) EXPECT_FALSE(IsTemp(path)) << path;
        EXPECT_FALSE(files.journal);
        ASSERT_FALSE(view.reports.empty());
        // Failed before the first file was moved aside, nothing was changed;
        // after, all of it was put back, and the box says which.
        const MemFiles::Injection& failed = files.injections.front();
        // A run has changed files once a put has happened, once an aside past the first has
        // happened, or once it has reached the "done" journal write. For example, aside 1 fails
        // before anything moved, while aside 2 fails after backup.a.dat was moved aside.
        const bool changed = failed.kind == "put" || (failed.kind == "aside" && failed.at > 1) ||
                             (failed.kind == "journal" && failed.at == 2);
        const std::string box = view.reports.back().Raw();
        // Unchanged runs end with the nothing-changed sentence; changed runs say instead that
        // every changed file was put back.
        EXPECT_EQ(box.find("ファイルは何も変更されていません。") != std::string::npos, !changed) << box;
        EXPECT_EQ(box.find("\n変更したファイルはすべて元に戻しました。") != std::string::npos, changed) << box;
        // Every failed run leaves the button enabled before its box.
        EXPECT_EQ(view.events[view.events.size() - 2], "enable");
        ++rows;
    });
    // 28 is the sum of the expected counts: 9 + 3 + 1 + 1 + 1 + 2 + 2 + 4 + 5.
    EXPECT_EQ(rows, 28);
}

// A transient hold is retried until it passes, including during a rollback's restores.
TEST(UpdateRunFailures, TransientHoldsAreRetriedAlsoInTheRollback) {
    Install install;
    struct Row {
        std::string kind;
        int at;
        bool done;  // the run completes; else a later failure for good rolls it back
    } rows[] = {
        {"aside", 2, true},     // the installed a.dat held for a moment
        {"put", 3, true},       // the staged b.dat opened by a scanner
        {"remove", 1, true},    // a kept original held for a moment
        {"restore", 1, false},  // the rollback's first restore held for a moment
        {"restore", 3, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind + " " + std::to_string(row.at));
        MemFiles files;
        ScriptedView view;
        install.Into(files);
        view.answers = {kAnswerYes};
        // The third argument, true, marks the failure transient: five failures, then a success.
        files.FailAt(row.kind, row.at, true, 5);  // five tries: well inside the two seconds
        // For the restore rows, d.dat's in-place put fails for good, which forces a rollback whose
        // restores meet the hold.
        if (!row.done) files.FailAt("put", 5);   // d.dat, in place, fails for good
        RunUpdate(install.fields, files, view);
        // Completed rows reach the updated install; the others are put back to the start.
        EXPECT_EQ(files.files, row.done ? install.updated : install.files);
        // Five failed tries, each followed by a wait, before the sixth try succeeds.
        EXPECT_EQ(files.waits, 5);
        // A completed run ends with "disable"; a rolled-back run has "enable" just before its box.
        EXPECT_EQ(view.events[view.events.size() - (row.done ? 1 : 2)], row.done ? "disable" : "enable");
        EXPECT_FALSE(files.journal);
        for (const auto& [path, bytes] : files.files) EXPECT_FALSE(IsTemp(path)) << path;
    }
}

TEST(UpdateRunFailures, AHoldThatDoesNotPassWithinTwoSecondsFails) {
    Install install;
    MemFiles files;
    ScriptedView view;
    install.Into(files);
    view.answers = {kAnswerYes};
    files.FailAt("aside", 3, true, 1000);
    RunUpdate(install.fields, files, view);
    EXPECT_EQ(InstallPart(files.files), InstallPart(install.files));
    // With 1000 failures queued, every try fails; 20 tries have 19 waits between them.
    EXPECT_EQ(files.waits, 19);  // 20 tries, 100 ms apart
    ASSERT_EQ(view.reports.size(), 1u);
    EXPECT_EQ(view.reports[0].Raw().rfind("次のファイルをアップデートできませんでした。\nインストール先: C:\\Game\nb.dat: ほかのプログラムが使用中です。", 0), 0u)
        << view.reports[0].Raw();
}

// Kills the run at each change in turn, checks what the kill left, and then checks that one more
// run finishes the update.
TEST(UpdateRunFailures, KilledAtAnyMomentTheNextRunCleansUpAndCompletes) {
    Install install;
    int changes = KillAtEachChange(install, {kAnswerYes, kAnswerYes}, [&](MemFiles& files, ScriptedView& view) {
        // A file partly written in place is put back from the journal.
        for (const auto& [path, bytes] : files.files) {
            // Any file left holding the "half written" bytes requires the journal to still exist.
            if (bytes == "half written") {
                EXPECT_TRUE(files.journal) << path;
            }
        }
        // Killed while the kept originals went: the player was told it is
        // done, and it is, but for what the staging folder still holds.
        const bool stood = files.journal && files.journal->rfind("done", 0) == 0;
        // Either the journal is marked "done", or the journal is gone and the run ended as done.
        // In both cases the player saw kDone.
        if (stood || (!files.journal && view.events.back() == "disable")) {
            auto done = std::find(view.events.begin(), view.events.end(), kDone);
            // kDone, "idle" and "disable" make three events from the done status on.
            ASSERT_GE(std::distance(done, view.events.end()), 3);
            ASSERT_LE(std::distance(done, view.events.end()), 4);  // and "idle" where the kill passed the run
            EXPECT_EQ(std::vector<std::string>(done, done + 3), (std::vector<std::string>{kDone, "idle", "disable"}));
            std::map<std::string, std::string> outside;
            for (const auto& [path, bytes] : files.Install())
                if (path.rfind(kStaging, 0) != 0) outside[path] = bytes;
            // Outside the staging folder, the install already equals the updated one.
            EXPECT_EQ(outside, InstallPart(install.updated));
        }
        ScriptedView again;
        again.answers = {kAnswerYes};
        // The next run plays back any journal and completes, answering Yes to a.dat's question if
        // it is asked.
        RunUpdate(install.fields, files, again);
        std::map<std::string, std::string> expected = install.updated;
        // Killed after the update stood (journal gone): the second run finds
        // a.dat up to date and asks nothing; backup.a.dat holds the original.
        EXPECT_EQ(files.files, expected);
        EXPECT_FALSE(files.journal);
        EXPECT_EQ(again.events.back(), "disable");
    });
    // The fixture makes more than ten changes, so many distinct kill points are covered.
    EXPECT_GT(changes, 10);
}

// A journal left by an earlier run whose restore fails blocks this run. The journal and the kept
// file stay, and the box names the file with the injected reason.
TEST(UpdateRunFailures, JournalThatCanNotBePlayedBackStopsTheRun) {
    Install install;
    MemFiles files;
    install.Into(files);
    // RunFileName gives a name in the run-file form, so this path counts as ours in the staging
    // folder.
    const std::string kept = kStaging + RunFileName(5);
    // Journal text: a first line "undo", then tab-separated lines that name the kind, the kept
    // copy, and the target it restores.
    files.journal = "undo\nfile\t" + kept + "\tC:\\Game\\a.dat\n";
    files.files[kept] = "kept a";
    // The first restore fails for good, so the playback stops.
    files.FailAt("restore", 1);
    ScriptedView view;
    RunUpdate(install.fields, files, view);
    EXPECT_TRUE(files.journal);
    EXPECT_EQ(files.files[kept], "kept a");  // not swept: still needed
    ASSERT_EQ(view.reports.size(), 1u);
    // The box names the target by its path under the install and gives the injected reason.
    EXPECT_EQ(view.reports[0].Raw(), "前回のアップデートが途中で止まり、次のファイルを元に戻せませんでした。\nインストール先: C:\\Game\na.dat: injected");
    // Clears the injected failure so the next run's playback succeeds.
    files.injections.clear();
    ScriptedView again;
    again.answers = {kAnswerYes};
    RunUpdate(install.fields, files, again);
    std::map<std::string, std::string> expected = install.updated;
    // Playback first puts "kept a" back as a.dat, and the update then backs that up, so
    // backup.a.dat holds "kept a".
    expected["C:\\Game\\backup.a.dat"] = "kept a";  // the original that the journal put back
    EXPECT_EQ(files.files, expected);
    EXPECT_FALSE(files.journal);
}

TEST(UpdateRunJournal, OnlyALineProvablyOursIsPlayedBack) {
    // A journal planted in the staging folder: any line that names what a
    // run never writes keeps the whole journal from being played back.
    const std::string outside = "C:\\Canary.dat";
    const std::string ours = kStaging + RunFileName(7);
    struct Row {
        const char* what;
        std::string text;
        bool played;
    } rows[] = {
        {"undo, ours", "undo\nfile\t" + ours + "\tC:\\Game\\a.dat\n", true},
        {"done, ours", "done\nfile\t" + ours + "\tC:\\Game\\a.dat\n", true},
        {"undo, target outside the install", "undo\nfile\t" + ours + "\t" + outside + "\n", false},
        {"undo, target absent, outside", "undo\nfile\t\t" + outside + "\n", false},
        {"undo, target climbs out", "undo\nfile\t" + ours + "\tC:\\Game\\..\\Canary.dat\n", false},
        {"undo, target in another install", "undo\nfile\t" + ours + "\tC:\\Game2\\a.dat\n", false},
        {"undo, target in the staging folder", "undo\nfile\t" + ours + "\t" + kStaging + RunFileName(8) + "\n", false},
        {"undo, kept outside", "undo\nfile\t" + outside + "\tC:\\Game\\a.dat\n", false},
        {"done, kept outside", "done\nfile\t" + outside + "\tC:\\Game\\a.dat\n", false},
        {"undo, kept not our name", "undo\nfile\t" + kStaging + "a.dat\tC:\\Game\\a.dat\n", false},
        {"done, kept not our name", "done\nfile\t" + kStaging + "~tamsork-7.tmp\tC:\\Game\\a.dat\n", false},
        {"undo, kept ours in another folder", "undo\nfile\tC:\\Game\\" + RunFileName(7) + "\tC:\\Game\\a.dat\n", false},
        {"done, kept ours in a sub-folder", "done\nfile\t" + kStaging + "00\\" + RunFileName(7) + "\tC:\\Game\\a.dat\n", true},
        {"undo, kept ours in a sub-folder", "undo\nfile\t" + kStaging + "00\\" + RunFileName(7) + "\tC:\\Game\\a.dat\n", true},
        {"undo, kept in a sub-folder not ours", "undo\nfile\t" + kStaging + "x\\" + RunFileName(7) + "\tC:\\Game\\a.dat\n", false},
        {"undo, kept two folders down", "undo\nfile\t" + kStaging + "00\\00\\" + RunFileName(7) + "\tC:\\Game\\a.dat\n", false},
        {"a kind we do not write", "undo\nerase\t" + ours + "\tC:\\Game\\a.dat\n", false},
        {"undo, a folder removed outside the install", "undo\nrmfolder\tC:\\Windows\\\n", false},
        {"undo, a folder removed in the staging folder", "undo\nrmfolder\t" + kStaging + "00\\\n", false},
        {"undo, a folder removed without its separator", "undo\nrmfolder\tC:\\Game\\x\n", false},
        {"undo, made folders first as earlier versions wrote",
         "undo\nfolder\tC:\\Game\\new\\\nfile\t" + ours + "\tC:\\Game\\a.dat\n", true},
        {"an unknown first line", "redo\nfile\t" + ours + "\tC:\\Game\\a.dat\n", false},
        {"one bad line after a good one",
         "undo\nfile\t" + ours + "\tC:\\Game\\a.dat\nfile\t" + ours + "\t" + outside + "\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemFiles files;
        files.folders.insert("C:\\");
        files.files = {{"C:\\Up\\\\a.dat", "new a"}, {"C:\\Game\\a.dat", "old a"}, {ours, "kept a"},
                       {kStaging + "00\\" + RunFileName(7), "kept a"}, {outside, "canary"}};
        files.folders.insert(kStaging + "00\\");
        files.journal = row.text;
        ScriptedView view;
        RunUpdate(Fields("C:\\Game", {{"a.dat", ""}}), files, view);
        // Whatever the journal says, the file outside the install is never touched.
        EXPECT_EQ(files.files[outside], "canary");
        // Refused or not, the journal does not stop the update itself.
        EXPECT_EQ(files.files["C:\\Game\\a.dat"], "new a");  // the update completes
        EXPECT_EQ(view.events.back(), "disable");
        EXPECT_FALSE(files.journal);
        EXPECT_FALSE(files.files.count(ours));  // swept: a name of ours in the staging folder
        // told is true where any box contains the phrase shown when a journal can't be confirmed.
        bool told = std::any_of(view.reports.begin(), view.reports.end(), [](const DisplayText& r) {
            return r.Raw().find("確かめられない記録") != std::string::npos;
        });
        EXPECT_EQ(told, !row.played);
        // Played back, "undo" put the kept original back before the update
        // replaced it; not played, nothing was restored.
        bool restored = std::any_of(files.log.begin(), files.log.end(),
                                    [](const std::string& op) { return op.rfind("restore ", 0) == 0; });
        // Playing a "done" journal only clears kept files; only a played "undo" restores anything.
        EXPECT_EQ(restored, row.played && row.text.rfind("undo", 0) == 0);
    }
}

// Each row is one entry. Entries that resolve inside their folder go in, and the rest are refused
// before anything changes, with a reason containing the row's word.
TEST(UpdateRunConfinement, AnEntryLeadingOutOfItsFolderIsRefusedBeforeAnythingHappens) {
    struct Row {
        std::string name, path;
        bool refused;
        const char* says;  // part of the reason; where not refused, the target
    } rows[] = {
        {"a.dat", "data\\..\\", false, "C:\\Game\\a.dat"},
        {"sub\\..\\a.dat", "data\\", false, "C:\\Game\\data\\a.dat"},
        {"a.dat", "data/./", false, "C:\\Game\\data\\a.dat"},
        {"..\\Game\\a.dat", "data\\", true, "「..」"},  // out of the update folder
        {"a.dat", "..\\", true, "「..」"},
        {"..\\a.dat", "", true, "「..」"},
        {"a.dat", "data\\..\\..\\", true, "「..」"},
        {"a.dat", "...\\", true, "「..」"},
        {"a.dat", ".. \\", true, "「..」"},
        {"D:\\a.dat", "", true, "ドライブ"},
        {"a.dat", "D:\\", true, "ドライブ"},
        {"a.dat:stream", "", true, "ドライブ"},
        {"\\\\server\\share\\a.dat", "", true, "ネットワーク"},
        {"a.dat", "//server/share/", true, "ネットワーク"},
        {"a.dat", "linked\\", true, "リンク"},
        {"a.dat", "data\\inner\\", true, "リンク"},  // a link on the way: data\ is one
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path + row.name);
        MemFiles files;
        files.folders.insert("C:\\Game\\data\\");
        files.folders.insert("C:\\Game\\data\\inner\\");
        files.folders.insert("C:\\Game\\linked\\");
        files.links = {"C:\\Game\\linked\\", "C:\\Game\\data\\"};
        if (row.path.find("inner") == std::string::npos && row.path.find("linked") == std::string::npos)
            files.links.clear();
        // Both the row's own source and a plain a.dat exist, so rows whose name normalizes to
        // a.dat still find a new file.
        files.files = {{"C:\\Up\\\\" + row.name, "new"}, {"C:\\Up\\\\a.dat", "new"},
                       {"C:\\Game\\a.dat", "old"}};
        ScriptedView view;
        view.answers = {kAnswerYes};
        // A snapshot of the install side, used to show a refused run changed nothing.
        const auto before = files.Install();
        RunUpdate(Fields("C:\\Game", {{row.name, row.path, true}}), files, view);
        if (!row.refused) {
            // For accepted rows, says holds the target path, which must now hold the new bytes.
            EXPECT_TRUE(view.reports.empty()) << view.reports[0].Raw();
            EXPECT_EQ(files.files[row.says], "new");
            continue;
        }
        ASSERT_EQ(view.reports.size(), 1u);
        const std::string report = view.reports[0].Raw();
        // The failure line starts with the entry's path and name exactly as written, not
        // normalized.
        EXPECT_EQ(report.rfind("次のファイルをアップデートできませんでした。\nインストール先: C:\\Game\n" + row.path + row.name + ": ", 0),
                  0u)
            << report;
        EXPECT_NE(report.find(row.says), std::string::npos) << report;
        EXPECT_NE(report.find("ファイルは何も変更されていません。"), std::string::npos) << report;
        EXPECT_EQ(files.Install(), before);
        // Nothing asked, nothing touched, nothing played back.
        for (const std::string& e : view.events) EXPECT_NE(e.rfind("ask ", 0), 0u) << e;
        // A refused entry may only open the staging folder, pin folders, and close the staging
        // folder again; no file operation appears.
        for (const std::string& op : files.log)
            EXPECT_TRUE(op == "open staging" || op.rfind("pin ", 0) == 0 || op == "close staging") << op;
        // The staging folder is opened but not left behind.
        EXPECT_FALSE(files.folders.count(kStaging));
    }
}

// Two cases, a link at the install folder and a refused right to create the staging folder, each
// stop the run before any change, with a box naming the staging folder.
TEST(UpdateRunConfinement, AStagingFolderThatCanNotBeMadeChangesNothing) {
    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "the install folder is a link" : "no right to make the staging folder");
        MemFiles files;
        files.files = {{"C:\\Up\\\\a.dat", "new"}, {"C:\\Game\\a.dat", "old"}};
        // The install folder itself is a link, which blocks the staging folder inside it.
        if (link) files.links = {"C:\\Game\\"};
        else files.stagingRefused = true;
        ScriptedView view;
        RunUpdate(Fields("C:\\Game", {{"a.dat", ""}}), files, view);
        ASSERT_EQ(view.reports.size(), 1u);
        const std::string report = view.reports[0].Raw();
        EXPECT_NE(report.find(kStaging + ": "), std::string::npos) << report;
        // The reason differs by cause: the link row speaks of a link, and the other suggests
        // running as administrator.
        EXPECT_NE(report.find(link ? "リンク" : "管理者として実行"), std::string::npos) << report;
        EXPECT_EQ(files.files["C:\\Game\\a.dat"], "old");
        // Both cases re-enable the button before the box.
        EXPECT_EQ(view.events[view.events.size() - 2], "enable");
    }
}

// Confine normalizes a relative path the way Windows reads it and returns the kind of escape. The
// normal form is compared only when nothing escapes.
TEST(Confine, ReadsASubPathAsWindowsDoes) {
    struct Row {
        const char* relative;
        Escape escape;
        const char* normal;
    } rows[] = {
        {"a.dat", Escape::kNone, "a.dat"},
        {"data\\a.dat", Escape::kNone, "data\\a.dat"},
        {"data/a.dat", Escape::kNone, "data\\a.dat"},
        {"\\data\\\\a.dat", Escape::kNone, "data\\a.dat"},
        {"data\\..\\a.dat", Escape::kNone, "a.dat"},
        {"a\\.\\b\\", Escape::kNone, "a\\b\\"},
        {"", Escape::kNone, ""},
        {"..", Escape::kClimbsOut, ""},
        {"a\\..\\..\\b", Escape::kClimbsOut, ""},
        {"...\\b", Escape::kClimbsOut, ""},
        {"C:a.dat", Escape::kDrive, ""},
        {"\\\\?\\C:\\a.dat", Escape::kUnc, ""},
        {"/\\srv\\a.dat", Escape::kUnc, ""},
    };
    for (const Row& row : rows) {
        // Starts as "stale"; only rows with no escape compare it, so an escaping row's value is
        // never relied on.
        Path normal = "stale";
        EXPECT_EQ(Confine(row.relative, normal), row.escape) << row.relative;
        if (row.escape == Escape::kNone) {
            EXPECT_EQ(normal, row.normal) << row.relative;
        }
    }
}

// With batch flushing, one disk flush serves the whole run; otherwise there is one per file, so n
// files give n flushes. Either way the single "finish staging" comes after every stage and before
// every aside.
TEST(UpdateRunFlushes, TheDiskCacheIsFlushedOncePerRunWhereFileDataCanBeFlushedAlone) {
    for (bool batch : {true, false}) {
        for (int n : {2, 40}) {
            SCOPED_TRACE((batch ? "batch, " : "per file, ") + std::to_string(n) + " files");
            MemFiles files;
            // batchFlush says whether file data can be flushed for all files at once rather than
            // one file at a time.
            files.batchFlush = batch;
            std::vector<Entry> entries;
            for (int i = 0; i < n; ++i) {
                const std::string name = "f" + std::to_string(i) + ".dat";
                files.files["C:\\Up\\\\" + name] = "new";
                files.files["C:\\Game\\" + name] = "old";
                entries.push_back({name, ""});
            }
            ScriptedView view;
            RunUpdate(Fields("C:\\Game", entries), files, view);
            EXPECT_EQ(view.events.back(), "disable");
            // Two and forty files both give exactly one flush when batching.
            EXPECT_EQ(files.diskFlushes, batch ? 1 : n);
            // Once, after the last copy began and before the first original
            // is touched.
            auto finish = std::find(files.log.begin(), files.log.end(), "finish staging");
            ASSERT_NE(finish, files.log.end());
            // Logged once per run, not once per file.
            EXPECT_EQ(std::count(files.log.begin(), files.log.end(), "finish staging"), 1);
            for (auto it = files.log.begin(); it != files.log.end(); ++it) {
                if (it->rfind("stage ", 0) == 0) {
                    // Iterators into the same log, so < orders them by position.
                    EXPECT_LT(it, finish) << *it;
                }
                if (it->rfind("aside ", 0) == 0) {
                    EXPECT_GT(it, finish) << *it;
                }
            }
        }
    }
}

}  // namespace

namespace {

TEST(UpdateRunFailures, AFullVolumeIsNamedAsTheInstallSpellsIt) {
    // The files name volumes in upper case; the player reads the folder's own.
    MemFiles files;
    ScriptedView view;
    files.folders.insert("C:\\Game\\data\\");
    files.volumes = {{"C:\\Game\\data\\", "C:\\GAME\\DATA\\"}};
    // b.dat needs 2 MiB on that volume, which has 1 MiB free. The box asks for 2 MB and 1 MB more,
    // and names the volume as the install spells it, C:\Game\data\.
    files.freeBytes = {{"C", 1u << 30}, {"C:\\GAME\\DATA\\", 1u << 20}};
    files.files = {{"C:\\Up\\\\b.dat", std::string(2u << 20, 'b')}};
    RunUpdate(Fields("C:\\Game", {{"b.dat", "data\\"}}), files, view);
    ASSERT_EQ(view.reports.size(), 1u);
    EXPECT_NE(view.reports[0].Raw().find("\nドライブ C:\\Game\\data\\ の空き容量が足りません。このアップデートには、"
                                         "このドライブに 2 MB の空きが必要です。あと 1 MB 以上"),
              std::string::npos)
        << view.reports[0].Raw();
}

// A journal that can't be written refuses the run with a box about the journal rather than about
// any file. The No answer keeps a.dat's backup from being made.
TEST(UpdateRunFailures, AJournalThatCantBeWrittenIsSaidSoAndBlamesNoFile) {
    Install install;
    MemFiles files;
    ScriptedView view;
    install.Into(files);
    view.answers = {kAnswerNo};
    // The first journal write, the "undo" one, fails.
    files.FailAt("journal", 1);
    RunUpdate(install.fields, files, view);
    EXPECT_EQ(InstallPart(files.files), InstallPart(install.files));
    ASSERT_EQ(view.reports.size(), 1u);
    // The box has no per-file line, only the journal's reason and the nothing-changed tail.
    EXPECT_EQ(view.reports[0].Raw(),
              "次のファイルをアップデートできませんでした。\nインストール先: C:\\Game\n"
              "アップデートの記録を書き込めませんでした: injected\nファイルは何も変更されていません。");
}

}  // namespace

namespace {

// A version bump: a changed file with its backup, two files in new folders
// (one nested), files that go (one in a folder where nothing can be made,
// one already gone).
struct Bump {
    std::map<std::string, std::string> files = {
        {"C:\\Up\\\\a.dat", "new a"},
        {"C:\\Up\\\\game\\dlc\\e.dat", "new e"},
        {"C:\\Up\\\\game\\dlc\\f.dat", "new f"},
        {"C:\\Game\\a.dat", "old a"},
        {"C:\\Game\\old.dat", "old"},
        {"C:\\Game\\ro\\r.dat", "old r"},
    };
    // After the run, backup.a.dat holds the old a, e.dat is two levels down in dlc\sub\, and both
    // removed files are gone.
    std::map<std::string, std::string> updated = {
        {"C:\\Up\\\\a.dat", "new a"},
        {"C:\\Up\\\\game\\dlc\\e.dat", "new e"},
        {"C:\\Up\\\\game\\dlc\\f.dat", "new f"},
        {"C:\\Game\\a.dat", "new a"},
        {"C:\\Game\\backup.a.dat", "old a"},
        {"C:\\Game\\dlc\\sub\\e.dat", "new e"},
        {"C:\\Game\\dlc\\f.dat", "new f"},
    };
    FormFields fields = [] {
        FormFields f = Fields("C:\\Game", {{"a.dat", "", true}, {"e.dat", "dlc\\sub\\"}, {"f.dat", "dlc\\"}});
        f.FileFrom[1] = "game\\dlc\\e.dat";
        f.FileNewFolder[1] = true;
        f.FileFrom[2] = "game\\dlc\\f.dat";
        f.FileNewFolder[2] = true;
        f.DeleteName[0] = "old.dat";
        f.DeleteName[1] = "r.dat";
        f.DeletePath[1] = "ro\\";
        // gone.dat is listed but absent, and its removal must pass silently.
        f.DeleteName[2] = "gone.dat";
        // DeleteCount covers the three [DELETE] lines set above.
        f.DeleteCount = 3;
        return f;
    }();
    void Into(MemFiles& m) const {
        m.files = files;
        m.folders.insert("C:\\Game\\ro\\");
        m.noWrite = {"C:\\Game\\ro\\"};
    }
    static std::set<std::string> FoldersBefore() {
        return {"C:\\Game\\", "C:\\Up\\", "C:\\Temp\\", "C:\\Game\\ro\\"};
    }
};

// Every folder except the staging folder and those under it.
std::set<std::string> RealFolders(const MemFiles& m) {
    std::set<std::string> out;
    for (const std::string& f : m.folders)
        if (f.rfind(kStaging, 0) != 0) out.insert(f);
    return out;
}

}  // namespace

TEST(UpdateRunBump, MakesNewFoldersRemovesFilesAndFillsTheBar) {
    Bump bump;
    MemFiles files;
    ScriptedView view;
    bump.Into(files);
    view.answers = {kAnswerYes};
    RunUpdate(bump.fields, files, view);
    // The whole map matches, update folder included.
    EXPECT_EQ(files.files, bump.updated);
    std::set<std::string> folders = Bump::FoldersBefore();
    folders.insert({"C:\\Game\\dlc\\", "C:\\Game\\dlc\\sub\\"});
    EXPECT_EQ(RealFolders(files), folders);
    EXPECT_FALSE(files.journal);
    EXPECT_EQ(view.events.back(), "disable");
    EXPECT_NE(std::find(view.events.begin(), view.events.end(), kRange), view.events.end());
    EXPECT_NE(std::find(view.events.begin(), view.events.end(), kFull), view.events.end());
    // The files of [DELETE] go first, then the folders are made shallow
    // first, then the new files go in.
    std::vector<std::string> order;
    // Keeps only the lines that change the install's layout, so their order can be checked.
    for (const std::string& line : files.log)
        if (line.rfind("mkdir ", 0) == 0 || line.rfind("put ", 0) == 0 || line.rfind("aside ", 0) == 0)
            order.push_back(line);
    ASSERT_GE(order.size(), 4u);
    // The removals come first, each moved aside in [DELETE] order.
    EXPECT_EQ(order[0], "aside C:\\Game\\old.dat");
    EXPECT_EQ(order[1], "aside C:\\Game\\ro\\r.dat");
    EXPECT_EQ(order[2], "mkdir C:\\Game\\dlc\\");
    EXPECT_EQ(order[3], "mkdir C:\\Game\\dlc\\sub\\");

    // A second run finds everything done and changes nothing.
    ScriptedView again;
    // No answers are scripted: a second run must ask nothing, because everything is already new.
    RunUpdate(bump.fields, files, again);
    EXPECT_EQ(files.files, bump.updated);
    EXPECT_EQ(RealFolders(files), folders);
    EXPECT_TRUE(again.reports.empty());
}

// A [DELETE] file held by another program is reported by the check. Nothing moves, no folder is
// made, and nothing is asked.
TEST(UpdateRunBump, AFileToRemoveThatIsInUseIsNamedBeforeAnythingChanges) {
    Bump bump;
    MemFiles files;
    ScriptedView view;
    bump.Into(files);
    files.troubles["C:\\Game\\old.dat"] = Trouble::kInUse;
    RunUpdate(bump.fields, files, view);
    EXPECT_EQ(files.files, bump.files);
    EXPECT_EQ(RealFolders(files), Bump::FoldersBefore());
    for (const std::string& e : view.events) EXPECT_NE(e.rfind("ask ", 0), 0u) << e;
    ASSERT_EQ(view.reports.size(), 1u);
    EXPECT_NE(view.reports[0].Raw().find("\nold.dat: ほかのプログラムが使用中です。"), std::string::npos)
        << view.reports[0].Raw();
}

TEST(UpdateRunBump, FailingAnyStepLeavesFilesAndFoldersAsTheyWere) {
    Bump bump;
    std::map<std::string, int> counts = CallsOfACleanRun(bump);
    EXPECT_EQ(counts["mkdir"], 2);
    EXPECT_EQ(counts["remove"], 5);  // old.dat and r.dat, then the kept a.dat, old.dat and r.dat
    std::set<std::string> updatedFolders = Bump::FoldersBefore();
    updatedFolders.insert({"C:\\Game\\dlc\\", "C:\\Game\\dlc\\sub\\"});
    int rolledBack = 0, stood = 0;
    FailEachCall(bump, counts, [&](MemFiles& files, ScriptedView& view) {
        // Either nothing changed, or (a kept original that could not be
        // removed once the update stood) all of it did.
        std::map<std::string, std::string> install;
        for (const auto& [path, bytes] : InstallPart(files.files))
            if (path.rfind(kStaging, 0) != 0) install[path] = bytes;
        // A run that ended as done must have everything new; any other run must equal the start.
        if (view.events.back() == "disable") {
            EXPECT_EQ(install, InstallPart(bump.updated));
            EXPECT_EQ(RealFolders(files), updatedFolders);
            ++stood;
        } else {
            // A rolled-back run matches the start on both sides, update folder included.
            EXPECT_EQ(files.files, bump.files);
            EXPECT_EQ(RealFolders(files), Bump::FoldersBefore());
            EXPECT_FALSE(files.journal);
            EXPECT_EQ(view.events[view.events.size() - 2], "enable");
            ++rolledBack;
        }
    });
    EXPECT_EQ(stood, 4);  // the removals of the three kept originals and of the journal
    // More than 20 of the failures end rolled back.
    EXPECT_GT(rolledBack, 20);
}

// For each kill point, recovers a copy of the files the way the window does on its own and expects
// exactly the old build or the new one. Then it expects a run on that copy to update, and a plain
// run on the original to do the same.
TEST(UpdateRunBump, KilledAtAnyMomentTheNextRunCleansUpAndCompletes) {
    Bump bump;
    std::set<std::string> folders = Bump::FoldersBefore();
    folders.insert({"C:\\Game\\dlc\\", "C:\\Game\\dlc\\sub\\"});
    int putBack = 0, finished = 0;
    KillAtEachChange(bump, {kAnswerYes}, [&](MemFiles& files, ScriptedView&) {
        {
            // Recovered alone, as the window does before anything is
            // pressed: exactly the old build or the new, nothing held.
            MemFiles alone = files;
            // The keep-alive callback is an empty lambda here.
            const Recovered r = RecoverInstall("C:\\Game", alone, [] {});
            // Recovery neither gets stuck nor rejects the journal as not ours; on failure the
            // first unrestored reason is printed.
            EXPECT_NE(r.what, Recovered::kStuck) << (r.unrestored.empty() ? "" : r.unrestored[0].reason.Raw());
            EXPECT_NE(r.what, Recovered::kNotOurs);
            EXPECT_FALSE(alone.journal);
            EXPECT_FALSE(alone.stagingOpen);
            std::map<std::string, std::string> outside;
            for (const auto& [path, bytes] : InstallPart(alone.files))
                if (path.rfind(kStaging, 0) != 0) outside[path] = bytes;
            // An exact old build counts as put back; any other result must be the exact new build.
            if (outside == InstallPart(bump.files)) {
                EXPECT_EQ(RealFolders(alone), Bump::FoldersBefore());
                ++putBack;
            } else {
                EXPECT_EQ(outside, InstallPart(bump.updated));
                EXPECT_EQ(RealFolders(alone), folders);
                ++finished;
            }
            for (const auto& [path, bytes] : alone.files) EXPECT_FALSE(IsTemp(path)) << path;
            // And a press then updates.
            ScriptedView again;
            again.answers = {kAnswerYes};
            // A run after recovery finishes the update, answering Yes if asked.
            RunUpdate(bump.fields, alone, again);
            EXPECT_EQ(alone.files, bump.updated);
            EXPECT_EQ(again.events.back(), "disable");
        }
        ScriptedView again;
        again.answers = {kAnswerYes};
        RunUpdate(bump.fields, files, again);
        EXPECT_EQ(files.files, bump.updated);
        EXPECT_EQ(RealFolders(files), folders);
        EXPECT_FALSE(files.journal);
        EXPECT_EQ(again.events.back(), "disable");
    });
    // Every moment from the journal to the last step (new folders made or
    // not yet, files moved aside or not yet) is put back.
    EXPECT_GT(putBack, 10);
    // At least one kill came after the update stood.
    EXPECT_GT(finished, 0);
}

TEST(UpdateRunBump, AJournalNamingAFolderOutsideTheInstallIsNotPlayedBack) {
    Bump bump;
    MemFiles files;
    bump.Into(files);
    files.folders.insert("C:\\Windows\\");
    // The staging folder exists so that the planted journal is found there.
    files.folders.insert(kStaging);
    files.journal = "undo\nfolder\tC:\\Windows\\\n";
    ScriptedView view;
    view.answers = {kAnswerYes};
    RunUpdate(bump.fields, files, view);
    EXPECT_TRUE(files.folders.count("C:\\Windows\\"));
    EXPECT_EQ(std::count(files.log.begin(), files.log.end(), "rmdir C:\\Windows\\"), 0);
}

// --- with a manifest: the install is checked against the builds the update
// accepts ---
namespace {

using test::Build;
using test::BuildsUpdate;

// Three builds of a game. 1.1 changes a.dat and b.dat (same size), grows
// e.dat and adds c.dat; 1.2 changes game.exe and a.dat (a new size), adds
// d.dat and removes old.dat. big.pak is over the size whose hash is cheap.
const std::string kBig(5u << 20, 'p');
// Build 1.0: big.pak is the same in every build, and old.dat disappears only in 1.2.
const Build k10 = {{"game.exe", "exe 1.0"},      {"data\\a.dat", "a 1.0"}, {"data\\b.dat", "b 1.0"},
                   {"data\\e.dat", "e"},         {"old.dat", "old"},       {"big.pak", kBig}};
// Build 1.1: b.dat changes within its size, e.dat grows, and c.dat is new.
const Build k11 = {{"game.exe", "exe 1.1"},      {"data\\a.dat", "a 1.1"}, {"data\\b.dat", "b 1.1"},
                   {"data\\e.dat", "e grown"},   {"old.dat", "old"},       {"big.pak", kBig},
                   {"data\\c.dat", "c 1.1"}};
// Build 1.2: a.dat takes a new size, d.dat is added, old.dat is gone, and b.dat equals 1.1's.
const Build k12 = {{"game.exe", "exe 1.2"},      {"data\\a.dat", "a 1.2 longer"}, {"data\\b.dat", "b 1.1"},
                   {"data\\e.dat", "e grown"},   {"big.pak", kBig},               {"data\\c.dat", "c 1.1"},
                   {"data\\d.dat", "d 1.2"}};

// An update to 1.2 (fresh) from the builds olds (name: build), as the
// maker makes it (every file of 1.2 that differs in one of them shipped,
// every file that one of them has and 1.2 lacks removed), the manifest
// beside init.ini.
struct ManifestUpdate : BuildsUpdate {
    // The bytes the update installs; each shipped file is taken from it.
    Build fresh;

    explicit ManifestUpdate(const std::vector<std::pair<std::string, Build>>& olds, Build build = k12)
        : BuildsUpdate(test::UpdateBetweenBuilds("1.2", {"data\\"}, olds, build)), fresh(std::move(build)) {}

    FormFields Fields() const {
        FormFields f;
        f.AppPath = "C:\\Game";
        // The manifest is looked up beside init.ini in the update folder.
        f.Manifest = "manifest.txt";
        for (const std::string& path : shipped) {
            // Splits each shipped path at its last backslash into FileName and FilePath. For
            // example, data\a.dat becomes a.dat in data\, and game.exe becomes game.exe with an
            // empty path.
            size_t slash = path.rfind('\\');
            f.FileName[f.FileCount] = slash == std::string::npos ? path : path.substr(slash + 1);
            f.FilePath[f.FileCount] = slash == std::string::npos ? "" : path.substr(0, slash + 1);
            f.FileFrom[f.FileCount] = "game\\" + path;
            // Only game.exe asks for a backup.
            f.FileBackup[f.FileCount] = path == "game.exe";
            ++f.FileCount;
        }
        // Each removed path becomes one [DELETE] name, folder part included.
        for (const std::string& path : removed) f.DeleteName[f.DeleteCount++] = path;
        return f;
    }

    // The update folder's files and the install.
    void Into(MemFiles& m, const Build& install) const {
        // Clears the files first, so the install is exactly the given build; folders are only
        // added to, never cleared.
        m.files.clear();
        // The manifest is written as text beside the update's files.
        m.files["C:\\Up\\\\manifest.txt"] = ManifestText(manifest);
        // Only shipped files are copied in, each with the fresh build's bytes.
        for (const std::string& path : shipped) m.files["C:\\Up\\\\game\\" + path] = fresh.at(path);
        for (const auto& [path, bytes] : install) m.files["C:\\Game\\" + path] = bytes;
        m.folders.insert("C:\\Game\\data\\");
    }
};

// kFrom11 accepts only 1.1; kFrom10And11 accepts both, as a cumulative update.
const ManifestUpdate kFrom11({{"1.1", k11}});
const ManifestUpdate kFrom10And11({{"1.0", k10}, {"1.1", k11}});

// Takes b by value, so the caller's build is not changed.
Build With(Build b, const std::string& path, const std::string& bytes) {
    b[path] = bytes;
    return b;
}
// Also by value: the caller's build keeps the path.
Build Without(Build b, const std::string& path) {
    b.erase(path);
    return b;
}
// The installed part of the files, below the install, without the backups.
Build Game(const MemFiles& m) {
    // substr(8) strips the 8 characters of "C:\Game\", leaving the build-relative path. Any path
    // that contains "backup." is left out.
    Build out;
    for (const auto& [path, bytes] : m.files)
        if (path.rfind("C:\\Game\\", 0) == 0 && path.find("backup.") == std::string::npos)
            out[path.substr(8)] = bytes;
    return out;
}

const std::string kRefusedTail = "\nファイルは何も変更されていません。";
// What to do, where a file differs and one old build is known, and where a
// file is missing and the update is cumulative.
const std::string kOther =
    "\nこれらのファイルをゲームやあなたが書き換えた（設定の保存や改造など）なら、元のファイルに戻すか、"
    "ゲームをインストールし直してから、もう一度「アップデート」を押してください。"
    "別のバージョンのゲームなら、そのバージョンに合うアップデートか、"
    "どのバージョンからでも当てられるアップデート（累積アップデート）を使ってください。";
// Used where a file is missing under a cumulative update; the box names no cumulative update to
// try.
const std::string kOtherOrLost =
    "\n別のバージョンのゲームか、ファイルが足りないようです。"
    "ゲームをインストールし直してから、このアップデートを当ててください。"
    "別のバージョンのゲームなら、そのバージョンに合うアップデートを使ってください。";
// The shared advice to download and extract again.
const std::string kDownload =
    "アップデートをダウンロードし直し、展開し直してから、もう一度「アップデート」を押してください。";
// Appended after the target's name where the written bytes do not match the manifest.
const std::string kWrittenWrong =
    ": 書き込んだ新しいファイルの内容が、アップデートの内容の一覧（manifest.txt）と違います。"
    "ダウンロードしたファイルが壊れているか、アップデートの途中で書き換えられたようです。" + kDownload;

}  // namespace

// Each row installs a build and runs an update to 1.2, answering No. It then checks the last
// status, the single box or none, the install, and that big.pak is never hashed.
TEST(UpdateRunManifest, InstallsTimesUpdates) {
    struct Row {
        const char* what;
        const ManifestUpdate* update;
        Build install;
        bool refuseModified;
        std::set<std::string> garbled;  // targets whose written bytes differ from the update's
        std::string status;             // the last status line
        std::string box;                // the box's text; empty: none
    } rows[] = {
        {"the old build", &kFrom11, k11, false, {}, "完了しました。", ""},
        {"a cumulative update on its first build", &kFrom10And11, k10, false, {}, "完了しました。", ""},
        {"a cumulative update on its second build", &kFrom10And11, k11, false, {}, "完了しました。", ""},
        {"a skipped version: b.dat same size, e.dat another, c.dat missing", &kFrom11, k10, false, {},
         "アップデートは行われませんでした。",
         "このアップデートは、バージョン 1.1 のゲームをバージョン 1.2 にするためのものです。"
         "インストールされているゲームは、下のファイルがそのバージョンのものと違います。" +
             kOther + kRefusedTail + "\nインストール先: C:\\Game\n"
             "data\\b.dat: 内容が違います。\ndata\\c.dat: ファイルがありません。\ndata\\e.dat: 大きさが違います。"},
        {"a modded shipped file, replaced", &kFrom10And11, With(k11, "data\\a.dat", "a modded"), false, {},
         "完了しました。",
         "アップデートが完了しました。\n"
         "次のファイルは、このアップデートが知っているどのバージョンのものとも違っていました"
         "（ゲームやあなたが書き換えたか、改造されたか、壊れていたようです）。\n"
         "インストール先: C:\\Game\ndata\\a.dat: バージョン 1.2 のファイルにしました。"},
        {"a shipped file modded within an old build's size: its hash read late, told once done", &kFrom10And11,
         With(k11, "data\\a.dat", "a 1.7"), false, {}, "完了しました。",
         "アップデートが完了しました。\n"
         "次のファイルは、このアップデートが知っているどのバージョンのものとも違っていました"
         "（ゲームやあなたが書き換えたか、改造されたか、壊れていたようです）。\n"
         "インストール先: C:\\Game\ndata\\a.dat: バージョン 1.2 のファイルにしました。"},
        {"a modded file that goes, removed", &kFrom10And11, With(k11, "old.dat", "odd"), false, {},
         "完了しました。",
         "アップデートが完了しました。\n"
         "次のファイルは、このアップデートが知っているどのバージョンのものとも違っていました"
         "（ゲームやあなたが書き換えたか、改造されたか、壊れていたようです）。\n"
         "インストール先: C:\\Game\nold.dat: 削除しました。"},
        {"a modded shipped file, refused", &kFrom10And11, With(k11, "data\\a.dat", "a 1.7"), true, {},
         "アップデートは行われませんでした。",
         "下のファイルは、このアップデートが知っているどのバージョン（1.0、1.1、または 1.2）のものとも違います。"
         "ゲームやあなたが書き換えたか、改造されたか、壊れているようです。"
         "このアップデートは、そのようなファイルを置き換えないように作られています。\n"
         "元のファイルに戻すか、ゲームをインストールし直してから、もう一度「アップデート」を押してください。" +
             kRefusedTail + "\nインストール先: C:\\Game\ndata\\a.dat: 内容が違います。"},
        {"a missing relied-on file", &kFrom10And11, Without(k11, "big.pak"), false, {},
         "アップデートは行われませんでした。",
         "このアップデートは、バージョン 1.0 または 1.1 のゲームをバージョン 1.2 にするためのものです。"
         "インストールされているゲームは、下のファイルがそのどのバージョンのものとも違います。" +
             kOtherOrLost + kRefusedTail + "\nインストール先: C:\\Game\nbig.pak: ファイルがありません。"},
        {"a big relied-on file changed within its size: not read", &kFrom11,
         With(k11, "big.pak", std::string(5u << 20, 'q')), false, {}, "完了しました。", ""},
        {"already new", &kFrom10And11, k12, false, {}, "このゲームはすでに最新です（バージョン 1.2）。", ""},
        {"a later build, game.exe and a.dat changed again: refused as newer, nothing put over it", &kFrom11,
         With(With(k12, "game.exe", "exe 1.3"), "data\\a.dat", "a 1.3 longer"), false, {},
         "アップデートは行われませんでした。",
         "このゲームは、すでにこのアップデートより新しいバージョンのようです。このアップデートは、バージョン 1.1 "
         "のゲームをバージョン 1.2 にするためのもので、このゲームに当てる必要はありません。" +
             kRefusedTail + "\nインストール先: C:\\Game\n次のファイルは、バージョン 1.2 のものとも違います。"
             "\ndata\\a.dat: 内容が違います。\ngame.exe: 内容が違います。"},
        {"half new: game.exe and d.dat copied by hand", &kFrom11,
         With(With(k11, "game.exe", "exe 1.2"), "data\\d.dat", "d 1.2"), false, {}, "完了しました。", ""},
        {"a staged copy whose bytes differ", &kFrom10And11, k11, false, {"C:\\Game\\data\\a.dat"},
         "アップデートは行われませんでした。",
         "次のファイルをアップデートできませんでした。\nインストール先: C:\\Game\ndata\\a.dat" + kWrittenWrong + kRefusedTail},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemFiles files;
        ScriptedView view;
        // The install is the row's build; the update folder holds the row's update.
        row.update->Into(files, row.install);
        files.garbled = row.garbled;
        // No declines every backup question, so a completed run adds no backup file.
        view.answers = {kAnswerNo};
        FormFields fields = row.update->Fields();
        fields.RefuseModified = row.refuseModified;
        // A snapshot of every file, update folder included, for refused rows.
        const auto before = files.files;
        RunUpdate(fields, files, view);
        EXPECT_EQ(view.statuses.back().Raw(), row.status);
        std::vector<std::string> boxes;
        for (const DisplayText& r : view.reports) boxes.push_back(r.Raw());
        EXPECT_EQ(boxes, row.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.box});
        // A refused run leaves every file as it was.
        if (row.status == "アップデートは行われませんでした。") {
            EXPECT_EQ(files.files, before);
        } else {
            // 1.2 exactly, but for the big file that was never read.
            EXPECT_EQ(Game(files), With(k12, "big.pak", row.install.at("big.pak")));
        }
        // No row leaves a journal or a temporary file, refused or not.
        EXPECT_FALSE(files.journal);
        for (const auto& [path, bytes] : files.files) EXPECT_FALSE(IsTemp(path)) << path;
        // The big file the update relies on is never read.
        EXPECT_EQ(std::count(files.hashed.begin(), files.hashed.end(), "C:\\Game\\big.pak"), 0);
    }
}

// --- what tells the version: only files the known builds differ in ---
namespace {

// Three builds of a game with a settings file the game rewrites
// (config.ini), a picture no update touches (chara01.png), a file 1.1
// changes (a.dat) and one each build changes (game.exe).
const Build kV10 = {{"game.exe", "exe 1.0"}, {"config.ini", "volume=5"}, {"data\\chara01.png", "chara"},
                    {"data\\a.dat", "a 1.0"}};
// Builds 1.0 and 1.1 differ only in game.exe and a.dat; config.ini and chara01.png are the same in
// all three builds.
const Build kV11 = {{"game.exe", "exe 1.1"}, {"config.ini", "volume=5"}, {"data\\chara01.png", "chara"},
                    {"data\\a.dat", "a 1.1"}};
// Build 1.2 changes only game.exe; a.dat stays as in 1.1.
const Build kV12 = {{"game.exe", "exe 1.2"}, {"config.ini", "volume=5"}, {"data\\chara01.png", "chara"},
                    {"data\\a.dat", "a 1.1"}};
// An update that knows one old build.
const ManifestUpdate kV12From11({{"1.1", kV11}}, kV12);
// A cumulative update that knows both old builds.
const ManifestUpdate kV12From10And11({{"1.0", kV10}, {"1.1", kV11}}, kV12);
// The same update with config.ini kept (--keep): shipped, put only where
// missing, never compared.
ManifestUpdate Keeping(ManifestUpdate update, const std::string& path) {
    // The kept path is shipped and listed in manifest.keep.
    update.shipped.push_back(path);
    update.manifest.keep.push_back(path);
    return update;
}
// The same update with config.ini kept.
const ManifestUpdate kV12From11Keeping = Keeping(kV12From11, "config.ini");

// The box head where the one known build is 1.1 and the install differs from it.
const std::string kNotFor11 =
    "このアップデートは、バージョン 1.1 のゲームをバージョン 1.2 にするためのものです。"
    "インストールされているゲームは、下のファイルがそのバージョンのものと違います。";
// The box head where 1.0 and 1.1 are both known and the install matches neither.
const std::string kNotFor10And11 =
    "このアップデートは、バージョン 1.0 または 1.1 のゲームをバージョン 1.2 にするためのものです。"
    "インストールされているゲームは、下のファイルがそのどのバージョンのものとも違います。";
// Follows the advice and tail, right before the per-file lines.
const std::string kAt = "\nインストール先: C:\\Game\n";
// Advice where files differ: put them back or reinstall.
const std::string kChangedByYou =
    "\nこれらのファイルをゲームやあなたが書き換えた（設定の保存や改造など）なら、元のファイルに戻すか、"
    "ゲームをインストールし直してから、もう一度「アップデート」を押してください。";
// Advice where files are missing.
const std::string kFilesLost =
    "\n別のバージョンのゲームか、ファイルが足りないようです。"
    "ゲームをインストールし直してから、このアップデートを当ててください。";
// Closing advice where one build is known; it names the cumulative kind.
const std::string kOtherVersionOne =
    "別のバージョンのゲームなら、そのバージョンに合うアップデートか、"
    "どのバージョンからでも当てられるアップデート（累積アップデート）を使ってください。";
// Closing advice under a cumulative update, which does not name that kind again.
const std::string kOtherVersionCumulative = "別のバージョンのゲームなら、そのバージョンに合うアップデートを使ってください。";
// The head of the box shown after a completed run that replaced or kept files matching no known
// build.
const std::string kToldAfter =
    "アップデートが完了しました。\n"
    "次のファイルは、このアップデートが知っているどのバージョンのものとも違っていました"
    "（ゲームやあなたが書き換えたか、改造されたか、壊れていたようです）。\nインストール先: C:\\Game\n";

}  // namespace

// The rows show which files decide the version. Where two builds are known, a file they share does
// not refuse the run when changed; it is kept and told. Where one build is known, every file
// counts.
TEST(UpdateRunManifest, OnlyFilesTheKnownBuildsDifferInTellTheVersion) {
    struct Row {
        const char* what;
        const ManifestUpdate* update;
        Build install;
        bool refuseModified;
        const char* status;  // the last status line
        std::string box;     // the box's text; empty: none
        Build after;         // the install after the run
    } rows[] = {
        {"one known build, exact", &kV12From11, kV11, false, "完了しました。", "", kV12},
        {"two known builds, the first exact", &kV12From10And11, kV10, false, "完了しました。", "", kV12},
        {"one known build, a skipped version: a.dat tells", &kV12From11, kV10, false,
         "アップデートは行われませんでした。",
         kNotFor11 + kChangedByYou + kOtherVersionOne + kRefusedTail + kAt + "data\\a.dat: 内容が違います。", kV10},
        {"one known build, settings changed: as strict as the one build", &kV12From11,
         With(kV11, "config.ini", "volume=10"), false, "アップデートは行われませんでした。",
         kNotFor11 + kChangedByYou + kOtherVersionOne + kRefusedTail + kAt + "config.ini: 大きさが違います。",
         With(kV11, "config.ini", "volume=10")},
        {"two known builds, settings changed on 1.0: kept and told", &kV12From10And11,
         With(kV10, "config.ini", "volume=10"), false, "完了しました。",
         kToldAfter + "config.ini: そのままにしました。", With(kV12, "config.ini", "volume=10")},
        {"two known builds, settings changed within their size: kept and told", &kV12From10And11,
         With(kV11, "config.ini", "volume=7"), false, "完了しました。",
         kToldAfter + "config.ini: そのままにしました。", With(kV12, "config.ini", "volume=7")},
        {"two known builds, a mod of an untouched file: kept and told", &kV12From10And11,
         With(kV11, "data\\chara01.png", "chara modded"), false, "完了しました。",
         kToldAfter + "data\\chara01.png: そのままにしました。", With(kV12, "data\\chara01.png", "chara modded")},
        {"two known builds, a mod of a replaced file and settings: one box", &kV12From10And11,
         With(With(kV11, "game.exe", "exe modded"), "config.ini", "volume=10"), false, "完了しました。",
         kToldAfter + "game.exe: バージョン 1.2 のファイルにしました。\nconfig.ini: そのままにしました。",
         With(kV12, "config.ini", "volume=10")},
        {"two known builds, run again over the played install: up to date, nothing told", &kV12From10And11,
         With(kV12, "config.ini", "volume=10"), false, "このゲームはすでに最新です（バージョン 1.2）。", "",
         With(kV12, "config.ini", "volume=10")},
        {"two known builds, a missing file: refused, no cumulative update named", &kV12From10And11,
         Without(kV11, "data\\chara01.png"), false, "アップデートは行われませんでした。",
         kNotFor10And11 + kFilesLost + kOtherVersionCumulative + kRefusedTail + kAt +
             "data\\chara01.png: ファイルがありません。",
         Without(kV11, "data\\chara01.png")},
        {"one known build, a missing file: refused", &kV12From11, Without(kV11, "data\\chara01.png"), false,
         "アップデートは行われませんでした。",
         kNotFor11 + kFilesLost + kOtherVersionOne + kRefusedTail + kAt + "data\\chara01.png: ファイルがありません。",
         Without(kV11, "data\\chara01.png")},
        {"one known build, a kept file changed: left as it is, untold", &kV12From11Keeping,
         With(kV11, "config.ini", "volume=10"), false, "完了しました。", "", With(kV12, "config.ini", "volume=10")},
        {"one known build, a kept file missing: put as shipped", &kV12From11Keeping, Without(kV11, "config.ini"),
         false, "完了しました。", "", kV12},
        {"a kept file changed, every mismatch refused: still left as it is", &kV12From11Keeping,
         With(kV11, "config.ini", "volume=10"), true, "完了しました。", "", With(kV12, "config.ini", "volume=10")},
        {"a kept file changed on a new install: up to date", &kV12From11Keeping, With(kV12, "config.ini", "volume=10"),
         false, "このゲームはすでに最新です（バージョン 1.2）。", "", With(kV12, "config.ini", "volume=10")},
        {"two known builds, settings changed, every mismatch refused", &kV12From10And11,
         With(kV11, "config.ini", "volume=10"), true, "アップデートは行われませんでした。",
         "下のファイルは、このアップデートが知っているどのバージョン（1.0、1.1、または 1.2）のものとも違います。"
         "ゲームやあなたが書き換えたか、改造されたか、壊れているようです。"
         "このアップデートは、そのようなファイルを置き換えないように作られています。\n"
         "元のファイルに戻すか、ゲームをインストールし直してから、もう一度「アップデート」を押してください。" +
             kRefusedTail + "\nインストール先: C:\\Game\nconfig.ini: 大きさが違います。",
         With(kV11, "config.ini", "volume=10")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemFiles files;
        ScriptedView view;
        row.update->Into(files, row.install);
        view.answers = {kAnswerNo};
        FormFields fields = row.update->Fields();
        fields.RefuseModified = row.refuseModified;
        RunUpdate(fields, files, view);
        // The last status tells whether the run completed, was refused, or found the game up to
        // date.
        EXPECT_EQ(view.statuses.back().Raw(), row.status);
        std::vector<std::string> boxes;
        for (const DisplayText& r : view.reports) boxes.push_back(r.Raw());
        EXPECT_EQ(boxes, row.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.box});
        // Kept files keep their changed bytes; replaced ones take 1.2's.
        EXPECT_EQ(Game(files), row.after);
    }
}

// Once the files stand (or were already new), the window is told the new
// version (it marks the uninstall entry); what it tells back goes into the
// box after 完了しました。, and the files stay updated.
TEST(UpdateRunManifest, TheWindowIsToldTheVersionTheFilesStandAt) {
    // The window's reply when told the version; it ends up in the box.
    const std::string line = "the entry's version not set";
    struct Row {
        const char* what;
        const ManifestUpdate* update;
        Build install;
        const char* reply;  // the window's
        const char* status;
        std::string box;
        bool told;  // the window was told the version
        Build after;
    } rows[] = {
        {"done, nothing to tell", &kV12From11, kV11, "", "完了しました。", "", true, kV12},
        {"done, the entry's version failed", &kV12From11, kV11, line.c_str(), "完了しました。",
         "アップデートが完了しました。\n" + line, true, kV12},
        {"done with a replaced mod: one box", &kV12From10And11, With(kV11, "game.exe", "exe modded"), line.c_str(),
         "完了しました。", kToldAfter + "game.exe: バージョン 1.2 のファイルにしました。\n\n" + line, true, kV12},
        {"already new", &kV12From11, kV12, line.c_str(), "このゲームはすでに最新です（バージョン 1.2）。", line, true,
         kV12},
        {"refused: not told", &kV12From11, kV10, line.c_str(), "アップデートは行われませんでした。",
         kNotFor11 + kChangedByYou + kOtherVersionOne + kRefusedTail + kAt + "data\\a.dat: 内容が違います。", false,
         kV10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemFiles files;
        ScriptedView view;
        // stoodReply is what the window answers when told the version; an empty reply adds nothing
        // to the box.
        view.stoodReply = DisplayText().Utf8(row.reply);
        view.answers = {kAnswerNo};
        row.update->Into(files, row.install);
        RunUpdate(row.update->Fields(), files, view);
        EXPECT_EQ(view.statuses.back().Raw(), row.status);
        std::vector<std::string> boxes;
        for (const DisplayText& r : view.reports) boxes.push_back(r.Raw());
        EXPECT_EQ(boxes, row.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.box});
        // stood records the versions the window was told; a refused run tells nothing.
        EXPECT_EQ(view.stood, row.told ? std::vector<std::string>{"1.2"} : std::vector<std::string>{});
        EXPECT_EQ(Game(files), row.after);
    }
    // Without a manifest no version is known: nothing is told.
    MemFiles files;
    ScriptedView view;
    files.files["C:\\Up\\\\a.dat"] = "new";
    files.files["C:\\Game\\a.dat"] = "old";
    // Fields without a manifest, so no version is known.
    RunUpdate(Fields("C:\\Game", {{"a.dat", ""}}), files, view);
    EXPECT_EQ(view.statuses.back().Raw(), "完了しました。");
    EXPECT_TRUE(view.stood.empty());
}

// A name whose case alone changes, on files found whatever the case as on
// Windows: the update ships the file under its new name (the maker lists
// the old build's file under it), and the installed name takes the new
// case, with or without new bytes; a second run finds it new.
TEST(UpdateRunManifest, ACaseOnlyRenameGivesTheInstalledFileTheNewName) {
    // Each row gives the old build's data\Title.ogg bytes and the new build's data\title.ogg
    // bytes.
    struct Row {
        const char* what;
        const char* before;  // the bytes of data\Title.ogg in 1.1
        const char* after;   // of data\title.ogg in 1.2
    } rows[] = {
        {"new bytes", "theme 1.1", "theme 1.2"},
        {"the same bytes", "theme", "theme"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Build old = With(kV11, "data\\Title.ogg", row.before);
        const Build fresh = With(kV12, "data\\title.ogg", row.after);
        ManifestUpdate update({{"1.1", old}}, fresh);
        // The case-only rename must not be removed, so removed is cleared.
        update.removed.clear();
        // The old build's file is listed under the new name, as the maker lists it for a case-only
        // rename.
        for (ManifestOld& o : update.manifest.old)
            if (o.file.path == "data\\Title.ogg") o.file.path = "data\\title.ogg";
        MemFiles files;
        // Files are found whatever their case, as on Windows.
        files.ignoreCase = true;
        ScriptedView view;
        view.answers = {kAnswerNo};
        update.Into(files, old);
        RunUpdate(update.Fields(), files, view);
        EXPECT_EQ(view.statuses.back().Raw(), "完了しました。");
        EXPECT_TRUE(view.reports.empty());
        // The installed name takes the new case even where the bytes are the same.
        EXPECT_EQ(Game(files), fresh);
        ScriptedView again;
        // The second run finds 1.2 exactly and reports it up to date.
        RunUpdate(update.Fields(), files, again);
        EXPECT_EQ(again.statuses.back().Raw(), "このゲームはすでに最新です（バージョン 1.2）。");
        EXPECT_EQ(Game(files), fresh);
    }
}

// A new build's empty folders (none of its files below them): made where
// the install lacks them, as the new build has them, and not asked again.
TEST(UpdateRunManifest, EmptyFoldersOfTheNewBuildAreMadeWhereMissing) {
    ManifestUpdate update({{"1.1", kV11}}, kV12);
    update.manifest.folders.push_back({"", "dlc\\"});
    update.manifest.folders.push_back({"", "dlc\\ep2\\"});
    update.manifest.folders.push_back({"", "saves\\"});
    const std::set<std::string> made = {"C:\\Game\\dlc\\", "C:\\Game\\dlc\\ep2\\", "C:\\Game\\saves\\"};
    struct Row {
        const char* what;
        Build install;
        std::set<std::string> folders;  // the install's own besides the data folder
        const char* status;
        std::string box;
    } rows[] = {
        {"all missing: made", kV11, {}, "完了しました。", ""},
        {"one there: the others made", kV11, {"C:\\Game\\dlc\\"}, "完了しました。", ""},
        {"all there, files new: up to date", kV12, made, "このゲームはすでに最新です（バージョン 1.2）。", ""},
        {"only the folders missing: made, not up to date", kV12, {}, "完了しました。", ""},
        {"a file where one goes: refused", With(kV11, "saves", "a file"), {}, "アップデートは行われませんでした。",
         "次のファイルをアップデートできませんでした。\nインストール先: C:\\Game\n"
         "saves\\: フォルダー（C:\\Game\\saves）を作る場所に、同じ名前のファイルがあります。"
         "そのファイルを別の場所に移してから、もう一度「アップデート」を押してください。" + kRefusedTail},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemFiles files;
        ScriptedView view;
        update.Into(files, row.install);
        // Adds the row's own folders on top of data\.
        files.folders.insert(row.folders.begin(), row.folders.end());
        view.answers = {kAnswerNo};
        // A snapshot of the folders, so a refused row can show that nothing was made.
        const auto before = files.folders;
        RunUpdate(update.Fields(), files, view);
        EXPECT_EQ(view.statuses.back().Raw(), row.status);
        std::vector<std::string> boxes;
        for (const DisplayText& r : view.reports) boxes.push_back(r.Raw());
        EXPECT_EQ(boxes, row.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.box});
        // Rows with no box must end with every one of the three folders.
        if (row.box.empty()) {
            for (const std::string& f : made) EXPECT_TRUE(files.folders.count(f)) << f;
        } else {
            // A refused run makes none of the folders.
            EXPECT_EQ(files.folders, before);
        }
    }
}

// An install already at 1.2 is neither asked nor written; only the check reads it.
TEST(UpdateRunManifest, AnUpToDateInstallIsNeitherAskedNorWritten) {
    MemFiles files;
    ScriptedView view;
    kFrom10And11.Into(files, k12);
    const auto before = files.files;
    RunUpdate(kFrom10And11.Fields(), files, view);
    EXPECT_EQ(files.files, before);
    for (const std::string& e : view.events) EXPECT_NE(e.rfind("ask ", 0), 0u) << e;
    // No stage, put or aside line of any kind appears in the log.
    for (const std::string& line : files.log)
        EXPECT_TRUE(line.rfind("stage", 0) != 0 && line.rfind("put", 0) != 0 && line.rfind("aside", 0) != 0) << line;
    EXPECT_FALSE(files.journal);
    EXPECT_EQ(view.events.back(), "disable");
    EXPECT_EQ(view.statuses.back().Raw(), "このゲームはすでに最新です（バージョン 1.2）。");
    // The bar full as it says so.
    auto said = std::find(view.events.begin(), view.events.end(), "status このゲームはすでに最新です（バージョン 1.2）。");
    ASSERT_NE(said, view.events.begin());
    // The event just before the up-to-date status is kFull.
    EXPECT_EQ(*(said - 1), kFull);
}

// The rows differ only in RefuseModified. With it off, hashes of replaced files are read late,
// after staging and before any aside; with it on, they are read before any staging.
TEST(UpdateRunManifest, AFileReplacedAnywayIsHashedOnlyOnceItsCopyIsStaged) {
    // Where nothing refuses a modded file, the hash of one that is replaced
    // anyway is read only once the copies are staged (on the writers),
    // before anything is put in place; one of the new size is first
    // compared with the new file, and not written where it equals it.
    // REFUSEMODIFIED needs every hash before anything is staged.
    struct Logging : MemFiles {
        // Logs each hash read, then delegates, so reads are ordered among the other log lines.
        std::string HashOf(const Path& path, const KeepAlive& keepAlive) override {
            log.push_back("hash " + path);
            return MemFiles::HashOf(path, keepAlive);
        }
    };
    const std::string exe = "C:\\Game\\game.exe", a = "C:\\Game\\data\\a.dat", b = "C:\\Game\\data\\b.dat";
    struct Row {
        const char* what;
        bool refuseModified;
        bool late;  // the hashes of game.exe and a.dat read after staging
    } rows[] = {
        {"modded files told", false, true},
        {"modded files refused", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Logging files;
        ScriptedView view;
        view.answers = {kAnswerNo};
        // b.dat new already (1.1's = 1.2's); game.exe of the new size, a.dat of 1.1's.
        kFrom10And11.Into(files, k11);
        FormFields fields = kFrom10And11.Fields();
        fields.RefuseModified = row.refuseModified;
        RunUpdate(fields, files, view);
        EXPECT_EQ(Game(files), k12);
        auto at = [&](const std::string& line) {
            return std::find(files.log.begin(), files.log.end(), line) - files.log.begin();
        };
        // n is the log's size; at() returns n for a line that never appears.
        const auto n = static_cast<std::ptrdiff_t>(files.log.size());
        const auto firstStage = std::find_if(files.log.begin(), files.log.end(),
                                             [](const std::string& l) { return l.rfind("stage ", 0) == 0; }) -
                                files.log.begin();
        const auto firstAside = std::find_if(files.log.begin(), files.log.end(),
                                             [](const std::string& l) { return l.rfind("aside ", 0) == 0; }) -
                                files.log.begin();
        // game.exe and a.dat are each hashed exactly once, at the point the row expects.
        for (const std::string& target : {exe, a}) {
            ASSERT_LT(at("hash " + target), n) << target;
            EXPECT_EQ(std::count(files.log.begin(), files.log.end(), "hash " + target), 1) << target;
            if (row.late) {
                EXPECT_GT(at("hash " + target), at("finish staging")) << target;
                EXPECT_LT(at("hash " + target), firstAside) << target;
            } else {
                EXPECT_LT(at("hash " + target), firstStage) << target;
            }
        }
        if (row.late) {
            // Of the new size: compared, neither hashed nor staged where equal.
            EXPECT_LT(at("compare C:\\Up\\\\game\\data\\b.dat " + b), n);
            EXPECT_LT(at("compare C:\\Up\\\\game\\game.exe " + exe), firstStage);
            // b.dat equals the new file, so it is compared and never hashed.
            EXPECT_EQ(at("hash " + b), n);
        }
        // b.dat is never staged either.
        EXPECT_EQ(at("stage C:\\Up\\\\game\\data\\b.dat > " + b), n);
        EXPECT_TRUE(view.reports.empty());
    }
}

// Reads only what decides the version. a.dat, modded to a size no build has, is not hashed, and
// neither is big.pak.
TEST(UpdateRunManifest, WhatTheCheckReads) {
    // The targets are read where their size is one the manifest knows;
    // relied-on files where they are small or executables; nothing else.
    MemFiles files;
    ScriptedView view;
    view.answers = {kAnswerNo};
    kFrom11.Into(files, With(k11, "data\\a.dat", "a modded, of another size"));
    RunUpdate(kFrom11.Fields(), files, view);
    std::set<std::string> hashed(files.hashed.begin(), files.hashed.end());
    // The expected reads: game.exe, old.dat, b.dat, c.dat and e.dat.
    EXPECT_EQ(hashed, (std::set<std::string>{"C:\\Game\\game.exe", "C:\\Game\\old.dat", "C:\\Game\\data\\b.dat",
                                             "C:\\Game\\data\\c.dat", "C:\\Game\\data\\e.dat"}));
    // No path repeats in hashed.
    EXPECT_EQ(files.hashed.size(), hashed.size());  // each once
    EXPECT_EQ(Game(files), k12);
}

// An in-place write whose bytes do not match the manifest is put back. The box ends with the
// put-back sentence rather than the nothing-changed one.
TEST(UpdateRunManifest, AFileWrittenInPlaceWhoseBytesDifferIsPutBack) {
    MemFiles files;
    ScriptedView view;
    view.answers = {kAnswerNo};
    kFrom11.Into(files, k11);
    // The garbled write happens in place, so its bytes are checked after writing.
    files.noWrite = {"C:\\Game\\data\\"};  // nothing can be made beside a.dat: it is written over in place
    files.garbled = {"C:\\Game\\data\\a.dat"};
    const auto before = files.files;
    RunUpdate(kFrom11.Fields(), files, view);
    EXPECT_EQ(InstallPart(files.files), InstallPart(before));
    ASSERT_EQ(view.reports.size(), 1u);
    EXPECT_EQ(view.reports[0].Raw(),
              "次のファイルをアップデートできませんでした。\nインストール先: C:\\Game\ndata\\a.dat" + kWrittenWrong +
                  "\n変更したファイルはすべて元に戻しました。");
}

// Each unusable manifest is refused before even the staging folder is opened.
TEST(UpdateRunManifest, AManifestThatCantBeUsedRefusesBeforeAnythingIsOpened) {
    struct Row {
        const char* what;
        std::string name;                 // MANIFEST=
        std::optional<std::string> text;  // the file; none: absent
        bool unreadable;
        std::string words;  // after "アップデートの内容の一覧（name）"
    } rows[] = {
        {"missing", "manifest.txt", std::nullopt, false, "が見つかりません。"},
        {"unreadable", "manifest.txt", "", true, "を読み込めませんでした。"},
        {"malformed", "manifest.txt", "tamsork-manifest\t1\nversion\t1.2\nfile\t12\tabc\tgame.exe\n", false,
         "の内容が正しくありません。"},
        {"of a newer form", "manifest.txt", "tamsork-manifest\t2\n", false, "の内容が正しくありません。"},
        {"out of the update folder", "..\\manifest.txt", ManifestText(kFrom11.manifest), false,
         "の場所が、アップデートのフォルダーの外を指しています。"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemFiles files;
        ScriptedView view;
        kFrom11.Into(files, k11);
        // The shipped manifest is removed; each row puts its own text, if any, under its own name.
        files.files.erase("C:\\Up\\\\manifest.txt");
        if (row.text) files.files["C:\\Up\\\\" + row.name] = *row.text;
        if (row.unreadable) files.unreadable.insert("C:\\Up\\\\" + row.name);
        FormFields fields = kFrom11.Fields();
        // The name may point outside the update folder, which is one of the rows.
        fields.Manifest = row.name;
        const auto before = files.files;
        RunUpdate(fields, files, view);
        EXPECT_EQ(files.files, before);
        // An empty log means nothing was opened.
        EXPECT_TRUE(files.log.empty()) << files.log.front();  // not even the staging folder
        ASSERT_EQ(view.reports.size(), 1u);
        EXPECT_EQ(view.reports[0].Raw(), "アップデートの内容の一覧（" + row.name + "）" + row.words +
                                             "ダウンロードしたファイルが壊れているか、足りないようです。\n" + kDownload +
                                             kRefusedTail);
    }
}

// A new file shorter than the manifest says is found before any question, though every entry asks
// for a backup.
TEST(UpdateRunManifest, ANewFileCutShortInTheDownloadIsToldBeforeAnyQuestion) {
    MemFiles files;
    ScriptedView view;
    kFrom11.Into(files, k11);
    FormFields fields = kFrom11.Fields();
    for (int i = 0; i < fields.FileCount; ++i) fields.FileBackup[i] = true;
    // Keeps only the start of 1.2's a.dat, so its size differs from the manifest.
    files.files["C:\\Up\\\\game\\data\\a.dat"] = "a 1.2";  // "a 1.2 longer" cut short
    const auto before = files.files;
    RunUpdate(fields, files, view);
    EXPECT_EQ(files.files, before);
    for (const std::string& e : view.events) EXPECT_NE(e.rfind("ask ", 0), 0u) << e;
    ASSERT_EQ(view.reports.size(), 1u);
    EXPECT_EQ(view.reports[0].Raw(),
              "アップデートのファイルが、その内容の一覧（manifest.txt）と合いません。"
              "ダウンロードしたファイルが壊れているか、足りないようです。\n" +
                  kDownload + kRefusedTail + "\ndata\\a.dat: 大きさが違います。");
}

// An init.ini entry missing from the manifest, and a manifest file missing from the download, are
// both listed in one box.
TEST(UpdateRunManifest, AnUpdateWhoseFilesTheManifestDoesNotListIsRefused) {
    MemFiles files;
    ScriptedView view;
    kFrom11.Into(files, k11);
    FormFields fields = kFrom11.Fields();
    files.files["C:\\Up\\\\extra.dat"] = "extra";
    fields.FileName[fields.FileCount++] = "extra.dat";  // in init.ini, not in the manifest
    // d.dat is still in the fields, but its source is gone.
    files.files.erase("C:\\Up\\\\game\\data\\d.dat");    // in the manifest, missing from the download
    const auto before = files.files;
    RunUpdate(fields, files, view);
    EXPECT_EQ(files.files, before);
    ASSERT_EQ(view.reports.size(), 1u);
    EXPECT_EQ(view.reports[0].Raw(),
              "アップデートのファイルが、その内容の一覧（manifest.txt）と合いません。"
              "ダウンロードしたファイルが壊れているか、足りないようです。\n" +
                  kDownload + kRefusedTail +
                  "\ndata\\d.dat: アップデートの新しいファイルがありません。"
                  "\nextra.dat: アップデートの内容の一覧に載っていません。");
}

// CheckInstall reads relied-on files in a set order until the budget is spent: executables first,
// then the smallest.
TEST(ManifestCheck, ReliedOnFilesAreReadWithinTheBudgetExecutablesFirstThenTheSmallest) {
    // The update writes 16 bytes: the budget is its least, kHashBudget.
    MemFiles files;
    Manifest m;
    m.version = "2";
    m.accepts = {"1"};
    // Each added file is installed and listed with its size and SHA-256.
    auto add = [&](const std::string& path, const std::string& bytes) {
        files.files["C:\\Game\\" + path] = bytes;
        m.files.push_back({path, bytes.size(), Sha256Of(bytes)});
    };
    const std::string mib(1u << 20, 'd');
    for (int i = 0; i < 6; ++i) add("d" + std::to_string(i) + ".dat", mib);
    add("small.dat", std::string(kHashBudget / 8, 's'));
    add("game.exe", std::string(kHashBudget / 2, 'x'));
    add("movie.pak", std::string(kCheapHashSize + 1, 'm'));
    // new.dat is the file the update writes: 16 bytes in the new build and 5 in the old one.
    m.files.push_back({"new.dat", 16, Sha256Of(std::string(16, 'n'))});
    m.old.push_back({"1", {"new.dat", 5, Sha256Of("old n")}});
    files.files["C:\\Game\\new.dat"] = "old n";
    // new.dat's installed bytes match the old build, so nothing is wrong or modified.
    ManifestCheck c = CheckInstall(m, "C:\\Game\\", {{"new.dat"}}, files, [] {});
    EXPECT_TRUE(c.wrong.empty());
    EXPECT_TRUE(c.modified.empty());
    // game.exe (half the budget), small.dat (an eighth), one of the 1 MiB
    // files (a quarter); the next would pass it.
    EXPECT_EQ(files.hashed, (std::vector<std::string>{"C:\\Game\\new.dat", "C:\\Game\\game.exe", "C:\\Game\\small.dat",
                                                      "C:\\Game\\d0.dat"}));
}

// Of a relied-on file whose hash is not read (too big, or past the budget)
// only the size speaks: where the file is not the install's own (a link, a
// second name of another's file), a right size must not let it count.
TEST(ManifestCheck, AReliedOnFileJudgedByItsSizeCountsOnlyWhereItIsTheInstallsOwn) {
    // Answers IsOwnFile from notOwn and records each path asked.
    struct NotOwnFiles : MemFiles {
        std::set<std::string> notOwn;
        std::vector<std::string> asked;
        // Returns false only for paths placed in notOwn.
        bool IsOwnFile(const Path& path) override {
            asked.push_back(path);
            return notOwn.count(path) == 0;
        }
    };
    struct Row {
        const char* what;
        std::vector<std::string> notOwn;  // below C:\Game
        std::vector<std::string> linked;  // the findings expected
    } rows[] = {
        {"all the install's own", {}, {}},
        {"a big one is another's", {"movie.pak"}, {"movie.pak"}},
        {"one past the budget is another's", {"d3.dat"}, {"d3.dat"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        NotOwnFiles files;
        for (const std::string& p : row.notOwn) files.notOwn.insert("C:\\Game\\" + p);
        Manifest m;
        m.version = "2";
        m.accepts = {"1"};
        auto add = [&](const std::string& path, const std::string& bytes) {
            files.files["C:\\Game\\" + path] = bytes;
            m.files.push_back({path, bytes.size(), Sha256Of(bytes)});
        };
        for (int i = 0; i < 6; ++i) add("d" + std::to_string(i) + ".dat", std::string(1u << 20, 'd'));
        add("small.dat", std::string(16, 's'));
        add("movie.pak", std::string(kCheapHashSize + 1, 'm'));
        m.files.push_back({"new.dat", 16, Sha256Of(std::string(16, 'n'))});
        m.old.push_back({"1", {"new.dat", 5, Sha256Of("old n")}});
        files.files["C:\\Game\\new.dat"] = "old n";
        // movie.pak is too big to hash and d3 to d5 fall past the budget, so only their sizes and
        // ownership are checked.
        ManifestCheck c = CheckInstall(m, "C:\\Game\\", {{"new.dat"}}, files, [] {});
        std::vector<std::string> linked;
        for (const ManifestFinding& f : c.wrong) {
            // Each finding for a not-own file is kLinked.
            EXPECT_EQ(f.finding, ManifestFault::kLinked) << f.path;
            linked.push_back(f.path);
        }
        EXPECT_EQ(linked, row.linked);
        EXPECT_TRUE(c.modified.empty());
        // Each one judged by its size was asked.
        for (const char* p : {"movie.pak", "d3.dat", "d4.dat", "d5.dat"})
            EXPECT_NE(std::find(files.asked.begin(), files.asked.end(), std::string("C:\\Game\\") + p), files.asked.end()) << p;
    }
}

namespace {

// A build in which a file becomes a folder (data\font, with a file in it
// now) and a folder becomes a file (manual\, with a sub-folder, gives way
// to the file manual); game.exe is changed with its backup; [DELETE] lists
// the old files and folders, one of them already gone.
struct TypeChange {
    std::map<std::string, std::string> files = {
        {"C:\\Up\\\\game\\data\\font\\body.ttf", "new body"},
        {"C:\\Up\\\\game\\manual", "new manual"},
        {"C:\\Up\\\\game\\game.exe", "new exe"},
        {"C:\\Game\\data\\font", "old font"},
        {"C:\\Game\\manual\\a.txt", "old a"},
        {"C:\\Game\\manual\\sub\\b.txt", "old b"},
        {"C:\\Game\\game.exe", "old exe"},
    };
    // After the run, data\font is a folder holding body.ttf, manual is a file, and backup.game.exe
    // holds the old exe.
    std::map<std::string, std::string> updated = {
        {"C:\\Up\\\\game\\data\\font\\body.ttf", "new body"},
        {"C:\\Up\\\\game\\manual", "new manual"},
        {"C:\\Up\\\\game\\game.exe", "new exe"},
        {"C:\\Game\\data\\font\\body.ttf", "new body"},
        {"C:\\Game\\manual", "new manual"},
        {"C:\\Game\\game.exe", "new exe"},
        {"C:\\Game\\backup.game.exe", "old exe"},
    };
    FormFields fields = [] {
        // body.ttf goes into data\font\, where a file sits now; manual becomes a file where a
        // folder was.
        FormFields f = Fields("C:\\Game", {{"body.ttf", "data\\font\\"}, {"manual", ""}, {"game.exe", "", true}});
        f.FileFrom[0] = "game\\data\\font\\body.ttf";
        f.FileNewFolder[0] = true;
        f.FileFrom[1] = "game\\manual";
        f.FileFrom[2] = "game\\game.exe";
        // Appends one [DELETE] line; folder marks a folder rather than a file.
        auto remove = [&](const char* name, const char* path, bool folder) {
            f.DeleteName[f.DeleteCount] = name;
            f.DeletePath[f.DeleteCount] = path;
            f.DeleteFolder[f.DeleteCount] = folder;
            ++f.DeleteCount;
        };
        // The file data\font goes, clearing the way for the folder of the same name.
        remove("font", "data\\", false);
        remove("a.txt", "manual\\", false);
        remove("b.txt", "manual\\sub\\", false);
        remove("c.txt", "manual\\sub\\", false);  // gone already
        // sub is listed before manual, its parent.
        remove("sub", "manual\\", true);
        remove("manual", "", true);
        remove("old", "", true);  // gone already
        return f;
    }();
    void Into(MemFiles& m) const {
        m.files = files;
        // The install's folders, including both levels of manual\.
        m.folders.insert({"C:\\Game\\data\\", "C:\\Game\\manual\\", "C:\\Game\\manual\\sub\\"});
    }
    static std::set<std::string> FoldersBefore() {
        return {"C:\\Game\\", "C:\\Up\\", "C:\\Temp\\", "C:\\Game\\data\\", "C:\\Game\\manual\\",
                "C:\\Game\\manual\\sub\\"};
    }
    static std::set<std::string> FoldersAfter() {
        return {"C:\\Game\\", "C:\\Up\\", "C:\\Temp\\", "C:\\Game\\data\\", "C:\\Game\\data\\font\\"};
    }
};

// The install part of m's files outside the staging folder.
std::map<std::string, std::string> Outside(const MemFiles& m) {
    // Leaves out the update folder and the staging folder.
    std::map<std::string, std::string> out;
    for (const auto& [path, bytes] : InstallPart(m.files))
        if (path.rfind(kStaging, 0) != 0) out[path] = bytes;
    return out;
}

// True where the run asked any question.
bool Asked(const ScriptedView& view) {
    return std::any_of(view.events.begin(), view.events.end(),
                       [](const std::string& e) { return e.rfind("ask ", 0) == 0; });
}

}  // namespace

// The run's order is removals first (files, then folders deepest first), then the new folders,
// then the new files.
TEST(UpdateRunTypeChange, AFileBecomesAFolderAndAFolderAFileInOneRun) {
    TypeChange change;
    MemFiles files;
    ScriptedView view;
    change.Into(files);
    view.answers = {kAnswerYes};
    RunUpdate(change.fields, files, view);
    EXPECT_TRUE(view.reports.empty()) << view.reports[0].Raw();
    EXPECT_EQ(files.files, change.updated);
    EXPECT_EQ(RealFolders(files), TypeChange::FoldersAfter());
    EXPECT_EQ(view.events.back(), "disable");
    // Removals first (files, then folders deepest first), then the new
    // folders, then the new files.
    std::vector<std::string> order;
    for (const std::string& line : files.log)
        if (line.rfind("mkdir ", 0) == 0 || line.rfind("rmdir ", 0) == 0 || line.rfind("put ", 0) == 0 ||
            line.rfind("aside ", 0) == 0)
            order.push_back(line);
    // game.exe's backup is put before game.exe is moved aside and replaced.
    EXPECT_EQ(order, (std::vector<std::string>{
                         "aside C:\\Game\\data\\font", "aside C:\\Game\\manual\\a.txt",
                         "aside C:\\Game\\manual\\sub\\b.txt", "rmdir C:\\Game\\manual\\sub\\",
                         "rmdir C:\\Game\\manual\\", "mkdir C:\\Game\\data\\font\\",
                         "put C:\\Game\\data\\font\\body.ttf", "put C:\\Game\\manual", "put C:\\Game\\backup.game.exe",
                         "aside C:\\Game\\game.exe", "put C:\\Game\\game.exe"}))
        << ::testing::PrintToString(order);

    // A second run finds everything done and changes nothing.
    ScriptedView again;
    RunUpdate(change.fields, files, again);
    EXPECT_EQ(files.files, change.updated);
    EXPECT_EQ(RealFolders(files), TypeChange::FoldersAfter());
    // The second run shows no box.
    EXPECT_TRUE(again.reports.empty());
}

TEST(UpdateRunTypeChange, FailingAnyStepLeavesFilesAndFoldersAsTheyWereOrAllNew) {
    TypeChange change;
    std::map<std::string, int> counts = CallsOfACleanRun(change);
    EXPECT_EQ(counts["rmdir"], 2);
    EXPECT_EQ(counts["mkdir"], 1);
    int rolledBack = 0, stood = 0;
    FailEachCall(change, counts, [&](MemFiles& files, ScriptedView& view) {
        // A run ended as done is fully new outside the staging folder.
        if (view.events.back() == "disable") {
            EXPECT_EQ(Outside(files), InstallPart(change.updated));
            EXPECT_EQ(RealFolders(files), TypeChange::FoldersAfter());
            ++stood;
        } else {
            // Any other run is exactly the start, folders included.
            EXPECT_EQ(files.files, change.files);
            EXPECT_EQ(RealFolders(files), TypeChange::FoldersBefore());
            EXPECT_FALSE(files.journal);
            ++rolledBack;
        }
    });
    EXPECT_EQ(stood, 5);  // the removals of the four kept originals and of the journal
    // Most failures roll back.
    EXPECT_GT(rolledBack, 15);
}

// Kills at each change. A copy of the files must finish in one run; the original is first
// recovered by a refused run, and must show the old build or the new one before a final run
// completes.
TEST(UpdateRunTypeChange, KilledAtAnyMomentTheNextRunPutsBackAllOrFindsAllNew) {
    TypeChange change;
    int putBack = 0;
    int changes = KillAtEachChange(change, {kAnswerYes}, [&](MemFiles& files, ScriptedView&) {
        {
            // Straight on: the next run completes.
            MemFiles next = files;
            ScriptedView again;
            again.answers = {kAnswerYes};
            // Runs on a copy, so the original killed files stay for the rest of the check.
            RunUpdate(change.fields, next, again);
            EXPECT_TRUE(again.reports.empty()) << again.reports[0].Raw();
            EXPECT_EQ(next.files, change.updated);
            EXPECT_EQ(RealFolders(next), TypeChange::FoldersAfter());
        }
        // The next run plays the journal back, then its check refuses (the
        // new game.exe can't be read now): what the journal left stands.
        files.unreadable.insert("C:\\Up\\\\game\\game.exe");
        // This run plays back the journal and is then refused by its check, so what remains is
        // what the playback made.
        ScriptedView refused;
        RunUpdate(change.fields, files, refused);
        EXPECT_FALSE(files.journal);
        // Compared on the install side, outside the staging folder.
        const bool before = Outside(files) == InstallPart(change.files);
        if (before) {
            EXPECT_EQ(RealFolders(files), TypeChange::FoldersBefore());
            ++putBack;
        } else {
            EXPECT_EQ(Outside(files), InstallPart(change.updated));
            EXPECT_EQ(RealFolders(files), TypeChange::FoldersAfter());
        }
        // And a run after that completes.
        files.unreadable.clear();
        ScriptedView again;
        again.answers = {kAnswerYes};
        RunUpdate(change.fields, files, again);
        EXPECT_EQ(Outside(files), InstallPart(change.updated));
        EXPECT_EQ(RealFolders(files), TypeChange::FoldersAfter());
        EXPECT_EQ(again.events.back(), "disable");
    });
    EXPECT_GT(changes, 15);
    EXPECT_GT(putBack, 15);  // the folders removed and the files moved aside all came back
    // Some kills came late enough that the install was already new.
    EXPECT_LT(putBack, changes);
}

// Each row adds something that blocks the new layout. The check must refuse with its own sentence
// before anything is asked or changed.
TEST(UpdateRunTypeChange, WhatStandsInTheWayAndStaysIsRefusedBeforeAnythingIsAsked) {
    struct Row {
        const char* what;
        std::function<void(MemFiles&)> setUp;
        const char* expected;
    } rows[] = {
        {"a file of the player's in a folder that becomes a file",
         [](MemFiles& m) { m.files["C:\\Game\\manual\\memo.txt"] = "mine"; },
         "\nmanual: 同じ名前のフォルダー（C:\\Game\\manual）があるため、新しいファイルを置けません。"
         "このフォルダーには、アップデートで削除されないファイル（ご自分で入れたものなど）が残っています。"
         "中のファイルが必要なら別の場所に移してから、このフォルダーを削除し、もう一度「アップデート」を押してください。"},
        {"a folder of the player's where a new file goes",
         [](MemFiles& m) { m.folders.insert("C:\\Game\\game.exe\\"); m.files.erase("C:\\Game\\game.exe"); },
         "\ngame.exe: 同じ名前のフォルダー（C:\\Game\\game.exe）があるため、新しいファイルを置けません。"
         "このフォルダーはアップデートでは削除されません。"},
        {"a file that stays where a new folder goes",
         [](MemFiles& m) { m.files["C:\\Game\\data\\font"] = "mine"; },
         nullptr},  // set below: [DELETE] does not list it
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        TypeChange change;
        MemFiles files;
        ScriptedView view;
        change.Into(files);
        row.setUp(files);
        FormFields fields = change.fields;
        // Rows with no fixed text build theirs below.
        std::string expected = row.expected ? row.expected : "";
        if (!row.expected) {
            // Changing DeleteName[0] leaves data\font a file that stays.
            fields.DeleteName[0] = "other";  // data\font no longer removed
            expected = "\ndata\\font\\body.ttf: フォルダー（C:\\Game\\data\\font）を作る場所に、同じ名前のファイルがあります。"
                       "そのファイルを別の場所に移してから、もう一度「アップデート」を押してください。";
        }
        const auto before = files.files;
        const auto folders = RealFolders(files);
        RunUpdate(fields, files, view);
        EXPECT_EQ(files.files, before);
        EXPECT_EQ(RealFolders(files), folders);
        // Refused before any backup question.
        EXPECT_FALSE(Asked(view));
        ASSERT_EQ(view.reports.size(), 1u);
        EXPECT_NE(view.reports[0].Raw().find(expected), std::string::npos) << view.reports[0].Raw();
    }
}

// A [DELETE] folder that still holds a player's file stays, along with its parent, with no box.
// The listed files inside it are still removed.
TEST(UpdateRunTypeChange, AFolderOfDeleteThatStillHoldsSomethingStaysWithoutAWord) {
    TypeChange change;
    MemFiles files;
    change.Into(files);
    FormFields fields = change.fields;
    fields.FileName[1] = "readme.txt";  // nothing takes manual's name
    fields.FileFrom[1] = "game\\readme.txt";
    files.files["C:\\Up\\\\game\\readme.txt"] = "readme";
    files.files["C:\\Game\\manual\\sub\\save.dat"] = "mine";
    ScriptedView view;
    view.answers = {kAnswerYes};
    RunUpdate(fields, files, view);
    EXPECT_TRUE(view.reports.empty());
    EXPECT_EQ(view.events.back(), "disable");
    EXPECT_EQ(files.files["C:\\Game\\manual\\sub\\save.dat"], "mine");
    EXPECT_TRUE(files.folders.count("C:\\Game\\manual\\sub\\"));
    EXPECT_TRUE(files.folders.count("C:\\Game\\manual\\"));
    EXPECT_FALSE(files.files.count("C:\\Game\\manual\\a.txt"));
}

// A name listed both to write and to remove, matched whatever the case, refuses the run and names
// both entries.
TEST(UpdateRunEntries, ATargetBothWrittenAndRemovedIsRefusedNamingBothEntries) {
    MemFiles files;
    files.files = {{"C:\\Up\\\\game.exe", "new"}, {"C:\\Game\\game.exe", "old"}};
    FormFields f = Fields("C:\\Game", {{"readme.txt", ""}, {"game.exe", "", true}});
    files.files["C:\\Up\\\\readme.txt"] = "r";
    f.DeleteName[0] = "old.dat";
    f.DeleteName[1] = "GAME.EXE";  // one name for Windows
    f.DeleteCount = 2;
    ScriptedView view;
    RunUpdate(f, files, view);
    EXPECT_EQ(files.files["C:\\Game\\game.exe"], "old");
    // Refused before even the staging folder is opened.
    EXPECT_TRUE(files.log.empty()) << files.log[0];  // not even the staging folder
    EXPECT_FALSE(Asked(view));
    ASSERT_EQ(view.reports.size(), 1u);
    EXPECT_EQ(view.reports[0].Raw(),
              "次のファイルをアップデートできませんでした。\nインストール先: C:\\Game\n"
              "game.exe: init.ini の [FILES] の NAME2（game.exe）と [DELETE] の NAME2（GAME.EXE）が同じファイルを"
              "指しています。新しいファイルを置いてすぐに削除することになるため、アップデートを中止しました。"
              "アップデートの配布元に知らせてください。\nファイルは何も変更されていません。");
    // "enable" comes right before the box.
    EXPECT_EQ(view.events[view.events.size() - 2], "enable");
}

TEST(UpdateRunEntries, MissingNewFilesOfAnIncompleteUpdateFolderAreRefusedBeforeAnythingIsAsked) {
    struct Row {
        const char* what;
        std::vector<std::string> present;  // new files in C:\Up\ (by FROM or name)
        bool withFrom;
        std::string names;  // listed, or empty: the run goes on
    } rows[] = {
        {"an entry with FROM whose file is missing", {"a.dat", "game\\c.dat"}, true, "\ngame\\b.dat"},
        {"every file missing, entries with FROM", {}, true, "\na.dat\ngame\\b.dat\ngame\\c.dat"},
        {"every file missing, entries without FROM", {}, false, "\na.dat\nb.dat\nc.dat"},
        {"a hand-written entry without FROM missing", {"a.dat", "c.dat"}, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemFiles files;
        files.files = {{"C:\\Game\\a.dat", "old a"}};
        for (const std::string& p : row.present) files.files["C:\\Up\\\\" + p] = "new";
        FormFields f = Fields("C:\\Game", {{"a.dat", "", true}, {"b.dat", ""}, {"c.dat", ""}});
        if (row.withFrom) {
            f.FileFrom[1] = "game\\b.dat";
            f.FileFrom[2] = "game\\c.dat";
        }
        ScriptedView view;
        view.answers = {kAnswerNo};
        RunUpdate(f, files, view);
        // Without FROM, one missing new file passes while all of them missing is refused; with
        // FROM, any missing one is refused.
        if (row.names.empty()) {
            EXPECT_EQ(view.events.back(), "disable");
            EXPECT_TRUE(view.reports.empty());
            continue;
        }
        EXPECT_EQ(files.files["C:\\Game\\a.dat"], "old a");
        EXPECT_TRUE(files.log.empty()) << files.log[0];
        EXPECT_FALSE(Asked(view));
        ASSERT_EQ(view.reports.size(), 1u);
        // The box lists the missing paths as written, FROM where set and the name otherwise.
        EXPECT_EQ(view.reports[0].Raw(), "アップデートのファイルが見つかりません。\nアップデートのフォルダー: C:\\Up" +
                                             row.names +
                                             "\nzip ファイルの一部だけが展開されているようです。zip ファイルをすべて"
                                             "展開し直してから、もう一度「アップデート」を押してください。\n"
                                             "ファイルは何も変更されていません。");
        EXPECT_EQ(view.events[view.events.size() - 2], "enable");
    }
}
