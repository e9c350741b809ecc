// The benchmarks' clock: milliseconds from an arbitrary start, from the
// performance counter (resolution well under a microsecond).
#pragma once

#include <windows.h>

namespace tamsork::bench {

inline double Now() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace tamsork::bench
