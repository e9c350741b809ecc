/*
 * Applies a segmented zstd delta. ApplyDelta checks the header and its hashed table, then sizes
 * its buffers from the largest range and segment. For each segment it refills the range buffer
 * through Hold, checks the range's XXH64, and streams the frame into out, decoded against that
 * range as prefix. BudgetAlloc and BudgetFree cap the zstd context's memory through a Budget that
 * ApplyDelta owns. DeltaTableBytes writes the same little-endian layout that ApplyDelta parses.
 */
#include "core/delta.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <zstd.h>
#include <zstd_errors.h>
#define XXH_STATIC_LINKING_ONLY
#include <common/xxhash.h>

namespace tamsork {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;  // of output per Write
constexpr std::size_t kInputChunk = std::size_t{64} << 10;
constexpr int kWindowLogMax = 27;  // 128 MiB: a whole range and its segment
// Keeps the largest allowed window at least a whole range plus a segment: 96 + 32 = 128 MiB.
static_assert((std::uint64_t{1} << kWindowLogMax) >= kDeltaRangeMax + kDeltaSegmentMax);

// zstd's allocations, counted against a budget; each block carries its
// size in front of it.
struct Budget {
    std::size_t left = kDeltaContextMax;
    // Set only when the budget itself says no, as opposed to malloc failing. ApplyDelta turns this
    // case into Corrupt instead of OutOfMemory.
    bool refused = false;
};
constexpr std::size_t kBlockHead = 16;

void* BudgetAlloc(void* opaque, std::size_t size) {
    auto* budget = static_cast<Budget*>(opaque);
    // The test is written as a subtraction so that size + kBlockHead cannot overflow. With 2 MiB
    // left, a request for 2 MiB - 8 is refused, since only 2 MiB - 16 fits.
    if (budget->left < kBlockHead || size > budget->left - kBlockHead) {
        budget->refused = true;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHead));
    // A malloc failure leaves refused clear and the budget unchanged.
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    budget->left -= size + kBlockHead;
    return block + kBlockHead;
}

void BudgetFree(void* opaque, void* address) {
    if (!address) return;
    auto* block = static_cast<unsigned char*>(address) - kBlockHead;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    static_cast<Budget*>(opaque)->left += size + kBlockHead;
    std::free(block);
}

struct DCtxFree {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// Reads exactly size bytes, or says why not.
DeltaResult ReadAll(DeltaInput& input, void* buffer, std::size_t size) {
    auto* at = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        std::size_t got = 0;
        if (!input.Read(at, size, got)) return DeltaResult::DeltaUnreadable;
        // Reading nothing before size is met means the file ended early, which counts as a
        // truncated delta.
        if (got == 0 || got > size) return DeltaResult::Corrupt;
        at += got;
        size -= got;
    }
    return DeltaResult::Applied;
}

// The part of the old file that the range buffer holds.
struct Held {
    std::uint64_t offset = 0, length = 0;
};

// Makes buffer hold the old file's [offset, offset + length), where it
// held held: the bytes both share are moved to their new place, and only
// the rest is read. held is emptied on a failed read.
bool Hold(DeltaOld& old, unsigned char* buffer, Held& held, std::uint64_t offset, std::uint64_t length) {
    // Example: held is [100, 300) and the new range is [200, 400). Bytes 200..300 move from
    // buffer+100 to the front, and only [300, 400) is read, into buffer+100. When nothing is
    // shared, both keep bounds become end, so the first read covers the whole range.
    const std::uint64_t end = offset + length, heldEnd = held.offset + held.length;
    std::uint64_t keepFrom = offset > held.offset ? offset : held.offset;
    std::uint64_t keepTo = end < heldEnd ? end : heldEnd;
    if (keepFrom >= keepTo) keepFrom = keepTo = end;  // nothing shared
    // When the offset is unchanged, the kept bytes already sit in place.
    if (keepFrom < keepTo && offset != held.offset)
        std::memmove(buffer + (keepFrom - offset), buffer + (keepFrom - held.offset),
                     static_cast<std::size_t>(keepTo - keepFrom));
    // Cleared before reading so that a failed read claims nothing as held.
    held = {};
    if (keepFrom > offset && !old.ReadAt(offset, buffer, static_cast<std::size_t>(keepFrom - offset))) return false;
    if (end > keepTo && !old.ReadAt(keepTo, buffer + (keepTo - offset), static_cast<std::size_t>(end - keepTo)))
        return false;
    held = {offset, length};
    return true;
}

bool Valid(const DeltaSegment& s, std::uint64_t oldSize) {
    // oldOffset is bounded first so that oldSize - oldOffset cannot wrap. The frame may be no
    // larger than zstd's worst case for its content.
    return s.newSize > 0 && s.newSize <= kDeltaSegmentMax && s.oldLength <= kDeltaRangeMax &&
           s.oldOffset <= oldSize && s.oldLength <= oldSize - s.oldOffset && s.frameSize > 0 &&
           s.frameSize <= ZSTD_COMPRESSBOUND(s.newSize);
}

// Little-endian, byte by byte, whatever the host's byte order.
void PutU32(unsigned char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutU64(unsigned char* at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t U32(const unsigned char* at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | at[i];
    return v;
}
std::uint64_t U64(const unsigned char* at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | at[i];
    return v;
}

}  // namespace

// Uses the same function and seed that ApplyDelta uses to check each range.
std::uint64_t DeltaRangeHash(const void* data, std::size_t size) noexcept { return XXH64(data, size, 0); }

std::string DeltaTableBytes(const DeltaHeader& header, const std::vector<DeltaSegment>& segments) {
    // The header, then n entries of five u64 each, then the u64 hash of everything before it.
    std::string bytes(kDeltaHeadSize + segments.size() * kDeltaEntrySize + 8, '\0');
    auto* at = reinterpret_cast<unsigned char*>(bytes.data());
    std::memcpy(at, kDeltaMagic, 8);
    PutU32(at + 8, kDeltaFormat);
    PutU32(at + 12, static_cast<std::uint32_t>(segments.size()));
    PutU64(at + 16, header.oldSize);
    PutU64(at + 24, header.newSize);
    unsigned char* e = at + kDeltaHeadSize;
    for (const DeltaSegment& s : segments) {
        for (std::uint64_t v : {s.newSize, s.oldOffset, s.oldLength, s.frameSize, s.oldHash}) {
            PutU64(e, v);
            e += 8;
        }
    }
    PutU64(e, XXH64(at, static_cast<std::size_t>(e - at), 0));
    return bytes;
}

DeltaResult ApplyDelta(DeltaInput& input, std::uint64_t oldSize, DeltaOld& old, DeltaOutput& out,
                       DeltaHeader* header) noexcept {
    // The header: magic and format first, then the table and its hash.
    unsigned char head[kDeltaHeadSize];
    std::size_t got = 0;
    if (!input.Read(head, 8, got)) return DeltaResult::DeltaUnreadable;
    // A file shorter than the magic, or with a different one, is NotADelta rather than Corrupt.
    // The format is checked before the rest of the header is read.
    if (got != 8 || std::memcmp(head, kDeltaMagic, 8) != 0) return DeltaResult::NotADelta;
    if (DeltaResult r = ReadAll(input, head + 8, 4); r != DeltaResult::Applied) return r;
    if (U32(head + 8) != kDeltaFormat) return DeltaResult::NotADelta;
    if (DeltaResult r = ReadAll(input, head + 12, kDeltaHeadSize - 12); r != DeltaResult::Applied) return r;
    DeltaHeader h{U64(head + 16), U64(head + 24), U32(head + 12)};
    // Zero segments must go with an empty new file, and the reverse.
    if (h.segments > kDeltaSegmentsMax || (h.segments == 0) != (h.newSize == 0)) return DeltaResult::Corrupt;
    // At most 65536 × 40 + 8 bytes, about 2.5 MiB, because segments was bounded first.
    std::size_t tableSize = std::size_t{h.segments} * kDeltaEntrySize + 8;
    std::unique_ptr<unsigned char[]> table(new (std::nothrow) unsigned char[kDeltaHeadSize + tableSize]);
    if (!table) return DeltaResult::OutOfMemory;
    std::memcpy(table.get(), head, kDeltaHeadSize);
    if (DeltaResult r = ReadAll(input, table.get() + kDeltaHeadSize, tableSize); r != DeltaResult::Applied) return r;
    const std::size_t hashed = kDeltaHeadSize + tableSize - 8;
    // No entry is trusted until this hash matches.
    if (XXH64(table.get(), hashed, 0) != U64(table.get() + hashed)) return DeltaResult::Corrupt;
    std::unique_ptr<DeltaSegment[]> segments(new (std::nothrow) DeltaSegment[h.segments > 0 ? h.segments : 1]);
    if (!segments) return DeltaResult::OutOfMemory;
    std::uint64_t total = 0, rangeMax = 0, segmentMax = 0;
    for (std::uint32_t i = 0; i < h.segments; ++i) {
        const unsigned char* e = table.get() + kDeltaHeadSize + std::size_t{i} * kDeltaEntrySize;
        DeltaSegment& s = segments[i];
        s = {U64(e), U64(e + 8), U64(e + 16), U64(e + 24), U64(e + 32)};
        if (!Valid(s, h.oldSize)) return DeltaResult::Corrupt;
        // This cannot overflow: 65536 segments of 32 MiB each total 2 TiB.
        total += s.newSize;
        rangeMax = s.oldLength > rangeMax ? s.oldLength : rangeMax;
        segmentMax = s.newSize > segmentMax ? s.newSize : segmentMax;
    }
    if (total != h.newSize) return DeltaResult::Corrupt;
    table.reset();
    // Filled even when the size test below fails, so the caller can report what the delta
    // expected.
    if (header) *header = h;
    if (h.oldSize != oldSize) return DeltaResult::WrongOld;

    // The buffers, as large as the table asks (within the limits).
    std::unique_ptr<unsigned char[]> range(new (std::nothrow) unsigned char[rangeMax > 0 ? rangeMax : 1]);
    std::unique_ptr<unsigned char[]> segment(new (std::nothrow) unsigned char[segmentMax > 0 ? segmentMax : 1]);
    std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[kInputChunk]);
    if (!range || !segment || !chunk) return DeltaResult::OutOfMemory;
    Budget budget;
    std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx_advanced({BudgetAlloc, BudgetFree, &budget}));
    if (!dctx) return DeltaResult::OutOfMemory;

    Held held;
    for (std::uint32_t i = 0; i < h.segments; ++i) {
        const DeltaSegment& s = segments[i];
        // The range, proven to be the one the segment was made against.
        if (!Hold(old, range.get(), held, s.oldOffset, s.oldLength)) return DeltaResult::OldUnreadable;
        if (XXH64(range.get(), static_cast<std::size_t>(s.oldLength), 0) != s.oldHash) return DeltaResult::WrongOld;

        // The frame's header, checked against the table before decoding.
        std::size_t first = static_cast<std::size_t>(s.frameSize < kInputChunk ? s.frameSize : kInputChunk);
        if (DeltaResult r = ReadAll(input, chunk.get(), first); r != DeltaResult::Applied) return r;
        ZSTD_frameHeader fh;
        // The frame must have no dictionary, the segment's exact size and a checksum. Its window
        // may exceed neither 128 MiB nor twice range plus segment plus 1024 bytes.
        if (ZSTD_getFrameHeader(&fh, chunk.get(), first) != 0 || fh.frameType != ZSTD_frame ||
            fh.frameContentSize != s.newSize || fh.dictID != 0 || !fh.checksumFlag ||
            fh.windowSize > (std::uint64_t{1} << kWindowLogMax) || fh.windowSize > 2 * (s.oldLength + s.newSize) + 1024)
            return DeltaResult::Corrupt;

        ZSTD_DCtx* d = dctx.get();
        // Reset for each segment so that the previous prefix and parameters do not carry over. The
        // range buffer must stay unchanged until this frame ends.
        if (ZSTD_isError(ZSTD_DCtx_reset(d, ZSTD_reset_session_and_parameters)) ||
            ZSTD_isError(ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, kWindowLogMax)) ||
            ZSTD_isError(ZSTD_DCtx_setParameter(d, ZSTD_d_stableOutBuffer, 1)) ||
            ZSTD_isError(ZSTD_DCtx_refPrefix(d, range.get(), static_cast<std::size_t>(s.oldLength))))
            return budget.refused ? DeltaResult::Corrupt : DeltaResult::OutOfMemory;
        ZSTD_outBuffer o{segment.get(), static_cast<std::size_t>(s.newSize), 0};
        ZSTD_inBuffer in{chunk.get(), first, 0};
        std::uint64_t unread = s.frameSize - first;
        std::size_t written = 0;
        for (;;) {
            const std::size_t inBefore = in.pos, outBefore = o.pos;
            std::size_t left = ZSTD_decompressStream(d, &o, &in);
            if (ZSTD_isError(left)) {
                if (ZSTD_getErrorCode(left) == ZSTD_error_memory_allocation && !budget.refused)
                    return DeltaResult::OutOfMemory;
                return DeltaResult::Corrupt;
            }
            // Output goes out in full 1 MiB pieces as they fill, and the rest once the frame ends.
            // For example, a 2.5 MiB segment goes out as 1, 1 and 0.5 MiB.
            while (o.pos - written >= kPiece || (left == 0 && o.pos > written)) {
                std::size_t n = o.pos - written < kPiece ? o.pos - written : kPiece;
                if (!out.Write(segment.get() + written, n)) return DeltaResult::WriteFailed;
                written += n;
            }
            if (left == 0) break;  // the frame is whole, its checksum right
            if (in.pos == in.size) {
                if (unread == 0) return DeltaResult::Corrupt;  // the frame goes on past its size
                std::size_t n = static_cast<std::size_t>(unread < kInputChunk ? unread : kInputChunk);
                if (DeltaResult r = ReadAll(input, chunk.get(), n); r != DeltaResult::Applied) return r;
                in = {chunk.get(), n, 0};
                unread -= n;
            } else if (in.pos == inBefore && o.pos == outBefore) {
                return DeltaResult::Corrupt;  // stuck: more output than its segment
            }
        }
        // Every input byte of the frame must be used up and the output filled exactly.
        if (in.pos != in.size || unread != 0 || o.pos != s.newSize) return DeltaResult::Corrupt;
    }
    // Nothing after the last frame.
    unsigned char extra;
    // Reading one more byte proves that nothing follows the last frame.
    if (!input.Read(&extra, 1, got)) return DeltaResult::DeltaUnreadable;
    return got == 0 ? DeltaResult::Applied : DeltaResult::Corrupt;
}

}  // namespace tamsork
