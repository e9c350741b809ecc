#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "core/update.h"

using namespace tamsork;

namespace {

// Files in memory. Folders must be listed to be written into; the run must
// never create one.
class MemFiles : public UpdateFiles {
public:
    std::map<std::string, std::string> files;
    std::set<std::string> folders{"C:\\Game\\", "C:\\Up\\"};
    std::set<std::string> refused;   // targets whose replacement fails
    std::set<std::string> unreadable;
    std::vector<std::string> log;    // copies, in order
    std::vector<std::string> programFolders{"C:\\Up\\"};
    int folderCalls = 0;
    bool throwOnCopy = false;

    Path ProgramFolder() override {
        size_t i = std::min<size_t>(folderCalls++, programFolders.size() - 1);
        return programFolders[i];
    }
    bool FileExists(const Path& path) override { return files.count(path) != 0; }
    bool ReadWholeFile(const Path& path, std::string& content) override {
        if (!files.count(path) || unreadable.count(path)) return false;
        content = files[path];
        return true;
    }
    bool SameContent(const Path& a, const Path& b, const KeepAlive& keepAlive) override {
        keepAlive();
        log.push_back("compare " + a + " " + b);
        if (unreadable.count(a) || unreadable.count(b) || !files.count(a) || !files.count(b)) return false;
        return files[a] == files[b];
    }
    bool CopyReplace(const Path& source, const Path& target, const KeepAlive& keepAlive,
                     DisplayText& reason) override {
        if (throwOnCopy) throw std::bad_alloc();
        keepAlive();
        log.push_back("copy " + source + " > " + target);
        if (!files.count(source) || unreadable.count(source)) {
            reason.Utf8("source unreadable");
            return false;
        }
        if (!folders.count(FolderOf(target))) {
            reason.Utf8("path not found");
            return false;
        }
        if (refused.count(target)) {
            reason.Utf8("in use");
            return false;
        }
        files[target] = files[source];
        return true;
    }
};

// Records what the window is told, and answers the backup questions from a
// script.
class ScriptedView : public UpdateView {
public:
    std::deque<int> answers;
    std::vector<std::string> events;
    std::vector<DisplayText> statuses;
    int keepAlives = 0;

    void SetStatus(const DisplayText& text) override {
        statuses.push_back(text);
        events.push_back("status " + text.Raw());
    }
    void SetProgressRange(int min, int max) override {
        events.push_back("range " + std::to_string(min) + ".." + std::to_string(max));
    }
    void SetProgress(int position) override { events.push_back("pos " + std::to_string(position)); }
    int AskBackup(const DisplayText& question) override {
        events.push_back("ask " + question.Raw());
        EXPECT_FALSE(answers.empty()) << "unexpected question";
        if (answers.empty()) return kAnswerCancel;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    void ReportFailures(const DisplayText& message) override { events.push_back("report " + message.Raw()); }
    void SetUpdateEnabled(bool enabled) override { events.push_back(enabled ? "enable" : "disable"); }
    void KeepAlive() override { ++keepAlives; }
};

struct Entry {
    std::string name, path;
    bool backup = false;
};

FormFields Fields(const std::string& appPath, const std::vector<Entry>& entries) {
    FormFields f;
    f.AppPath = appPath;
    for (const Entry& e : entries) {
        f.FileName[f.FileCount] = e.name;
        f.FilePath[f.FileCount] = e.path;
        f.FileBackup[f.FileCount] = e.backup;
        ++f.FileCount;
    }
    return f;
}

std::string Ask(const std::string& name) {
    return "ask " + name + "のバックアップを取りますか？\n*アンインストーラーでは削除されません。";
}
std::string Updating(const std::string& name) { return "status " + name + "をアップデート中"; }
const std::string kDone = "status 完了しました。";
const std::string kFailed = "status アップデートできなかったファイルがあります。";
const std::string kReportHead = "report 次のファイルをアップデートできませんでした。";

class UpdateRun : public ::testing::Test {
protected:
    MemFiles files;
    ScriptedView view;
    void Run(const FormFields& f) { RunUpdate(f, files, view, CodePage932()); }
};

TEST_F(UpdateRun, WalksTheListAskingAndBackingUpOnYesOnly) {
    files.files = {
        {"C:\\Up\\\\a.dat", "new a"}, {"C:\\Up\\\\b.dat", "new b"}, {"C:\\Up\\\\c.dat", "new c"},
        {"C:\\Up\\\\d.dat", "new d"}, {"C:\\Game\\a.dat", "old a"}, {"C:\\Game\\b.dat", "old b"},
        {"C:\\Game\\c.dat", "old c"}, {"C:\\Game\\d.dat", "old d"}, {"C:\\Game\\backup.a.dat", "older a"},
    };
    view.answers = {kAnswerYes, kAnswerNo, kAnswerCancel};
    Run(Fields("C:\\Game\\", {{"a.dat", "", true}, {"b.dat", "", true}, {"c.dat", "", true}, {"d.dat", ""}}));

    std::vector<std::string> expected = {
        "range 0..4",
        Updating("a.dat"), Ask("a.dat"), "pos 1",
        Updating("b.dat"), Ask("b.dat"), "pos 2",
        Updating("c.dat"), Ask("c.dat"), "pos 3",  // Cancel skips this backup only
        Updating("d.dat"), "pos 4",
        kDone, "disable",
    };
    EXPECT_EQ(view.events, expected);
    std::map<std::string, std::string> after = {
        {"C:\\Up\\\\a.dat", "new a"}, {"C:\\Up\\\\b.dat", "new b"}, {"C:\\Up\\\\c.dat", "new c"},
        {"C:\\Up\\\\d.dat", "new d"}, {"C:\\Game\\a.dat", "new a"}, {"C:\\Game\\b.dat", "new b"},
        {"C:\\Game\\c.dat", "new c"}, {"C:\\Game\\d.dat", "new d"}, {"C:\\Game\\backup.a.dat", "old a"},
    };
    EXPECT_EQ(files.files, after);
    // The backup is taken before the file it keeps is replaced.
    auto backupAt = std::find(files.log.begin(), files.log.end(), "copy C:\\Game\\a.dat > C:\\Game\\backup.a.dat");
    auto replaceAt = std::find(files.log.begin(), files.log.end(), "copy C:\\Up\\\\a.dat > C:\\Game\\a.dat");
    ASSERT_NE(backupAt, files.log.end());
    EXPECT_LT(backupAt, replaceAt);
}

TEST_F(UpdateRun, AppPathEmptyDoesNothingAtAll) {
    files.files = {{"C:\\Up\\\\a.dat", "new"}};
    Run(Fields("", {{"a.dat", "", true}}));
    EXPECT_TRUE(view.events.empty());
    EXPECT_EQ(files.folderCalls, 0);
    EXPECT_TRUE(files.log.empty());
}

TEST_F(UpdateRun, EmptyListCompletesWithRangeZeroZero) {
    Run(Fields("C:\\Game", {}));
    EXPECT_EQ(view.events, (std::vector<std::string>{"range 0..0", kDone, "disable"}));
}

TEST_F(UpdateRun, BackupOfAbsentInstalledFileIsNoOpAndTheNewFileStillGoesIn) {
    files.files = {{"C:\\Up\\\\a.dat", "new"}};
    view.answers = {kAnswerYes};
    Run(Fields("C:\\Game\\", {{"a.dat", "", true}}));
    EXPECT_EQ(view.events, (std::vector<std::string>{"range 0..1", Updating("a.dat"), Ask("a.dat"), "pos 1",
                                                     kDone, "disable"}));
    EXPECT_EQ(files.files["C:\\Game\\a.dat"], "new");
    EXPECT_FALSE(files.files.count("C:\\Game\\backup.a.dat"));
}

TEST_F(UpdateRun, AbsentNewFileIsPassedOverSilently) {
    files.files = {{"C:\\Game\\a.dat", "old a"}, {"C:\\Up\\\\b.dat", "new b"}};
    view.answers = {kAnswerYes};
    Run(Fields("C:\\Game\\", {{"a.dat", "", true}, {"b.dat", ""}}));
    // The question still comes and its backup is taken; nothing is reported.
    EXPECT_EQ(view.events, (std::vector<std::string>{"range 0..2", Updating("a.dat"), Ask("a.dat"), "pos 1",
                                                     Updating("b.dat"), "pos 2", kDone, "disable"}));
    EXPECT_EQ(files.files["C:\\Game\\a.dat"], "old a");
    EXPECT_EQ(files.files["C:\\Game\\backup.a.dat"], "old a");
    EXPECT_EQ(files.files["C:\\Game\\b.dat"], "new b");
}

TEST_F(UpdateRun, EmptyFilePathPutsTheFileInsideTheInstallFolder) {
    files.files = {{"C:\\Up\\\\a.dat", "new"}};
    Run(Fields("C:\\Game", {{"a.dat", ""}}));
    EXPECT_EQ(files.files["C:\\Game\\a.dat"], "new");
    EXPECT_FALSE(files.files.count("C:\\Gamea.dat"));
}

TEST_F(UpdateRun, NameWithAFolderPartKeepsItAndGetsBackupPrefixInFront) {
    files.folders.insert("C:\\Game\\data\\");
    files.folders.insert("C:\\Game\\backup.data\\");
    files.files = {{"C:\\Up\\\\data\\a.dat", "new"}, {"C:\\Game\\data\\a.dat", "old"}};
    view.answers = {kAnswerYes};
    Run(Fields("C:\\Game", {{"data\\a.dat", "", true}}));
    EXPECT_EQ(files.log, (std::vector<std::string>{
                             "compare C:\\Up\\\\data\\a.dat C:\\Game\\data\\a.dat",
                             "copy C:\\Game\\data\\a.dat > C:\\Game\\backup.data\\a.dat",
                             "copy C:\\Up\\\\data\\a.dat > C:\\Game\\data\\a.dat",
                         }));
}

TEST_F(UpdateRun, ProgramFolderIsAskedAnewForEveryEntry) {
    files.programFolders = {"C:\\Up\\", "C:\\Moved\\"};
    files.folders.insert("C:\\Moved\\");
    files.files = {{"C:\\Up\\\\a.dat", "a"}, {"C:\\Moved\\\\b.dat", "b"}, {"C:\\Up\\\\b.dat", "stale b"}};
    Run(Fields("C:\\Game", {{"a.dat", ""}, {"b.dat", ""}}));
    EXPECT_EQ(files.folderCalls, 2);
    EXPECT_EQ(files.files["C:\\Game\\a.dat"], "a");
    EXPECT_EQ(files.files["C:\\Game\\b.dat"], "b");
}

TEST_F(UpdateRun, StatusNamesTheFileAsWrittenAndPathsAreDecoded) {
    const std::string so = "\x83\x5c.dat";  // ソ.dat in code page 932
    files.files = {{"C:\\Up\\\\ソ.dat", "new"}, {"C:\\Game\\表\\ソ.dat", "old"}};
    files.folders.insert("C:\\Game\\表\\");
    view.answers = {kAnswerYes};
    Run(Fields("C:\\Game", {{so, "\x95\x5c\\", true}}));  // in 表\ (95 5C)
    ASSERT_FALSE(view.statuses.empty());
    EXPECT_EQ(view.statuses[0].Pieces(), (std::vector<DisplayText::Piece>{{true, so}, {false, "をアップデート中"}}));
    EXPECT_EQ(files.files["C:\\Game\\表\\ソ.dat"], "new");
    EXPECT_EQ(files.files["C:\\Game\\表\\backup.ソ.dat"], "old");
}

TEST_F(UpdateRun, FailedCopiesAreReportedAndTheRunGoesOn) {
    files.files = {
        {"C:\\Up\\\\a.dat", "new a"}, {"C:\\Up\\\\b.dat", "new b"}, {"C:\\Up\\\\c.dat", "new c"},
        {"C:\\Game\\a.dat", "old a"},
    };
    files.refused = {"C:\\Game\\a.dat"};
    Run(Fields("C:\\Game", {{"a.dat", ""}, {"b.dat", "nofolder\\"}, {"c.dat", ""}}));

    std::vector<std::string> expected = {
        "range 0..3", Updating("a.dat"), "pos 1", Updating("b.dat"), "pos 2", Updating("c.dat"), "pos 3",
        kFailed, "disable",
        kReportHead + "\na.dat: in use\nb.dat: path not found",
    };
    EXPECT_EQ(view.events, expected);
    EXPECT_EQ(files.files["C:\\Game\\a.dat"], "old a");
    EXPECT_EQ(files.files["C:\\Game\\c.dat"], "new c");
    EXPECT_FALSE(files.folders.count("C:\\Game\\nofolder\\"));
}

TEST_F(UpdateRun, FailedBackupKeepsTheInstalledFileAndIsReported) {
    files.files = {
        {"C:\\Up\\\\a.dat", "new a"}, {"C:\\Up\\\\b.dat", "new b"},
        {"C:\\Game\\a.dat", "old a"}, {"C:\\Game\\b.dat", "old b"},
    };
    files.refused = {"C:\\Game\\backup.a.dat"};
    view.answers = {kAnswerYes, kAnswerYes};
    Run(Fields("C:\\Game", {{"a.dat", "", true}, {"b.dat", "", true}}));

    EXPECT_EQ(files.files["C:\\Game\\a.dat"], "old a");
    EXPECT_EQ(files.files["C:\\Game\\b.dat"], "new b");
    EXPECT_EQ(files.files["C:\\Game\\backup.b.dat"], "old b");
    ASSERT_GE(view.events.size(), 3u);
    EXPECT_EQ(view.events[view.events.size() - 3], kFailed);
    EXPECT_EQ(view.events.back(), kReportHead + "\na.dat: バックアップを作成できませんでした: in use");
}

TEST_F(UpdateRun, PathsAreDecodedWhileTheReportKeepsTheNameAsWritten) {
    // Paths are UTF-8 whatever the names' bytes; the report shows the name
    // as init.ini writes it, as code page 932.
    const std::string hyo = "\x95\x5c.dat";  // 表.dat
    files.files = {{"C:\\Up\\\\表.dat", "new"}};
    files.refused = {"C:\\Game\\表.dat"};
    DisplayText report;
    struct Capture : ScriptedView {
        DisplayText* out;
        void ReportFailures(const DisplayText& m) override { *out = m; }
    } capture;
    capture.out = &report;
    RunUpdate(Fields("C:\\Game", {{hyo, ""}}), files, capture, CodePage932());
    EXPECT_EQ(report.Pieces(), (std::vector<DisplayText::Piece>{
                                   {false, "次のファイルをアップデートできませんでした。\n"},
                                   {true, hyo},
                                   {false, ": in use"},
                               }));
}

TEST_F(UpdateRun, UpToDateEntryIsLeftAloneAndCountsAsDone) {
    // A second run over an updated install: the original's backup must stay.
    files.files = {
        {"C:\\Up\\\\a.dat", "new a"}, {"C:\\Game\\a.dat", "new a"}, {"C:\\Game\\backup.a.dat", "original a"},
        {"C:\\Up\\\\b.dat", "new b"}, {"C:\\Game\\b.dat", "new bb"},
    };
    view.answers = {kAnswerNo};
    Run(Fields("C:\\Game", {{"a.dat", "", true}, {"b.dat", "", true}}));

    EXPECT_EQ(view.events, (std::vector<std::string>{"range 0..2", Updating("a.dat"), "pos 1", Updating("b.dat"),
                                                     Ask("b.dat"), "pos 2", kDone, "disable"}));
    EXPECT_EQ(files.files["C:\\Game\\backup.a.dat"], "original a");
    EXPECT_EQ(files.files["C:\\Game\\b.dat"], "new b");
    for (const std::string& op : files.log) EXPECT_NE(op.rfind("copy C:\\Up\\\\a.dat", 0), 0u) << op;
}

TEST_F(UpdateRun, UnreadableInstalledFileIsNotTakenAsUpToDate) {
    files.files = {{"C:\\Up\\\\a.dat", "same"}, {"C:\\Game\\a.dat", "same"}};
    files.unreadable = {"C:\\Game\\a.dat"};
    files.refused = {"C:\\Game\\a.dat"};
    Run(Fields("C:\\Game", {{"a.dat", ""}}));
    EXPECT_EQ(view.events.back(), kReportHead + "\na.dat: in use");
}

TEST_F(UpdateRun, WindowIsKeptAliveDuringCopies) {
    files.files = {{"C:\\Up\\\\a.dat", "new"}};
    Run(Fields("C:\\Game", {{"a.dat", ""}}));
    // Once per entry by the run, once by the copy.
    EXPECT_EQ(view.keepAlives, 2);
}

TEST_F(UpdateRun, ExceptionAbandonsTheRunAndLeavesTheButtonEnabled) {
    files.files = {{"C:\\Up\\\\a.dat", "new a"}, {"C:\\Up\\\\b.dat", "new b"}};
    files.throwOnCopy = true;
    EXPECT_THROW(Run(Fields("C:\\Game", {{"a.dat", ""}, {"b.dat", ""}})), std::bad_alloc);
    EXPECT_EQ(view.events, (std::vector<std::string>{"range 0..2", Updating("a.dat")}));
}

}  // namespace
