// The manifest of an update: what it expects of an install and what it
// makes of it, written by tamsork-make beside init.ini (INIT/MANIFEST).
//
// UTF-8, LF or CR LF line ends. Blank lines and lines whose first character
// is "#" are comments. Every other line is a kind, then its fields, each
// after exactly one TAB; a path is always the last field (it may hold
// spaces), below the game's install folder with "\" between its parts, as
// the build has it; a folder's path ends with "\". Sizes are decimal bytes,
// hashes SHA-256 in 64 lowercase hex digits.
//
//   tamsork-manifest <n>        the first line that is not a comment: the
//                               format (kManifestFormat; another one is
//                               refused: a newer tool is needed)
//   version <V>                 the build the update makes, exactly once
//   accepts <V>                 an old build the update brings to V; one
//                               line each, at least one
//   folder <P\>                 a folder of the new build (empty ones too)
//   file <size> <sha256> <P>    a file of the new build
//   old <V> <size> <sha256> <P> the file at P in the accepted build V, for
//                               every path the update ships or removes; no
//                               such line for V: build V has no file at P
//   oldfolder <V> <P\>          a folder of build V that the new build no
//                               longer has
//   keep <P>                    a file of the new build (it has a "file"
//                               line) that the game or the player rewrites:
//                               never compared, never replaced where it is
//                               there, put in place as shipped where missing
//   delta <V> <size> <old sha256> <new sha256> <P>
//                               (format 2 only) the update ships, instead of
//                               the whole file at P, a binary delta
//                               (core/delta.h) of <size> bytes that makes it
//                               from build V's file: the file's hash in V
//                               (its "old" line's) and the result's (its
//                               "file" line's). Its file in the update
//                               folder is deltas\<k>\<P>, k the place of V
//                               among the "accepts" lines (1 for the first).
//                               At most one per build and path.
//
// A path of a "file" line that has no "old" line is the same in every
// accepted build: the update relies on it without shipping it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamsork {

// The format without deltas, and the one with them (written only when the
// update ships deltas, so that a tool that can't apply them refuses it).
inline constexpr int kManifestFormat = 1;
inline constexpr int kManifestFormatDeltas = 2;

struct ManifestFile {
    std::string path;  // below the install folder, "\" between parts
    std::uint64_t size = 0;
    std::string sha256;  // 64 lowercase hex digits
};

struct ManifestOld {
    std::string version;  // one of Manifest::accepts
    ManifestFile file;
};

struct ManifestFolder {
    std::string version;  // oldfolder: its build; folder: empty
    std::string path;     // ends with "\"
};

struct ManifestDelta {
    std::string version;  // the accepted build whose file it applies to
    std::uint64_t size = 0;  // of the delta file
    std::string oldSha256, newSha256;
    std::string path;     // of the file it makes
};

// The delta file of build k (1 for the first of accepts) for path, in the
// update folder, "\" between parts.
std::string DeltaFilePath(std::size_t k, const std::string& path);

struct Manifest {
    int format = kManifestFormat;
    std::string version;
    std::vector<std::string> accepts;
    std::vector<ManifestFolder> folders;     // the new build's
    std::vector<ManifestFile> files;         // the new build's
    std::vector<ManifestOld> old;
    std::vector<ManifestFolder> oldFolders;  // of accepted builds, gone in the new one
    std::vector<ManifestDelta> deltas;
    std::vector<std::string> keep;           // paths of "keep" lines
};

// Reads text into manifest (which it empties first). False, with error
// saying which line and why (UTF-8, English, for logs and the checker),
// when a line is not of the form above, a version is not one of accepts, a
// path is empty, absolute, leads up ("..") or holds a tab, a hash is not 64
// lowercase hex digits, a path is given twice for one build, a delta's
// hashes are not its build's "old" line's and its path's "file" line's, a
// "keep" line's path has no "file" line or is given twice, or
// the format is above newest (the newest that the caller can act on).
bool ParseManifest(std::string_view text, Manifest& manifest, std::string& error, int newest = kManifestFormat);

// The text of manifest in the form above (LF line ends, a comment first),
// of format kManifestFormatDeltas when it has deltas, kManifestFormat
// otherwise: what ParseManifest reads back as the same manifest.
std::string ManifestText(const Manifest& manifest);

}  // namespace tamsork
