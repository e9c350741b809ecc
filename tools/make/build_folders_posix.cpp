// The builds read on a POSIX system, through std::filesystem.
#include <filesystem>
#include <system_error>

#include "build_tree.h"

namespace tamsork {
namespace {

namespace fs = std::filesystem;

class PosixBuildFolders final : public BuildFolders {
public:
    // Lists the folder's entries in iterator order and classifies each by symlink_status, so links
    // are reported rather than followed; a regular file also gets its size. Any error in opening,
    // advancing, status or size stops the listing and fills error, and the entries already pushed
    // stay in entries.
    bool List(const std::string& folder, std::vector<Entry>& entries, std::string& error) override {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            Entry e;
            e.name = it->path().filename().string();
            fs::file_status status = it->symlink_status(ec);
            if (ec) break;
            // Anything that is neither a link, a folder nor a regular file keeps the Entry's
            // default kind, Other.
            if (fs::is_symlink(status)) {
                e.kind = Entry::Kind::Link;
            } else if (fs::is_directory(status)) {
                e.kind = Entry::Kind::Folder;
            } else if (fs::is_regular_file(status)) {
                e.kind = Entry::Kind::File;
                e.size = it->file_size(ec);
                if (ec) break;
            }
            entries.push_back(std::move(e));
        }
        if (ec) error = ec.message();
        return !ec;
    }

    bool Resolve(const std::string& path, std::string& finalPath, Entry::Kind& kind, std::uintmax_t& size) override {
        std::error_code ec;
        // canonical follows every link and fails when the path leads nowhere, which gives the
        // false of a dangling link.
        fs::path final = fs::canonical(path, ec);
        if (ec) return false;
        fs::file_status status = fs::status(final, ec);
        if (ec) return false;
        finalPath = final.string();
        // A socket, pipe or device counts as Other here.
        kind = fs::is_directory(status)      ? Entry::Kind::Folder
               : fs::is_regular_file(status) ? Entry::Kind::File
                                             : Entry::Kind::Other;
        size = kind == Entry::Kind::File ? fs::file_size(final, ec) : 0;
        return true;
    }

    char Separator() const override { return '/'; }
};

}  // namespace

std::unique_ptr<BuildFolders> SystemBuildFolders() { return std::make_unique<PosixBuildFolders>(); }

}  // namespace tamsork
