// The files and the window of the update run in memory, for the core's
// tests of the run (core/update.h): MemFiles changes what it holds as the
// system would, fails or "kills" any kind of operation on demand, and
// answers where a folder is a link; ScriptedView records what the window is
// told and answers the backup questions from a script.
#pragma once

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

#include "core/path.h"
#include "core/sha256.h"
#include "core/staging.h"
#include "core/update.h"

namespace tamsork::test {

// An outcome of the trouble given, with the system's message.
inline Outcome Failed(Trouble trouble, const char* system) {
    Outcome o;
    o.trouble = trouble;
    o.system = system;
    return o;
}

inline bool IsTemp(const std::string& path) { return path.find("~tamsork-") != std::string::npos; }

// The staging folder of the install C:\Game.
inline const std::string kStaging = StagingFolderOf("C:\\Game");

// Thrown by the files when the process is "killed": from then on they
// change nothing, as a dead process would.
struct Killed {};

// Files in memory. Folders must be listed to be written into; the run makes
// one only through MakeFolder, inside the install, where its parent is. Any kind of operation can be made to fail at its k-th
// call, for a number of tries.
class MemFiles : public UpdateFiles {
public:
    std::map<std::string, std::string> files;
    std::set<std::string> folders{"C:\\Game\\", "C:\\Up\\", "C:\\Temp\\"};
    std::set<std::string> noWrite;   // folders where no new file can be made
    // Files are found whatever the case of their names, as Windows finds
    // them: a file opened or replaced in place keeps its spelling, one put
    // by a rename or written anew takes the name it is given.
    bool ignoreCase = false;
    // Folders that are links to elsewhere (each ending with its separator):
    // FolderExists follows them as the system does, PinFolder and HoldFolder
    // refuse them and what lies below them, and every change made below one
    // is noted in throughLinks (it changed what lies outside the install).
    std::set<std::string> links;
    std::vector<std::string> throughLinks;
    // Called as a change of path begins (op: "mkdir", "rmdir", "aside",
    // "put", "restore", "remove"), before anything of it: what another
    // program does at that moment.
    std::function<void(const std::string& op, const std::string& path)> onChange;
    bool stagingRefused = false;     // the install folder takes no new folder
    bool stagingOpen = false;
    std::string root;                // the install folder of OpenStaging, with its separator
    std::map<std::string, Trouble> troubles;  // CheckTarget/CheckSource of a path
    std::set<std::string> unreadable;
    std::vector<std::string> log;    // stagings and puts, in order
    std::vector<std::string> programFolders{"C:\\Up\\"};
    std::map<std::string, std::string> volumes;  // folder prefix -> volume
    std::map<std::string, std::uint64_t> freeBytes{{"C", 1u << 30}};
    std::optional<std::string> journal;
    int folderCalls = 0;
    int waits = 0;
    bool throwOnStage = false;

    // Failure on demand: the at-th call of an operation of kind fails, and
    // when transient also the following ones, tries times in all.
    struct Injection {
        std::string kind;
        int at = 1;
        bool transient = false;
        int tries = 1;
        int failed = 0;
    };
    std::vector<Injection> injections;
    std::map<std::string, int> calls;
    void FailAt(const std::string& kind, int at, bool transient = false, int tries = 1) {
        injections.push_back({kind, at, transient, tries});
    }
    // Kill on demand: the killAt-th operation that changes something.
    int killAt = 0;
    int changing = 0;
    bool dead = false;

    Path ProgramFolder() override {
        size_t i = std::min<size_t>(folderCalls++, programFolders.size() - 1);
        return programFolders[i];
    }
    bool FileExists(const Path& path) override { return files.count(Spelt(path)) != 0; }
    bool ReadWholeFile(const Path& given, std::string& content) override {
        const std::string path = Spelt(given);
        if (!files.count(path) || unreadable.count(path)) return false;
        content = files[path];
        return true;
    }
    bool FolderExists(const Path& folder) override {
        std::string f = folder.empty() || folder.back() == '\\' ? folder : folder + "\\";
        return folders.count(f) != 0;
    }
    bool ListFolder(const Path& folder, std::vector<Path>& entries) override {
        log.push_back("list " + folder);
        if (!folders.count(folder)) return false;
        entries.clear();
        auto direct = [&](const std::string& path) {
            if (path.size() <= folder.size() || path.rfind(folder, 0) != 0) return false;
            size_t cut = path.find('\\', folder.size());
            return cut == std::string::npos || cut == path.size() - 1;
        };
        for (const auto& [path, bytes] : files)
            if (direct(path)) entries.push_back(path);
        for (const std::string& f : folders)
            if (direct(f)) entries.push_back(f);
        return true;
    }
    std::uint64_t SizeOf(const Path& given) override {
        const std::string path = Spelt(given);
        return files.count(path) ? files[path].size() : 0;
    }
    bool SameContent(const Path& givenA, const Path& givenB, const KeepAlive& keepAlive, bool& aOpened) override {
        const std::string a = Spelt(givenA), b = Spelt(givenB);
        keepAlive();
        log.push_back("compare " + a + " " + b);
        aOpened = files.count(a) && !unreadable.count(a);
        if (unreadable.count(a) || unreadable.count(b) || !files.count(a) || !files.count(b)) return false;
        return files[a] == files[b];
    }
    Outcome CheckSource(const Path& source) override {
        if (Fails("check")) return Injected();
        if (unreadable.count(source)) return Failed(Trouble::kUnreadable, "unreadable");
        return {};
    }
    Outcome CheckTarget(const Path& target, TargetPlan& plan) override {
        if (Fails("check")) return Injected();
        if (!folders.count(FolderOf(target))) return Failed(Trouble::kNoFolder, "path not found");
        if (troubles.count(target)) return Failed(troubles[target], "system says no");
        plan.inPlace = noWrite.count(FolderOf(target)) != 0;
        plan.keptCopyFolder = plan.inPlace ? kStaging : "";
        return {};
    }
    Path VolumeOf(const Path& folder) override {
        for (const auto& [prefix, volume] : volumes)
            if (folder.rfind(prefix, 0) == 0) return volume;
        return folder.substr(0, 1);
    }
    Outcome CheckSpace(const Path& folder, std::uint64_t bytes) override {
        if (Fails("check")) return Injected();
        std::uint64_t free = freeBytes[VolumeOf(folder)];
        if (bytes > free) {
            Outcome o = Failed(Trouble::kDiskFull, "disk full");
            o.shortBy = bytes - free;
            return o;
        }
        return {};
    }
    Outcome Stage(const Path& source, const Path& target, const KeepAlive& keepAlive,
                  Path& staged) override {
        if (throwOnStage) throw std::bad_alloc();
        Change();
        keepAlive();
        log.push_back("stage " + source + " > " + target);
        if (Fails(target.find("backup.") != std::string::npos ? "backup" : "stage")) return Injected();
        if (!files.count(source) || unreadable.count(source)) return Failed(Trouble::kUnreadable, "source unreadable");
        EXPECT_FALSE(noWrite.count(FolderOf(target))) << "staged beside a target written in place: " << target;
        EXPECT_TRUE(stagingOpen);
        folders.insert(kStaging + "00\\");
        staged = NewName(kStaging + "00\\");
        files[staged] = Written(target, files[source]);
        lastStaged = target;
        if (countWrites) pending.push_back({target, files[staged].size()});
        if (batchFlush) ++unflushed;
        else ++diskFlushes;
        return {};
    }
    // Compares first, as a writer would, and stages only where they differ.
    std::set<std::string> stagedSame;
    Outcome StageUnlessSame(const Path& source, const Path& target, const KeepAlive& keepAlive,
                            Path& staged) override {
        log.push_back("stage unless same " + target);
        bool opened = false;
        stagedSame.erase(target);
        if (!SameContent(source, target, keepAlive, opened)) return Stage(source, target, keepAlive, staged);
        stagedSame.insert(target);
        staged = NewName(kStaging + "00\\");
        return {};
    }
    bool StagedSame(const Path& target) override { return stagedSame.count(target) != 0; }
    // Disk-cache flushes: with the batch flush, a staged copy's data is
    // flushed alone and the cache once by FinishStaging; without, each copy
    // flushes it.
    bool batchFlush = true;
    int diskFlushes = 0;
    int unflushed = 0;
    // With countWrites, the staged copies are "written" as writer threads
    // would write them: while FinishStaging waits, each in turn, in halves,
    // the window kept alive after each, BytesWritten counting them.
    bool countWrites = false;
    struct Pending {
        std::string target;
        std::uint64_t size;
    };
    std::vector<Pending> pending;
    std::uint64_t bytesWritten = 0;
    std::string writing;
    std::uint64_t BytesWritten(Path& now) override {
        now = writing;
        return bytesWritten;
    }
    Outcome FinishStaging(const KeepAlive& keepAlive, Path& failed) override {
        for (const Pending& p : pending) {
            writing = p.target;
            bytesWritten += p.size / 2;
            keepAlive();
            bytesWritten += p.size - p.size / 2;
            keepAlive();
        }
        pending.clear();
        writing.clear();
        keepAlive();
        log.push_back("finish staging");
        if (Fails("finish")) {
            failed = lastStaged;
            return Injected();
        }
        if (unflushed) ++diskFlushes;
        unflushed = 0;
        return {};
    }
    std::string lastStaged;
    Path KeptName(const Path&) override {
        folders.insert(kStaging + "01\\");
        return NewName(kStaging + "01\\");
    }
    Outcome MoveAside(const Path& target, const Path& kept, bool inPlace) override {
        Change();
        log.push_back("aside " + target);
        Through("aside", target);
        Through("aside", kept);
        EXPECT_EQ(inPlace, noWrite.count(FolderOf(target)) != 0) << target;
        if (Fails("aside")) return Injected();
        files[kept] = files[Spelt(target)];
        if (!inPlace) files.erase(Spelt(target));
        return {};
    }
    Outcome OpenStaging(const Path& install) override {
        Change();
        log.push_back("open staging");
        EXPECT_EQ(StagingFolderOf(install), kStaging);
        if (Fails("open")) return Injected();
        if (stagingRefused) return Failed(Trouble::kNoRight, "access denied");
        if (links.count(TargetPrefix(install, ""))) return Failed(Trouble::kLink, "a link");
        root = TargetPrefix(install, "");
        folders.insert(kStaging);
        stagingOpen = true;
        return {};
    }
    Outcome PinFolder(const Path& folder) override {
        EXPECT_TRUE(stagingOpen);
        EXPECT_EQ(folder.rfind(root, 0), 0u) << folder;
        log.push_back("pin " + folder);
        if (Fails("pin")) return Injected();
        for (size_t at = folder.find('\\', root.size()); at != std::string::npos; at = folder.find('\\', at + 1))
            if (files.count(folder.substr(0, at))) return Failed(Trouble::kOther, "the directory name is invalid");
        for (const std::string& link : links)
            if (link.size() > root.size() && folder.rfind(link, 0) == 0) return Failed(Trouble::kLink, "a link");
        return {};
    }
    Outcome HoldFolder(const Path& folder) override {
        log.push_back("hold " + folder);
        Outcome o = PinFolder(folder);
        if (o.Ok() && !folders.count(folder)) return Failed(Trouble::kNoFolder, "path not found");
        return o;
    }
    Outcome MakeFolder(const Path& folder) override {
        Change();
        log.push_back("mkdir " + folder);
        Through("mkdir", folder);
        if (links.count(folder)) return Failed(Trouble::kOther, "the name is taken");
        EXPECT_TRUE(stagingOpen);
        EXPECT_EQ(folder.rfind(root, 0), 0u) << folder;
        EXPECT_TRUE(folders.count(FolderOf(folder.substr(0, folder.size() - 1)))) << folder;
        EXPECT_FALSE(folders.count(folder)) << folder;
        if (Fails("mkdir")) return Injected();
        if (files.count(folder.substr(0, folder.size() - 1))) return Failed(Trouble::kOther, "a file has the name");
        folders.insert(folder);
        return {};
    }
    Outcome RemoveFolder(const Path& folder) override {
        Change();
        log.push_back("rmdir " + folder);
        Through("rmdir", folder);
        if (Fails("rmdir")) return Injected();
        for (const auto& [path, bytes] : files)
            if (path.rfind(folder, 0) == 0) return {};  // it holds something: it stays
        for (const std::string& f : folders)
            if (f != folder && f.rfind(folder, 0) == 0) return {};
        folders.erase(folder);
        return {};
    }
    void CloseStaging() override {
        Change();
        log.push_back("close staging");
        stagingOpen = false;
        // Its sub-folders where empty, then itself.
        for (auto it = folders.begin(); it != folders.end();) {
            const std::string sub = *it;
            bool holds = false;
            for (const auto& [path, bytes] : files) holds = holds || path.rfind(sub, 0) == 0;
            it = sub.size() > kStaging.size() && sub.rfind(kStaging, 0) == 0 && !holds ? folders.erase(it)
                                                                                        : std::next(it);
        }
        bool empty = !journal;
        for (const auto& [path, bytes] : files)
            if (path.rfind(kStaging, 0) == 0) empty = false;
        if (empty) folders.erase(kStaging);
    }
    Outcome PutInPlace(const Path& source, const Path& staged, const Path& target, std::uint32_t,
                       const KeepAlive&) override {
        if (!dead && killAt && changing + 1 == killAt && staged.empty() && files.count(target))
            files[target] = "half written";  // the copy in place is cut short
        Change();
        log.push_back("put " + target);
        Through("put", target);
        if (!folders.count(FolderOf(target))) return Failed(Trouble::kNoFolder, "path not found");
        if (folders.count(target + "\\")) return Failed(Trouble::kIsFolder, "a folder has the name");
        if (Fails("put")) {
            if (staged.empty() && files.count(target)) files[target] = "half written";
            return Injected();
        }
        if (staged.empty()) {
            files[Spelt(target)] = Written(target, files[source]);
        } else {
            files.erase(Spelt(target));
            files[target] = files[staged];
            files.erase(staged);
        }
        return {};
    }
    Outcome Restore(const Path& kept, const Path& target) override {
        Change();
        log.push_back("restore " + target);
        Through("restore", target);
        Through("restore", kept);
        if (Fails("restore")) return Injected();
        // As the system answers: no folder, no file to remove or put back.
        if ((kept.empty() || files.count(kept)) && !folders.count(FolderOf(target)))
            return Failed(Trouble::kNoFolder, "path not found");
        if (kept.empty()) {
            files.erase(Spelt(target));
        } else if (files.count(kept)) {
            files.erase(Spelt(target));
            files[target] = files[kept];
            files.erase(kept);
        }
        return {};
    }
    Outcome Remove(const Path& path) override {
        Change();
        Through("remove", path);
        if (Fails("remove")) return Injected();
        files.erase(Spelt(path));
        return {};
    }
    Outcome RemoveKept(const Path& path, const KeepAlive& keepAlive) override {
        keepAlive();
        EXPECT_EQ(path.rfind(kStaging, 0), 0u) << path;
        return Remove(path);
    }
    // Done at once, as a thread would do it: each kept original, then the
    // journal (kept where one stays), then the staging folder let go.
    std::function<void(const std::vector<Path>&)> onFinish;
    void FinishInBackground(const std::vector<Path>& kept) override {
        log.push_back("finish in background");
        if (onFinish) onFinish(kept);
        EXPECT_TRUE(stagingOpen);
        bool all = true;
        for (const Path& k : kept) {
            Outcome o = RemoveKept(k, [] {});
            for (int i = 1; i < 20 && !o.Ok() && o.retry; ++i) {
                ++waits;
                o = RemoveKept(k, [] {});
            }
            all = all && o.Ok();
        }
        if (all) RemoveJournal();
        CloseStaging();
    }
    void RemoveLeftovers(const Path& folder) override {
        Change();
        EXPECT_TRUE(stagingOpen);
        log.push_back("leftovers " + folder);
        for (auto it = files.begin(); it != files.end();) {
            bool in = folder == kStaging ? it->first.rfind(folder, 0) == 0 : FolderOf(it->first) == folder;
            it = in && IsTemp(it->first) ? files.erase(it) : std::next(it);
        }
    }
    // Files read for their hash, in order.
    std::vector<std::string> hashed;
    // Targets whose copies get a byte flipped as they are written (a source
    // changed during the run, a bad disk).
    std::set<std::string> garbled;
    std::map<std::string, std::string> written;  // target: the hash of the bytes last written for it
    std::string HashOf(const Path& path, const KeepAlive& keepAlive) override {
        keepAlive();
        hashed.push_back(path);
        const std::string spelt = Spelt(path);
        if (!files.count(spelt) || unreadable.count(spelt)) return "";
        return Sha256Of(files[spelt]);
    }
    void HashWhatIsWritten() override {}  // always done here
    std::string WrittenHash(const Path& target) override { return written.count(target) ? written[target] : ""; }
    void Wait(int) override { ++waits; }
    bool ReadJournal(std::string& text) override {
        EXPECT_TRUE(stagingOpen);
        if (!journal) return false;
        text = *journal;
        return true;
    }
    Outcome WriteJournal(const std::string& text, const KeepAlive& keepAlive) override {
        keepAlive();
        Change();
        EXPECT_TRUE(stagingOpen);
        if (Fails("journal")) return Injected();
        journal = text;
        return {};
    }
    Outcome RemoveJournal() override {
        Change();
        if (Fails("unjournal")) return Injected();
        journal.reset();
        return {};
    }

    // The files but for those of the update folder.
    std::map<std::string, std::string> Install() const {
        std::map<std::string, std::string> out;
        for (const auto& [path, bytes] : files)
            if (path.rfind("C:\\Up\\", 0) != 0) out[path] = bytes;
        return out;
    }
    void Revive() {
        dead = false;
        killAt = 0;
    }

private:
    // The name under which path is stored: path itself unless ignoreCase
    // finds it spelt otherwise (ASCII letters only).
    std::string Spelt(const std::string& path) const {
        if (!ignoreCase || files.count(path)) return path;
        auto upper = [](std::string s) {
            for (char& c : s)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            return s;
        };
        for (const auto& [name, bytes] : files)
            if (upper(name) == upper(path)) return name;
        return path;
    }
    // Notes a change of path made below a link.
    void Through(const std::string& op, const std::string& path) {
        if (onChange) onChange(op, path);
        for (const std::string& link : links)
            if (path.size() > link.size() && path.rfind(link, 0) == 0) throughLinks.push_back(op + " " + path);
    }
    std::string Written(const std::string& target, std::string bytes) {
        if (garbled.count(target) && !bytes.empty()) bytes[0] ^= 1;
        written[target] = Sha256Of(bytes);
        return bytes;
    }
    void Change() {
        if (dead) throw Killed();
        if (killAt && ++changing == killAt) {
            dead = true;
            throw Killed();
        }
    }
    bool Fails(const std::string& kind) {
        int n = ++calls[kind];
        for (Injection& i : injections) {
            if (i.kind != kind || n < i.at || i.failed >= i.tries) continue;
            ++i.failed;
            transient_ = i.transient;
            return true;
        }
        return false;
    }
    Outcome Injected() const {
        Outcome o = Failed(transient_ ? Trouble::kInUse : Trouble::kOther, "injected");
        o.retry = transient_;
        return o;
    }
    bool transient_ = false;
    std::string NewName(const std::string& folder) {
        std::string name;
        do name = folder + RunFileName(serial_++);
        while (files.count(name));
        return name;
    }
    unsigned serial_ = 0;
};

// Records what the window is told, and answers the backup questions from a
// script.
class ScriptedView : public UpdateView {
public:
    std::deque<int> answers;
    std::vector<std::string> events;
    std::vector<DisplayText> statuses;
    std::vector<DisplayText> reports;
    int keepAlives = 0;
    std::function<void()> onAsk;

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
        if (onAsk) onAsk();
        EXPECT_FALSE(answers.empty()) << "unexpected question";
        if (answers.empty()) return kAnswerCancel;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::function<void()> onReport;
    void ReportFailures(const DisplayText& message) override {
        if (onReport) onReport();
        reports.push_back(message);
        events.push_back("report " + message.Raw());
    }
    void SetRunning(bool running) override { events.push_back(running ? "running" : "idle"); }
    void SetUpdateEnabled(bool enabled) override { events.push_back(enabled ? "enable" : "disable"); }
    void HandlePendingMessages() override { ++keepAlives; }
    // The versions the run said its files stand at, and what is told back.
    std::vector<std::string> stood;
    DisplayText stoodReply;
    DisplayText Stood(const std::string& version) override {
        stood.push_back(version);
        return stoodReply;
    }
};

struct Entry {
    std::string name, path;
    bool backup = false;
};

inline FormFields Fields(const std::string& appPath, const std::vector<Entry>& entries) {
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

inline std::string Ask(const std::string& name) {
    return "ask " + name + "のバックアップを取りますか？\n*アンインストーラーでは削除されません。";
}
inline std::string Updating(const std::string& name) { return "status " + name + "をアップデート中"; }

}  // namespace tamsork::test
