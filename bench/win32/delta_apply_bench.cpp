// delta_apply_bench [MiB]: the tool's applier of binary deltas
// (win32/delta_stager.h, as a staging writer runs it) making a pak of MiB
// mebibytes (default 200; random bytes) from its old build, for a few
// bytes edited in place and for 4 KiB inserted near the start, beside the
// one copier copying the whole file; each in a process of its own, whose
// time and peak memory it prints. Under Wine, as scripts/bench-delta.sh
// runs it. Asserts nothing.
#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/sha256.h"
#include "delta_writer.h"
#include "win32/copier.h"
#include "win32/delta_stager.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "../milliseconds.h"

using namespace tamsork;
using tamsork::bench::Now;

namespace {

std::string Here(const char* name) {
    char folder[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, folder);
    return std::string(folder) + "\\" + name;
}

// Reads 1 MiB at a time until a read fails or returns no bytes, and gives the digest as hex.
std::string HashOfFile(const std::string& path) {
    FileHandle in = OpenToRead(path);
    std::unique_ptr<Sha256> hash = NewSha256();
    std::vector<char> chunk(1 << 20);
    DWORD got = 0;
    while (ReadFully(in.Get(), chunk.data(), static_cast<DWORD>(chunk.size()), got) && got > 0) hash->Add(chunk.data(), got);
    return hash->Hex();
}

// The old pak, and the new one: edited in place, or with 4 KiB inserted.
bool MakeFiles(int mib, bool insert, const std::string& oldPath, const std::string& newPath) {
    // Both files open with CREATE_ALWAYS, so each call replaces the files of the run before it.
    FileHandle oldFile(CreateFileA(oldPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    FileHandle newFile(CreateFileA(newPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    std::vector<char> block(1 << 20);
    for (int i = 0; i < mib; ++i) {
        // Each MiB comes from a generator seeded with its index, so old and new get the same bytes
        // block by block and differ only where this loop changes them.
        std::mt19937 random(static_cast<unsigned>(i) + 1);
        for (char& c : block) c = static_cast<char>(random());
        if (!WriteFully(oldFile.Get(), block.data(), static_cast<DWORD>(block.size()))) return false;
        // In block 0 the new file gets 10000 bytes, then 4096 bytes of 'i', then the rest of the
        // block, so it ends 4096 bytes longer than the old one.
        if (insert && i == 0) {
            std::vector<char> inserted(4096, 'i');
            if (!WriteFully(newFile.Get(), block.data(), 10000) ||
                !WriteFully(newFile.Get(), inserted.data(), static_cast<DWORD>(inserted.size())) ||
                !WriteFully(newFile.Get(), block.data() + 10000, static_cast<DWORD>(block.size() - 10000)))
                return false;
            // Skips the edits and the plain write below, since block 0 has already been written.
            continue;
        }
        // Blocks 0, mib / 2 and mib - 1 each get 2000 bytes flipped, 97 bytes apart, up to offset
        // 193903; with 200 MiB these are blocks 0, 100 and 199, 6,000 bytes in all, while with 1
        // MiB all three are block 0 and only 2000 change.
        if (!insert && (i == 0 || i == mib / 2 || i == mib - 1))
            for (int k = 0; k < 2000; ++k) block[static_cast<std::size_t>(k) * 97] ^= 0x5a;
        if (!WriteFully(newFile.Get(), block.data(), static_cast<DWORD>(block.size()))) return false;
    }
    return true;
}

// Reads the peaks of this process alone; each step runs in a child process, so the figures are its
// own.
void PrintPeak(const char* what, double ms) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    std::printf("%-34s %8.0f ms   peak %6.1f MiB private, %6.1f MiB working set\n", what, ms,
                counters.PeakPagefileUsage / 1048576.0, counters.PeakWorkingSetSize / 1048576.0);
}

// A child: applies the delta onto old into dest, or copies old into dest.
int Child(int argc, char** argv) {
    // Arguments are the mode, the old file and the destination; --apply also takes the delta's
    // path and the old file's hash.
    const std::string mode = argv[1], old = argv[2], dest = argv[3];
    DeleteFileA(dest.c_str());
    // The watch counts the bytes written and passes them to the hash, so that the child can print
    // the output's size and a digest prefix to compare with the new file's.
    std::atomic<std::uint64_t> written{0};
    CopyWatch watch;
    watch.written = &written;
    std::unique_ptr<Sha256> hash = NewSha256();
    watch.hash = hash.get();
    const double start = Now();
    DWORD error = ERROR_SUCCESS;
    bool applied = true;
    if (mode == "--apply" && argc > 5) {
        DeltaStager stager(old, Place{}, {{argv[4], argv[5]}}, Place{});
        FileHandle made;  // closed once timed, as the run's held copy is at last
        error = stager.Stage(dest, watch, &made);
        // A stage that returns ERROR_SUCCESS still counts as failed unless the delta's result is
        // Applied.
        applied = stager.Applied().result == DeltaResult::Applied;
    } else {
        FileHandle in = OpenToRead(old);
        // The copy uses the program's own chunk size, kCopyChunk.
        std::unique_ptr<char[]> chunk(new char[kCopyChunk]);
        error = CopyToNewFile(in.Get(), dest, chunk.get(), kCopyChunk, watch);
    }
    // The time covers only the stage or the copy, not the process start or the setup of the hash.
    const double ms = Now() - start;
    if (error != ERROR_SUCCESS || !applied) {
        std::printf("%s failed (error %lu)\n", mode.c_str(), static_cast<unsigned long>(error));
        return 1;
    }
    PrintPeak(mode == "--apply" ? "  applying the delta (the tool)" : "  copying the whole file", ms);
    std::printf("    %llu bytes written, SHA-256 %s\n", static_cast<unsigned long long>(written.load()),
                hash->Hex().substr(0, 16).c_str());
    return 0;
}

// Starts this same executable, quoted, with the given arguments and waits for it to end; the child
// writes its figures to the shared console, and its exit code is not read.
void RunChild(const std::string& arguments) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string line = "\"" + std::string(self) + "\" " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::printf("cannot start the child\n");
        return;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

}  // namespace

int main(int argc, char** argv) {
    // A child is recognised by more than three arguments with a first one that starts with '-';
    // the parent takes at most the MiB count.
    if (argc > 3 && argv[1][0] == '-') return Child(argc, argv);
    const int mib = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::string oldPath = Here("delta_old.pak"), newPath = Here("delta_new.pak"), delta = Here("delta.bin"),
                      dest = Here("delta_out.pak");
    // The old file is the same in both cases, because its blocks come from the same seeds; only
    // the new file differs.
    for (bool insert : {false, true}) {
        if (!MakeFiles(mib, insert, oldPath, newPath)) return 1;
        DeltaMade made;
        std::string error;
        const double start = Now();
        // The delta is made in this process, and its time is printed with its size.
        if (!WriteDelta(oldPath, newPath, delta, made, error)) {
            std::printf("cannot make the delta: %s\n", error.c_str());
            return 1;
        }
        std::printf("== a %d MiB pak, %s: the delta is %llu bytes (made in %.0f ms); the new file's SHA-256 %s\n", mib,
                    insert ? "4 KiB inserted near the start" : "6,000 bytes edited in place",
                    static_cast<unsigned long long>(made.size), Now() - start, HashOfFile(newPath).substr(0, 16).c_str());
        // The old file's hash goes with the delta as the child's fifth argument.
        RunChild("--apply \"" + oldPath + "\" \"" + dest + "\" \"" + delta + "\" " + HashOfFile(oldPath));
        // The copy takes the old file, whose size is within 4 KiB of the new one, as the baseline
        // for writing the whole file.
        RunChild("--copy \"" + oldPath + "\" \"" + dest + "\"");
    }
    for (const std::string& p : {oldPath, newPath, delta, dest}) DeleteFileA(p.c_str());
    return 0;
}
