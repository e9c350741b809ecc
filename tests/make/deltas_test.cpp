// The maker's binary deltas: when it ships them instead of the whole file,
// and that what it ships makes the new build's file from each old build's.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../delta_memory.h"
#include "core/delta.h"
#include "core/manifest.h"
#include "delta_choice.h"
#include "maker.h"

namespace tamsork {
namespace {

namespace fs = std::filesystem;
using Bytes = std::string;
// The shift is done in int, giving 1048576, and then widened; products such as 5000 * MiB are
// computed in 64 bits, so 5242880000 stays exact.
constexpr std::uint64_t MiB = 1 << 20;
using test::Random;

// Cases checked here: 4 MiB - 1 is not tried but 4 MiB is, for any name. Smaller files are tried
// only with an .exe or .dll extension, matched regardless of case. A bare "exe" or "movie.exe.txt"
// does not count. No file is tried unless every old build has it.
TEST(DeltaChoice, TriesBigFilesAndExecutablesThatEveryOldBuildHas) {
    struct Case {
        const char* name;
        std::uint64_t size;
        bool everyOldHasIt;
        bool tried;
    };
    const Case cases[] = {
        {"data.pak", 4 * MiB - 1, true, false},  {"data.pak", 4 * MiB, true, true},
        {"data.pak", 5000 * MiB, true, true},    {"data.pak", 200 * MiB, false, false},
        {"game.exe", 2 * MiB, true, true},       {"GAME.DLL", 100000, true, true},
        {"game.exe", 2 * MiB, false, false},     {"exe", 2 * MiB, true, false},
        {"movie.exe.txt", 2 * MiB, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeltasWorthTrying(c.name, c.size, c.everyOldHasIt), c.tried) << c.name << " " << c.size;
}

// Deltas pay when their sum is at most half the compressed size and leaves at least 1 MiB saved.
// For example, with 2 MiB - 2 and MiB - 1, the sum is exactly half, but the saving is 2 MiB - 2 -
// (MiB - 1) = MiB - 1, so the answer is false.
TEST(DeltaChoice, DeltasPayAtHalfTheCompressedFileAndAMebibyteSaved) {
    struct Case {
        std::uint64_t compressed;
        std::vector<std::uint64_t> deltas;
        bool pays;
    };
    const Case cases[] = {
        {200 * MiB, {28824}, true},
        {200 * MiB, {28824, 26930}, true},
        {10 * MiB, {5 * MiB}, true},                 // exactly half
        {10 * MiB, {5 * MiB + 1}, false},            // past half
        {10 * MiB, {3 * MiB, 2 * MiB + 1}, false},   // together past half
        {3 * MiB, {2 * MiB - 1}, false},             // saves less than 1 MiB... and past half
        {2 * MiB, {MiB}, true},                      // saves exactly 1 MiB
        {2 * MiB - 2, {MiB - 1}, false},             // half, but saves less than 1 MiB
        {200 * MiB, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeltasPay(c.compressed, c.deltas), c.pays) << c.compressed << " " << c.deltas.size();
}

// Flips three bytes at positions drawn from a seeded generator, so the same seed always gives the
// same bytes. b must not be empty, or the modulo divides by zero. If a position repeats, its two
// flips cancel.
Bytes Edited(Bytes b, unsigned seed) {
    std::mt19937 gen(seed);
    for (int i = 0; i < 3; ++i) b[gen() % b.size()] ^= 0x5a;
    return b;
}

void Put(const fs::path& p, const Bytes& b) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so it is closed and flushed before Put returns.
    std::ofstream(p, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
}

Bytes Get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A missing file reads as empty.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A file of a build: its path below the build and its bytes; no bytes: the
// build lacks it.
struct Shape {
    const char* what;
    const char* path;
    Bytes newFile;
    // An empty entry means that old build lacks the file.
    std::vector<Bytes> oldFiles;  // per old build
    bool asked;                   // --delta
    bool tried;                   // deltas made, and weighed
    // An empty vector means no delta for any build, so the whole file is shipped.
    std::vector<bool> deltas;     // per old build: a delta shipped for it (none: the whole file)
};

TEST(MakerDeltas, ShipsDeltasWhereTheyPayThatMakeTheNewFileFromEachOldOne) {
    // pak is above the 4 MiB threshold. exe is below it, so it qualifies only as an executable.
    const Bytes pak = Random(5 * MiB, 1), exe = Random(1500000, 2);
    // The "same as the new one" case uses seed 3 for both files, so build 0's file equals the new
    // one exactly. The 900000 'x' file compresses so far that no delta can save 1 MiB.
    const Shape shapes[] = {
        {"a big file changed in a few bytes", "data/data.pak", Edited(pak, 3), {pak}, true, true, {true}},
        {"changed differently in two old builds", "data/data.pak", Edited(pak, 3), {pak, Edited(pak, 4)}, true,
         true, {true, true}},
        {"the same as the new one in one old build", "data/data.pak", Edited(pak, 3), {Edited(pak, 3), pak}, true,
         true, {false, true}},
        {"missing in one old build", "data/data.pak", Edited(pak, 3), {pak, ""}, true, false, {}},
        {"rewritten: the delta too big", "data/data.pak", Random(5 * MiB, 5), {pak}, true, true, {}},
        {"too small to try", "data/small.pak", Edited(pak.substr(0, 3 * MiB), 3), {pak.substr(0, 3 * MiB)}, true, false, {}},
        {"a small executable", "Game.exe", Edited(exe, 6), {exe}, true, true, {true}},
        {"a small executable that compresses to less than the saving", "tool.dll", Edited(Bytes(900000, 'x'), 7),
         {Bytes(900000, 'x')}, true, true, {}},
        {"deltas not asked for", "data/data.pak", Edited(pak, 3), {pak}, false, false, {}},
    };
    const fs::path root = fs::path(testing::TempDir()) / "maker_deltas_test";
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        // Clears the previous case's trees and output.
        fs::remove_all(root);
        Put(root / "tamsork.exe", "MZ");
        Put(root / "new" / s.path, s.newFile);
        Put(root / "new" / "readme.txt", "1.2");
        MakeRequest request;
        request.appId = "{8A3D6C2E-5B1F-4E7A-9C3D-2F6B8E1A4C7D}";
        request.exe = (root / "tamsork.exe").string();
        request.title = "t";
        request.text = "t";
        request.version = "1.2";
        request.newTree = (root / "new").string();
        request.out = (root / "out").string();
        request.deltas = s.asked;
        for (std::size_t i = 0; i < s.oldFiles.size(); ++i) {
            fs::path tree = root / ("old" + std::to_string(i));
            Put(tree / "readme.txt", "1." + std::to_string(i));
            // Empty bytes leave the file out of this old tree.
            if (!s.oldFiles[i].empty()) Put(tree / s.path, s.oldFiles[i]);
            request.olds.push_back({"1." + std::to_string(i), tree.string()});
        }
        MakePlan plan;
        std::unique_ptr<BuildFolders> system = SystemBuildFolders();
        auto problems = MakeUpdateFolder(request, *system, Language::English, plan);
        ASSERT_TRUE(problems.empty());

        std::string manifestPath = s.path;
        // The manifest writes paths with backslashes.
        std::replace(manifestPath.begin(), manifestPath.end(), '/', '\\');
        Manifest m;
        std::string error;
        ASSERT_TRUE(ParseManifest(Get(root / "out" / kManifestName), m, error, kManifestFormatDeltas)) << error;
        const bool anyDelta = !s.deltas.empty();
        // The whole file is expected under the game folder only when no delta was shipped for any
        // build.
        EXPECT_EQ(fs::exists(root / "out" / kGameFolder / s.path), !anyDelta);
        EXPECT_EQ(fs::exists(root / "out" / "deltas"), anyDelta);
        EXPECT_EQ(m.format, anyDelta ? kManifestFormatDeltas : kManifestFormat);
        std::size_t lines = 0;
        for (std::size_t i = 0; i < s.oldFiles.size(); ++i) {
            const bool wanted = anyDelta && s.deltas[i];
            // Delta folders are numbered from 1, so old build i's delta is under deltas/<i+1>.
            fs::path file = root / "out" / "deltas" / std::to_string(i + 1) / s.path;
            EXPECT_EQ(fs::exists(file), wanted) << "build " << i;
            if (!wanted) continue;
            ++lines;
            // The manifest's line, and the delta applied onto that build's file.
            auto d = std::find_if(m.deltas.begin(), m.deltas.end(), [&](const ManifestDelta& d) {
                return d.version == request.olds[i].name;
            });
            ASSERT_NE(d, m.deltas.end());
            EXPECT_EQ(d->path, manifestPath);
            EXPECT_EQ(d->size, fs::file_size(file));
            test::MemoryInput in;
            in.data = Get(file);
            test::MemoryOld old;
            old.data = s.oldFiles[i];
            test::MemoryOutput out;
            // Applies the shipped delta to that build's old bytes, given with their size; the
            // result must equal the new file byte for byte.
            ASSERT_EQ(ApplyDelta(in, old.data.size(), old, out), DeltaResult::Applied);
            EXPECT_TRUE(out.data == s.newFile);
        }
        // There is exactly one manifest delta line per shipped delta, and none for builds that get
        // the whole file.
        EXPECT_EQ(m.deltas.size(), lines);
        // init.ini has the file's entry, shipped whole or as deltas.
        Bytes ini = Get(root / "out" / "init.ini");
        EXPECT_NE(ini.find(fs::path(s.path).filename().string()), Bytes::npos);
        // What the summary reports: the files deltas were tried for.
        ASSERT_EQ(plan.deltaNotes.size(), s.tried ? 1u : 0u);
        if (s.tried) {
            EXPECT_EQ(plan.deltaNotes[0].shipped, anyDelta);
        }
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace tamsork
