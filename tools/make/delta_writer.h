// The maker's side of binary deltas (core/delta.h): a delta from an old
// file to a new one, each segment of the new file compressed by zstd
// against the range of the old file that holds most of what it matches,
// and the compressed size of a whole file, to weigh the two.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/delta.h"

namespace tamsork {

// Where in the old file each segment of a new file finds its matches.
// Built once per old file: a file no longer than kDeltaRangeMax is every
// segment's whole range; a longer one is sampled at content-defined points
// (about one per 4 KiB, the same wherever the bytes moved), whose positions
// the new segment's own points vote for.
class DeltaRanges {
public:
    // Reads the old file through once (when it is longer than a range);
    // false when it can't.
    bool Index(const std::filesystem::path& oldFile, std::uint64_t oldSize);
    // The range (offset, length) for the segment at newOffset: at most
    // kDeltaRangeMax long, inside the old file, covering the most votes;
    // without any vote, the range around the same offset.
    std::pair<std::uint64_t, std::uint64_t> For(const unsigned char* segment, std::size_t size,
                                                std::uint64_t newOffset) const;

private:
    std::uint64_t oldSize_ = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> points_;  // (key, old offset), sorted by key
};

struct DeltaMade {
    std::uint64_t size = 0;  // of the delta file
    std::uint32_t segments = 0;
};

// zstd's level for a segment, compressed with long-distance matching over
// a window that holds its whole range and itself. Measured on a 200 MiB
// pak with 6,000 bytes changed: level 3 makes 28.8 KB in 3.2 s, level 9
// the same in 8.5 s, level 19 38 MB in 384 s (its searches lose the
// range's long matches).
inline constexpr int kDeltaLevel = 3;

// Writes the delta from oldFile to newFile into deltaFile (made anew).
// Memory: about twice kDeltaRangeMax + kDeltaSegmentMax and zstd's tables,
// whatever the files' sizes. False with error (English) when a file can't
// be read or written.
bool WriteDelta(const std::filesystem::path& oldFile, const std::filesystem::path& newFile,
                const std::filesystem::path& deltaFile, DeltaMade& made, std::string& error, int level = kDeltaLevel);

// The size of the file compressed as a zip would at best hold it (zstd at
// level 3, streamed): what a whole file costs in the update's zip. False
// when it can't be read.
bool CompressedSize(const std::filesystem::path& file, std::uint64_t& size);

}  // namespace tamsork
