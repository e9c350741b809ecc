// The record of a released build that tamsork-make writes beside each
// update it makes: every file of the build with its size and SHA-256, and
// its version, so that a later update can tell whether a folder given as
// that build is it.
//
// UTF-8, LF line ends; lines starting "#" are comments; every other line
// is a kind, then its fields, each after one TAB, the path last (below the
// install folder, "\" between its parts):
//
//   tamsork-build 1
//   version <V>
//   file <size> <sha256> <P>
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/manifest.h"

namespace tamsork {

struct BuildRecord {
    std::string version;
    std::vector<ManifestFile> files;
};

// The record's text.
std::string BuildRecordText(const BuildRecord& record);

// Reads text into record; false with error (English, naming the line) when
// it is not of the form above.
bool ParseBuildRecord(std::string_view text, BuildRecord& record, std::string& error);

// The file beside the update folder out that holds its new build's record.
std::string BuildRecordPath(std::string out);

// How a build's files differ from a record: each path (in the order of
// their keys, at most limit of them) with why.
struct RecordDifference {
    enum class Why { Missing, Extra, Size, Content };
    std::string path;
    Why why;
};
std::vector<RecordDifference> DifferencesFromRecord(const BuildRecord& record, const std::vector<ManifestFile>& files,
                                                    std::size_t limit);

}  // namespace tamsork
