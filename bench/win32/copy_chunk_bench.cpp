// copy_chunk_bench [MiB] [rounds]: the one copier (win32/copier.h) copying a
// file of MiB mebibytes (default 512) into a new file, flushed, once per
// chunk size per round (default 3), the sizes in a random order each round;
// prints each size's median and spread in ms and MiB/s. Under Wine, as
// scripts/bench-copy.sh runs it. Asserts nothing.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "win32/copier.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "../milliseconds.h"

using namespace tamsork;

using tamsork::bench::Now;

int main(int argc, char** argv) {
    // Defaults are 512 MiB and 3 rounds; atoi gives 0 for text that is not a number.
    const int mib = argc > 1 ? std::atoi(argv[1]) : 512;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    char folder[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, folder);
    const std::string source = std::string(folder) + "\\copy_chunk_source.bin";
    const std::string dest = std::string(folder) + "\\copy_chunk_dest.bin";
    {
        // The source is 1 MiB of random bytes from the fixed seed 7, written mib times, with its
        // first byte set to the block number so that no two MiB are alike; it is flushed so that
        // the copies do not begin with it still in the write cache.
        FileHandle out(CreateFileA(source.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        std::vector<char> block(1 << 20);
        std::mt19937 random(7);
        for (char& c : block) c = static_cast<char>(random());
        for (int i = 0; i < mib; ++i) {
            block[0] = static_cast<char>(i);
            if (!WriteFully(out.Get(), block.data(), static_cast<DWORD>(block.size()))) return 1;
        }
        FlushFileBuffers(out.Get());
    }
    const std::vector<DWORD> sizes = {64u << 10, 128u << 10, 256u << 10, 512u << 10, 1u << 20, 4u << 20};
    // One buffer at the largest chunk size, 4 MiB, serves every size in the list.
    std::unique_ptr<char[]> chunk(new char[4u << 20]);
    std::map<DWORD, std::vector<double>> times;
    // Seeded from the tick count, so each run shuffles differently and no size always runs first,
    // warm or cold.
    std::mt19937 order(static_cast<unsigned>(GetTickCount()));
    for (int r = 0; r < rounds; ++r) {
        std::vector<DWORD> shuffled = sizes;
        std::shuffle(shuffled.begin(), shuffled.end(), order);
        for (DWORD size : shuffled) {
            // Removed before each copy so that every size writes a new destination file.
            DeleteFileA(dest.c_str());
            FileHandle in = OpenToRead(source);
            const double start = Now();
            const DWORD error = CopyToNewFile(in.Get(), dest, chunk.get(), size, CopyWatch{});
            times[size].push_back(Now() - start);
            if (error != ERROR_SUCCESS) std::printf("copy failed: %lu\n", static_cast<unsigned long>(error));
        }
    }
    DeleteFileA(dest.c_str());
    DeleteFileA(source.c_str());
    std::printf("copying %d MiB into a new file, flushed, %d rounds (median, min-max):\n", mib, rounds);
    for (DWORD size : sizes) {
        std::vector<double>& t = times[size];
        std::sort(t.begin(), t.end());
        // The middle of the sorted times; with 3 rounds that is index 1. A copy of 512 MiB in 2000
        // ms shows 256 MiB/s.
        const double median = t[t.size() / 2];
        std::printf("  chunk %5lu KiB: %7.0f ms (%.0f-%.0f), %6.0f MiB/s%s\n", static_cast<unsigned long>(size >> 10),
                    median, t.front(), t.back(), mib * 1000.0 / median, size == kCopyChunk ? "  <- the program's" : "");
    }
    return 0;
}
