// The update run against the platform's own copy, under Wine. One way per
// start, so that the calling script can flush the disk between them:
//   update_bench <mode> <new folder> <install folder> <shape> [manifest]
// Shapes: a, 1000 files f0000.bin ... f0999.bin; b, the one file big.bin;
// c, both (f0000.bin ... f0998.bin and big.bin: the list holds 1000); a
// number N, the first N of the small files, or with 0 the big one. With
// "manifest", init.ini names the new folder's manifest.txt (the run checks
// the install against it and the copies by their hashes). Modes:
//   run       the whole update run as the player sees it: the real main
//             window, shown, with its status line and progress bar, until
//             完了しました。 and on until the kept originals are removed,
//             the window answering its messages meanwhile; the window's
//             answers are timed by window_probe (beside this program) all
//             along;
//   profile   "run", and after its line the time spent in each operation of
//             the files and of the window, one line each:
//               <operation> <calls> <milliseconds>
//   cf1, cf4  CopyFileA then FlushFileBuffers of the copy, for each name,
//             on one or four threads;
//   reference the durable all-or-nothing scheme of reference_scheme.h.
// Prints one line: <milliseconds> <bytes of the files copied> <milliseconds
// until the update stood (完了しました。)>; for run, window_probe's line
// before it.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/update.h"
#include "reference_scheme.h"
#include "win32/Unit1.h"
#include "win32/app.h"
#include "win32/kept_removal.h"
#include "win32/update_files.h"
#include "win32/updaterun.h"
#include "../milliseconds.h"

using namespace tamsork;

namespace {

using tamsork::bench::Now;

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
    bool SameContent(const Path& a, const Path& b, const KeepAlive& k, bool& opened) override {
        return profile.Time("SameContent", [&] { return Win32UpdateFiles::SameContent(a, b, k, opened); });
    }
    std::string HashOf(const Path& p, const KeepAlive& k) override {
        return profile.Time("HashOf", [&] { return Win32UpdateFiles::HashOf(p, k); });
    }
    Outcome CheckSource(const Path& p) override {
        return profile.Time("CheckSource", [&] { return Win32UpdateFiles::CheckSource(p); });
    }
    Outcome CheckTarget(const Path& p, TargetPlan& plan) override {
        return profile.Time("CheckTarget", [&] { return Win32UpdateFiles::CheckTarget(p, plan); });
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
    Outcome MoveAside(const Path& t, const Path& k, bool inPlace) override {
        return profile.Time("MoveAside", [&] { return Win32UpdateFiles::MoveAside(t, k, inPlace); });
    }
    Outcome PutInPlace(const Path& s, const Path& st, const Path& t, std::uint32_t m, const KeepAlive& k) override {
        return profile.Time("PutInPlace", [&] { return Win32UpdateFiles::PutInPlace(s, st, t, m, k); });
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
    Outcome PinFolder(const Path& f) override {
        return profile.Time("PinFolder", [&] { return Win32UpdateFiles::PinFolder(f); });
    }
    void CloseStaging() override {
        profile.Time("CloseStaging", [&] { Win32UpdateFiles::CloseStaging(); });
    }
    bool ReadJournal(std::string& t) override {
        return profile.Time("ReadJournal", [&] { return Win32UpdateFiles::ReadJournal(t); });
    }
    Outcome WriteJournal(const std::string& t, const KeepAlive& k) override {
        return profile.Time("WriteJournal", [&] { return Win32UpdateFiles::WriteJournal(t, k); });
    }
    Outcome RemoveJournal() override {
        return profile.Time("RemoveJournal", [&] { return Win32UpdateFiles::RemoveJournal(); });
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

std::vector<std::string> Names(const std::string& shapeName) {
    std::vector<std::string> names;
    char shape = shapeName[0];
    int small = shape == 'a' ? 1000 : 999;  // both together fill the list of 1000 entries
    if (shape >= '0' && shape <= '9') {
        small = std::atoi(shapeName.c_str());
        shape = small == 0 ? 'b' : 'a';
    }
    if (shape == 'a' || shape == 'c') {
        for (int i = 0; i < small; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f%04d.bin", i);
            names.push_back(name);
        }
    }
    if (shape == 'b' || shape == 'c') names.push_back("big.bin");
    return names;
}

bool withManifest = false;

void SetFileList(FormFields& fields, const std::string& to, const std::vector<std::string>& names) {
    if (withManifest) fields.Manifest = "manifest.txt";
    fields.AppPath = to;  // no trailing backslash, as Inno Setup stores it
    for (size_t i = 0; i < names.size(); ++i) fields.FileName[i] = names[i];
    fields.FileCount = static_cast<int>(names.size());
}

// window_probe on a window, from its start to Stop.
class Probe {
public:
    explicit Probe(HWND window) {
        const std::string tag = std::to_string(GetCurrentProcessId());
        const std::string stopName = "tamsork-bench-stop-" + tag, markName = "tamsork-bench-mark-" + tag;
        stop_ = CreateEventA(nullptr, TRUE, FALSE, stopName.c_str());
        mark_ = CreateEventA(nullptr, TRUE, FALSE, markName.c_str());
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string program(self);
        program = program.substr(0, program.find_last_of('\\') + 1) + "window_probe.exe";
        std::string command = "\"" + program + "\" " +
                              std::to_string(static_cast<long long>(reinterpret_cast<INT_PTR>(window))) + " " +
                              stopName + " " + markName;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        if (CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi_)) {
            CloseHandle(pi_.hThread);
            Sleep(100);  // probing before the run starts
        } else {
            pi_.hProcess = nullptr;
        }
    }
    void Mark() { SetEvent(mark_); }
    // Ends the probe, which prints its line.
    void Stop() {
        SetEvent(stop_);
        if (pi_.hProcess) {
            // Answering its last message meanwhile.
            while (MsgWaitForMultipleObjects(1, &pi_.hProcess, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
                MSG msg;
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            }
            CloseHandle(pi_.hProcess);
            pi_.hProcess = nullptr;
        }
    }
    ~Probe() {
        Stop();
        CloseHandle(stop_);
        CloseHandle(mark_);
    }

private:
    HANDLE stop_ = nullptr, mark_ = nullptr;
    PROCESS_INFORMATION pi_{};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && !(argc == 6 && std::strcmp(argv[5], "manifest") == 0)) return 2;
    withManifest = argc == 6;
    const std::string mode = argv[1], from = argv[2], to = argv[3];
    const std::vector<std::string> names = Names(argv[4]);
    profile.on = mode == "profile";

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    TApplication app(GetModuleHandleW(nullptr));
    std::unique_ptr<TForm1> form;
    std::unique_ptr<Probe> probe;
    if (mode == "run" || mode == "profile") {
        StartupFiles startup;
        NoRegistry registry;
        form = std::make_unique<TForm1>(app, FormEnvironment{from + "\\", startup, registry, CodePage932()});
        SetFileList(*form, to, names);
        ShowWindow(form->Handle(), SW_SHOWNORMAL);
        UpdateWindow(form->Handle());
        QuietView().HandlePendingMessages();
        if (mode == "run") probe = std::make_unique<Probe>(form->Handle());
    }

    unsigned long long written = 0;
    bool ok = true;
    FilesFrom files(from + "\\");
    const double start = Now();
    double done = 0;
    if (form) {
        {
            WindowView view(*form);
            RunUpdate(*form, files, view);
            ok = !view.failed;
        }
        done = Now() - start;
        if (probe) probe->Mark();
        // As the message loop does, until the kept originals are gone.
        while (!KeptRemovalFinished()) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            QuietView().HandlePendingMessages();
        }
        EndKeptRemoval(INFINITE);
        written = files.written;
    } else if (mode == "cf1" || mode == "cf4") {
        ok = CopyAndFlush(from, to, names, mode == "cf1" ? 1 : 4);
        for (const std::string& n : names) written += files.SizeOf(from + "\\" + n);
    } else if (mode == "reference") {
        ok = ReferenceScheme(from, to, names, Now, done);
        for (const std::string& n : names) written += files.SizeOf(from + "\\" + n);
    } else {
        return 2;
    }
    const double total = Now() - start;
    if (done == 0) done = total;
    if (probe) probe->Stop();
    std::printf("%.1f %llu %.1f\n", total, written, done);
    for (const auto& [what, s] : profile.spent) std::printf("  %-28s %7ld %10.1f\n", what.c_str(), s.first, s.second);
    return ok ? 0 : 1;
}
