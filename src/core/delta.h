// A binary delta: how to make a file of a new build from the same file of
// an old build, applied by streaming the old file (seek and read), so that
// memory stays bounded whatever the file's size.
//
// The new file is cut into segments of at most kDeltaSegmentMax bytes. Each
// segment is one zstd frame compressed against its own range of the old
// file (at most kDeltaRangeMax bytes, anywhere in it, chosen by the maker),
// which the applier reads into memory as the frame's reference. Applying
// one segment needs its range, its output and zstd's small context: about
// kDeltaRangeMax + kDeltaSegmentMax + 1 MiB, for any file size.
//
// The file (integers little-endian, offsets and sizes 64-bit):
//   "tamsdlt\x1a"                 8 bytes, the magic
//   u32 format                    kDeltaFormat
//   u32 n                         segments, at most kDeltaSegmentsMax
//   u64 old size, u64 new size    of the whole files
//   n × { u64 new size            the segment's bytes of the new file, in order
//         u64 old offset          its range of the old file
//         u64 old length
//         u64 frame size          its frame's bytes in this file
//         u64 XXH64 of the range  (seed 0): the old file proven, range by range }
//   u64 XXH64 of all of the above (seed 0)
//   n zstd frames, in the segments' order, each with its content size and
//   its checksum, and nothing after the last.
//
// The update run calls ApplyDelta once per delta, after checking that the
// installed file's size is the manifest's old size for it, with the delta
// file as input and the staged copy as output (hashed as it is written);
// Applied with the output's SHA-256 equal to the manifest's new hash is the
// only success. Anything else leaves a partial output to be thrown away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tamsork {

inline constexpr std::uint32_t kDeltaFormat = 1;
inline constexpr char kDeltaMagic[8] = {'t', 'a', 'm', 's', 'd', 'l', 't', '\x1a'};
inline constexpr std::uint64_t kDeltaSegmentMax = std::uint64_t{32} << 20;
inline constexpr std::uint64_t kDeltaRangeMax = std::uint64_t{96} << 20;
inline constexpr std::uint32_t kDeltaSegmentsMax = 1u << 16;  // 2 TiB of new file
// What zstd's decoding context may allocate in all (its tables and one
// block of input).
inline constexpr std::size_t kDeltaContextMax = std::size_t{2} << 20;
// The bytes of a header: the fixed part and one table entry.
inline constexpr std::size_t kDeltaHeadSize = 8 + 4 + 4 + 8 + 8;
inline constexpr std::size_t kDeltaEntrySize = 5 * 8;

struct DeltaSegment {
    std::uint64_t newSize = 0;
    std::uint64_t oldOffset = 0, oldLength = 0;
    std::uint64_t frameSize = 0;
    std::uint64_t oldHash = 0;  // XXH64 of the range
};

// The old file, read at any offset.
class DeltaOld {
public:
    virtual ~DeltaOld() = default;
    // Reads exactly size bytes at offset into buffer; false when it can't
    // (a read error, or past the end).
    virtual bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) = 0;
};

// The delta file, read from its start to its end.
class DeltaInput {
public:
    virtual ~DeltaInput() = default;
    // Reads up to size bytes into buffer, setting got; got < size only at
    // the end of the file. False on a read error.
    virtual bool Read(void* buffer, std::size_t size, std::size_t& got) = 0;
};

// Where the new file goes, written from its start, in pieces of at most
// 1 MiB (so that progress can follow).
class DeltaOutput {
public:
    virtual ~DeltaOutput() = default;
    // Appends size bytes; false when it can't (the disk full, say).
    virtual bool Write(const void* data, std::size_t size) = 0;
};

enum class DeltaResult {
    Applied,          // the whole new file written
    NotADelta,        // no magic, or another format: a newer tool is needed
    Corrupt,          // the delta is damaged or truncated
    WrongOld,         // the old file is not the one the delta was made from
    OldUnreadable,    // reading the old file failed
    DeltaUnreadable,  // reading the delta failed
    WriteFailed,      // writing the output failed
    OutOfMemory,      // the buffers it needs could not be had
};

// What a delta's header says of the whole files.
struct DeltaHeader {
    std::uint64_t oldSize = 0, newSize = 0;
    std::uint32_t segments = 0;
};

// Makes the new file from old and the delta in input, writing it to out.
// oldSize is the old file's size (the run's, as it found the file): another
// one than the delta's is WrongOld before anything is read. Of each range
// only what the one before it does not hold is read (the bytes both hold
// are kept, moved within the one buffer), so that ranges sliding along the
// file read it about once; each range is checked against its hash before
// its frame is decoded; each frame must give exactly its segment (size and
// zstd's checksum). Every allocation is bounded: the ranges' and segments'
// buffers by the limits above (allocated once, as large as the table asks),
// zstd's context by kDeltaContextMax through its own allocator; the frame's
// window is checked against the segment's range and size before decoding.
// Never throws. header, when given, is filled once the table is read.
DeltaResult ApplyDelta(DeltaInput& input, std::uint64_t oldSize, DeltaOld& old, DeltaOutput& out,
                       DeltaHeader* header = nullptr) noexcept;

// The XXH64 (seed 0) of size bytes: the hash of a range in the table.
std::uint64_t DeltaRangeHash(const void* data, std::size_t size) noexcept;

// The header and table (with its hash) of a delta in the form above: what
// the maker writes before the frames.
std::string DeltaTableBytes(const DeltaHeader& header, const std::vector<DeltaSegment>& segments);

}  // namespace tamsork
