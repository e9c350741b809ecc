/*
 * Reads and writes the tamsork manifest: tab-separated lines listing the new build's folders and
 * files, the builds the update accepts with their old files and folders, files to keep, and binary
 * deltas. ParseManifest reads the lines in one pass, checking each field and refusing a path named
 * twice for the same build. It then checks keep and delta lines against the whole text, and last
 * the required lines; each error names a line number. ManifestText writes lines in an order
 * ParseManifest reads back, with accepts lines before any line naming a build.
 */
#include "core/manifest.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <utility>

#include "core/name_case.h"

namespace tamsork {
namespace {

// Splits at every tab, so there is always at least one field and a trailing tab gives an empty
// last one: "a\tb\t" gives "a", "b" and "".
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (true) {
        size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

// Decimal digits only: from_chars takes no sign for an unsigned type, fails on overflow, and must
// consume the whole text. Twenty is the digit count of the largest 64-bit value; "007" reads as 7.
bool Size(std::string_view text, std::uint64_t& size) {
    if (text.empty() || text.size() > 20) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
    return ec == std::errc() && end == text.data() + text.size();
}

bool Hash(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A path below the install folder: not empty, no drive, no leading "\",
// no "." or ".." part, no empty part but a folder's last.
bool GoodPath(std::string_view path, bool folder) {
    // Any "/" is refused as well, so only "\" separates parts.
    if (path.empty() || path.front() == '\\' || path.find(':') != std::string_view::npos ||
        path.find('/') != std::string_view::npos)
        return false;
    // A folder must end with "\" and a file must not. The folder's final separator is dropped
    // before the parts are checked, so "data\sub\" checks "data" and "sub", while a doubled
    // separator fails on its empty part.
    if (folder != (path.back() == '\\')) return false;
    if (folder) path.remove_suffix(1);
    while (true) {
        size_t sep = path.find('\\');
        std::string_view part = path.substr(0, sep);
        if (part.empty() || part == "." || part == "..") return false;
        if (sep == std::string_view::npos) return true;
        path.remove_prefix(sep + 1);
    }
}

}  // namespace

// Where a delta lies among the update's files: k 3 and "bin\game.dll" give
// "deltas\3\bin\game.dll".
std::string DeltaFilePath(std::size_t k, const std::string& path) {
    return "deltas\\" + std::to_string(k) + "\\" + path;
}

bool ParseManifest(std::string_view text, Manifest& manifest, std::string& error, int newest) {
    // The reset happens first, so on failure manifest holds what was read up to the bad line;
    // format 0 means the header is still to come.
    manifest = Manifest();
    manifest.format = 0;
    std::set<std::string> accepted;
    // New-build folders and files share build "", so a file and a folder of the same path clash,
    // while old and oldfolder lines are keyed by their build; paths compare after UpperName.
    std::set<std::pair<std::string, std::string>> seen;  // (build, upper-cased path)
    std::set<std::pair<std::string, std::string>> deltas;  // (build, upper-cased path)
    // The line numbers of delta and keep lines, kept so that the checks after the loop report the
    // right line.
    std::vector<int> deltaLines, keepLines;
    std::set<std::string> kept;  // upper-cased paths of "keep" lines
    int number = 0, lines = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (!text.empty()) {
        // number counts every line from 1, blank and comment lines included, so an error points at
        // the line as a text editor shows it.
        lines = ++number;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // A CR before the LF is dropped, and a UTF-8 byte-order mark is dropped only from the
        // first line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        // Blank lines and comments are skipped anywhere, even before the header.
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string_view> f = Fields(line);
        std::string_view kind = f[0];
        if (manifest.format == 0) {
            std::uint64_t format = 0;
            if (kind != "tamsork-manifest" || f.size() != 2 || !Size(f[1], format))
                return fail("the first line must be \"tamsork-manifest<TAB>" + std::to_string(kManifestFormat) +
                            "\"");
            // The format must lie between kManifestFormat and newest; since newest is an int, this
            // also keeps the cast below in range.
            if (format < static_cast<std::uint64_t>(kManifestFormat) || format > static_cast<std::uint64_t>(newest))
                return fail("format " + std::string(f[1]) + " needs a newer tamsork");
            manifest.format = static_cast<int>(format);
            continue;
        }
        // known sees only the accepts lines read so far, so an old, oldfolder or delta line must
        // come after its build's accepts line.
        auto known = [&](std::string_view version) { return accepted.count(std::string(version)) != 0; };
        auto once = [&](std::string_view build, std::string_view path) {
            return seen.emplace(std::string(build), UpperName(path)).second;
        };
        // A known kind with the wrong field count or an empty value falls through to "not a line
        // of a manifest".
        if (kind == "version" && f.size() == 2 && !f[1].empty()) {
            if (!manifest.version.empty()) return fail("a second version line");
            manifest.version = f[1];
        } else if (kind == "accepts" && f.size() == 2 && !f[1].empty()) {
            if (!accepted.insert(std::string(f[1])).second) return fail("build " + std::string(f[1]) + " twice");
            manifest.accepts.emplace_back(f[1]);
        } else if (kind == "folder" && f.size() == 2) {
            if (!GoodPath(f[1], true)) return fail("not a folder below the game's folder");
            if (!once("", f[1])) return fail(std::string(f[1]) + " twice");
            manifest.folders.push_back({std::string(), std::string(f[1])});
        } else if (kind == "file" && f.size() == 4) {
            ManifestFile file;
            if (!Size(f[1], file.size)) return fail("the size is not a number");
            if (!Hash(f[2])) return fail("the hash is not 64 lowercase hex digits");
            if (!GoodPath(f[3], false)) return fail("not a file below the game's folder");
            if (!once("", f[3])) return fail(std::string(f[3]) + " twice");
            file.sha256 = f[2];
            file.path = f[3];
            manifest.files.push_back(std::move(file));
        } else if (kind == "old" && f.size() == 5) {
            ManifestOld old;
            if (!known(f[1])) return fail("build " + std::string(f[1]) + " is not accepted");
            if (!Size(f[2], old.file.size)) return fail("the size is not a number");
            if (!Hash(f[3])) return fail("the hash is not 64 lowercase hex digits");
            if (!GoodPath(f[4], false)) return fail("not a file below the game's folder");
            if (!once(f[1], f[4])) return fail(std::string(f[4]) + " twice for build " + std::string(f[1]));
            old.version = f[1];
            old.file.sha256 = f[3];
            old.file.path = f[4];
            manifest.old.push_back(std::move(old));
        } else if (kind == "oldfolder" && f.size() == 3) {
            if (!known(f[1])) return fail("build " + std::string(f[1]) + " is not accepted");
            if (!GoodPath(f[2], true)) return fail("not a folder below the game's folder");
            if (!once(f[1], f[2])) return fail(std::string(f[2]) + " twice for build " + std::string(f[1]));
            manifest.oldFolders.push_back({std::string(f[1]), std::string(f[2])});
        } else if (kind == "delta" && f.size() == 6 && manifest.format >= kManifestFormatDeltas) {
            ManifestDelta delta;
            if (!known(f[1])) return fail("build " + std::string(f[1]) + " is not accepted");
            if (!Size(f[2], delta.size) || delta.size == 0) return fail("the size is not a number above 0");
            if (!Hash(f[3]) || !Hash(f[4])) return fail("the hash is not 64 lowercase hex digits");
            if (!GoodPath(f[5], false)) return fail("not a file below the game's folder");
            if (!deltas.emplace(std::string(f[1]), UpperName(f[5])).second)
                return fail("a second delta of " + std::string(f[5]) + " for build " + std::string(f[1]));
            delta.version = f[1];
            delta.oldSha256 = f[3];
            delta.newSha256 = f[4];
            delta.path = f[5];
            deltaLines.push_back(number);
            manifest.deltas.push_back(std::move(delta));
        } else if (kind == "keep" && f.size() == 2) {
            if (!GoodPath(f[1], false)) return fail("not a file below the game's folder");
            if (!kept.insert(UpperName(f[1])).second) return fail(std::string(f[1]) + " kept twice");
            keepLines.push_back(number);
            manifest.keep.emplace_back(f[1]);
        } else {
            return fail("not a line of a manifest");
        }
    }
    // A kept file is one of the new build's.
    for (std::size_t i = 0; i < manifest.keep.size(); ++i) {
        number = keepLines[i];
        const std::string key = UpperName(manifest.keep[i]);
        if (std::none_of(manifest.files.begin(), manifest.files.end(),
                         [&](const ManifestFile& f) { return UpperName(f.path) == key; }))
            return fail("the kept " + manifest.keep[i] + " has no file line");
    }
    // Each delta goes from its build's file to the new one.
    for (std::size_t i = 0; i < manifest.deltas.size(); ++i) {
        const ManifestDelta& d = manifest.deltas[i];
        number = deltaLines[i];
        const std::string key = UpperName(d.path);
        // A delta must match an old line of its build with the same path and the old hash, and a
        // file line with the same path and the new hash; paths compare after UpperName, hashes
        // exactly.
        bool from = false, to = false;
        for (const ManifestOld& o : manifest.old)
            from = from || (o.version == d.version && UpperName(o.file.path) == key && o.file.sha256 == d.oldSha256);
        for (const ManifestFile& f : manifest.files) to = to || (UpperName(f.path) == key && f.sha256 == d.newSha256);
        if (!from) return fail("the delta's old hash is not build " + d.version + "'s file " + d.path);
        if (!to) return fail("the delta's new hash is not the new build's file " + d.path);
    }
    number = lines + 1;
    if (manifest.format == 0) return fail("no \"tamsork-manifest\" line");
    if (manifest.version.empty()) return fail("no version line");
    if (manifest.accepts.empty()) return fail("no accepts line");
    error.clear();
    return true;
}

// Checks nothing itself. The header names the deltas format only when there are deltas, so a
// manifest without them still parses with newest set to kManifestFormat.
std::string ManifestText(const Manifest& m) {
    std::string text =
        "# tamsork manifest: what this update expects of an install and what it makes of it.\n"
        "# file: size, SHA-256, path of a file of the new build; old: the same of an accepted\n"
        "# build's file that the update changes or removes (none: that build has no such file).\n";
    if (!m.deltas.empty())
        text += "# delta: a binary delta shipped instead of the whole file, from the old build's file to the new.\n";
    text += "tamsork-manifest\t" + std::to_string(m.deltas.empty() ? kManifestFormat : kManifestFormatDeltas) + "\n";
    text += "version\t" + m.version + "\n";
    // Accepts lines are written before the old, oldfolder and delta lines, as ParseManifest's
    // known check needs; within each kind the order follows the vectors.
    for (const std::string& v : m.accepts) text += "accepts\t" + v + "\n";
    for (const ManifestFolder& f : m.folders) text += "folder\t" + f.path + "\n";
    for (const ManifestFile& f : m.files)
        text += "file\t" + std::to_string(f.size) + "\t" + f.sha256 + "\t" + f.path + "\n";
    for (const std::string& k : m.keep) text += "keep\t" + k + "\n";
    for (const ManifestOld& o : m.old)
        text += "old\t" + o.version + "\t" + std::to_string(o.file.size) + "\t" + o.file.sha256 + "\t" +
                o.file.path + "\n";
    for (const ManifestFolder& f : m.oldFolders) text += "oldfolder\t" + f.version + "\t" + f.path + "\n";
    for (const ManifestDelta& d : m.deltas)
        text += "delta\t" + d.version + "\t" + std::to_string(d.size) + "\t" + d.oldSha256 + "\t" + d.newSha256 +
                "\t" + d.path + "\n";
    return text;
}

}  // namespace tamsork
