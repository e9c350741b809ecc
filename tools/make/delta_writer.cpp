/*
 * Writes a delta file: a table listing every segment, followed by the new file cut into segments,
 * each compressed with zstd against a range of the old file used as a prefix. DeltaRanges::Index
 * marks content-defined points in an old file larger than kDeltaRangeMax. For then uses a new
 * segment's points to vote on where its matching old range lies. WriteDelta runs Index once, then
 * For and one compression per segment, and rewrites the table at the end. CompressedSize gives a
 * whole file's compressed size to compare with.
 */
#include "delta_writer.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <map>

#include <zstd.h>

namespace tamsork {
namespace {

namespace fs = std::filesystem;

// A file read at any 64-bit offset, on every system.
class File {
public:
    // Opens in binary mode for reading, or for writing with truncation. On Windows it opens the
    // path's wide form.
    File(const fs::path& path, bool write) {
#ifdef _WIN32
        f_ = _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
        f_ = std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
    }
    ~File() {
        if (f_) std::fclose(f_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    explicit operator bool() const { return f_ != nullptr; }
    bool Seek(std::uint64_t offset) {
#ifdef _WIN32
        return _fseeki64(f_, static_cast<long long>(offset), SEEK_SET) == 0;
#else
        return fseeko(f_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
    }
    bool Read(void* buffer, std::size_t size) { return std::fread(buffer, 1, size, f_) == size; }
    std::size_t ReadSome(void* buffer, std::size_t size) { return std::fread(buffer, 1, size, f_); }
    bool Write(const void* data, std::size_t size) { return std::fwrite(data, 1, size, f_) == size; }
    // Closing reports whether buffered writes reached the file, and the destructor then does
    // nothing.
    bool Close() {
        bool ok = std::fclose(f_) == 0;
        f_ = nullptr;
        return ok;
    }

private:
    std::FILE* f_ = nullptr;
};

// The gear hash's table: fixed bytes, the same in every build.
struct Gear {
    std::uint64_t t[256];
    // Filled once from a fixed counter through a fixed mix, so the index and the lookups agree in
    // every run.
    Gear() {
        std::uint64_t x = 0x9e3779b97f4a7c15u;
        for (auto& v : t) {
            x += 0x9e3779b97f4a7c15u;
            std::uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
            v = z ^ (z >> 31);
        }
    }
};
const Gear kGear;

// The content-defined points of bytes: where the hash of the last 64 bytes
// has its top 12 bits clear (one per 4 KiB on average), at least 256 bytes
// apart so that runs of one byte give few. Calls point(key, offset of the
// byte after the 64).
constexpr int kPointBits = 12;
constexpr std::size_t kPointGap = 256;

struct Pointer {
    std::uint64_t h = 0, since = 0;
    template <class F>
    void Feed(const unsigned char* data, std::size_t size, std::uint64_t at, F&& point) {
        for (std::size_t i = 0; i < size; ++i) {
            // Each byte's term shifts one place per later byte and is gone after 64, so h depends
            // only on the last 64 bytes.
            h = (h << 1) + kGear.t[data[i]];
            // h and since carry over between calls, so a Pointer fed buffer after buffer finds the
            // same points as one fed the whole file at once.
            if (++since >= kPointGap && (h >> (64 - kPointBits)) == 0) {
                point(h, at + i + 1);
                since = 0;
            }
        }
    }
};

struct CCtxFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

}  // namespace

bool DeltaRanges::Index(const fs::path& oldFile, std::uint64_t oldSize) {
    oldSize_ = oldSize;
    points_.clear();
    // An old file no bigger than kDeltaRangeMax becomes every segment's whole prefix, so no points
    // are needed.
    if (oldSize <= kDeltaRangeMax) return true;
    File f(oldFile, false);
    if (!f) return false;
    std::vector<unsigned char> buffer(std::size_t{1} << 20);
    Pointer p;
    std::uint64_t at = 0;
    for (std::size_t n; (n = f.ReadSome(buffer.data(), buffer.size())) > 0; at += n)
        p.Feed(buffer.data(), n, at, [&](std::uint64_t key, std::uint64_t offset) { points_.emplace_back(key, offset); });
    // A file whose read length differs from oldSize fails.
    if (at != oldSize) return false;
    // One offset per key, the first: a repeated key says nothing of where.
    std::stable_sort(points_.begin(), points_.end(), [](auto& a, auto& b) { return a.first < b.first; });
    points_.erase(std::unique(points_.begin(), points_.end(), [](auto& a, auto& b) { return a.first == b.first; }),
                  points_.end());
    points_.shrink_to_fit();
    return true;
}

std::pair<std::uint64_t, std::uint64_t> DeltaRanges::For(const unsigned char* segment, std::size_t size,
                                                         std::uint64_t newOffset) const {
    const std::uint64_t length = std::min(oldSize_, kDeltaRangeMax);
    // placed centres a range of length on middle, clamped to the file. For example, with oldSize
    // 100 and length 40, middle 10 gives start 0, and middle 90 gives start 70, reduced to 60.
    auto placed = [&](std::uint64_t middle) {
        std::uint64_t start = middle > length / 2 ? middle - length / 2 : 0;
        return std::pair{std::min(start, oldSize_ - length), length};
    };
    if (oldSize_ <= kDeltaRangeMax) return {0, oldSize_};
    // Votes by MiB of the old file.
    constexpr int kBucketBits = 20;
    std::map<std::uint64_t, std::uint64_t> votes;
    Pointer p;
    // Each point of the segment whose key is in the index votes for the MiB of the old file that
    // holds that key's offset. Only keys matter, so the segment is fed from offset 0.
    p.Feed(segment, size, 0, [&](std::uint64_t key, std::uint64_t) {
        auto it = std::lower_bound(points_.begin(), points_.end(), std::pair{key, std::uint64_t{0}},
                                   [](auto& a, auto& b) { return a.first < b.first; });
        if (it != points_.end() && it->first == key) ++votes[it->second >> kBucketBits];
    });
    // With no shared point, the range is centred on the segment's own middle offset in the new
    // file.
    if (votes.empty()) return placed(newOffset + size / 2);
    // The span of a range's length that holds the most votes.
    const std::uint64_t span = length >> kBucketBits;
    std::uint64_t best = 0, sum = 0, bestFirst = 0, bestLast = 0;
    for (auto first = votes.begin(), last = votes.begin(); last != votes.end(); ++last) {
        sum += last->second;
        while (last->first - first->first >= span) sum -= (first++)->second;
        if (sum > best) best = sum, bestFirst = first->first, bestLast = last->first;
    }
    std::uint64_t low = bestFirst << kBucketBits, high = (bestLast + 1) << kBucketBits;
    return placed(low + (high - low) / 2);
}

bool WriteDelta(const fs::path& oldFile, const fs::path& newFile, const fs::path& deltaFile, DeltaMade& made,
                std::string& error, int level) {
    std::error_code ec;
    const std::uint64_t oldSize = fs::file_size(oldFile, ec);
    if (ec) return error = "cannot read " + oldFile.string(), false;
    const std::uint64_t newSize = fs::file_size(newFile, ec);
    if (ec) return error = "cannot read " + newFile.string(), false;
    DeltaRanges ranges;
    if (!ranges.Index(oldFile, oldSize)) return error = "cannot read " + oldFile.string(), false;

    File oldF(oldFile, false), newF(newFile, false), out(deltaFile, true);
    if (!oldF || !newF) return error = "cannot read the builds' files", false;
    if (!out) return error = "cannot write " + deltaFile.string(), false;
    // newSize divided by kDeltaSegmentMax, rounded up; an empty new file gives no segments.
    const std::uint32_t n = static_cast<std::uint32_t>((newSize + kDeltaSegmentMax - 1) / kDeltaSegmentMax);
    if (n > kDeltaSegmentsMax) return error = "the file is too big for a delta", false;
    std::vector<DeltaSegment> segments(n);
    DeltaHeader header{oldSize, newSize, n};
    // The table first as a placeholder, written again once the frames' sizes are known.
    std::string table = DeltaTableBytes(header, segments);
    if (!out.Write(table.data(), table.size())) return error = "cannot write " + deltaFile.string(), false;

    // One buffer of at most a segment's size is reused for each segment, and frame is sized to
    // zstd's bound so that one compression call fits.
    std::vector<unsigned char> range, segment(static_cast<std::size_t>(std::min(newSize, kDeltaSegmentMax)));
    std::vector<unsigned char> frame(ZSTD_compressBound(segment.size()));
    std::unique_ptr<ZSTD_CCtx, CCtxFree> cctx(ZSTD_createCCtx());
    if (!cctx) return error = "out of memory", false;
    std::uint64_t total = table.size();
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t at = std::uint64_t{i} * kDeltaSegmentMax;
        const std::size_t size = static_cast<std::size_t>(std::min(kDeltaSegmentMax, newSize - at));
        // Segments are read in order from the start, so newF needs no seek.
        if (!newF.Read(segment.data(), size)) return error = "cannot read " + newFile.string(), false;
        auto [offset, length] = ranges.For(segment.data(), size, at);
        range.resize(static_cast<std::size_t>(length));
        if (length > 0 && (!oldF.Seek(offset) || !oldF.Read(range.data(), range.size())))
            return error = "cannot read " + oldFile.string(), false;
        // windowLog becomes the smallest value from 10 to 27 whose power of two covers prefix plus
        // segment; for example, 3 MiB gives 22.
        int windowLog = 10;
        while (windowLog < 27 && (std::uint64_t{1} << windowLog) < length + size) ++windowLog;
        ZSTD_CCtx* c = cctx.get();
        // The reset drops the last segment's parameters, and a referenced prefix lasts for one
        // frame only, so both are set again for each segment.
        ZSTD_CCtx_reset(c, ZSTD_reset_session_and_parameters);
        ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level);
        ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog);
        ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1);
        ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
        ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 1);
        ZSTD_CCtx_refPrefix(c, range.data(), range.size());
        std::size_t frameSize = ZSTD_compress2(c, frame.data(), frame.size(), segment.data(), size);
        if (ZSTD_isError(frameSize)) return error = std::string("zstd: ") + ZSTD_getErrorName(frameSize), false;
        if (!out.Write(frame.data(), frameSize)) return error = "cannot write " + deltaFile.string(), false;
        // Each entry records the segment's size, the old range's offset and length, the frame's
        // size and a hash of the range bytes used.
        segments[i] = {size, offset, length, frameSize, DeltaRangeHash(range.data(), range.size())};
        total += frameSize;
    }
    table = DeltaTableBytes(header, segments);
    // Seeks back and writes the filled table over the first one; Close's result is checked, so a
    // failed flush also counts as an error.
    if (!out.Seek(0) || !out.Write(table.data(), table.size()) || !out.Close())
        return error = "cannot write " + deltaFile.string(), false;
    // total counts the table and the frames, the bytes written to the delta file.
    made = {total, n};
    return true;
}

// Streams the file through zstd at level 3, counting the output bytes without keeping them. A
// short read is taken as the end and finishes the frame.
bool CompressedSize(const fs::path& file, std::uint64_t& size) {
    File f(file, false);
    if (!f) return false;
    std::unique_ptr<ZSTD_CCtx, CCtxFree> cctx(ZSTD_createCCtx());
    if (!cctx) return false;
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, 3);
    std::vector<unsigned char> in(ZSTD_CStreamInSize()), out(ZSTD_CStreamOutSize());
    size = 0;
    for (;;) {
        std::size_t n = f.ReadSome(in.data(), in.size());
        ZSTD_EndDirective mode = n < in.size() ? ZSTD_e_end : ZSTD_e_continue;
        ZSTD_inBuffer input{in.data(), n, 0};
        for (bool done = false; !done;) {
            ZSTD_outBuffer output{out.data(), out.size(), 0};
            std::size_t left = ZSTD_compressStream2(cctx.get(), &output, &input, mode);
            if (ZSTD_isError(left)) return false;
            size += output.pos;
            // When ending, this repeats until zstd reports nothing left to flush; otherwise it
            // repeats until the input buffer is used up.
            done = mode == ZSTD_e_end ? left == 0 : input.pos == input.size;
        }
        if (mode == ZSTD_e_end) return true;
    }
}

}  // namespace tamsork
