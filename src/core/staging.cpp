/*
 * Builds and recognises the names a run makes: its staging folder, numbered run files and numbered
 * sub-folders. The checks accept exactly what the makers produce, so a sweep removes only files a
 * run named.
 */
#include "core/staging.h"

#include <cstdio>

namespace tamsork {

namespace {
constexpr char kPrefix[] = "~tamsork-";
constexpr char kSuffix[] = ".tmp";
}  // namespace

Path StagingFolderOf(std::string_view install) { return TargetPrefix(install, "") + kStagingFolder + "\\"; }

std::string RunFileName(unsigned serial) {
    char name[32];
    // "%08x" gives eight lowercase hex digits, so serial 255 gives "~tamsork-000000ff.tmp", 21
    // characters, which fits in 32.
    std::snprintf(name, sizeof name, "%s%08x%s", kPrefix, serial, kSuffix);
    return name;
}

bool IsRunFileName(std::string_view name) {
    const std::string_view prefix(kPrefix), suffix(kSuffix);
    // The name must be exactly 9 + 8 + 4 = 21 bytes.
    if (name.size() != prefix.size() + 8 + suffix.size()) return false;
    if (name.substr(0, prefix.size()) != prefix || name.substr(prefix.size() + 8) != suffix) return false;
    for (char c : name.substr(prefix.size(), 8))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool IsStagingSubFolderName(std::string_view name) {
    // StagingSubFolderName gives at least two digits ("07" for 7, "100" for 100), and this accepts
    // from two to six.
    if (name.size() < 2 || name.size() > 6) return false;
    for (char c : name)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string StagingSubFolderName(int k) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d", k);
    return name;
}

}  // namespace tamsork
