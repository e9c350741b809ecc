/*
 * Tests the delta format end to end: WriteDelta makes a delta from two files on disk, and
 * ApplyDelta rebuilds the new bytes from it. ApplyDelta reads the old file through an in-memory or
 * computed DeltaOld and writes to an in-memory output. Other tests build deltas by hand: they
 * compress zstd frames against a prefix range of the old file and join them behind a table from
 * DeltaTableBytes. That lets single table fields or frame header bytes be spoiled, and each result
 * is checked as Corrupt, NotADelta, WrongOld, OldUnreadable or WriteFailed. Tests also check how
 * many old bytes are read and which offsets are asked for.
 */
#include "core/delta.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <zstd.h>

#include "../delta_memory.h"
#include "delta_writer.h"

namespace tamsork {
namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

using test::MemoryInput;
using test::MemoryOld;
using test::MemoryOutput;
using test::Random;

// Gives each test its own empty directory under the gtest temp dir, named by the run's random seed
// and the test's name, and removes it on destruction.
class Scratch {
public:
    // remove_all runs first so leftovers from an earlier run with the same seed and name cannot
    // show through; these are the throwing forms, so a directory that cannot be made fails the
    // test at once.
    Scratch() : dir_(fs::path(testing::TempDir()) / ("delta_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code form keeps the destructor from throwing when removal fails.
        fs::remove_all(dir_, ec);
    }
    fs::path Put(const std::string& name, const Bytes& bytes) const {
        // The temporary stream is closed, and so flushed, at the end of this statement, before the
        // returned path is handed on.
        std::ofstream(dir_ / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return dir_ / name;
    }
    Bytes Get(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        // Reads the whole file; a file that cannot be opened gives an empty string.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir() const { return dir_; }

private:
    fs::path dir_;
};

// The delta from old to new, as the maker writes it.
Bytes MakeDelta(const Bytes& oldBytes, const Bytes& newBytes) {
    // Each call gets its own Scratch, so the old, new and delta files vanish on return and only
    // the delta's bytes are kept.
    Scratch s;
    DeltaMade made;
    std::string error;
    EXPECT_TRUE(WriteDelta(s.Put("old", oldBytes), s.Put("new", newBytes), s.dir() / "delta", made, error)) << error;
    Bytes delta = s.Get("delta");
    // The size WriteDelta reports must match the bytes actually on disk.
    EXPECT_EQ(made.size, delta.size());
    return delta;
}

// Passes the old data's own current size as the old size, so an old file that grew or shrank
// reaches ApplyDelta as such and can be told apart from the size the delta was made for.
DeltaResult Apply(const Bytes& delta, MemoryOld& old, MemoryOutput& out, DeltaHeader* header = nullptr) {
    MemoryInput in;
    in.data = delta;
    return ApplyDelta(in, old.data.size(), old, out, header);
}

// One case: a name for SCOPED_TRACE, the size of the random old data, and a captureless lambda
// that makes the new file from the old.
struct Change {
    const char* what;
    std::size_t oldSize;
    Bytes (*make)(const Bytes& old);
};

TEST(Delta, MakesTheNewFileFromTheOldOneItWasMadeFrom) {
    const Change changes[] = {
        {"a few bytes changed in place", 3 << 20,
         [](const Bytes& o) {
             Bytes n = o;
             // Flips three bytes: at 1000, at 1 MiB, and 10 bytes before the 3 MiB end.
             for (std::size_t at : {1000u, 1u << 20, (3u << 20) - 10}) n[at] = static_cast<char>(~n[at]);
             return n;
         }},
        {"4 KiB inserted near the start", 3 << 20,
         [](const Bytes& o) { return o.substr(0, 5000) + Random(4096, 7) + o.substr(5000); }},
        {"cut short and a tail added", 1 << 20,
         [](const Bytes& o) { return o.substr(0, 700000) + Random(300000, 8); }},
        {"nothing in common", 1 << 16, [](const Bytes&) { return Random(1 << 16, 9); }},
        {"the same file", 1 << 16, [](const Bytes& o) { return o; }},
        {"an empty new file", 1 << 16, [](const Bytes&) { return Bytes(); }},
        {"from an empty old file", 0, [](const Bytes&) { return Random(5000, 10); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        MemoryOld old;
        // Seed 1 for every case, so old files of the same size hold the same bytes.
        old.data = Random(c.oldSize, 1);
        Bytes wanted = c.make(old.data);
        Bytes delta = MakeDelta(old.data, wanted);
        MemoryOutput out;
        DeltaHeader header;
        ASSERT_EQ(Apply(delta, old, out, &header), DeltaResult::Applied);
        EXPECT_TRUE(out.data == wanted);
        EXPECT_EQ(header.oldSize, old.data.size());
        EXPECT_EQ(header.newSize, wanted.size());
        // The bound is 1 MiB while the new files reach 3 MiB.
        EXPECT_LE(out.largest, std::size_t{1} << 20);
    }
}

TEST(Delta, IsSmallWhenLittleChanged) {
    Bytes oldBytes = Random(4 << 20, 2), newBytes = oldBytes;
    // 6000 random bytes overwrite the middle of 4 MiB; the delta must stay under 16000 bytes.
    std::memcpy(&newBytes[2 << 20], Random(6000, 3).data(), 6000);
    Bytes delta = MakeDelta(oldBytes, newBytes);
    EXPECT_LT(delta.size(), 16000u);
}

TEST(Delta, RefusesAnOldFileThatIsNotTheOneItWasMadeFrom) {
    MemoryOld old;
    old.data = Random(1 << 20, 4);
    Bytes wanted = old.data;
    wanted[100] ^= 1;
    Bytes delta = MakeDelta(old.data, wanted);

    // Same size, one bit different at 500000: only a check of the content, not of the size, can
    // catch this.
    MemoryOld modded = old;
    modded.data[500000] ^= 0x40;  // a mod, the same size
    MemoryOutput out;
    EXPECT_EQ(Apply(delta, modded, out), DeltaResult::WrongOld);
    // WrongOld must be found before anything is written; out is reused and checked again after the
    // next call.
    EXPECT_TRUE(out.data.empty());

    MemoryOld longer = old;
    longer.data += "x";
    EXPECT_EQ(Apply(delta, longer, out), DeltaResult::WrongOld);
    EXPECT_TRUE(out.data.empty());

    MemoryOld unreadable = old;
    unreadable.fail = true;
    EXPECT_EQ(Apply(delta, unreadable, out), DeltaResult::OldUnreadable);
}

TEST(Delta, ATruncatedOrDamagedDeltaFailsAndNeverSaysApplied) {
    MemoryOld old;
    old.data = Random(1 << 20, 5);
    Bytes wanted = old.data.substr(0, 400000) + Random(300000, 6) + old.data.substr(400000);
    const Bytes delta = MakeDelta(old.data, wanted);
    // An offset just past the head and one table entry plus 8 bytes; the cuts and flips below are
    // placed around it.
    const std::size_t table = kDeltaHeadSize + kDeltaEntrySize + 8;
    ASSERT_GT(delta.size(), table + 100);

    // Cut anywhere: in the magic, the header, the table, the frame's header, the frame, its last byte.
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, std::size_t{20}, table - 3, table + 4,
                            table + (delta.size() - table) / 2, delta.size() - 1}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        MemoryOutput out;
        DeltaResult r = Apply(delta.substr(0, cut), old, out);
        // Cuts shorter than 8 bytes read as NotADelta; every longer cut, down to dropping only the
        // last byte, must read as Corrupt.
        EXPECT_TRUE(r == (cut < 8 ? DeltaResult::NotADelta : DeltaResult::Corrupt)) << static_cast<int>(r);
    }
    // A byte flipped: of the table (its hash), of the frame (zstd's checksum), or one byte too many.
    for (std::size_t at : {std::size_t{30}, table + 10, table + (delta.size() - table) / 2, delta.size() - 2}) {
        SCOPED_TRACE("flipped at " + std::to_string(at));
        Bytes bad = delta;
        bad[at] ^= 0x10;
        MemoryOutput out;
        EXPECT_NE(Apply(bad, old, out), DeltaResult::Applied);
        // Whatever was written before the failure must not equal the wanted bytes.
        EXPECT_FALSE(out.data == wanted);
    }
    MemoryOutput out;
    // A single extra byte after the last frame is Corrupt, not ignored.
    EXPECT_EQ(Apply(delta + "!", old, out), DeltaResult::Corrupt);
    // Both inputs must give NotADelta rather than Corrupt.
    EXPECT_EQ(Apply("tamsdlt\x1a" + std::string(4, '\x02'), old, out), DeltaResult::NotADelta);
    EXPECT_EQ(Apply("PK\x03\x04 a zip", old, out), DeltaResult::NotADelta);
}

// One frame made against a range, and its table entry.
struct Frame {
    DeltaSegment segment;
    Bytes bytes;
};

// Compresses segment with range as zstd's reference prefix and checksums on, and fills the entry
// as new size, old offset, old length, frame size, hash of the range; the spoil cases below change
// these fields one at a time.
Frame Compress(const Bytes& range, std::uint64_t offset, const Bytes& segment, int windowLog = 20) {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog);
    // A referenced prefix lasts for one compression only, so the context is used once and freed.
    ZSTD_CCtx_refPrefix(c, range.data(), range.size());
    // compressBound is the worst-case frame size, so the single compress call cannot run out of
    // room.
    Bytes out(ZSTD_compressBound(segment.size()), '\0');
    std::size_t n = ZSTD_compress2(c, out.data(), out.size(), segment.data(), segment.size());
    ZSTD_freeCCtx(c);
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(n);
    return {{segment.size(), offset, range.size(), n, DeltaRangeHash(range.data(), range.size())}, out};
}

// A frame of segment with the window 2^windowLog written in its header,
// whatever its size: compressed without its size, then given it.
Frame WithWindow(const Bytes& range, std::uint64_t offset, const Bytes& segment, int windowLog) {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0);
    ZSTD_CCtx_refPrefix(c, range.data(), range.size());
    Bytes out(ZSTD_compressBound(segment.size()), '\0');
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    ZSTD_inBuffer i{segment.data(), segment.size(), 0};
    // With ZSTD_e_end a return of 0 means the frame is fully flushed; the bound-sized buffer makes
    // one call enough.
    EXPECT_EQ(ZSTD_compressStream2(c, &o, &i, ZSTD_e_end), 0u);
    ZSTD_freeCCtx(c);
    out.resize(o.pos);
    // Magic, descriptor (checksum, no size), window (zstd fits it to the
    // segment): the window set, the descriptor made one with an 8-byte
    // size, the size put after the window.
    EXPECT_EQ(static_cast<unsigned char>(out[4]), 0x04);
    // Window descriptor: exponent windowLog - 10 in the top five bits, mantissa 0, so the window
    // is exactly 2^windowLog; 18 gives 0x40, 30 gives 0xA0.
    out[5] = static_cast<char>((windowLog - 10) << 3);
    Bytes size(8, '\0');
    // The content size as 8 bytes, least significant first.
    for (int b = 0; b < 8; ++b) size[b] = static_cast<char>(static_cast<std::uint64_t>(segment.size()) >> (8 * b));
    // 0xC4 sets the size field to 8 bytes, keeps the checksum bit and leaves single-segment off,
    // so the window byte stays in the header.
    out[4] = static_cast<char>(0xC4);
    // Position 6 is after the 4-byte magic, the descriptor and the window byte.
    out.insert(6, size);
    // frameSize counts the 8 inserted bytes.
    return {{segment.size(), offset, range.size(), out.size(), DeltaRangeHash(range.data(), range.size())}, out};
}

// Table entries follow frame order, newSize is the sum of the segments, and the frames' bytes
// follow the table back to back.
Bytes Assemble(std::uint64_t oldSize, const std::vector<Frame>& frames) {
    std::vector<DeltaSegment> table;
    std::uint64_t newSize = 0;
    Bytes body;
    for (const Frame& f : frames) {
        table.push_back(f.segment);
        newSize += f.segment.newSize;
        body += f.bytes;
    }
    return DeltaTableBytes({oldSize, newSize, static_cast<std::uint32_t>(frames.size())}, table) + body;
}

// An old file of 6 GiB that is never held: its bytes are a function of
// their offset.
struct HugeOld : DeltaOld {
    static constexpr std::uint64_t kSize = std::uint64_t{6} << 30;
    std::vector<std::uint64_t> asked;
    // The multiplied term's low bits depend only on offset mod 2^21; the offset >> 32 term is what
    // makes bytes exactly 4 GiB apart differ.
    static char At(std::uint64_t offset) { return static_cast<char>((offset * 2654435761u) >> 13 ^ (offset >> 32)); }
    static Bytes Span(std::uint64_t offset, std::size_t size) {
        Bytes b(size, '\0');
        for (std::size_t i = 0; i < size; ++i) b[i] = At(offset + i);
        return b;
    }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        // Reads past kSize are refused, and the test is written so that offset + size cannot
        // overflow.
        if (offset > kSize || size > kSize - offset) return false;
        // Each read's offset is recorded for the test to compare.
        asked.push_back(offset);
        std::memcpy(buffer, Span(offset, size).data(), size);
        return true;
    }
};

TEST(Delta, ReadsRangesAboveFourGiBOfAHugeOldFile) {
    // high lies above 5 GiB, beyond 32 bits; low is 4096.
    const std::uint64_t high = (std::uint64_t{5} << 30) + 12345, low = 4096;
    // first is taken 100 bytes into high's range; second copies 50000 bytes of low's range and
    // adds 1000 random bytes, so each frame decodes only against its own range.
    Bytes first = HugeOld::Span(high + 100, 200000), second = HugeOld::Span(low, 50000) + Random(1000, 11);
    std::vector<Frame> frames{Compress(HugeOld::Span(high, 300000), high, first),
                              Compress(HugeOld::Span(low, 60000), low, second)};
    MemoryInput in;
    in.data = Assemble(HugeOld::kSize, frames);
    HugeOld old;
    MemoryOutput out;
    ASSERT_EQ(ApplyDelta(in, HugeOld::kSize, old, out), DeltaResult::Applied);
    EXPECT_TRUE(out.data == first + second);
    // A 4 GiB offset cut to 32 bits reads another range: its hash differs.
    EXPECT_EQ(old.asked, (std::vector<std::uint64_t>{high, low}));
}

TEST(Delta, ATableBeyondItsLimitsOrItsFramesIsRefusedBeforeDecoding) {
    MemoryOld old;
    old.data = Random(200000, 12);
    const Bytes segment = old.data.substr(1000, 100000);
    // The range is the old file's first 150000 bytes; the segment, bytes 1000 to 101000, lies
    // wholly inside it.
    const Frame good = Compress(old.data.substr(0, 150000), 0, segment);
    {
        MemoryOutput out;
        ASSERT_EQ(Apply(Assemble(old.data.size(), {good}), old, out), DeltaResult::Applied);
        ASSERT_TRUE(out.data == segment);
    }
    struct Bad {
        const char* what;
        void (*spoil)(Frame&);
    };
    // With a 150000-byte range and a 200000-byte old file, offset 100000 ends the range at 250000,
    // past the end; an offset 10 below 2^64 makes offset plus length wrap.
    const Bad bads[] = {
        {"a segment larger than the limit", [](Frame& f) { f.segment.newSize = kDeltaSegmentMax + 1; }},
        {"a segment of another size than its frame's", [](Frame& f) { f.segment.newSize -= 1; }},
        {"a range larger than the limit", [](Frame& f) { f.segment.oldLength = kDeltaRangeMax + 1; }},
        {"a range past the old file's end", [](Frame& f) { f.segment.oldOffset = 100000; }},
        {"a range whose end wraps around", [](Frame& f) { f.segment.oldOffset = ~std::uint64_t{0} - 10; }},
        {"a frame larger than its segment could ever be", [](Frame& f) { f.segment.frameSize = kDeltaSegmentMax * 2; }},
        {"an empty frame", [](Frame& f) { f.segment.frameSize = 0; }},
        {"a frame said shorter than it is", [](Frame& f) { f.segment.frameSize -= 1; }},
        {"a frame without its checksum", [](Frame& f) { f.bytes[4] &= ~0x04; }},
    };
    for (const Bad& bad : bads) {
        SCOPED_TRACE(bad.what);
        Frame f = good;
        bad.spoil(f);
        MemoryOutput out;
        // Each spoiled field alone must give Corrupt with nothing written, so it is caught before
        // any output.
        EXPECT_EQ(Apply(Assemble(old.data.size(), {f}), old, out), DeltaResult::Corrupt);
        EXPECT_TRUE(out.data.empty());
    }
    // A frame whose window (1 GiB) is far larger than its range and
    // segment need is refused from its header; the same frame with a window
    // of 256 KiB is applied.
    for (int windowLog : {18, 30}) {
        SCOPED_TRACE("window of 2^" + std::to_string(windowLog));
        // 2^18 is 262144 bytes, enough for the 150000-byte range and the 100000-byte segment
        // together.
        Frame f = WithWindow(old.data.substr(0, 150000), 0, segment, windowLog);
        MemoryOutput out;
        EXPECT_EQ(Apply(Assemble(old.data.size(), {f}), old, out),
                  windowLog == 18 ? DeltaResult::Applied : DeltaResult::Corrupt);
    }
}

TEST(Delta, ConsecutiveRangesReadOnlyWhatThePreviousOneDoesNotHold) {
    constexpr std::uint64_t K = 1000;
    struct Ranges {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // (offset, length), in thousands of bytes
        std::uint64_t read;                                            // thousands of bytes read in all
    };
    // substr clamps, so a range reaching past 400 K ends at 400 K. Sliding forward reads 0–300 K,
    // then 300–400 K, then nothing: 400. After an empty range, 100–300 is read whole: 200 + 0 +
    // 200 = 400, so the empty range counts as the one before.
    const Ranges cases[] = {
        {"sliding forward", {{0, 300}, {100, 300}, {200, 300}, {300, 100}}, 400},
        {"sliding backward", {{200, 200}, {100, 200}, {0, 200}}, 400},
        {"the same range again", {{50, 300}, {50, 300}, {50, 300}}, 300},
        {"inside the one before", {{0, 400}, {100, 100}}, 400},
        {"around the one before", {{100, 100}, {0, 400}}, 400},
        {"apart from the one before", {{0, 100}, {300, 100}, {0, 100}}, 300},
        {"touching the one before", {{0, 200}, {200, 200}}, 400},
        {"after an empty range", {{0, 200}, {150, 0}, {100, 200}}, 400},
    };
    MemoryOld old;
    old.data = Random(400 * K, 15);
    for (const Ranges& c : cases) {
        SCOPED_TRACE(c.what);
        // Each segment copies two pieces from its range's ends, so that a
        // range held in the wrong place gives other bytes (or fails its hash).
        std::vector<Frame> frames;
        Bytes wanted;
        // Each frame gets its own random seed, 16 + i.
        for (std::size_t i = 0; i < c.ranges.size(); ++i) {
            const auto [offset, length] = c.ranges[i];
            const Bytes range = old.data.substr(offset * K, length * K);
            const Bytes segment = range.substr(range.size() - range.size() / 4) + Random(500, 16 + static_cast<unsigned>(i)) +
                                  range.substr(0, range.size() / 4);
            frames.push_back(Compress(range, offset * K, segment));
            wanted += segment;
        }
        // The same old object serves every case, so the count is reset first.
        old.bytesRead = 0;
        MemoryOutput out;
        ASSERT_EQ(Apply(Assemble(old.data.size(), frames), old, out), DeltaResult::Applied);
        EXPECT_TRUE(out.data == wanted);
        EXPECT_EQ(old.bytesRead, c.read * K);
    }
}

TEST(Delta, AFailedWriteStopsIt) {
    MemoryOld old;
    old.data = Random(3 << 20, 13);
    // New data unrelated to the old, 3 MiB of it.
    Bytes delta = MakeDelta(old.data, Random(3 << 20, 14));
    MemoryOutput out;
    // Output fails after 1 MiB, so the failure must come back as WriteFailed rather than Corrupt
    // or Applied.
    out.failAfter = 1 << 20;
    EXPECT_EQ(Apply(delta, old, out), DeltaResult::WriteFailed);
}

}  // namespace
}  // namespace tamsork
