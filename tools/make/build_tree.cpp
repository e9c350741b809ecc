/*
 * Walks a build's folder depth first through a BuildFolders, filling a BuildTree and a list of
 * problems. Root resolves the top folder and keeps its final path. Folder lists each folder sorted
 * by name, resolves links and suspect files, keeps only targets inside the root, and descends into
 * subfolders. chain_ holds the final paths of the folders now being read: each one is pushed
 * before it is read and popped after. Both the file test and the loop test compare against chain_.
 */
#include "build_tree.h"

#include <algorithm>

namespace tamsork {
namespace {

class Walk {
public:
    Walk(BuildFolders& system, BuildTree& tree, std::vector<BuildProblem>& problems)
        : system_(system), tree_(tree), problems_(problems) {}

    void Root(const std::string& root) {
        std::string final;
        BuildFolders::Entry::Kind kind;
        std::uintmax_t size = 0;
        // A root that does not resolve to a folder is recorded as Unreadable and nothing is read.
        // Otherwise the walk goes below the path as given, so items' sources keep the caller's
        // form.
        if (!system_.Resolve(root, final, kind, size) || kind != BuildFolders::Entry::Kind::Folder) {
            problems_.push_back({BuildProblem::Kind::Unreadable, root, {}});
            return;
        }
        root_ = final;
        chain_.push_back(final);
        Folder(root, {});
    }

private:
    // A final path is inside when it equals the root, or starts with it followed by a separator.
    // For example, root "/b" holds "/b/x" but not "/bx", and a root ending in a separator, such as
    // "C:\", holds anything that starts with it.
    bool Inside(const std::string& final) const {
        return final == root_ || (final.size() > root_.size() && final.compare(0, root_.size(), root_) == 0 &&
                                  (final[root_.size()] == system_.Separator() || root_.back() == system_.Separator()));
    }

    void Folder(const std::string& path, const std::vector<std::string>& parts) {
        std::vector<BuildFolders::Entry> entries;
        std::string error;
        if (!system_.List(path, entries, error)) {
            problems_.push_back({BuildProblem::Kind::Unreadable, path, error});
            return;
        }
        // Sorting names by their bytes gives the same order of items on every system.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        for (const BuildFolders::Entry& e : entries) {
            std::string child = path + system_.Separator() + e.name;
            std::vector<std::string> childParts = parts;
            childParts.push_back(e.name);
            BuildFolders::Entry::Kind kind = e.kind;
            std::uintmax_t size = e.size;
            std::string final;
            // A file whose final path is not its own place is a link that the
            // system shows as a file (Wine shows every link to a file so).
            if (kind == BuildFolders::Entry::Kind::File) {
                BuildFolders::Entry::Kind resolved;
                std::uintmax_t resolvedSize = 0;
                // The expected final path is the containing folder's final path plus the name. Any
                // other answer, or none, marks the entry as a link.
                if (!system_.Resolve(child, final, resolved, resolvedSize) ||
                    final != chain_.back() + system_.Separator() + e.name)
                    kind = BuildFolders::Entry::Kind::Link;
                final.clear();
            }
            if (kind == BuildFolders::Entry::Kind::Link) {
                // Resolve replaces kind and size with the target's, so a link to a file is added
                // as a file at the link's place, with the target's size.
                if (!system_.Resolve(child, final, kind, size)) {
                    problems_.push_back({BuildProblem::Kind::LinkDangling, child, {}});
                    continue;
                }
                if (!Inside(final)) {
                    problems_.push_back({BuildProblem::Kind::LinkOutside, child, final});
                    continue;
                }
            }
            switch (kind) {
            case BuildFolders::Entry::Kind::File:
                tree_.files.push_back({childParts, size, child});
                break;
            case BuildFolders::Entry::Kind::Folder: {
                // A folder reached without a link has no final path yet; if Resolve fails, the
                // path as listed is used instead.
                if (final.empty()) {
                    BuildFolders::Entry::Kind ignored;
                    std::uintmax_t none = 0;
                    if (!system_.Resolve(child, final, ignored, none)) final = child;
                }
                // A folder that holds the link that leads to it would be read forever.
                if (std::find(chain_.begin(), chain_.end(), final) != chain_.end()) {
                    problems_.push_back({BuildProblem::Kind::LinkLoop, child, final});
                    break;
                }
                // A folder is recorded before its contents, so it comes before every folder below
                // it.
                tree_.folders.push_back({childParts, 0, child});
                chain_.push_back(final);
                Folder(child, childParts);
                chain_.pop_back();
                break;
            }
            default:
                // Other kinds, whether from the listing or from a link's target, go to others and
                // are not read.
                tree_.others.push_back({childParts, 0, child});
                break;
            }
        }
    }

    BuildFolders& system_;
    BuildTree& tree_;
    std::vector<BuildProblem>& problems_;
    std::string root_;
    std::vector<std::string> chain_;  // final paths of the folders being read, the root first
};

}  // namespace

void ReadBuildTree(BuildFolders& system, const std::string& root, BuildTree& tree,
                   std::vector<BuildProblem>& problems) {
    Walk(system, tree, problems).Root(root);
}

}  // namespace tamsork
