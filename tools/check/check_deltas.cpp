// The binary deltas that the manifest lists (core/manifest.h): each one's
// file in the update folder (deltas\<k>\<path>), of the size its line
// gives, with a header and table that make the new file from build k's
// file: the old and new sizes the manifest gives them. (Each line's old
// hash is its build's and its new hash the new file's, or the manifest
// is not read at all.) Marks the entries of [FILES] shipped by deltas.
#include <cstring>

#include "check_rules.h"
#include "core/delta.h"
#include "core/name_case.h"

namespace tamsork {
namespace {

struct Bytes : DeltaInput {
    const std::string& data;
    std::size_t at = 0;
    explicit Bytes(const std::string& d) : data(d) {}
    bool Read(void* buffer, std::size_t size, std::size_t& got) override {
        got = size < data.size() - at ? size : data.size() - at;
        std::memcpy(buffer, data.data() + at, got);
        at += got;
        return true;
    }
};
struct NoOld : DeltaOld {
    bool ReadAt(std::uint64_t, void*, std::size_t) override { return false; }
};
struct NoOutput : DeltaOutput {
    bool Write(const void*, std::size_t) override { return false; }
};

std::uint64_t OldSize(const Manifest& m, const ManifestDelta& d) {
    for (const ManifestOld& o : m.old)
        if (o.version == d.version && UpperName(o.file.path) == UpperName(d.path)) return o.file.size;
    return 0;
}

std::uint64_t NewSize(const Manifest& m, const ManifestDelta& d) {
    for (const ManifestFile& f : m.files)
        if (UpperName(f.path) == UpperName(d.path)) return f.size;
    return 0;
}

}  // namespace

void CheckDeltas(Rules& rules, const TMemIniFile& ini, const Path& programFolder, FileSystem& files) {
    CheckReport& r = rules.report;
    const Manifest& m = r.manifest;
    const IniLine* line = ini.FindKey("INIT", "MANIFEST");
    const std::int32_t at = line ? line->number : 0;
    std::vector<std::string> shipped;  // UpperName of the paths with a delta file there
    for (const ManifestDelta& d : m.deltas) {
        std::size_t k = 1;
        while (k <= m.accepts.size() && m.accepts[k - 1] != d.version) ++k;
        const std::string name = DeltaFilePath(k, d.path);
        std::string bytes;
        if (!files.FileExists(programFolder + "\\" + name) || !files.ReadWholeFile(programFolder + "\\" + name, bytes)) {
            rules.Add(Text::kDeltaMissing, at, {O(d.version), O(d.path), O(name), O(d.version)});
            continue;
        }
        shipped.push_back(UpperName(d.path));
        if (bytes.size() != d.size) {
            rules.Add(Text::kDeltaDamaged, at,
                      {O(name), O(std::to_string(bytes.size()) + " / " + std::to_string(d.size) + " bytes")});
            continue;
        }
        // The header and table alone: an old size of none makes the
        // applier stop once it has read them.
        Bytes in(bytes);
        NoOld old;
        NoOutput out;
        DeltaHeader header;
        const DeltaResult result = ApplyDelta(in, ~std::uint64_t{0}, old, out, &header);
        if (result != DeltaResult::WrongOld) {
            rules.Add(Text::kDeltaDamaged, at, {O(name), O(result == DeltaResult::NotADelta ? "not a delta" : "corrupt")});
            continue;
        }
        const std::uint64_t oldSize = OldSize(m, d), newSize = NewSize(m, d);
        if (header.oldSize != oldSize || header.newSize != newSize)
            rules.Add(Text::kDeltaOtherFiles, at,
                      {O(name), N(static_cast<long long>(header.oldSize)), N(static_cast<long long>(header.newSize)),
                       O(d.version), O(d.path), N(static_cast<long long>(oldSize)), N(static_cast<long long>(newSize))});
    }
    const FormFields& f = rules.fields;
    r.byDeltas.assign(static_cast<std::size_t>(f.FileCount), false);
    for (int i = 0; i < f.FileCount; ++i) {
        const std::string target = UpperName(rules.ManifestPath(f.FilePath[i] + f.FileName[i]));
        for (const std::string& s : shipped) r.byDeltas[i] = r.byDeltas[i] || s == target;
    }
}

}  // namespace tamsork
