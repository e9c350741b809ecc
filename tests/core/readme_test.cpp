/*
 * Checks how raw readme bytes become display text, with every line break turned into CR LF and the
 * text cut at the first NUL. Also checks how LoadReadme finds readme.txt, using a FileSystem fake
 * that records each path it is asked to read.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/errors.h"
#include "core/readme.h"

using namespace tamsork;

namespace {

// Files by exact path; paths not listed can't be opened.
class FakeFiles final : public FileSystem {
public:
    // Keys are whole paths compared byte for byte, so a path spelt any other way counts as absent.
    std::map<AnsiString, std::string> content;
    std::vector<AnsiString> opened;

    bool FileExists(const AnsiString& path) override { return content.count(path) != 0; }
    bool ReadWholeFile(const AnsiString& path, std::string& out) override {
        // The path is recorded before the lookup, so a failed open is logged too and tests can see
        // which path was tried.
        opened.push_back(path);
        auto it = content.find(path);
        if (it == content.end()) return false;
        out = it->second;
        return true;
    }
};

}  // namespace

// Each break is converted on its own: a CR directly followed by LF is one break, and any other
// lone CR or LF is one break too. For example, "a\n\rb" has LF then CR, which are two breaks and
// give "a\r\n\r\nb".
TEST(ReadmeText, EveryLineBreakBecomesCrLfAndTheTextEndsAtTheFirstNul) {
    struct Case { std::string in, out; } cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\rb\r", "a\r\nb\r\n"},
        {"a\n\rb", "a\r\n\r\nb"},        // LF then CR: two breaks
        {"a\r\r\nb", "a\r\n\r\nb"},      // lone CR, then CR LF
        {"\n\n", "\r\n\r\n"},
        {"\r", "\r\n"},
        {std::string("ab\0cd\r\n", 7), "ab"},
        {std::string("\0text", 5), ""},
        // Shift-JIS: ソ (83 5C) and 表 (95 5C) pass untouched, breaks around them too.
        {"\x83\x5c\n\x95\x5c\r", "\x83\x5c\r\n\x95\x5c\r\n"},
        {"tab\there", "tab\there"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadmeText(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(LoadReadme, ReadsReadmeTxtFromTheProgramFolder) {
    FakeFiles files;
    files.content["C:\\Game\\Update\\readme.txt"] = "line 1\nline 2";
    // A copy sits under the bare name, so reading from the working folder would be noticed.
    files.content["readme.txt"] = "the working folder's copy";
    EXPECT_EQ(LoadReadme("C:\\Game\\Update\\", files), "line 1\r\nline 2");
    // Exactly one path is opened: the program folder joined with readme.txt.
    EXPECT_EQ(files.opened, std::vector<AnsiString>{"C:\\Game\\Update\\readme.txt"});
}

TEST(LoadReadme, AnEmptyFileIsAnEmptyText) {
    FakeFiles files;
    files.content["C:\\u\\readme.txt"] = "";
    EXPECT_EQ(LoadReadme("C:\\u\\", files), "");
}

TEST(LoadReadme, AFileThatCantBeOpenedIsAnOpenErrorNamingThePathTried) {
    FakeFiles files;
    files.content["readme.txt"] = "only in the working folder";
    try {
        LoadReadme("C:\\ソ\\", files);  // a path is UTF-8, shown as it is
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        // The whole message is one piece with the flag false, so the UTF-8 path is joined into the
        // text rather than kept apart.
        EXPECT_EQ(e.Message().Pieces(),
                  (std::vector<DisplayText::Piece>{{false, "ファイル C:\\ソ\\readme.txt は開けません"}}));
    }
}
