// The whole update run over real files: the Win32 files with the update
// folder given, each operation noted as it is called, and a view that
// answers Yes; for the tests that run RunUpdate against the Win32 layer.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/update_files.h"
#include "core/update_view.h"
#include "update_fixture.h"
#include "win32/update_files.h"

namespace tamsork::test {

// Win32UpdateFiles whose update folder is up; every operation first calls
// note with its name, on the thread that makes it (none: nothing noted).
class RecordedFiles final : public Win32UpdateFiles {
public:
    using Noting = std::function<void(const char* operation)>;
    explicit RecordedFiles(std::string up, Noting note = nullptr) : up_(std::move(up)), note_(std::move(note)) {}

    Path ProgramFolder() override { return Note("ProgramFolder"), up_; }
    bool FileExists(const Path& p) override { return Note("FileExists"), Win32UpdateFiles::FileExists(p); }
    bool ReadWholeFile(const Path& p, std::string& c) override {
        return Note("ReadWholeFile"), Win32UpdateFiles::ReadWholeFile(p, c);
    }
    bool FolderExists(const Path& p) override { return Note("FolderExists"), Win32UpdateFiles::FolderExists(p); }
    bool ListFolder(const Path& p, std::vector<Path>& e) override {
        return Note("ListFolder"), Win32UpdateFiles::ListFolder(p, e);
    }
    std::uint64_t SizeOf(const Path& p) override { return Note("SizeOf"), Win32UpdateFiles::SizeOf(p); }
    bool SameContent(const Path& a, const Path& b, const KeepAlive& k, bool& opened) override {
        return Note("SameContent"), Win32UpdateFiles::SameContent(a, b, k, opened);
    }
    Outcome CheckSource(const Path& p) override { return Note("CheckSource"), Win32UpdateFiles::CheckSource(p); }
    Outcome CheckTarget(const Path& p, TargetPlan& plan) override {
        return Note("CheckTarget"), Win32UpdateFiles::CheckTarget(p, plan);
    }
    Path VolumeOf(const Path& p) override { return Note("VolumeOf"), Win32UpdateFiles::VolumeOf(p); }
    Outcome CheckSpace(const Path& p, std::uint64_t b) override {
        return Note("CheckSpace"), Win32UpdateFiles::CheckSpace(p, b);
    }
    Outcome OpenStaging(const Path& p) override { return Note("OpenStaging"), Win32UpdateFiles::OpenStaging(p); }
    Outcome PinFolder(const Path& f) override { return Note("PinFolder"), Win32UpdateFiles::PinFolder(f); }
    Outcome MakeFolder(const Path& f) override { return Note("MakeFolder"), Win32UpdateFiles::MakeFolder(f); }
    Outcome RemoveFolder(const Path& f) override { return Note("RemoveFolder"), Win32UpdateFiles::RemoveFolder(f); }
    void CloseStaging() override { Note("CloseStaging"), Win32UpdateFiles::CloseStaging(); }
    Outcome Stage(const Path& s, const Path& t, const KeepAlive& k, Path& staged) override {
        return Note("Stage"), Win32UpdateFiles::Stage(s, t, k, staged);
    }
    Outcome FinishStaging(const KeepAlive& k, Path& failed) override {
        return Note("FinishStaging"), Win32UpdateFiles::FinishStaging(k, failed);
    }
    std::uint32_t MarksOf(const Path& f) override { return Note("MarksOf"), Win32UpdateFiles::MarksOf(f); }
    Path KeptName(const Path& t) override { return Note("KeptName"), Win32UpdateFiles::KeptName(t); }
    Outcome MoveAside(const Path& t, const Path& k, bool inPlace) override {
        return Note("MoveAside"), Win32UpdateFiles::MoveAside(t, k, inPlace);
    }
    Outcome PutInPlace(const Path& s, const Path& st, const Path& t, std::uint32_t m, const KeepAlive& k) override {
        return Note("PutInPlace"), Win32UpdateFiles::PutInPlace(s, st, t, m, k);
    }
    Outcome Restore(const Path& k, const Path& t) override { return Note("Restore"), Win32UpdateFiles::Restore(k, t); }
    Outcome Remove(const Path& p) override { return Note("Remove"), Win32UpdateFiles::Remove(p); }
    Outcome RemoveKept(const Path& p, const KeepAlive& k) override {
        return Note("RemoveKept"), Win32UpdateFiles::RemoveKept(p, k);
    }
    void FinishInBackground(const std::vector<Path>& kept) override {
        Note("FinishInBackground"), Win32UpdateFiles::FinishInBackground(kept);
    }
    void RemoveLeftovers(const Path& f) override { Note("RemoveLeftovers"), Win32UpdateFiles::RemoveLeftovers(f); }
    std::string HashOf(const Path& p, const KeepAlive& k) override { return Note("HashOf"), Win32UpdateFiles::HashOf(p, k); }
    void HashWhatIsWritten() override { Note("HashWhatIsWritten"), Win32UpdateFiles::HashWhatIsWritten(); }
    std::string WrittenHash(const Path& t) override { return Note("WrittenHash"), Win32UpdateFiles::WrittenHash(t); }
    bool ReadJournal(std::string& t) override { return Note("ReadJournal"), Win32UpdateFiles::ReadJournal(t); }
    Outcome WriteJournal(const std::string& t, const KeepAlive& k) override {
        return Note("WriteJournal"), Win32UpdateFiles::WriteJournal(t, k);
    }
    Outcome RemoveJournal() override { return Note("RemoveJournal"), Win32UpdateFiles::RemoveJournal(); }

private:
    void Note(const char* what) {
        if (note_) note_(what);
    }
    std::string up_;
    Noting note_;
};

// Answers Yes to every backup question; keeps the last status and report,
// and whether アップデート was last enabled.
class YesView : public UpdateView {
public:
    std::string status, report;
    bool enabled = true;
    void SetStatus(const DisplayText& t) override { status = t.Raw(); }
    void SetProgressRange(int, int) override {}
    void SetProgress(int) override {}
    int AskBackup(const DisplayText&) override { return kAnswerYes; }
    void ReportFailures(const DisplayText& m) override { report = m.Raw(); }
    void SetRunning(bool) override {}
    void SetUpdateEnabled(bool e) override { enabled = e; }
    void HandlePendingMessages() override {}
};

// An update folder (up, ending with "\") and an install (game, as Inno
// Setup stores it: no final "\") side by side in a fresh temporary folder,
// each holding the files given (name: bytes); ok is false where something
// could not be made.
struct RunFolders {
    using Files = std::initializer_list<std::pair<const char*, const char*>>;
    RunFolders(Files upFiles, Files gameFiles) {
        ok = CreateDirectoryA(up.c_str(), nullptr) && CreateDirectoryA(game.c_str(), nullptr);
        for (const auto& [name, bytes] : upFiles) ok = ok && WriteBytes(up + name, bytes);
        for (const auto& [name, bytes] : gameFiles) ok = ok && WriteBytes(game + "\\" + name, bytes);
    }

    TempDir dir;
    const std::string up = dir.Path() + "up\\", game = dir.Path() + "game";
    bool ok = false;
};

}  // namespace tamsork::test
