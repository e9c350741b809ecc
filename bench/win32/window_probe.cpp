// How long a window takes to answer, from another process, as the system's
// "not responding" watch and the player see it:
//   window_probe <window (decimal)> <stop event> <mark event>
// Sends WM_NULL every 20 ms (SendMessageTimeout, waiting up to 10 s) until
// the named stop event is set, and times each answer. The mark event splits
// the probes into before and after (set by the benchmark when the status
// says 完了しました。). Prints one line:
//   probe <probes> <worst ms before> <worst ms after> <answers over 100 ms>
//         <ms from the worst answer before the mark to the mark>
// Asserts nothing.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "../milliseconds.h"

using tamsork::bench::Now;

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(std::strtoll(argv[1], nullptr, 10)));
    HANDLE stop = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
    HANDLE mark = OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
    if (!stop || !mark) return 2;
    long probes = 0, slow = 0;
    double worst[2] = {0, 0}, worstAt = 0, markAt = 0;
    while (WaitForSingleObject(stop, 20) == WAIT_TIMEOUT) {
        const int after = WaitForSingleObject(mark, 0) == WAIT_OBJECT_0 ? 1 : 0;
        DWORD_PTR result;
        const double start = Now();
        if (after && markAt == 0) markAt = start;
        if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) && !IsWindow(window)) break;
        const double took = Now() - start;
        ++probes;
        if (took > 100) ++slow;
        if (took > worst[after]) worst[after] = took;
        if (!after && took >= worst[0]) worstAt = start;
    }
    std::printf("probe %ld %.1f %.1f %ld %.0f\n", probes, worst[0], worst[1], slow, markAt > 0 ? markAt - worstAt : 0.0);
    std::fflush(stdout);
    return 0;
}
