/*
 * Writes and reads the build record's TAB-separated text, and compares a record with a build's
 * files. BuildRecordText emits a comment line, the head line, the version line and one file line
 * per file. ParseBuildRecord reads that text back: it skips blank and "#" lines and requires the
 * head before every other line, exactly one version line and well-formed file lines.
 * DifferencesFromRecord pairs record and build entries by their UpperName path.
 */
#include "build_record.h"

#include <charconv>
#include <map>

#include "core/name_case.h"

namespace tamsork {
namespace {

constexpr std::string_view kHead = "tamsork-build\t1";

// Splits line at TABs into at most count fields, so there is always at least one and f[0] exists.
// The last field keeps any further TABs; for example, "file\t3\th\ta\tb" with count 4 gives
// "file", "3", "h" and "a\tb".
std::vector<std::string_view> Fields(std::string_view line, std::size_t count) {
    std::vector<std::string_view> f;
    while (f.size() + 1 < count) {
        size_t tab = line.find('\t');
        if (tab == std::string_view::npos) break;
        f.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    f.push_back(line);
    return f;
}

// True only for exactly 64 lowercase hex digits, the form written for SHA-256; uppercase is
// refused.
bool Hash(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

std::string BuildRecordText(const BuildRecord& record) {
    std::string text = "# tamsork build record: every file of one build of the game, its size and SHA-256.\n";
    text += std::string(kHead) + "\nversion\t" + record.version + "\n";
    for (const ManifestFile& f : record.files)
        text += "file\t" + std::to_string(f.size) + "\t" + f.sha256 + "\t" + f.path + "\n";
    return text;
}

bool ParseBuildRecord(std::string_view text, BuildRecord& record, std::string& error) {
    record = BuildRecord();
    bool headed = false;
    int number = 0;
    // number counts every line from 1, blank and comment lines included, so the error names the
    // line as it stands in the file.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (!text.empty()) {
        ++number;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without "\n" is still read, and a CRLF line loses its "\r" below.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (!headed) {
            if (line != kHead) return fail("the first line must be \"tamsork-build<TAB>1\"");
            headed = true;
            continue;
        }
        std::vector<std::string_view> f = Fields(line, 4);
        // A second version line fails because version is already set, and a version line with an
        // empty value fails too.
        if (f[0] == "version" && f.size() == 2 && !f[1].empty() && record.version.empty()) {
            record.version = f[1];
        } else if (f[0] == "file" && f.size() == 4 && !f[3].empty()) {
            ManifestFile file;
            // from_chars must use up the whole size field; for example, "12x" stops at "x" and
            // fails.
            auto [at, ec] = std::from_chars(f[1].data(), f[1].data() + f[1].size(), file.size);
            if (ec != std::errc() || at != f[1].data() + f[1].size() || !Hash(f[2]))
                return fail("not a size and a hash");
            file.sha256 = f[2];
            file.path = f[3];
            record.files.push_back(std::move(file));
        } else {
            return fail("not a line of a build record");
        }
    }
    if (!headed) return fail("no \"tamsork-build\" line");
    if (record.version.empty()) return fail("no version line");
    error.clear();
    return true;
}

std::string BuildRecordPath(std::string out) {
    while (out.size() > 1 && (out.back() == '/' || out.back() == '\\')) out.pop_back();
    return out + ".build.txt";
}

std::vector<RecordDifference> DifferencesFromRecord(const BuildRecord& record, const std::vector<ManifestFile>& files,
                                                    std::size_t limit) {
    // The map orders its keys, so differences come out sorted by upper-cased path. Two paths on
    // one side that differ only in case share a key, and the later one wins.
    std::map<std::string, std::pair<const ManifestFile*, const ManifestFile*>> byKey;  // (record's, build's)
    for (const ManifestFile& f : record.files) byKey[UpperName(f.path)].first = &f;
    for (const ManifestFile& f : files) byKey[UpperName(f.path)].second = &f;
    std::vector<RecordDifference> out;
    for (const auto& [key, pair] : byKey) {
        // Checked before each key, so at most limit differences are returned; a limit of 0 returns
        // none.
        if (out.size() == limit) break;
        const auto [recorded, found] = pair;
        // First checks which side lacks the file, then size before content; entries that are equal
        // add nothing.
        if (!found) out.push_back({recorded->path, RecordDifference::Why::Missing});
        else if (!recorded) out.push_back({found->path, RecordDifference::Why::Extra});
        else if (recorded->size != found->size) out.push_back({found->path, RecordDifference::Why::Size});
        else if (recorded->sha256 != found->sha256) out.push_back({found->path, RecordDifference::Why::Content});
    }
    return out;
}

}  // namespace tamsork
