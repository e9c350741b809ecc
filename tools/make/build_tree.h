// A build of the game as the maker sees it: its files and folders, read
// with one rule for links on every system. A link to a file or a folder
// inside the build is followed (the file or folder is taken at the link's
// place); a link that leads out of the build, that leads nowhere, or that
// leads to a folder containing it, is a problem that stops the maker.
// Anything that is neither a file nor a folder (a pipe, a device) is left
// out and said so. A file whose final path is not its own place is taken
// for a link too, whatever the system shows (Wine shows links to files as
// plain files, and lists no link that leads nowhere).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tamsork {

// What the maker needs of the system to read a build. Paths are the
// system's own (UTF-8), composed of a folder and the names listed in it
// with Separator() between them.
class BuildFolders {
public:
    virtual ~BuildFolders() = default;

    struct Entry {
        enum class Kind { File, Folder, Link, Other };
        std::string name;  // UTF-8
        Kind kind = Kind::Other;
        std::uintmax_t size = 0;  // of a file
    };
    // The entries of folder (without "." and ".."), links as links. False,
    // with the system's words in error, when it can't be read.
    virtual bool List(const std::string& folder, std::vector<Entry>& entries, std::string& error) = 0;

    // Where path leads, links followed: its full final path (the same form
    // for every path, so that one is inside another exactly when it starts
    // with the other and a separator), what it is (File, Folder or Other),
    // and a file's size. False when it leads nowhere (a dangling link).
    virtual bool Resolve(const std::string& path, std::string& finalPath, Entry::Kind& kind,
                         std::uintmax_t& size) = 0;

    virtual char Separator() const = 0;
};

// The system's implementation (CMake picks it).
std::unique_ptr<BuildFolders> SystemBuildFolders();

// A file or folder of a build, by its path below the build's folder.
struct BuildItem {
    std::vector<std::string> parts;  // folders, then its name (UTF-8)
    std::uintmax_t size = 0;         // of a file
    std::string source;              // the system path to read a file from
};

struct BuildProblem {
    enum class Kind { LinkOutside, LinkDangling, LinkLoop, Unreadable, Other };
    Kind kind;
    std::string path;    // the system path
    std::string detail;  // the system's words (Unreadable)
};

struct BuildTree {
    std::vector<BuildItem> files;    // in the order read
    std::vector<BuildItem> folders;  // below the top, in the order read
    std::vector<BuildItem> others;   // neither file nor folder: left out
};

// Reads the build below root. Every problem found goes into problems (the
// walk goes on past them, so that all are named at once).
void ReadBuildTree(BuildFolders& system, const std::string& root, BuildTree& tree,
                   std::vector<BuildProblem>& problems);

}  // namespace tamsork
