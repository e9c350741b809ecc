// Binary deltas of a big pak, printed, asserted by nothing: for an old pak
// of random bytes (as compressed assets are) and two new ones, a few KiB
// changed in place (three runs of 2,000 bytes) and 4 KiB inserted near the
// start, the delta's size, the maker's time and peak memory, and the
// applier's time and peak memory (streaming the old file from disk), beside
// copying the whole file. Each step runs in a child process of its own so
// that its peak memory is its own.
//
// Usage: delta_figures [MiB of the pak, default 200] [scratch folder, default build/delta-figures]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/delta.h"
#include "delta_writer.h"

using namespace tamsork;
namespace fs = std::filesystem;

namespace {

struct FileOld : DeltaOld {
    std::FILE* f;
    std::uint64_t read = 0;  // bytes
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        read += size;
        return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(buffer, 1, size, f) == size;
    }
};
struct FileIn : DeltaInput {
    std::FILE* f;
    bool Read(void* buffer, std::size_t size, std::size_t& got) override {
        got = std::fread(buffer, 1, size, f);
        return !std::ferror(f);
    }
};
struct FileOut : DeltaOutput {
    std::FILE* f;
    bool Write(const void* data, std::size_t size) override { return std::fwrite(data, 1, size, f) == size; }
};

void Write(const fs::path& path, std::uint64_t size, unsigned seed, std::uint64_t insertAt, bool edits) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::mt19937_64 gen(seed);
    std::mt19937_64 extra(seed + 99);
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    for (std::uint64_t at = 0; at < size; at += 1 << 20) {
        for (auto& v : block) v = gen();
        auto* bytes = reinterpret_cast<unsigned char*>(block.data());
        if (edits)
            for (std::uint64_t e : {size / 7, size / 2, size - size / 5})
                if (e >= at && e < at + (1 << 20) - 2000)
                    for (int i = 0; i < 2000; ++i) bytes[e - at + i] ^= 0xa5;
        if (insertAt >= at && insertAt < at + (1 << 20)) {
            std::fwrite(bytes, 1, insertAt - at, f);
            for (int i = 0; i < 4096; ++i) std::fputc(static_cast<int>(extra() & 0xff), f);
            std::fwrite(bytes + (insertAt - at), 1, (1 << 20) - (insertAt - at), f);
        } else {
            std::fwrite(bytes, 1, 1 << 20, f);
        }
    }
    std::fclose(f);
}

// Runs step in a child; prints its time and peak memory after label.
template <class F>
void Measure(const char* label, F&& step) {
    std::fflush(stdout);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        bool ok = step();
        std::fflush(stdout);
        std::_Exit(ok ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("  %-34s %7.2f s  peak %7.1f MiB%s\n", label, s, usage.ru_maxrss / 1024.0,
                WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "  FAILED");
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
    const fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::path("build/delta-figures");
    fs::create_directories(dir);
    const std::uint64_t size = mib << 20;
    const fs::path old = dir / "old.pak";
    Write(old, size, 1, ~std::uint64_t{0}, false);
    std::printf("== deltas of a %llu MiB pak (segments of %llu MiB, ranges of at most %llu MiB)\n",
                static_cast<unsigned long long>(mib), static_cast<unsigned long long>(kDeltaSegmentMax >> 20),
                static_cast<unsigned long long>(kDeltaRangeMax >> 20));
    for (bool insert : {false, true}) {
        const fs::path next = dir / "new.pak", delta = dir / "pak.delta", made = dir / "made.pak";
        Write(next, size, 1, insert ? 300000 : ~std::uint64_t{0}, !insert);
        std::printf("%s\n", insert ? "4 KiB inserted near the start:" : "6,000 bytes changed in place:");
        Measure("make the delta", [&] {
            DeltaMade m;
            std::string error;
            return WriteDelta(old, next, delta, m, error);
        });
        std::printf("  %-34s %llu bytes\n", "delta", static_cast<unsigned long long>(fs::file_size(delta)));
        Measure("apply it (old file streamed)", [&] {
            FileOld o;
            o.f = std::fopen(old.c_str(), "rb");
            FileIn in;
            in.f = std::fopen(delta.c_str(), "rb");
            FileOut out;
            out.f = std::fopen(made.c_str(), "wb");
            bool ok = ApplyDelta(in, fs::file_size(old), o, out) == DeltaResult::Applied;
            std::printf("  %-34s %llu bytes (%.2f times the file)\n", "old file read",
                        static_cast<unsigned long long>(o.read), static_cast<double>(o.read) / fs::file_size(old));
            return std::fclose(out.f) == 0 && ok;
        });
        Measure("copy the whole new file", [&] {
            std::error_code ec;
            return fs::copy_file(next, made, fs::copy_options::overwrite_existing, ec);
        });
        Measure("compressed size of the whole file", [&] {
            std::uint64_t n = 0;
            bool ok = CompressedSize(next, n);
            std::printf("  %-34s %llu bytes\n", "whole file, zstd -3", static_cast<unsigned long long>(n));
            return ok;
        });
    }
    fs::remove_all(dir);
}
