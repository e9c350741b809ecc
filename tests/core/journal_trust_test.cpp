// What a journal may play back: every folder it names is held (pinned and
// checked) first, or nothing of it is played back; a folder removed by the
// run and made again on rollback is made new, and nothing is put back into
// a folder that isn't held. Links are MemFiles' (update_fakes.h): a change
// below one would change what lies outside the install.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/staging.h"
#include "core/update.h"
#include "core/update_recovery.h"
#include "update_fakes.h"

using namespace tamsork;
using namespace tamsork::test;

namespace {

const std::string kEvil = "C:\\Game\\evil\\";  // a link inside the install to elsewhere
const std::string kLinkedSub = kStaging + "57\\";  // a kept sub-folder that is a link
const std::string kRefused = "前回止まったアップデートの記録にある次のフォルダーを確かめられないため、記録は使わずに残しました。";
const std::string kLinkReason = "フォルダーの代わりにリンク";
const std::string kUnchanged = "ファイルは何も変更されていません。";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Planted {
    const char* what;
    std::string journal;
    std::string refusedFolder;  // named in the box
};

// Journals that name folders which are links, each with something below
// the link that playing it back would change.
std::vector<Planted> PlantedJournals() {
    const std::string kept = kStaging + "00\\" + RunFileName(3);
    const std::string keptInLink = kLinkedSub + RunFileName(4);
    return {
        {"a file put back below the link", "undo\nfile\t" + kept + "\t" + kEvil + "x.dll\n", kEvil},
        {"a made file removed below the link", "undo\nfile\t\t" + kEvil + "secret.txt\n", kEvil},
        {"a made folder removed below the link", "undo\nfolder\t" + kEvil + "made\\\n", kEvil + "made\\"},
        {"a removed folder made below the link", "undo\nrmfolder\t" + kEvil + "new\\\n", kEvil + "new\\"},
        {"the link among good lines",
         "undo\nfile\t" + kept + "\tC:\\Game\\a.dat\nfile\t\t" + kEvil + "secret.txt\n", kEvil},
        {"done: its kept originals removed in a linked sub-folder",
         "done\nfile\t" + keptInLink + "\tC:\\Game\\a.dat\n", kLinkedSub},
        {"undo: a file moved from a linked sub-folder into the install",
         "undo\nfile\t" + keptInLink + "\tC:\\Game\\a.dat\n", kLinkedSub},
    };
}

// The install with the link and the files below it.
void Plant(MemFiles& files, const Planted& row) {
    files.folders.insert(kStaging);
    files.folders.insert(kStaging + "00\\");
    files.folders.insert(kEvil);
    files.folders.insert(kEvil + "made\\");
    files.folders.insert(kLinkedSub);
    files.links = {kEvil, kLinkedSub};
    files.files = {{"C:\\Up\\\\a.dat", "new a"},
                   {"C:\\Game\\a.dat", "old a"},
                   {kStaging + "00\\" + RunFileName(3), "kept x"},
                   {kEvil + "x.dll", "outside x"},
                   {kEvil + "secret.txt", "outside secret"},
                   {kLinkedSub + RunFileName(4), "outside, the player's"}};
    files.journal = row.journal;
}

TEST(JournalTrust, AJournalNamingALinkIsNotPlayedBackAtThePress) {
    for (const Planted& row : PlantedJournals()) {
        SCOPED_TRACE(row.what);
        MemFiles files;
        Plant(files, row);
        const auto before = files.files;
        ScriptedView view;
        RunUpdate(Fields("C:\\Game", {{"a.dat", ""}}), files, view);
        EXPECT_EQ(files.throughLinks, std::vector<std::string>());
        EXPECT_EQ(files.files, before);  // neither played back nor swept, nothing updated
        EXPECT_TRUE(files.folders.count(kEvil + "made\\"));
        EXPECT_FALSE(files.folders.count(kEvil + "new\\"));
        EXPECT_EQ(files.journal, row.journal);  // it stays, for once the link is gone
        ASSERT_EQ(view.reports.size(), 1u);
        const std::string box = view.reports[0].Raw();
        EXPECT_EQ(box.rfind(kRefused + "\nインストール先: C:\\Game\n" + row.refusedFolder + ": " + kLinkReason, 0), 0u)
            << box;
        EXPECT_TRUE(Has(box, "\n" + kUnchanged)) << box;
        EXPECT_EQ(view.events.back(), "report " + box);
        EXPECT_FALSE(files.stagingOpen);
    }
}

TEST(JournalTrust, AJournalNamingALinkIsNotPlayedBackAtStartUp) {
    for (const Planted& row : PlantedJournals()) {
        SCOPED_TRACE(row.what);
        MemFiles files;
        Plant(files, row);
        const auto before = files.files;
        const Recovered r = RecoverInstall("C:\\Game", files, [] {});
        EXPECT_EQ(r.what, Recovered::kRefused);
        ASSERT_EQ(r.unrestored.size(), 1u);
        EXPECT_EQ(r.unrestored[0].name.Raw(), row.refusedFolder);
        EXPECT_EQ(files.throughLinks, std::vector<std::string>());
        EXPECT_EQ(files.files, before);
        EXPECT_EQ(files.journal, row.journal);
    }
}

TEST(JournalTrust, TheSameJournalsWithoutTheLinkArePlayedBack) {
    // The rows above refuse for the link alone: without it, each is played
    // back and the update completes.
    for (const Planted& row : PlantedJournals()) {
        SCOPED_TRACE(row.what);
        MemFiles files;
        Plant(files, row);
        files.links.clear();
        ScriptedView view;
        RunUpdate(Fields("C:\\Game", {{"a.dat", ""}}), files, view);
        EXPECT_FALSE(files.journal);
        EXPECT_EQ(files.files["C:\\Game\\a.dat"], "new a");
        EXPECT_EQ(view.events.back(), "disable");
    }
}

// A version bump that removes the folder old\ with its file: a link planted
// at old\'s name once it is gone, before or while the failed run is rolled
// back.
struct RemovedFolder {
    FormFields fields = [] {
        FormFields f = Fields("C:\\Game", {{"a.dat", ""}});
        f.DeleteName[0] = "o.dat";
        f.DeletePath[0] = "old\\";
        f.DeleteName[1] = "old";
        f.DeleteFolder[1] = true;
        f.DeleteCount = 2;
        return f;
    }();
    void Into(MemFiles& m) const {
        m.files = {{"C:\\Up\\\\a.dat", "new a"}, {"C:\\Game\\a.dat", "old a"}, {"C:\\Game\\old\\o.dat", "old o"}};
        m.folders.insert("C:\\Game\\old\\");
    }
};

TEST(JournalTrust, ALinkPlantedAtARemovedFoldersNameIsNeverRestoredInto) {
    const std::string old = "C:\\Game\\old\\";
    struct Row {
        const char* what;
        std::string op;  // the change as which the link is planted
        std::string path;
        // Planted before, the link keeps the whole rollback from being
        // played back; planted during it, only what goes into old\.
        bool restored;
    } rows[] = {
        {"planted before the rollback begins", "put", "C:\\Game\\a.dat", false},
        {"planted as the rollback makes the folder again", "mkdir", old, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RemovedFolder fixture;
        MemFiles files;
        fixture.Into(files);
        files.FailAt("put", 1);  // a.dat can't be put in place: the run is rolled back
        bool planted = false;
        files.onChange = [&](const std::string& op, const std::string& path) {
            if (planted || op != row.op || path != row.path || files.folders.count(old)) return;
            planted = true;
            files.folders.insert(old);
            files.links.insert(old);
        };
        ScriptedView view;
        RunUpdate(fixture.fields, files, view);
        EXPECT_TRUE(planted);
        EXPECT_EQ(files.throughLinks, std::vector<std::string>());
        EXPECT_FALSE(files.files.count(old + "o.dat"));
        EXPECT_EQ(files.files.count("C:\\Game\\a.dat") != 0, row.restored);
        if (row.restored) {
            EXPECT_EQ(files.files["C:\\Game\\a.dat"], "old a");
        }
        // The original stays kept, with the journal, for a press once the
        // link is gone.
        ASSERT_TRUE(files.journal);
        bool keptStays = false;
        for (const auto& [path, bytes] : files.files) keptStays = keptStays || (IsTemp(path) && bytes == "old o");
        EXPECT_TRUE(keptStays);
        ASSERT_EQ(view.reports.size(), 1u);
        const std::string box = view.reports[0].Raw();
        EXPECT_TRUE(Has(box, "次のファイルを元に戻せませんでした。")) << box;
        EXPECT_FALSE(Has(box, kUnchanged)) << box;

        // The link gone, the next press puts o.dat back and updates.
        files.links.clear();
        files.folders.erase(old);
        files.onChange = nullptr;
        files.injections.clear();
        ScriptedView again;
        RunUpdate(fixture.fields, files, again);
        EXPECT_EQ(files.throughLinks, std::vector<std::string>());
        EXPECT_FALSE(files.journal);
        EXPECT_EQ(files.files["C:\\Game\\a.dat"], "new a");
        EXPECT_FALSE(files.files.count(old + "o.dat"));  // removed by this update, as it should be
        EXPECT_EQ(again.events.back(), "disable");
    }
}

}  // namespace
