// Start-up time: from CreateProcess to a visible top-level window of the
// new process (of a given window class), for several programs in turn, the
// same number of times each, in one run. Prints each program's median and
// the ratio of every program's median (and fastest start) to the last
// one's. Asserts nothing.
//
//   startup_bench REPETITIONS CLASS EXE [CLASS EXE]...
//
// Each program starts in its own folder; once its window shows, it is
// asked to close (WM_CLOSE), and ended if it does not within 10 s; the time
// from that request to the process's end is printed too ("closed").
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "../milliseconds.h"

namespace {

struct Program {
    std::wstring windowClass, exe, folder;
    std::vector<double> ms;
    std::vector<double> closeMs;
};

struct Search {
    DWORD pid;
    const wchar_t* windowClass;
    HWND found;
};

BOOL CALLBACK Look(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t name[64];
    if (pid == s->pid && IsWindowVisible(window) && GetClassNameW(window, name, 64) &&
        std::wcscmp(name, s->windowClass) == 0) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

using tamsork::bench::Now;

// Milliseconds to the window, or a negative number when none came; the
// milliseconds from the close request to the process's end into closed.
double StartOnce(const Program& p, double* closed = nullptr) {
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::wstring command = L"\"" + p.exe + L"\"";
    double start = Now();
    if (!CreateProcessW(p.exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, p.folder.c_str(), &si, &pi))
        return -1;
    Search s = {pi.dwProcessId, p.windowClass.c_str(), nullptr};
    double shown = -1;
    while (Now() - start < 30000) {
        EnumWindows(Look, reinterpret_cast<LPARAM>(&s));
        if (s.found) {
            shown = Now() - start;
            break;
        }
        if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;  // ended without a window
    }
    const double asked = Now();
    if (s.found) PostMessageW(s.found, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    if (closed) *closed = Now() - asked;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return shown;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: startup_bench REPETITIONS CLASS EXE [CLASS EXE]...\n");
        return 2;
    }
    int repetitions = std::max(1, _wtoi(argv[1]));
    std::vector<Program> programs;
    for (int i = 2; i + 1 < argc; i += 2) {
        wchar_t full[MAX_PATH];
        wchar_t* file = nullptr;
        GetFullPathNameW(argv[i + 1], MAX_PATH, full, &file);
        std::wstring folder = file ? std::wstring(full, file) : L".";
        programs.push_back({argv[i], full, folder, {}, {}});
    }
    // A window of our own for the whole run keeps the desktop up, so that
    // no start pays for bringing it up again.
    HWND own = CreateWindowExW(0, L"STATIC", L"startup_bench", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    // One start each that is not counted: the first start of a program
    // reads it from disk.
    for (const Program& p : programs)
        if (StartOnce(p) < 0) {
            std::fwprintf(stderr, L"startup_bench: %ls showed no %ls window\n", p.exe.c_str(), p.windowClass.c_str());
            return 1;
        }
    // In turn, the order rotating, so that neither always comes first.
    for (int r = 0; r < repetitions; ++r)
        for (size_t k = 0; k < programs.size(); ++k) {
            Program& p = programs[(k + static_cast<size_t>(r)) % programs.size()];
            double closed = 0;
            double ms = StartOnce(p, &closed);
            if (ms < 0) return 1;
            p.ms.push_back(ms);
            p.closeMs.push_back(closed);
        }
    if (own) DestroyWindow(own);
    // The ratios of the medians, and of the fastest starts (the least
    // disturbed by anything else the machine does).
    const double base = Median(programs.back().ms);
    const double baseMin = *std::min_element(programs.back().ms.begin(), programs.back().ms.end());
    const double baseClose = Median(programs.back().closeMs);
    for (const Program& p : programs) {
        const wchar_t* name = wcsrchr(p.exe.c_str(), L'\\');
        double least = *std::min_element(p.ms.begin(), p.ms.end());
        std::wprintf(L"%-20ls median %7.1f ms  min %7.1f ms  max %7.1f ms  (%d starts)  %.2fx (min: %.2fx)\n",
                     name ? name + 1 : p.exe.c_str(), Median(p.ms), least,
                     *std::max_element(p.ms.begin(), p.ms.end()), repetitions, Median(p.ms) / base, least / baseMin);
        std::wprintf(L"%-20ls closed: median %7.1f ms  %.2fx\n", L"", Median(p.closeMs), Median(p.closeMs) / baseClose);
    }
    return 0;
}
