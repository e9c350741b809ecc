// The update run with a file shipped as binary deltas: applied only onto a
// verified old file, all or nothing, with the player's texts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/delta_apply.h"
#include "core/delta_text.h"
#include "core/manifest.h"
#include "core/sha256.h"
#include "core/staging.h"
#include "core/update.h"
#include "../delta_memory.h"
#include "delta_writer.h"

namespace tamsork {
namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// The staging folder for the install; every staged or kept name begins with it, and the tests
// check that none survives a run.
const std::string kStaging = StagingFolderOf("C:\\Game");
// The update folder's names are stored under this prefix so that they match the paths the run asks
// for.
const std::string kUp = "C:\\Up\\\\";  // the update folder as the run joins its names

using test::Random;

// Writes both byte strings into a folder of the running test's own, runs the real delta writer
// over them, reads the delta back and removes the folder; a writer failure fails the current test
// with its error text.
Bytes MakeDelta(const Bytes& oldBytes, const Bytes& newBytes) {
    const fs::path dir = fs::path(testing::TempDir()) /
                         ("delta_run_test_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir);
    auto put = [&](const char* name, const Bytes& b) {
        std::ofstream(dir / name, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
        return dir / name;
    };
    DeltaMade made;
    std::string error;
    EXPECT_TRUE(WriteDelta(put("old", oldBytes), put("new", newBytes), dir / "delta", made, error)) << error;
    Bytes delta;
    {
        std::ifstream in(dir / "delta", std::ios::binary);  // closed before the folder goes
        delta.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::error_code ec;
    // The error_code overload, so a failed removal is ignored instead of thrown.
    fs::remove_all(dir, ec);
    return delta;
}

// The install, the update folder and the staging folder in memory, the
// staging of a delta done at once, as a writer would do it.
class DeltaFiles : public UpdateFiles {
public:
    // Keyed by full path: the install, the update folder and every staged or kept file live here
    // together.
    std::map<std::string, Bytes> files;
    // Folder keys end in a backslash; FolderExists adds one when a name comes without it.
    std::set<std::string> folders{"C:\\Game\\", "C:\\Game\\data\\", "C:\\Up\\"};
    std::map<std::string, std::string> written;  // target: the hash of the bytes last written for it
    std::map<std::string, DeltaApplied> applied;
    std::vector<std::string> hashed;             // read for their hash on the window's thread
    std::map<std::string, std::uint64_t> read;   // installed files read by the deltas' jobs, in bytes
    std::optional<std::string> journal;
    // Feeds NewName, so each staged or kept file gets a name of its own under the staging folder.
    unsigned serial = 0;

    Path ProgramFolder() override { return "C:\\Up\\"; }
    bool FileExists(const Path& path) override { return files.count(path) != 0; }
    bool ReadWholeFile(const Path& path, std::string& content) override {
        if (!files.count(path)) return false;
        content = files[path];
        return true;
    }
    bool FolderExists(const Path& folder) override {
        return folders.count(folder.empty() || folder.back() == '\\' ? folder : folder + "\\") != 0;
    }
    // Listing always fails in this fake.
    bool ListFolder(const Path&, std::vector<Path>&) override { return false; }
    std::uint64_t SizeOf(const Path& path) override { return files.count(path) ? files[path].size() : 0; }
    // aOpened tells whether a exists; the two count as the same only when both exist with equal
    // bytes.
    bool SameContent(const Path& a, const Path& b, const KeepAlive&, bool& aOpened) override {
        aOpened = files.count(a) != 0;
        return files.count(a) && files.count(b) && files[a] == files[b];
    }
    Outcome CheckSource(const Path& source) override {
        Outcome o;
        // Only a missing source is trouble; every other check passes.
        if (!files.count(source)) o.trouble = Trouble::kUnreadable;
        return o;
    }
    Outcome CheckTarget(const Path&, TargetPlan&) override { return {}; }
    Path VolumeOf(const Path&) override { return "C"; }
    Outcome CheckSpace(const Path&, std::uint64_t) override { return {}; }
    Outcome OpenStaging(const Path&) override {
        folders.insert(kStaging);
        return {};
    }
    Outcome PinFolder(const Path&) override { return {}; }
    Outcome HoldFolder(const Path&) override { return {}; }
    Outcome MakeFolder(const Path& folder) override {
        folders.insert(folder);
        return {};
    }
    Outcome RemoveFolder(const Path& folder) override {
        folders.erase(folder);
        return {};
    }
    void CloseStaging() override {}
    // Copies the source to a new staged name and records the target's hash, which WrittenHash then
    // reports.
    Outcome Stage(const Path& source, const Path& target, const KeepAlive&, Path& staged) override {
        staged = NewName();
        files[staged] = files.at(source);
        written[target] = Sha256Of(files[staged]);
        return {};
    }
    Outcome StageDelta(const Path& installed, const std::vector<DeltaSource>& deltas, const Path& target,
                       const KeepAlive&, Path& staged) override {
        // The bytes read counted.
        struct Old : test::MemoryOld {
            std::uint64_t* read;
            // Each read's size is added to the counter for the installed file before the bytes are
            // served from memory, so tests can tell how much of the old file was read.
            bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
                *read += size;
                return MemoryOld::ReadAt(offset, buffer, size);
            }
        };
        struct Tries : DeltaTries {
            DeltaFiles* files;
            const std::vector<DeltaSource>* deltas;
            test::MemoryOutput out;
            // Delta i is served from the in-memory update folder by the file path its DeltaSource
            // names.
            std::unique_ptr<DeltaInput> OpenDelta(std::size_t i) override {
                auto in = std::make_unique<test::MemoryInput>();
                in->data = files->files.at((*deltas)[i].file);
                return in;
            }
            // Cleared for each attempt, so a delta that fails part way leaves nothing in the
            // output of the next.
            DeltaOutput* FreshOutput() override {
                out.data.clear();
                return &out;
            }
        };
        Old old;
        old.data = files.at(installed);
        // Creates a zero counter for the installed file if none exists; it adds up across every
        // delta tried.
        old.read = &read[installed];
        Tries tries;
        tries.files = this;
        tries.deltas = &deltas;
        std::vector<std::string> hashes;
        // The old hashes in the deltas' order, handed to ApplyOnto with the old file's size, the
        // counting reader and the tries.
        for (const DeltaSource& d : deltas) hashes.push_back(d.oldSha256);
        // Kept per target, for DeltaOutcome to report later.
        applied[target] = ApplyOnto(hashes, old.data.size(), old, tries);
        // A staged name is taken even when nothing is written to it.
        staged = NewName();
        // Only an applied delta leaves its staged copy.
        if (applied[target].result == DeltaResult::Applied) {
            files[staged] = tries.out.data;
            written[target] = Sha256Of(tries.out.data);
        }
        return {};
    }
    // A target never staged from a delta gets a default DeltaApplied through operator[].
    DeltaApplied DeltaOutcome(const Path& target) override { return applied[target]; }
    Outcome FinishStaging(const KeepAlive&, Path&) override { return {}; }
    Path KeptName(const Path&) override { return NewName(); }
    // The installed file moves to the kept name and leaves its target.
    Outcome MoveAside(const Path& target, const Path& kept, bool) override {
        files[kept] = files.at(target);
        files.erase(target);
        return {};
    }
    Outcome PutInPlace(const Path& source, const Path& staged, const Path& target, std::uint32_t,
                       const KeepAlive&) override {
        // An empty staged name means the file goes in straight from its source, and nothing is
        // left to erase.
        files[target] = files.at(staged.empty() ? source : staged);
        if (!staged.empty()) files.erase(staged);
        return {};
    }
    Outcome Restore(const Path& kept, const Path& target) override {
        // An empty kept name means the target did not exist before, so restoring removes it.
        if (kept.empty()) {
            files.erase(target);
        } else if (files.count(kept)) {
            files[target] = files[kept];
            files.erase(kept);
        }
        return {};
    }
    Outcome Remove(const Path& path) override {
        files.erase(path);
        return {};
    }
    Outcome RemoveKept(const Path& kept, const KeepAlive&) override { return Remove(kept); }
    // Removes the kept files at once and drops the journal, doing here what the run leaves to the
    // background.
    void FinishInBackground(const std::vector<Path>& kept) override {
        for (const Path& k : kept) Remove(k);
        journal.reset();
    }
    void RemoveLeftovers(const Path&) override {}
    void Wait(int) override {}
    std::string HashOf(const Path& path, const KeepAlive&) override {
        hashed.push_back(path);
        // A missing file hashes to an empty string.
        return files.count(path) ? Sha256Of(files[path]) : "";
    }
    void HashWhatIsWritten() override {}
    std::string WrittenHash(const Path& target) override { return written.count(target) ? written[target] : ""; }
    bool ReadJournal(std::string& text) override {
        if (!journal) return false;
        text = *journal;
        return true;
    }
    Outcome WriteJournal(const std::string& text, const KeepAlive&) override {
        journal = text;
        return {};
    }
    Outcome RemoveJournal() override {
        journal.reset();
        return {};
    }

    // The files below the install folder.
    std::map<std::string, Bytes> Install() const {
        std::map<std::string, Bytes> out;
        for (const auto& [path, bytes] : files)
            if (path.rfind("C:\\Game\\", 0) == 0 && path.rfind(kStaging, 0) != 0) out[path] = bytes;
        return out;
    }

private:
    Path NewName() { return kStaging + RunFileName(serial++); }
};

// Records the raw texts of statuses and failure reports; every backup question gets backupAnswer.
class RecordedView : public UpdateView {
public:
    std::vector<std::string> statuses, reports;
    int backupAnswer = kAnswerNo;
    void SetStatus(const DisplayText& text) override { statuses.push_back(text.Raw()); }
    void SetProgressRange(int, int) override {}
    void SetProgress(int) override {}
    int AskBackup(const DisplayText&) override { return backupAnswer; }
    void ReportFailures(const DisplayText& message) override { reports.push_back(message.Raw()); }
    void SetRunning(bool) override {}
    void SetUpdateEnabled(bool) override {}
    void HandlePendingMessages() override {}
};

// Three builds of a game: its pak edited in place from 1.0 to 1.1 (the
// same size) and given 4 KiB near its start in 1.2; its exe changed each
// time.
struct Builds {
    // pak10 is 300000 seeded random bytes, so every run builds the same game.
    Bytes pak10 = Random(300000, 1), pak11, pak12, exe10 = "exe 1.0", exe11 = "exe 1.1", exe12 = "exe 1.2";
    Builds() {
        pak11 = pak10;
        // Three bytes inverted: 1.1's pak has 1.0's size, 300000 bytes, but another hash.
        for (std::size_t at : {100u, 150000u, 299000u}) pak11[at] = static_cast<char>(~pak11[at]);
        // 4096 bytes inserted at offset 2000, so 1.2's pak is 304096 bytes long.
        pak12 = pak11.substr(0, 2000) + Random(4096, 2) + pak11.substr(2000);
    }
};
const Builds& Game() {
    // Built once and shared by every test.
    static const Builds b;
    return b;
}

// One build's version and files.
struct Build {
    const char* version;
    const Bytes* pak;
    const Bytes* exe;
};

// The cumulative update of 1.0 and 1.1 to 1.2 (or of the builds from to
// to): the exe whole, the pak as a delta from each build (and, where
// asked, whole too).
struct Update {
    Manifest manifest;
    std::map<std::string, Bytes> folder;  // the update folder's files, below it

    // The defaults make the cumulative update from 1.0 and 1.1 to 1.2.
    explicit Update(bool wholePak, Build to = {"1.2", &Game().pak12, &Game().exe12},
                    std::vector<Build> from = {{"1.0", &Game().pak10, &Game().exe10},
                                               {"1.1", &Game().pak11, &Game().exe11}}) {
        manifest.format = kManifestFormatDeltas;
        manifest.version = to.version;
        manifest.folders = {{"", "data\\"}};
        manifest.files = {{"data\\data.pak", to.pak->size(), Sha256Of(*to.pak)},
                          {"game.exe", to.exe->size(), Sha256Of(*to.exe)}};
        // For each old build: its version accepted, its pak and exe listed as old files, and a
        // delta from its pak to the new one with both hashes and the delta's size.
        for (std::size_t k = 0; k < from.size(); ++k) {
            const Build& b = from[k];
            manifest.accepts.push_back(b.version);
            manifest.old.push_back({b.version, {"data\\data.pak", b.pak->size(), Sha256Of(*b.pak)}});
            manifest.old.push_back({b.version, {"game.exe", b.exe->size(), Sha256Of(*b.exe)}});
            const Bytes d = MakeDelta(*b.pak, *to.pak);
            manifest.deltas.push_back({b.version, d.size(), Sha256Of(*b.pak), Sha256Of(*to.pak), "data\\data.pak"});
            // Numbered from 1, so from[0]'s delta is at DeltaFilePath(1, ...), the path the spoil
            // functions change.
            folder[DeltaFilePath(k + 1, "data\\data.pak")] = d;
        }
        // The exe always ships whole; the pak only when wholePak asks for it.
        folder["game\\game.exe"] = *to.exe;
        if (wholePak) folder["game\\data\\data.pak"] = *to.pak;
    }

    FormFields Fields() const {
        FormFields f;
        f.AppPath = "C:\\Game";
        f.Manifest = "manifest.txt";
        f.FileName[0] = "data.pak";
        f.FilePath[0] = "data\\";
        f.FileFrom[0] = "game\\data\\data.pak";
        f.FileName[1] = "game.exe";
        f.FileFrom[1] = "game\\game.exe";
        f.FileCount = 2;
        return f;
    }

    void Into(DeltaFiles& m, const Bytes& pak, const Bytes& exe) const {
        // The same double backslash as kUp, the way the run joins the program folder with a name.
        m.files["C:\\Up\\\\manifest.txt"] = ManifestText(manifest);
        for (const auto& [name, bytes] : folder) m.files[kUp + name] = bytes;
        m.files["C:\\Game\\data\\data.pak"] = pak;
        m.files["C:\\Game\\game.exe"] = exe;
    }
};

const std::string kPak = "C:\\Game\\data\\data.pak";
const std::string kDone = "完了しました。";

TEST(DeltaRun, AppliesADeltaOnlyOntoAVerifiedOldFileAllOrNothing) {
    const Builds& g = Game();
    // 1.0's pak with one bit flipped at offset 200000: the size of 1.0's and 1.1's paks but
    // neither hash.
    const Bytes modded = [&] {
        Bytes b = g.pak10;
        b[200000] ^= 1;
        return b;
    }();
    struct Case {
        const char* what;
        Bytes pak, exe;      // installed
        bool wholePak;       // the update ships the whole pak too
        std::function<void(Update&)> spoil;  // what is wrong with the update
        Bytes wantedPak;     // after the run; the exe is 1.2's where it stood, else as installed
        bool stood;
        std::string said;    // in the box, where one is shown
    };
    // The text listing the accepted builds, expected in the box when no delta applies.
    const std::string noMatch = DeltaNoMatchText({"1.0", "1.1"}).Raw();
    // With the whole pak shipped too, a modded pak or a truncated delta still ends with 1.2's pak;
    // without it, the run changes nothing and says why.
    const Case cases[] = {
        {"1.0's pak", g.pak10, g.exe10, false, nullptr, g.pak12, true, ""},
        {"1.1's pak, the size of 1.0's", g.pak11, g.exe11, false, nullptr, g.pak12, true, ""},
        {"a modded pak", modded, g.exe10, false, nullptr, modded, false, noMatch},
        {"a pak of another size", g.pak10 + "x", g.exe10, false, nullptr, g.pak10 + "x", false, noMatch},
        {"a modded pak, the whole file shipped too", modded, g.exe10, true, nullptr, g.pak12, true,
         "data\\data.pak: バージョン 1.2 のファイルにしました。"},
        {"a truncated delta", g.pak10, g.exe10, false,
         [](Update& u) { u.folder[DeltaFilePath(1, "data\\data.pak")].resize(u.manifest.deltas[0].size / 2); }, g.pak10,
         false, DeltaDamagedText(DeltaFilePath(1, "data\\data.pak")).Raw()},
        {"a delta whose result differs", g.pak10, g.exe10, false,
         [](Update& u) { u.folder[DeltaFilePath(1, "data\\data.pak")] = MakeDelta(Game().pak10, Game().pak11); }, g.pak10,
         false, DeltaDamagedText(DeltaFilePath(1, "data\\data.pak")).Raw()},
        {"a truncated delta, the whole file shipped too", g.pak10, g.exe10, true,
         [](Update& u) { u.folder[DeltaFilePath(1, "data\\data.pak")].resize(100); }, g.pak12, true, ""},
        {"the pak new already", g.pak12, g.exe10, false, nullptr, g.pak12, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Update update(c.wholePak);
        if (c.spoil) c.spoil(update);
        DeltaFiles m;
        update.Into(m, c.pak, c.exe);
        // The install before the run, compared whole when the run must not stand.
        const auto before = m.Install();
        RecordedView view;
        RunUpdate(update.Fields(), m, view);
        if (c.stood) {
            // Compared as a bool, so a failure does not print the pak's bytes.
            EXPECT_EQ(m.files.at(kPak) == c.wantedPak, true);
            EXPECT_EQ(m.files.at("C:\\Game\\game.exe"), g.exe12);
            ASSERT_FALSE(view.statuses.empty());
            EXPECT_EQ(view.statuses.back(), kDone);
        } else {
            EXPECT_TRUE(m.Install() == before) << "nothing changes";
            ASSERT_FALSE(view.statuses.empty());
            EXPECT_EQ(view.statuses.back(), "アップデートは行われませんでした。");
        }
        if (c.said.empty()) {
            EXPECT_TRUE(view.reports.empty()) << (view.reports.empty() ? "" : view.reports[0]);
        } else {
            ASSERT_EQ(view.reports.size(), 1u);
            EXPECT_NE(view.reports[0].find(c.said), std::string::npos) << view.reports[0];
            if (!c.stood) {
                // A run that did not stand names the pak in its box.
                EXPECT_NE(view.reports[0].find("data.pak: "), std::string::npos) << view.reports[0];
            }
        }
        // The pak is read for its hash on the window's thread only where
        // it has the new size and none a delta applies to (to learn whether
        // it is new already); nothing is left in the staging folder.
        EXPECT_EQ(std::count(m.hashed.begin(), m.hashed.end(), kPak), c.pak.size() == g.pak12.size() ? 1 : 0);
        // Every staged and kept name starts with kStaging, so no file under it may survive a run.
        for (const auto& [path, bytes] : m.files) EXPECT_NE(path.rfind(kStaging, 0), 0u) << path;
    }
}

// A pak of an old build's size is staged from its delta before its hash is
// known: one found new already is put in place no more than a whole file
// found new, and its backup, asked for before, is not made either.
TEST(DeltaRun, APakFoundNewAlreadyIsNeitherPutNorBackedUp) {
    const Builds& g = Game();
    // The update from 1.0 alone to 1.1; 1.1's pak has 1.0's size, so it is staged from the delta
    // before its hash shows it is new.
    const Update update(false, {"1.1", &g.pak11, &g.exe11}, {{"1.0", &g.pak10, &g.exe10}});
    const std::string kBackup = "C:\\Game\\data\\backup.data.pak";
    for (const Bytes* installed : {&g.pak11, &g.pak10}) {
        const bool isNew = installed == &g.pak11;
        SCOPED_TRACE(isNew ? "1.1's pak" : "1.0's pak");
        DeltaFiles m;
        update.Into(m, *installed, g.exe10);
        FormFields fields = update.Fields();
        // A backup is asked for the pak, and every question is answered yes.
        fields.FileBackup[0] = true;
        RecordedView view;
        view.backupAnswer = kAnswerYes;
        RunUpdate(fields, m, view);
        ASSERT_FALSE(view.statuses.empty());
        EXPECT_EQ(view.statuses.back(), kDone);
        EXPECT_TRUE(view.reports.empty()) << (view.reports.empty() ? "" : view.reports[0]);
        EXPECT_TRUE(m.files.at(kPak) == g.pak11);
        EXPECT_EQ(m.files.at("C:\\Game\\game.exe"), g.exe11);
        // In both cases the delta job reads the whole installed pak once.
        EXPECT_EQ(m.read[kPak], installed->size()) << "staged from its delta";
        // Only a pak that was really replaced gets a backup, which holds 1.0's bytes.
        if (isNew) {
            EXPECT_EQ(m.files.count(kBackup), 0u);
        } else {
            ASSERT_EQ(m.files.count(kBackup), 1u);
            EXPECT_TRUE(m.files.at(kBackup) == g.pak10);
        }
        for (const auto& [path, bytes] : m.files) EXPECT_NE(path.rfind(kStaging, 0), 0u) << path;
    }
}

TEST(DeltaRun, ReadsTheInstalledFileOnceWhereItsDeltaIsTheFirstTried) {
    const Builds& g = Game();
    Update update(false);
    DeltaFiles m;
    update.Into(m, g.pak10, g.exe10);
    RecordedView view;
    RunUpdate(update.Fields(), m, view);
    EXPECT_EQ(m.files.at(kPak), g.pak12);
    // One pass over 1.0's pak: its delta is the first tried, and it applies.
    EXPECT_EQ(m.read[kPak], g.pak10.size());
    // 1.1's pak has 1.0's size: 1.0's delta is tried first, and fails on
    // its hash after one pass; 1.1's then reads its ranges again.
    DeltaFiles m11;
    update.Into(m11, g.pak11, g.exe11);
    RunUpdate(update.Fields(), m11, view);
    EXPECT_EQ(m11.files.at(kPak), g.pak12);
    EXPECT_EQ(m11.applied[kPak].delta, 1u);
    // At most two full passes: one for 1.0's delta, which fails on its hash, and one for 1.1's.
    EXPECT_LE(m11.read[kPak], 2 * g.pak11.size());
}

}  // namespace
}  // namespace tamsork
