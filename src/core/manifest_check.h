// The check of an install against the update's manifest (core/manifest.h):
// is it one of the builds the update accepts, and which of its targets are
// already new?
//
// What is read, and why no more: the update's targets (the files it
// replaces or removes) are each asked their size, and read to the end for
// their SHA-256 only where that size is the size of a version the manifest
// knows at that path (an old one of an accepted build, or the new one): the
// run writes over those files anyway, so reading them costs what writing
// them does. Where a modified target would only be told (no refusal
// hangs on it: ManifestTarget::tellOnly), even that is left out here: one
// of the new size is compared with the new file up to its first differing
// bytes (equal, it is new already), and any other of a known size is
// hashed by the run while the copies are written (hashLater). A relied-on file (one of the new build that the update neither
// ships nor removes) is asked its size (and, where that is wrong, whether
// it exists; where its hash is not read, whether it is the install's own,
// since its size alone then speaks for it). Its hash is read only where that is cheap: an executable
// (.exe, .dll) of at most kCheapExecutableSize bytes or another file of at
// most kCheapHashSize, executables first, then the smallest, as long as the
// bytes read stay within the larger of kHashBudget and the bytes the update
// writes. The check thus reads about as much as the run writes, never the
// whole install: the big files of a game (its archives, its movies) and the
// many that the update does not touch are asked their size alone. A folder
// of the new build must exist unless the run makes it: one that holds no
// file of the new build (an empty folder, however deep) the run makes
// where it is missing, as the new build has it.
//
// What tells the version: a file tells which build an install is only where
// the builds the update knows differ in it. The known builds are the ones
// it accepts (the manifest names no others), and a relied-on file is the
// same in all of them, so it tells the version only where the update knows
// one old build alone: then a relied-on file that differs may be a skipped
// version's as well as the player's, and the install is refused as not
// accepted. Where the update knows more, a relied-on file that differs
// (settings the game rewrote, a mod) is the player's: left as it is, and
// told with the modified targets. Missing, a relied-on file refuses the
// install always: every accepted build has it. A kept file (the manifest's
// "keep") tells nothing: where it is there it is the player's, left as it
// is and untold (up to date); where it is missing the update puts it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/manifest.h"
#include "core/path.h"
#include "core/update_files.h"

namespace tamsork {

// Why the manifest can't be used.
enum class ManifestTrouble {
    kOutside,     // its name leads out of the update folder
    kMissing,     // no such file
    kUnreadable,  // it can't be read
    kMalformed,   // not of the manifest's form (a newer form too: the tool
                  // beside it is not the one it was made with)
};

// Reads the manifest name (UTF-8, below the update folder as init.ini gives
// it, confined as the new files are) from updateFolder (ending with its
// separator) into manifest. False with trouble when it can't be used.
bool LoadManifest(const Path& name, const Path& updateFolder, FileSystem& files, Manifest& manifest,
                  ManifestTrouble& trouble);

// Relied-on files up to these sizes may be read for their hash, within the
// budget.
inline constexpr std::uint64_t kCheapHashSize = std::uint64_t{4} << 20;
inline constexpr std::uint64_t kCheapExecutableSize = std::uint64_t{64} << 20;
// The bytes of relied-on files read at least (more where the update writes
// more).
inline constexpr std::uint64_t kHashBudget = std::uint64_t{4} << 20;

// A path of init.ini's entries, below the install folder as the run
// composed it ("\" between parts).
struct ManifestTarget {
    std::string path;
    bool removed = false;       // listed in [DELETE]; else the update ships it
    bool folder = false;        // removed: a folder ([DELETE] FOLDERk)
    bool hasSource = true;      // shipped: the update's new file is there
    bool makesFolders = false;  // shipped: its missing folders are made (NEWFOLDERk)
    // shipped: the update has deltas for it, which read the installed file
    // once for its hash while applied; here its size alone is asked (one of
    // no known version is modified), and whether it is new already is the
    // run's to find out then
    bool deltas = false;
    // shipped: the update's new file (empty where it has none); where the
    // installed file has the new size and so has this file, whether it is
    // new already is found by comparing the two, up to the first bytes
    // that differ, instead of by its hash
    Path source = Path();
    // shipped: whether the installed file is modified only decides what the
    // player is told once it is replaced (nothing refuses it): where its
    // hash would tell, it is not read here but left to the run
    // (ManifestCheck::hashLater), which takes it away from the window while
    // the copies are written
    bool tellOnly = false;
};

// What is wrong with one path, in the player's terms.
enum class ManifestFault {
    kMissing,        // the file is not there
    kSize,           // its size is none the manifest knows
    kContent,        // its bytes are none the manifest knows
    kUnreadable,     // it could not be read
    kFolderMissing,  // a folder of the new build is not there
    kNotListed,      // the update ships a file its manifest does not list
    kNoSource,       // the update's new file is missing
    kLinked,         // a link, a second name, or elsewhere than its path says: not read
};

struct ManifestFinding {
    std::string path;  // below the install folder; a folder ends with "\"
    ManifestFault finding;
    bool removed = false;  // a target the update removes
    bool kept = false;     // a relied-on file that tells no version: left as it is
};

struct ManifestCheck {
    // The install is not a build the update accepts: the run is refused.
    std::vector<ManifestFinding> wrong;
    // Files that match no version the manifest knows (changed by the
    // player or the game, modded or damaged): targets replaced or removed,
    // relied-on files that tell no version kept as they are; or all
    // refused where the update says so.
    std::vector<ManifestFinding> modified;
    // The update itself does not match its manifest (a damaged download).
    std::vector<ManifestFinding> broken;
    // UpperName of every target already as the new build has it: a shipped
    // file equal to its "file" line, a removed path that is gone.
    std::set<std::string> upToDate;
    // The folders of the new build that hold none of its files and are
    // missing, below the install folder and ending with "\", shallow ones
    // first: the run makes them.
    std::vector<std::string> foldersToMake;
    // Targets (ManifestTarget::tellOnly) of a known size that are replaced
    // whatever they hold, and whose hash alone tells whether they were
    // modified: JudgeLateHash, once it is read.
    struct LateHash {
        std::string path;        // below the install folder
        std::uint64_t size = 0;  // the installed file's
    };
    std::vector<LateHash> hashLater;
};

// Checks the install at root (ending with its separator) against manifest
// for the update's targets, as said above; files answers FileExists,
// FolderExists, SizeOf and HashOf.
ManifestCheck CheckInstall(const Manifest& manifest, const Path& root, const std::vector<ManifestTarget>& targets,
                           UpdateFiles& files, const KeepAlive& keepAlive);

// Adds late to verdict's modified targets where hash (the installed file's,
// empty where it could not be read) is none the manifest knows at its path
// for its size.
void JudgeLateHash(const Manifest& manifest, const ManifestCheck::LateHash& late, const std::string& hash,
                   ManifestCheck& verdict);

// The "file" lines of a manifest by their paths, compared as Windows
// compares names. Holds pointers into the manifest, which must outlive it.
class NewFiles {
public:
    NewFiles() = default;
    explicit NewFiles(const Manifest& manifest);
    // The line of path; null when the new build has no file there.
    const ManifestFile* At(const std::string& path) const;

private:
    std::map<std::string, const ManifestFile*> byName_;  // UpperName of the path
};

}  // namespace tamsork
