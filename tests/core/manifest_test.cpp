/*
 * Tests ParseManifest and ManifestText on the first format. A manifest has a header line with the
 * format number, a version, accepts lines, and tab-separated folder, file, old, oldfolder and keep
 * lines. Comment lines, blank lines and CRLF line ends are allowed. Writing a parsed manifest and
 * parsing it again must give the same text. Every refusal begins with "line N" for the line at
 * fault.
 */
#include "core/manifest.h"

#include <gtest/gtest.h>

namespace tamsork {
namespace {

// Two distinct 64-digit lower-case hex hashes; an upper-case hash is refused below.
const std::string kHashA(64, 'a');
const std::string kHashB = std::string(63, '0') + "b";

// This text has a comment line, CRLF ends and a blank line. Its keep line names Config.ini in
// lower case, which still matches the file.
std::string Valid() {
    return "# a comment\r\n"
           "tamsork-manifest\t1\r\n"
           "\n"
           "version\t1.2\n"
           "accepts\t1.0\n"
           "accepts\t1.1\n"
           "folder\tdata\\bgm\\\n"
           "file\t16384\t" + kHashA + "\tdata\\bgm\\01 op.ogg\n"
           "old\t1.0\t12\t" + kHashB + "\tdata\\bgm\\01 op.ogg\n"
           "oldfolder\t1.0\tmanual\\\n"
           "file\t9\t" + kHashB + "\tConfig.ini\n"
           "keep\tconfig.ini\n";
}

TEST(ParseManifest, ReadsEveryKindOfLine) {
    Manifest m;
    std::string error;
    ASSERT_TRUE(ParseManifest(Valid(), m, error)) << error;
    EXPECT_EQ(m.version, "1.2");
    EXPECT_EQ(m.accepts, (std::vector<std::string>{"1.0", "1.1"}));
    ASSERT_EQ(m.folders.size(), 1u);
    EXPECT_EQ(m.folders[0].path, "data\\bgm\\");
    ASSERT_EQ(m.files.size(), 2u);
    // The kept name is stored as the keep line wrote it, not as the file line did.
    EXPECT_EQ(m.keep, (std::vector<std::string>{"config.ini"}));
    EXPECT_EQ(m.files[0].path, "data\\bgm\\01 op.ogg");
    EXPECT_EQ(m.files[0].size, 16384u);
    EXPECT_EQ(m.files[0].sha256, kHashA);
    ASSERT_EQ(m.old.size(), 1u);
    EXPECT_EQ(m.old[0].version, "1.0");
    EXPECT_EQ(m.old[0].file.size, 12u);
    EXPECT_EQ(m.old[0].file.sha256, kHashB);
    ASSERT_EQ(m.oldFolders.size(), 1u);
    EXPECT_EQ(m.oldFolders[0].version, "1.0");
    EXPECT_EQ(m.oldFolders[0].path, "manual\\");
}

TEST(ParseManifest, TheTextOfAManifestReadsBackAsTheSame) {
    Manifest m, again;
    std::string error;
    ASSERT_TRUE(ParseManifest(Valid(), m, error));
    ASSERT_TRUE(ParseManifest(ManifestText(m), again, error)) << error;
    // Comparing the two texts shows that writing loses nothing the parser keeps.
    EXPECT_EQ(ManifestText(again), ManifestText(m));
    EXPECT_EQ(again.files[0].path, m.files[0].path);
    EXPECT_EQ(again.old[0].file.sha256, m.old[0].file.sha256);
    EXPECT_EQ(again.keep, m.keep);
}

TEST(ParseManifest, RefusesWhatIsNoManifestNamingTheLine) {
    const std::string head = "tamsork-manifest\t1\nversion\t2\naccepts\t1\n";
    struct Case {
        std::string text;
        std::string line;  // expected at the front of the error
    } cases[] = {
        {"", "line 1"},
        {"version\t2\n", "line 1"},
        {"tamsork-manifest\t2\n", "line 1"},
        {"tamsork-manifest\t1\naccepts\t1\n", "line 3"},               // no version
        {"tamsork-manifest\t1\nversion\t2\n", "line 3"},               // no accepts
        {head + "version\t3\n", "line 4"},
        {head + "accepts\t1\n", "line 4"},
        {head + "file\t1\t" + kHashA + "\n", "line 4"},                // a field short
        {head + "file\tx\t" + kHashA + "\ta\n", "line 4"},
        {head + "file\t-1\t" + kHashA + "\ta\n", "line 4"},
        {head + "file\t1\t" + std::string(64, 'A') + "\ta\n", "line 4"},
        {head + "file\t1\t" + kHashA + "\t..\\a\n", "line 4"},
        {head + "file\t1\t" + kHashA + "\tC:\\a\n", "line 4"},
        {head + "file\t1\t" + kHashA + "\t\\a\n", "line 4"},
        {head + "file\t1\t" + kHashA + "\ta\\\n", "line 4"},           // a folder as a file
        {head + "file\t1\t" + kHashA + "\ta\t\n", "line 4"},           // a tab in the path
        {head + "folder\ta\n", "line 4"},                              // a file as a folder
        {head + "old\t9\t1\t" + kHashA + "\ta\n", "line 4"},           // a build not accepted
        {head + "oldfolder\t9\ta\\\n", "line 4"},
        {head + "file\t1\t" + kHashA + "\tData\\A\nfile\t1\t" + kHashA + "\tdata\\a\n", "line 5"},
        {head + "old\t1\t1\t" + kHashA + "\ta\nold\t1\t2\t" + kHashA + "\tA\n", "line 5"},
        {head + "files\t1\n", "line 4"},
        {head + "keep\ta\n", "line 4"},                               // a kept file not of the new build
        {head + "file\t1\t" + kHashA + "\ta\nkeep\ta\nkeep\tA\n", "line 6"},  // kept twice
        {head + "file\t1\t" + kHashA + "\ta\\b\nkeep\ta\\\n", "line 5"},    // a folder kept
    };
    for (const Case& c : cases) {
        Manifest m;
        std::string error;
        EXPECT_FALSE(ParseManifest(c.text, m, error)) << c.text;
        EXPECT_EQ(error.substr(0, c.line.size()), c.line) << c.text << " -> " << error;
    }
}

TEST(ParseManifest, OneFileMayBeListedOncePerBuild) {
    Manifest m;
    std::string error;
    // Builds 1 and 1b each list "a", once in lower and once in upper case; a path may appear once
    // per build.
    std::string text = "tamsork-manifest\t1\nversion\t2\naccepts\t1\naccepts\t1b\n"
                       "file\t1\t" + kHashA + "\ta\n"
                       "old\t1\t1\t" + kHashB + "\ta\nold\t1b\t1\t" + kHashB + "\tA\n";
    EXPECT_TRUE(ParseManifest(text, m, error)) << error;
    EXPECT_EQ(m.old.size(), 2u);
}

}  // namespace
}  // namespace tamsork
