// The update run against the platform's own copy, under Wine. One phase per
// start, so that the calling script can flush the disk between phases:
//   update_bench run  <new folder> <install folder> <count>
//   update_bench copy <new folder> <install folder> <count>
// <count> files named f0000.bin ... or, with count 0, the one file big.bin.
// "run" is the whole update run (check, comparison, staged copies written
// through, journal, moves into place);
// "copy" is a plain CopyFileA loop over the same names. Prints one line:
//   <milliseconds> <bytes of the files copied>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/codepage.h"
#include "core/update.h"
#include "win32/update_files.h"

using namespace tamsork;

namespace {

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

unsigned long long SizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The real files, the new ones taken from a given folder; counts the bytes
// of every copy made.
class FilesFrom : public Win32UpdateFiles {
public:
    explicit FilesFrom(std::string folder) : folder_(std::move(folder)) {}
    AnsiString ProgramFolder() override { return folder_; }
    Outcome Stage(const AnsiString& source, const AnsiString& target, const KeepAlive& keepAlive,
                  AnsiString& staged) override {
        Outcome o = Win32UpdateFiles::Stage(source, target, keepAlive, staged);
        if (o.Ok()) written += SizeOf(source);
        return o;
    }
    unsigned long long written = 0;

private:
    std::string folder_;
};

std::string Name(int count, int i) {
    if (count == 0) return "big.bin";
    char name[32];
    std::snprintf(name, sizeof name, "f%04d.bin", i);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string mode = argv[1], from = argv[2], to = argv[3];
    const int count = std::atoi(argv[4]);
    const int entries = count == 0 ? 1 : count;

    FormFields fields;
    fields.AppPath = to;  // no trailing backslash, as Inno Setup stores it
    for (int i = 0; i < entries; ++i) fields.FileName[i] = Name(count, i);
    fields.FileCount = entries;
    FilesFrom files(from + "\\");
    QuietView view;

    unsigned long long written = 0;
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    bool ok = true;
    if (mode == "run") {
        RunUpdate(fields, files, view, SystemCodePage());
        ok = !view.failed;
        written = files.written;
    } else if (mode == "copy") {
        for (int i = 0; i < entries; ++i) {
            const std::string source = from + "\\" + Name(count, i);
            bool copied = CopyFileA(source.c_str(), (to + "\\" + Name(count, i)).c_str(), FALSE) != 0;
            if (copied) written += SizeOf(source);
            ok &= copied;
        }
    } else {
        return 2;
    }
    QueryPerformanceCounter(&t1);
    std::printf("%.1f %llu\n", 1000.0 * (t1.QuadPart - t0.QuadPart) / f.QuadPart, written);
    return ok ? 0 : 1;
}
