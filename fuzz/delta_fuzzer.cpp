// The delta applier against any delta onto a fixed old file of 64 KiB.
// Before applying, the input's hashes are mended where it has them (each
// range's, then the table's), so that the fuzzer reaches the frames rather
// than stopping at a hash. Whatever the input, the applier never writes
// more than the table's new size, says Applied only with exactly that much
// written, never reads outside the old file, and allocates within its caps
// (libFuzzer's -rss_limit_mb and -malloc_limit_mb stop it otherwise).
#include <cstdint>
#include <cstring>
#include <string>

#include "core/delta.h"
#include "require.h"

using namespace tamsork;

namespace {

constexpr std::size_t kOldSize = 65536;

// The old file: its bytes a function of their offset. The seeds in
// fuzz/corpus/delta were made against it by the maker's WriteDelta (edits
// in place, an insertion, a shorter file, an unrelated one, an empty one)
// and, by hand, one of two segments on two ranges.
unsigned char OldByte(std::uint64_t at) { return static_cast<unsigned char>((at * 2654435761u) >> 11); }

struct Old : DeltaOld {
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        Require(offset <= kOldSize && size <= kOldSize - offset, "reads inside the old file");
        auto* b = static_cast<unsigned char*>(buffer);
        for (std::size_t i = 0; i < size; ++i) b[i] = OldByte(offset + i);
        return true;
    }
};

struct Input : DeltaInput {
    const std::string& data;
    std::size_t at = 0;
    explicit Input(const std::string& d) : data(d) {}
    bool Read(void* buffer, std::size_t size, std::size_t& got) override {
        got = size < data.size() - at ? size : data.size() - at;
        std::memcpy(buffer, data.data() + at, got);
        at += got;
        return true;
    }
};

struct Output : DeltaOutput {
    std::uint64_t written = 0;
    bool Write(const void*, std::size_t size) override {
        Require(size > 0 && size <= (std::size_t{1} << 20), "writes pieces of at most 1 MiB");
        written += size;
        return true;
    }
};

std::uint64_t Get(const std::string& s, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}
void Put(std::string& s, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string delta(reinterpret_cast<const char*>(data), size);
    if (delta.size() >= kDeltaHeadSize) {
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(delta[12 + i]);
        std::size_t end = kDeltaHeadSize + std::size_t{n} * kDeltaEntrySize;
        if (n <= kDeltaSegmentsMax && delta.size() >= end + 8) {
            static unsigned char old[kOldSize];
            for (std::size_t i = 0; i < kOldSize; ++i) old[i] = OldByte(i);
            for (std::uint32_t k = 0; k < n; ++k) {
                std::size_t e = kDeltaHeadSize + std::size_t{k} * kDeltaEntrySize;
                std::uint64_t offset = Get(delta, e + 8), length = Get(delta, e + 16);
                if (offset <= kOldSize && length <= kOldSize - offset)
                    Put(delta, e + 32, DeltaRangeHash(old + offset, static_cast<std::size_t>(length)));
            }
            Put(delta, end, DeltaRangeHash(delta.data(), end));
        }
    }
    Input in(delta);
    Old old;
    Output out;
    DeltaHeader header;
    DeltaResult r = ApplyDelta(in, kOldSize, old, out, &header);
    Require(out.written == 0 || out.written <= header.newSize, "writes no more than the new size");
    Require(r != DeltaResult::Applied || out.written == header.newSize, "Applied only with the whole new file");
    return 0;
}
