// What the player sees move during a run: the bar by the bytes written, the
// status naming each file as it is written (folder\name below the install
// folder), the bar full when the run is done and untouched by a refusal.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "update_fakes.h"

namespace tamsork::test {
namespace {

const std::string kBarRange = "range 0..10000";
const std::string kBarFull = "pos 10000";
const std::string kDoneStatus = "status 完了しました。";
const std::string kNotDoneStatus = "status アップデートは行われませんでした。";

struct Row {
    const char* what;
    std::vector<Entry> entries;
    std::map<std::string, std::string> files;  // besides the install and update folders
    std::set<std::string> noWrite;              // folders whose files are written over in place
    std::vector<std::string> statuses;          // named while the run went, in order
    std::string last;                           // the status it ends with
    bool moves;                                 // the bar passes through a position short of its end
    bool full;                                  // the bar ends full
};

TEST(UpdateProgress, TheBarFollowsTheBytesAndTheStatusNamesEachFileBeingWritten) {
    const std::string big(1 << 20, 'm');
    const Row rows[] = {
        {"small files in folders",
         {{"a.dat", ""}, {"b.dat", "data\\"}, {"c.dat", "data\\sub\\"}},
         {{"C:\\Up\\\\a.dat", "new a"}, {"C:\\Up\\\\b.dat", "new b"}, {"C:\\Up\\\\c.dat", "new c"},
          {"C:\\Game\\a.dat", "old a"}, {"C:\\Game\\data\\b.dat", "old b"}, {"C:\\Game\\data\\sub\\c.dat", "old c"}},
         {},
         // Each named as it is queued, then again as the writers reach it.
         {"a.dat", "data\\b.dat", "data\\sub\\c.dat", "a.dat", "data\\b.dat", "data\\sub\\c.dat"},
         kDoneStatus,
         true,
         true},
        {"one big file and a backup of it",
         {{"movie.pak", "video\\", true}},
         {{"C:\\Up\\\\movie.pak", big}, {"C:\\Game\\video\\movie.pak", "old movie"}},
         {},
         {"video\\movie.pak"},
         kDoneStatus,
         true,
         true},
        {"a file written over in place",
         {{"a.dat", ""}, {"b.dat", "locked\\"}},
         {{"C:\\Up\\\\a.dat", "new a"}, {"C:\\Up\\\\b.dat", "new b, longer"}, {"C:\\Game\\a.dat", "old a"},
          {"C:\\Game\\locked\\b.dat", "old b"}},
         {"C:\\Game\\locked\\"},
         {"a.dat", "locked\\b.dat", "a.dat"},
         kDoneStatus,
         true,
         true},
        {"already new",
         {{"a.dat", ""}, {"b.dat", "data\\"}},
         {{"C:\\Up\\\\a.dat", "same a"}, {"C:\\Up\\\\b.dat", "same b"}, {"C:\\Game\\a.dat", "same a"},
          {"C:\\Game\\data\\b.dat", "same b"}},
         {},
         {"a.dat", "data\\b.dat"},
         kDoneStatus,
         false,
         true},
        {"a refusal: a new file that can't be read",
         {{"a.dat", ""}, {"b.dat", "data\\"}},
         {{"C:\\Up\\\\a.dat", "new a"}, {"C:\\Up\\\\b.dat", "unreadable"}, {"C:\\Game\\a.dat", "old a"}},
         {},
         {},
         kNotDoneStatus,
         false,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MemFiles files;
        files.countWrites = true;
        files.folders.insert({"C:\\Game\\data\\", "C:\\Game\\data\\sub\\", "C:\\Game\\video\\", "C:\\Game\\locked\\"});
        files.files = row.files;
        files.noWrite = row.noWrite;
        if (row.files.count("C:\\Up\\\\b.dat") && row.files.at("C:\\Up\\\\b.dat") == "unreadable")
            files.unreadable = {"C:\\Up\\\\b.dat"};
        ScriptedView view;
        view.answers = {kAnswerYes};
        RunUpdate(Fields("C:\\Game", row.entries), files, view);

        ASSERT_GE(view.events.size(), 2u);
        EXPECT_EQ(view.events[1], kBarRange);
        std::vector<std::string> statuses;
        std::vector<int> positions;
        std::string last;
        bool fullBeforeLast = false;
        for (const std::string& e : view.events) {
            if (e.rfind("pos ", 0) == 0) positions.push_back(std::stoi(e.substr(4)));
            if (e.rfind("status ", 0) != 0) continue;
            if (e == kDoneStatus || e == kNotDoneStatus) {
                last = e;
                fullBeforeLast = !positions.empty() && positions.back() == 10000;
                continue;
            }
            const std::string suffix = "をアップデート中";
            ASSERT_GT(e.size(), suffix.size()) << e;
            ASSERT_EQ(e.substr(e.size() - suffix.size()), suffix) << e;
            statuses.push_back(e.substr(7, e.size() - 7 - suffix.size()));
        }
        EXPECT_EQ(statuses, row.statuses);
        EXPECT_EQ(last, row.last);
        // Forward only, within the range.
        for (std::size_t i = 1; i < positions.size(); ++i) EXPECT_GT(positions[i], positions[i - 1]);
        for (int p : positions) EXPECT_TRUE(p > 0 && p <= 10000) << p;
        EXPECT_EQ(fullBeforeLast, row.full);
        if (!row.full) {
            EXPECT_TRUE(positions.empty());
        }
        EXPECT_EQ(!positions.empty() && positions.front() < 10000, row.moves);
    }
}

TEST(UpdateProgress, TheBarStandsWhereTheBytesAreWhileABigFileIsWritten) {
    // Half of the one big file written: the bar at half of all the bytes
    // (its new file and its backup), not at a count of entries.
    MemFiles files;
    files.countWrites = true;
    files.folders.insert("C:\\Game\\video\\");
    const std::string big(3000, 'n'), old(1000, 'o');
    files.files = {{"C:\\Up\\\\movie.pak", big}, {"C:\\Game\\video\\movie.pak", old}, {"C:\\Up\\\\a.dat", "a"}};
    ScriptedView view;
    view.answers = {kAnswerYes};
    RunUpdate(Fields("C:\\Game", {{"movie.pak", "video\\", true}, {"a.dat", ""}}), files, view);
    std::vector<std::string> moves;
    for (const std::string& e : view.events)
        if (e.rfind("pos ", 0) == 0) moves.push_back(e);
    // 4001 bytes: the backup (1000) in halves, then the new file (3000), then a.dat.
    EXPECT_EQ(moves, (std::vector<std::string>{"pos 1249", "pos 2499", "pos 6248", "pos 9997", kBarFull}));
    EXPECT_EQ(view.events.back(), "disable");
}

}  // namespace
}  // namespace tamsork::test
