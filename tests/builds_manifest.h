// An update between builds of a game, worked out as the maker works it out,
// for the tests that run updates with a manifest: which files ship, which
// go, and the manifest that lists them.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/manifest.h"
#include "core/sha256.h"

namespace tamsork::test {

// A build: each file's path below the install ("\" between parts) and its
// bytes.
using Build = std::map<std::string, std::string>;

struct BuildsUpdate {
    std::vector<std::string> shipped;  // the files of the new build that differ in (or are missing from) an old one
    std::vector<std::string> removed;  // the files of an old build that the new one lacks
    Manifest manifest;
};

// The update to fresh (its version, its folders) from olds (name: build),
// the builds it accepts: the manifest lists every file of fresh, and each
// old build's bytes of the files shipped or removed.
inline BuildsUpdate UpdateBetweenBuilds(const std::string& version, const std::vector<std::string>& folders,
                                        const std::vector<std::pair<std::string, Build>>& olds, const Build& fresh) {
    BuildsUpdate u;
    Manifest& m = u.manifest;
    m.version = version;
    for (const std::string& f : folders) m.folders.push_back({"", f});
    auto listed = [](const std::vector<std::string>& paths, const std::string& path) {
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    };
    for (const auto& [path, bytes] : fresh) {
        m.files.push_back({path, bytes.size(), Sha256Of(bytes)});
        bool differs = false;
        for (const auto& [name, build] : olds) differs = differs || !build.count(path) || build.at(path) != bytes;
        if (differs) u.shipped.push_back(path);
    }
    for (const auto& [name, build] : olds) {
        m.accepts.push_back(name);
        for (const auto& [path, bytes] : build)
            if (!fresh.count(path) && !listed(u.removed, path)) u.removed.push_back(path);
    }
    for (const auto& [name, build] : olds)
        for (const auto& [path, bytes] : build)
            if (listed(u.shipped, path) || listed(u.removed, path))
                m.old.push_back({name, {path, bytes.size(), Sha256Of(bytes)}});
    return u;
}

}  // namespace tamsork::test
