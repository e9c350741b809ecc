/*
 * Tests the delta lines of the manifest. WithDeltas builds a manifest of a chosen format: version
 * 1.2, which accepts builds 1.0 and 1.1, with one new file data\data.pak and that path's old
 * hashes in each build. The delta lines are appended after these. ParseManifest reads delta lines
 * only when its last argument allows kManifestFormatDeltas. Each delta must lead from its build's
 * old hash to the new file's hash.
 */
#include <gtest/gtest.h>

#include "core/manifest.h"

namespace tamsork {
namespace {

// Three distinct lower-case hex hashes: the new file, build 1.0's file and build 1.1's file.
const std::string kOld(64, 'a'), kNew(64, 'b'), kOther(64, 'c');

std::string WithDeltas(int format, const std::string& deltas) {
    return "tamsork-manifest\t" + std::to_string(format) +
           "\n"
           "version\t1.2\n"
           "accepts\t1.0\n"
           "accepts\t1.1\n"
           "file\t209719296\t" + kNew + "\tdata\\data.pak\n"
           "old\t1.0\t209715200\t" + kOld + "\tdata\\data.pak\n"
           "old\t1.1\t209715200\t" + kOther + "\tdata\\data.pak\n" + deltas;
}

// The fields are the build, a size, the old hash, the new hash and the path; the size defaults to
// a non-zero count of bytes.
std::string Delta(const std::string& build, const std::string& from, const std::string& to,
                  const std::string& path = "data\\data.pak", const std::string& size = "28824") {
    return "delta\t" + build + "\t" + size + "\t" + from + "\t" + to + "\t" + path + "\n";
}

TEST(ManifestDeltas, AreReadFromAManifestOfTheirFormatAndWrittenBack) {
    Manifest m;
    std::string error;
    // The second delta's path differs only in case from the file's, yet it still matches build
    // 1.1's entry.
    std::string text = WithDeltas(2, Delta("1.0", kOld, kNew) + Delta("1.1", kOther, kNew, "DATA\\Data.pak"));
    ASSERT_TRUE(ParseManifest(text, m, error, kManifestFormatDeltas)) << error;
    ASSERT_EQ(m.deltas.size(), 2u);
    EXPECT_EQ(m.deltas[0].version, "1.0");
    EXPECT_EQ(m.deltas[0].size, 28824u);
    EXPECT_EQ(m.deltas[0].oldSha256, kOld);
    EXPECT_EQ(m.deltas[0].newSha256, kNew);
    EXPECT_EQ(m.deltas[0].path, "data\\data.pak");
    EXPECT_EQ(m.deltas[1].oldSha256, kOther);
    Manifest again;
    ASSERT_TRUE(ParseManifest(ManifestText(m), again, error, kManifestFormatDeltas)) << error;
    EXPECT_EQ(ManifestText(again), ManifestText(m));
    EXPECT_EQ(again.format, kManifestFormatDeltas);
    // Without deltas the text stays of the first format, which every tool reads.
    m.deltas.clear();
    // Without the fourth argument only the first format is read, which shows ManifestText wrote
    // that format.
    ASSERT_TRUE(ParseManifest(ManifestText(m), again, error)) << error;
    EXPECT_EQ(again.format, kManifestFormat);
    // The delta's file sits under "deltas\", then the number, then the manifest path.
    EXPECT_EQ(DeltaFilePath(2, "data\\data.pak"), "deltas\\2\\data\\data.pak");
}

TEST(ManifestDeltas, ARunThatCantApplyThemRefusesTheirFormat) {
    Manifest m;
    std::string error;
    // A format 2 text is refused when the caller does not allow deltas, and format 3 is refused
    // even when it does.
    EXPECT_FALSE(ParseManifest(WithDeltas(2, Delta("1.0", kOld, kNew)), m, error));
    EXPECT_NE(error.find("needs a newer tamsork"), std::string::npos) << error;
    EXPECT_FALSE(ParseManifest(WithDeltas(3, ""), m, error, kManifestFormatDeltas));
    EXPECT_NE(error.find("needs a newer tamsork"), std::string::npos) << error;
}

TEST(ManifestDeltas, ADeltaThatDoesNotLeadFromItsBuildsFileToTheNewOneIsRefused) {
    struct Case {
        const char* why;
        std::string text;
        const char* said;
    };
    const Case cases[] = {
        {"a delta line in the first format", WithDeltas(1, Delta("1.0", kOld, kNew)), "line 8: not a line"},
        {"from another hash than the build's file", WithDeltas(2, Delta("1.0", kOther, kNew)),
         "line 8: the delta's old hash is not build 1.0's"},
        {"to another hash than the new file", WithDeltas(2, Delta("1.0", kOld, kOther)),
         "line 8: the delta's new hash is not the new build's"},
        {"of a path the build lacks", WithDeltas(2, Delta("1.0", kOld, kNew, "data\\other.pak")),
         "line 8: the delta's old hash"},
        {"from a build not accepted", WithDeltas(2, Delta("0.9", kOld, kNew)), "line 8: build 0.9 is not accepted"},
        {"twice for one build", WithDeltas(2, Delta("1.0", kOld, kNew) + Delta("1.0", kOld, kNew, "Data\\DATA.pak")),
         "line 9: a second delta"},
        {"of no bytes", WithDeltas(2, Delta("1.0", kOld, kNew, "data\\data.pak", "0")), "line 8: the size"},
        {"a path leading up", WithDeltas(2, Delta("1.0", kOld, kNew, "..\\data.pak")), "line 8: not a file"},
        {"a field short", WithDeltas(2, "delta\t1.0\t5\t" + kOld + "\tdata\\data.pak\n"), "line 8: not a line"},
    };
    for (const Case& c : cases) {
        Manifest m;
        std::string error;
        EXPECT_FALSE(ParseManifest(c.text, m, error, kManifestFormatDeltas)) << c.why;
        // rfind at 0 checks that the error begins with the expected text.
        EXPECT_EQ(error.rfind(c.said, 0), 0u) << c.why << ": " << error;
    }
}

}  // namespace
}  // namespace tamsork
