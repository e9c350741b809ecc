// The update run against the platform's own copy, under Wine. One phase per
// start, so that the calling script can flush the disk between phases:
//   update_bench <mode> <new folder> <install folder> <count> [manifest]
// <count> files named f0000.bin ... or, with count 0, the one file big.bin;
// with "manifest", init.ini names the new folder's manifest.txt (the run
// checks the install against it and the copies by their hashes).
// Modes:
//   run       the whole update run as the player sees it: the real main
//             window, shown, with its status line and progress bar (check,
//             comparison, staged copies flushed to the disk, journal, moves
//             into place);
//   quiet     the same run without a window;
//   profile   "run", and after its line the time spent in each operation of
//             the files and of the window, one line each:
//               <operation> <calls> <milliseconds>
//   copy      a plain CopyFileA loop over the same names;
//   copyflush CopyFileA, then FlushFileBuffers of the copy, for each name:
//             what the platform's copy costs with the data on the disk;
//   swap      the fewest platform calls that replace every file all or
//             nothing: for each name CopyFileA to a new name beside it and
//             FlushFileBuffers, then for each a second name for the
//             installed file (CreateHardLinkA) and the copy renamed over it,
//             then the second names deleted.
// Prints one line: <milliseconds> <bytes of the files copied>
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "core/update.h"
#include "win32/Unit1.h"
#include "win32/app.h"
#include "win32/update_files.h"
#include "win32/updaterun.h"

using namespace tamsork;

namespace {

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Time and calls per operation, for "profile".
struct Profile {
    bool on = false;
    std::map<std::string, std::pair<long, double>> spent;

    template <class Op>
    auto Time(const char* what, Op op) {
        if (!on) return op();
        double start = Now();
        struct Add {
            Profile& p;
            const char* what;
            double start;
            ~Add() {
                auto& s = p.spent[what];
                ++s.first;
                s.second += Now() - start;
            }
        } add{*this, what, start};
        return op();
    }
};

Profile profile;

class QuietView : public UpdateView {
public:
    bool failed = false;
    void SetStatus(const DisplayText&) override {}
    void SetProgressRange(int, int) override {}
    void SetProgress(int) override {}
    int AskBackup(const DisplayText&) override { return kAnswerNo; }
    void ReportFailures(const DisplayText& m) override {
        failed = true;
        std::fprintf(stderr, "%s\n", m.Raw().c_str());
    }
    void SetRunning(bool) override {}
    void SetUpdateEnabled(bool) override {}
    void HandlePendingMessages() override {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
};

// The main window's view, timed; a failure is printed, not shown in a box.
class WindowView : public UpdateView {
public:
    explicit WindowView(TForm1& form) : view_(form) {}
    bool failed = false;
    void SetStatus(const DisplayText& t) override {
        profile.Time("view.SetStatus", [&] { view_.SetStatus(t); });
    }
    void SetProgressRange(int a, int b) override { view_.SetProgressRange(a, b); }
    void SetProgress(int p) override {
        profile.Time("view.SetProgress", [&] { view_.SetProgress(p); });
    }
    int AskBackup(const DisplayText&) override { return kAnswerNo; }
    void ReportFailures(const DisplayText& m) override {
        failed = true;
        std::fprintf(stderr, "%s\n", m.Raw().c_str());
    }
    void SetRunning(bool r) override { view_.SetRunning(r); }
    void SetUpdateEnabled(bool e) override { view_.SetUpdateEnabled(e); }
    void HandlePendingMessages() override {
        profile.Time("view.HandlePendingMessages", [&] { view_.HandlePendingMessages(); });
    }

private:
    FormUpdateView view_;
};

// The real files, the new ones taken from a given folder; counts the bytes
// of every copy made, and times every operation for "profile".
class FilesFrom : public Win32UpdateFiles {
public:
    explicit FilesFrom(std::string folder) : folder_(std::move(folder)) {}
    Path ProgramFolder() override { return folder_; }
    bool FileExists(const Path& p) override {
        return profile.Time("FileExists", [&] { return Win32UpdateFiles::FileExists(p); });
    }
    bool FolderExists(const Path& p) override {
        return profile.Time("FolderExists", [&] { return Win32UpdateFiles::FolderExists(p); });
    }
    std::uint64_t SizeOf(const Path& p) override {
        return profile.Time("SizeOf", [&] { return Win32UpdateFiles::SizeOf(p); });
    }
    bool SameContent(const Path& a, const Path& b, const KeepAlive& k) override {
        return profile.Time("SameContent", [&] { return Win32UpdateFiles::SameContent(a, b, k); });
    }
    std::string HashOf(const Path& p, const KeepAlive& k) override {
        return profile.Time("HashOf", [&] { return Win32UpdateFiles::HashOf(p, k); });
    }
    Outcome CheckSource(const Path& p) override {
        return profile.Time("CheckSource", [&] { return Win32UpdateFiles::CheckSource(p); });
    }
    Outcome CheckTarget(const Path& p) override {
        return profile.Time("CheckTarget", [&] { return Win32UpdateFiles::CheckTarget(p); });
    }
    Path KeptCopyFolder(const Path& p) override {
        return profile.Time("KeptCopyFolder", [&] { return Win32UpdateFiles::KeptCopyFolder(p); });
    }
    Path VolumeOf(const Path& p) override {
        return profile.Time("VolumeOf", [&] { return Win32UpdateFiles::VolumeOf(p); });
    }
    Outcome CheckSpace(const Path& p, std::uint64_t b) override {
        return profile.Time("CheckSpace", [&] { return Win32UpdateFiles::CheckSpace(p, b); });
    }
    Outcome Stage(const Path& source, const Path& target, const KeepAlive& keepAlive, Path& staged) override {
        Outcome o = profile.Time("Stage", [&] { return Win32UpdateFiles::Stage(source, target, keepAlive, staged); });
        if (o.Ok()) written += Win32UpdateFiles::SizeOf(source);
        return o;
    }
    Path KeptName(const Path& p) override {
        return profile.Time("KeptName", [&] { return Win32UpdateFiles::KeptName(p); });
    }
    Outcome MoveAside(const Path& t, const Path& k) override {
        return profile.Time("MoveAside", [&] { return Win32UpdateFiles::MoveAside(t, k); });
    }
    Outcome PutInPlace(const Path& s, const Path& st, const Path& t, const KeepAlive& k) override {
        return profile.Time("PutInPlace", [&] { return Win32UpdateFiles::PutInPlace(s, st, t, k); });
    }
    Outcome Remove(const Path& p) override {
        return profile.Time("Remove", [&] { return Win32UpdateFiles::Remove(p); });
    }
    Outcome RemoveKept(const Path& p, const KeepAlive& k) override {
        return profile.Time("RemoveKept", [&] { return Win32UpdateFiles::RemoveKept(p, k); });
    }
    Outcome FinishStaging(const KeepAlive& k, Path& failed) override {
        return profile.Time("FinishStaging", [&] { return Win32UpdateFiles::FinishStaging(k, failed); });
    }
    void RemoveLeftovers(const Path& p) override {
        profile.Time("RemoveLeftovers", [&] { Win32UpdateFiles::RemoveLeftovers(p); });
    }
    Outcome OpenStaging(const Path& i) override {
        return profile.Time("OpenStaging", [&] { return Win32UpdateFiles::OpenStaging(i); });
    }
    Outcome PinFolder(const Path& i, const Path& f) override {
        return profile.Time("PinFolder", [&] { return Win32UpdateFiles::PinFolder(i, f); });
    }
    void CloseStaging() override {
        profile.Time("CloseStaging", [&] { Win32UpdateFiles::CloseStaging(); });
    }
    bool ReadJournal(const Path& i, std::string& t) override {
        return profile.Time("ReadJournal", [&] { return Win32UpdateFiles::ReadJournal(i, t); });
    }
    Outcome WriteJournal(const Path& i, const std::string& t) override {
        return profile.Time("WriteJournal", [&] { return Win32UpdateFiles::WriteJournal(i, t); });
    }
    Outcome RemoveJournal(const Path& i) override {
        return profile.Time("RemoveJournal", [&] { return Win32UpdateFiles::RemoveJournal(i); });
    }
    unsigned long long written = 0;

private:
    std::string folder_;
};

// init.ini and readme.txt for the window's start-up; the file list is set
// afterwards.
class StartupFiles final : public FileSystem {
public:
    bool FileExists(const Path& path) override { return IsOurs(path); }
    bool ReadWholeFile(const Path& path, std::string& content) override {
        if (!IsOurs(path)) return false;
        content = path.size() >= 8 && path.compare(path.size() - 8, 8, "init.ini") == 0
                      ? "[INIT]\r\nTITLE=bench\r\n"
                      : "the update benchmark\r\n";
        return true;
    }

private:
    static bool IsOurs(const Path& path) {
        auto ends = [&](const char* s) {
            size_t n = std::strlen(s);
            return path.size() >= n && path.compare(path.size() - n, n, s) == 0;
        };
        return ends("init.ini") || ends("readme.txt");
    }
};

class NoRegistry final : public Registry {
public:
    std::unique_ptr<RegistryKey> OpenKey(RegistryRoot, RegistryView, const Path&) override { return nullptr; }
};

// FlushFileBuffers of a file written before.
bool Flushed(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    return ok;
}

std::string Name(int count, int i) {
    if (count == 0) return "big.bin";
    char name[32];
    std::snprintf(name, sizeof name, "f%04d.bin", i);
    return name;
}

bool withManifest = false;

void SetFileList(FormFields& fields, const std::string& to, int count) {
    const int entries = count == 0 ? 1 : count;
    if (withManifest) fields.Manifest = "manifest.txt";
    fields.AppPath = to;  // no trailing backslash, as Inno Setup stores it
    for (int i = 0; i < entries; ++i) fields.FileName[i] = Name(count, i);
    fields.FileCount = entries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && !(argc == 6 && std::strcmp(argv[5], "manifest") == 0)) return 2;
    withManifest = argc == 6;
    const std::string mode = argv[1], from = argv[2], to = argv[3];
    const int count = std::atoi(argv[4]);
    const int entries = count == 0 ? 1 : count;
    profile.on = mode == "profile";

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    TApplication app(GetModuleHandleW(nullptr));
    std::unique_ptr<TForm1> form;
    if (mode == "run" || mode == "profile") {
        StartupFiles startup;
        NoRegistry registry;
        form = std::make_unique<TForm1>(app, FormEnvironment{from + "\\", startup, registry, CodePage932()});
        SetFileList(*form, to, count);
        ShowWindow(form->Handle(), SW_SHOWNORMAL);
        UpdateWindow(form->Handle());
        QuietView().HandlePendingMessages();
    }

    unsigned long long written = 0;
    bool ok = true;
    FilesFrom files(from + "\\");
    const double start = Now();
    if (form) {
        WindowView view(*form);
        RunUpdate(*form, files, view, CodePage932());
        ok = !view.failed;
        written = files.written;
    } else if (mode == "quiet") {
        FormFields fields;
        SetFileList(fields, to, count);
        QuietView view;
        RunUpdate(fields, files, view, CodePage932());
        ok = !view.failed;
        written = files.written;
    } else if (mode == "copy" || mode == "copyflush") {
        for (int i = 0; i < entries; ++i) {
            const std::string source = from + "\\" + Name(count, i), target = to + "\\" + Name(count, i);
            bool copied = CopyFileA(source.c_str(), target.c_str(), FALSE) != 0;
            if (copied && mode == "copyflush") copied = Flushed(target);
            if (copied) written += files.SizeOf(source);
            ok &= copied;
        }
    } else if (mode == "swap") {
        for (int i = 0; i < entries; ++i) {
            const std::string source = from + "\\" + Name(count, i), target = to + "\\" + Name(count, i);
            bool copied = CopyFileA(source.c_str(), (target + ".new").c_str(), TRUE) && Flushed(target + ".new");
            if (copied) written += files.SizeOf(source);
            ok &= copied;
        }
        for (int i = 0; i < entries; ++i) {
            const std::string target = to + "\\" + Name(count, i);
            ok &= CreateHardLinkA((target + ".old").c_str(), target.c_str(), nullptr) &&
                  MoveFileExA((target + ".new").c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
        for (int i = 0; i < entries; ++i) ok &= DeleteFileA((to + "\\" + Name(count, i) + ".old").c_str()) != 0;
    } else {
        return 2;
    }
    std::printf("%.1f %llu\n", Now() - start, written);
    for (const auto& [what, s] : profile.spent) std::printf("  %-28s %7ld %10.1f\n", what.c_str(), s.first, s.second);
    return ok ? 0 : 1;
}
