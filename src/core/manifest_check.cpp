#include "core/manifest_check.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/confine.h"
#include "core/name_case.h"

namespace tamsork {
namespace {

bool EndsWith(const std::string& upper, const char* suffix) {
    const std::string s(suffix);
    return upper.size() >= s.size() && upper.compare(upper.size() - s.size(), s.size(), s) == 0;
}

bool Executable(const std::string& path) {
    const std::string upper = UpperName(path);
    return EndsWith(upper, ".EXE") || EndsWith(upper, ".DLL");
}

// A relied-on file that may be read for its hash.
bool Cheap(const ManifestFile& f) {
    return f.size <= (Executable(f.path) ? kCheapExecutableSize : kCheapHashSize);
}

class Checker {
public:
    Checker(const Manifest& manifest, const Path& root, UpdateFiles& files, const KeepAlive& keepAlive)
        : manifest_(manifest), newFiles_(manifest), root_(root), files_(files), keepAlive_(keepAlive) {
        for (const ManifestOld& o : manifest.old) old_[UpperName(o.file.path)].push_back(&o);
        for (const std::string& k : manifest.keep) kept_.insert(UpperName(k));
    }

    void Shipped(const ManifestTarget& t, const std::string& upper) {
        const ManifestFile* fresh = newFiles_.At(t.path);
        if (!fresh) {
            result_.broken.push_back({t.path, ManifestFault::kNotListed});
            return;
        }
        // A kept file that is there is the player's, whatever it holds.
        if (Kept(upper)) {
            if (files_.FileExists(root_ + t.path)) result_.upToDate.insert(upper);
        } else {
            Compare(t, upper, fresh);
        }
        if (!t.hasSource && !result_.upToDate.count(upper)) result_.broken.push_back({t.path, ManifestFault::kNoSource});
    }

    void Removed(const ManifestTarget& t, const std::string& upper) {
        if (t.folder) {
            if (!files_.FolderExists(root_ + t.path)) result_.upToDate.insert(upper);
            return;
        }
        Compare(t, upper, nullptr);
    }

    // Whether f is there with its size (then its hash may be read, or its
    // size alone judged: ReliedOnSize).
    bool ReliedOn(const ManifestFile& f) {
        const Path path = root_ + f.path;
        // One question of the name where the size is right (most are).
        const std::uint64_t size = files_.SizeOf(path);
        if (size != f.size || size == 0) {
            if (!files_.FileExists(path)) {
                result_.wrong.push_back({f.path, ManifestFault::kMissing});
                return false;
            }
            if (size != f.size) {
                if (Own(f.path)) Differs(f, ManifestFault::kSize);
                return false;
            }
        }
        return true;
    }

    // A relied-on file of the right size whose hash is not read: it is
    // judged by its size alone, so it counts only where it is the install's
    // own (a link's size would tell of another's file).
    void ReliedOnSize(const ManifestFile& f) { Own(f.path); }

    void ReliedOnHash(const ManifestFile& f) {
        const Path path = root_ + f.path;
        const std::string hash = files_.HashOf(path, keepAlive_);
        if (hash.empty()) {
            if (Own(f.path)) result_.wrong.push_back({f.path, ManifestFault::kUnreadable});
        } else if (hash != f.sha256) {
            Differs(f, ManifestFault::kContent);
        }
    }

    ManifestCheck Take() { return std::move(result_); }

    bool Kept(const std::string& upper) const { return kept_.count(upper) != 0; }

private:
    // A target against the versions the manifest knows at its path: the
    // old ones of the accepted builds and, where shipped, the new one.
    void Compare(const ManifestTarget& t, const std::string& upper, const ManifestFile* fresh) {
        const Path path = root_ + t.path;
        const std::vector<const ManifestOld*>& olds = old_[upper];
        if (!files_.FileExists(path)) {
            // Gone is what the new build has of a removed file; a shipped
            // one may be absent where some accepted build lacks it.
            if (t.removed) result_.upToDate.insert(upper);
            else if (!SomeBuildLacks(olds)) Modified(t, ManifestFault::kMissing);
            return;
        }
        const std::uint64_t size = files_.SizeOf(path);
        bool sized = fresh && fresh->size == size;
        for (const ManifestOld* o : olds) sized = sized || o->file.size == size;
        if (!sized) {
            if (Own(t.path)) Modified(t, ManifestFault::kSize);
            return;
        }
        // Of a size a delta applies to: its hash is read while one is.
        if (t.deltas && std::any_of(olds.begin(), olds.end(), [&](const ManifestOld* o) {
                return o->file.size == size && !(fresh && o->file.sha256 == fresh->sha256);
            }))
            return;
        // Replaced whatever it holds: new already where it equals the new
        // file, else its hash tells only what the player is told, later.
        if (t.tellOnly && !t.source.empty() && fresh && files_.SizeOf(t.source) == fresh->size) {
            bool opened = false;
            if (fresh->size == size && files_.SameContent(t.source, path, keepAlive_, opened)) {
                result_.upToDate.insert(upper);
                return;
            }
            result_.hashLater.push_back({t.path, size});
            return;
        }
        const std::string hash = files_.HashOf(path, keepAlive_);
        if (hash.empty()) {
            if (Own(t.path)) Modified(t, ManifestFault::kUnreadable);
            return;
        }
        if (fresh && fresh->size == size && fresh->sha256 == hash) {
            result_.upToDate.insert(upper);
            return;
        }
        for (const ManifestOld* o : olds)
            if (o->file.size == size && o->file.sha256 == hash) return;
        Modified(t, ManifestFault::kContent);
    }

    // True where the file at path (below the install folder) is the
    // install's own, so that its size, bytes or reading may be told; else
    // the install is refused with the file named as a link, and nothing
    // more of it is told.
    bool Own(const std::string& path) {
        if (files_.IsOwnFile(root_ + path)) return true;
        result_.wrong.push_back({path, ManifestFault::kLinked});
        return false;
    }

    // True when some accepted build has no file at the path of olds.
    bool SomeBuildLacks(const std::vector<const ManifestOld*>& olds) const {
        for (const std::string& v : manifest_.accepts) {
            bool has = false;
            for (const ManifestOld* o : olds) has = has || o->version == v;
            if (!has) return true;
        }
        return false;
    }

    void Modified(const ManifestTarget& t, ManifestFault f) { result_.modified.push_back({t.path, f, t.removed}); }

    // A relied-on file that is none of the known builds' (see the header):
    // the install is not accepted where the file tells the version, else
    // the file is the player's.
    void Differs(const ManifestFile& f, ManifestFault finding) {
        if (manifest_.accepts.size() < 2) result_.wrong.push_back({f.path, finding});
        else result_.modified.push_back({f.path, finding, false, true});
    }

    const Manifest& manifest_;
    const NewFiles newFiles_;
    const Path& root_;
    UpdateFiles& files_;
    const KeepAlive& keepAlive_;
    std::map<std::string, std::vector<const ManifestOld*>> old_;  // by UpperName of the path
    std::set<std::string> kept_;  // UpperName of the kept files
    ManifestCheck result_;
};

}  // namespace

bool LoadManifest(const Path& name, const Path& updateFolder, FileSystem& files, Manifest& manifest,
                  ManifestTrouble& trouble) {
    Path normal;
    if (Confine(name, normal) != Escape::kNone || normal.empty() || normal.back() == '\\') {
        trouble = ManifestTrouble::kOutside;
        return false;
    }
    // Joined as the run joins the new files.
    const Path path = updateFolder + "\\" + normal;
    std::string text, error;
    if (!files.FileExists(path)) {
        trouble = ManifestTrouble::kMissing;
        return false;
    }
    if (!files.ReadWholeFile(path, text)) {
        trouble = ManifestTrouble::kUnreadable;
        return false;
    }
    if (!ParseManifest(text, manifest, error, kManifestFormatDeltas)) {
        trouble = ManifestTrouble::kMalformed;
        return false;
    }
    return true;
}

void JudgeLateHash(const Manifest& manifest, const ManifestCheck::LateHash& late, const std::string& hash,
                   ManifestCheck& verdict) {
    if (hash.empty()) {
        verdict.modified.push_back({late.path, ManifestFault::kUnreadable});
        return;
    }
    const std::string upper = UpperName(late.path);
    const ManifestFile* fresh = NewFiles(manifest).At(late.path);
    if (fresh && fresh->size == late.size && fresh->sha256 == hash) return;
    for (const ManifestOld& o : manifest.old)
        if (o.file.size == late.size && o.file.sha256 == hash && UpperName(o.file.path) == upper) return;
    verdict.modified.push_back({late.path, ManifestFault::kContent});
}

NewFiles::NewFiles(const Manifest& manifest) {
    for (const ManifestFile& f : manifest.files) byName_.emplace(UpperName(f.path), &f);
}

const ManifestFile* NewFiles::At(const std::string& path) const {
    auto found = byName_.find(UpperName(path));
    return found == byName_.end() ? nullptr : found->second;
}

ManifestCheck CheckInstall(const Manifest& manifest, const Path& root, const std::vector<ManifestTarget>& targets,
                           UpdateFiles& files, const KeepAlive& keepAlive) {
    Checker checker(manifest, root, files, keepAlive);
    const NewFiles newFiles(manifest);
    std::set<std::string> targeted;
    std::vector<std::string> madeBelow;  // upper-cased folders of shipped files whose folders are made
    std::uint64_t shipped = 0;           // bytes of the new files the update writes
    for (const ManifestTarget& t : targets) {
        keepAlive();
        const std::string upper = UpperName(t.path);
        if (!targeted.insert(upper).second) continue;
        if (t.removed) {
            checker.Removed(t, upper);
        } else {
            checker.Shipped(t, upper);
            if (t.makesFolders) madeBelow.push_back(upper);
            if (const ManifestFile* f = newFiles.At(t.path)) shipped += f->size;
        }
    }
    // The relied-on files to hash: executables first, then the smallest,
    // as long as the bytes read stay within the budget.
    std::vector<std::pair<bool, const ManifestFile*>> cheap;  // (not an executable, the line)
    for (const ManifestFile& f : manifest.files) {
        if (targeted.count(UpperName(f.path)) || checker.Kept(UpperName(f.path))) continue;
        keepAlive();
        if (!checker.ReliedOn(f)) continue;
        if (Cheap(f)) cheap.emplace_back(!Executable(f.path), &f);
        else checker.ReliedOnSize(f);
    }
    std::stable_sort(cheap.begin(), cheap.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? b.first : a.second->size < b.second->size;
    });
    std::uint64_t budget = std::max(kHashBudget, shipped);
    for (const auto& [notExecutable, f] : cheap) {
        if (f->size > budget) {
            checker.ReliedOnSize(*f);
            continue;
        }
        budget -= f->size;
        keepAlive();
        checker.ReliedOnHash(*f);
    }
    ManifestCheck result = checker.Take();
    // Named in the order of their paths, however they were found.
    std::stable_sort(result.wrong.begin(), result.wrong.end(),
                     [](const ManifestFinding& a, const ManifestFinding& b) { return a.path < b.path; });
    std::vector<std::string> filesAt;  // upper-cased paths of the new build's files
    for (const ManifestFile& f : manifest.files) filesAt.push_back(UpperName(f.path));
    auto below = [](const std::vector<std::string>& paths, const std::string& folder) {
        return std::any_of(paths.begin(), paths.end(),
                           [&](const std::string& p) { return p.compare(0, folder.size(), folder) == 0; });
    };
    for (const ManifestFolder& folder : manifest.folders) {
        const std::string upper = UpperName(folder.path);
        std::vector<std::string> wrong;
        for (const ManifestFinding& w : result.wrong) wrong.push_back(UpperName(w.path));
        if (below(madeBelow, upper) || below(wrong, upper) || files.FolderExists(root + folder.path)) continue;
        if (below(filesAt, upper)) result.wrong.push_back({folder.path, ManifestFault::kFolderMissing});
        else result.foldersToMake.push_back(folder.path);
    }
    std::stable_sort(result.foldersToMake.begin(), result.foldersToMake.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '\\') < std::count(b.begin(), b.end(), '\\');
    });
    return result;
}

}  // namespace tamsork
