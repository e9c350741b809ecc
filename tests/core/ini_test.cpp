/*
 * Tests TMemIniFile, an in-memory INI reader built from a file's bytes and a CodePage. The code
 * page decides how section and key names are folded to one case and which bytes start a two-byte
 * character. Table-driven cases go through ReadString and ReadInteger with a sentinel default that
 * shows when nothing was found. Other tests check the per-line records and section spans kept for
 * checkers, and that FindSection and FindKey agree with what ReadString returns.
 */
#include <gtest/gtest.h>

#include <climits>

#include "core/codepage.h"
#include "core/ini.h"

using namespace tamsork;

namespace {

// A default that no case's file holds as a value, so getting it back means the lookup found
// nothing.
const char kAbsent[] = "<absent>";

struct LookupCase {
    const char* what;
    std::string file;
    std::string section, key;
    // kAbsent here marks the default coming back.
    std::string expected;  // kAbsent: the default comes back
};

void Check(const LookupCase& c) {
    // Each case parses its own file, so cases cannot see each other's sections.
    TMemIniFile ini(c.file, CodePage932());
    EXPECT_EQ(ini.ReadString(c.section, c.key, kAbsent), c.expected) << c.what;
}

}  // namespace

TEST(TMemIniFile, SectionsKeysAndValues) {
    // When a section name repeats after folding, only its last section is searched: the keys of
    // the earlier one are gone even when the later one lacks them. A header with text after its
    // closing bracket is no header but a line without = in the section before. In the UTF-16 case
    // the byte after [ is NUL, so the text ends as \xFF\xFE[ and holds no header.
    const LookupCase cases[] = {
        {"plain", "[INIT]\nTEXT=hello\n", "INIT", "TEXT", "hello"},
        {"absent key", "[INIT]\nTEXT=hello\n", "INIT", "TITLE", kAbsent},
        {"absent section", "[INIT]\nTEXT=hello\n", "FILES", "TEXT", kAbsent},
        {"empty value is no default", "[INIT]\nTEXT=\n", "INIT", "TEXT", ""},
        {"names without regard to case", "[files]\nname1=a\n", "FILES", "NAME1", "a"},
        {"looked-up names in any case", "[FILES]\nNAME1=a\n", "Files", "nAmE1", "a"},
        {"the later of two sections only", "[F]\nA=1\nB=2\n[F]\nA=3\n", "F", "A", "3"},
        {"the earlier section's keys are gone", "[F]\nA=1\nB=2\n[F]\nA=3\n", "F", "B", kAbsent},
        {"sections of one name in other cases", "[F]\nB=2\n[f]\nA=3\n", "F", "B", kAbsent},
        {"other sections between", "[F]\nA=1\n[G]\nA=2\n", "F", "A", "1"},
        {"the last key wins", "[F]\nA=1\nA=2\n", "F", "A", "2"},
        {"the last key wins whatever its case", "[F]\nA=1\na=2\n", "F", "A", "2"},
        {"split at the first =", "[FILES]\nNAME1=a=b\n", "FILES", "NAME1", "a=b"},
        {"blanks and tabs around", "[F]\n \t NAME1 \t = \t a  b \t \n", "F", "NAME1", "a  b"},
        {"blanks inside a name stay", "[F]\nNAME 1=x\n", "F", "NAME 1", "x"},
        {"blanks inside a name stay (2)", "[F]\nNAME 1=x\n", "F", "NAME1", kAbsent},
        {"quotes are part of the value", "[F]\nA=\"a b\"\n", "F", "A", "\"a b\""},
        {"single quotes too", "[F]\nA=' x '\n", "F", "A", "' x '"},
        {"a ; after a value is the value's", "[F]\nA=1 ; one\n", "F", "A", "1 ; one"},
        {"comment", "[F]\n;A=1\n", "F", ";A", kAbsent},
        {"comment after blanks", "[F]\n \t;A=1\n", "F", ";A", kAbsent},
        {"# is no comment", "[F]\n#A=1\n", "F", "#A", "1"},
        {"commented header", "[F]\nA=1\n;[G]\nA=2\n", "F", "A", "2"},
        {"header with a trailing comment belongs to the section before",
         "[INIT]\nTEXT=a\n[FILES] ; list\nNAME1=x\n", "INIT", "NAME1", "x"},
        {"header with a trailing comment opens nothing",
         "[INIT]\nTEXT=a\n[FILES] ; list\nNAME1=x\n", "FILES", "NAME1", kAbsent},
        {"header with a trailing comment first: lines ignored", "[FILES] ; list\nNAME1=x\n[G]\n", "FILES",
         "NAME1", kAbsent},
        {"header name trimmed", "[ \tINIT \t]\nTEXT=a\n", "INIT", "TEXT", "a"},
        {"blanks around a header", " \t[INIT] \t\nTEXT=a\n", "INIT", "TEXT", "a"},
        {"empty section name", "[]\nA=1\n", "", "A", "1"},
        {"blank section name", "[  ]\nA=1\n", "", "A", "1"},
        {"brackets inside a header", "[[A]]\nK=1\n", "[A]", "K", "1"},
        {"a lone [ is no header", "[F]\n[\nK=1\n", "F", "K", "1"},
        {"empty key name", "[F]\n=v\n", "F", "", "v"},
        {"lines before the first header are ignored", "A=1\n[F]\nB=2\n", "F", "A", kAbsent},
        {"a line without = is no key", "[F]\nNAME1\n", "F", "NAME1", kAbsent},
        {"a line without = hides nothing", "[F]\nA=1\nA\n", "F", "A", "1"},
        {"CR ends lines", "[F]\rA=1\rB=2", "F", "B", "2"},
        {"CR LF ends lines", "[F]\r\nA=1\r\nB=2\r\n", "F", "A", "1"},
        {"CR CR LF is two line ends", "[F]\r\r\nA=1\r\r\n", "F", "A", "1"},
        {"LF CR is two line ends", "[F]\n\rA=1\n\r", "F", "A", "1"},
        {"no line end at the end", "[F]\nA=1", "F", "A", "1"},
        {"NUL ends the text", std::string("[F]\nA=1\n\0B=2\n", 13), "F", "B", kAbsent},
        {"NUL ends the text inside a value", std::string("[F]\nA=ab\0cd\n", 12), "F", "A", "ab"},
        {"UTF-16 file is empty", std::string("\xFF\xFE[\0F\0]\0\r\0\n\0A\0=\0" "1\0", 18), "F", "A", kAbsent},
        {"UTF-8 BOM hides the first header", "\xEF\xBB\xBF[INIT]\nTEXT=a\n[FILES]\nNAME1=x\n", "INIT", "TEXT",
         kAbsent},
        {"UTF-8 BOM: the next header counts", "\xEF\xBB\xBF[INIT]\nTEXT=a\n[FILES]\nNAME1=x\n", "FILES",
         "NAME1", "x"},
        {"full-width space stays", "[F]\n\x81\x40" "A" "\x81\x40" "=1\n", "F", "A", kAbsent},
        {"full-width letters upper-cased", "[\x82\x81]\n\x82\x82=1\n", "\x82\x60", "\x82\x61", "1"},
        {"a trail byte is no letter", "[F]\n\x83\x61=1\n", "F", "\x83\x41", kAbsent},
        {"a value with ソ and 表", "[F]\nA=\x83\x5C\x95\x5C\\\n", "F", "A", "\x83\x5C\x95\x5C\\"},
        {"empty file", "", "F", "A", kAbsent},
        {"control bytes are trimmed", "[F]\n\x01" "A\x1F=\x7F" "1\x02\n", "F", "A", "\x7F" "1"},
    };
    // Check reports each failing case by its name.
    for (const LookupCase& c : cases) Check(c);
}

TEST(TMemIniFile, ReadIntegerFollowsTheIntegerRules) {
    // Hex takes 0x, 0X, $, x or X and up to 32 significant bits, with 2^31 and above wrapping to
    // negative: $80000000 gives INT_MIN, while $100000000 has 33 bits and gives the default.
    // Decimal must fit in 32 bits signed. Any other text gives the default.
    struct Case { std::string value; std::int32_t expected; } cases[] = {
        // Valid numbers.
        {"1", 1}, {"-1", -1}, {"+5", 5}, {"007", 7}, {"0", 0}, {"-0", 0},
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}, {"00000000002147483647", INT_MAX},
        {"0x10", 16}, {"0X1f", 31}, {"$10", 16}, {"x10", 16}, {"X10", 16}, {"$aBc", 0xABC},
        {"$FFFFFFFF", -1}, {"0xFFFFFFFF", -1}, {"$80000000", INT_MIN}, {"$7FFFFFFF", INT_MAX},
        {"$000000010", 16},    // leading zeros are no significant digits
        {"$00000000FFFFFFFF", -1},
        {"-$10", 16}, {"+$10", 16}, {"-0x10", 16}, {"-x10", 16}, {"-$FFFFFFFF", -1},  // the sign plays no part
        {"$0", 0}, {"0x0", 0},
        // Anything else: the default.
        {"", 77}, {"word", 77}, {"1.5", 77}, {"1,5", 77}, {"1e3", 77}, {"10a", 77}, {"1 0", 77},
        {"2147483648", 77}, {"-2147483649", 77}, {"99999999999999999999", 77},
        {"$100000000", 77}, {"0x123456789", 77}, {"$", 77}, {"x", 77}, {"0x", 77}, {"0X", 77},
        {"+", 77}, {"-", 77}, {"--1", 77}, {"+-1", 77}, {"$-5", 77}, {"0x-5", 77}, {"$G", 77},
        {"0x 5", 77}, {"$ 5", 77}, {"- 1", 77}, {"\x82\x50", 77},  // full-width 1
        {"0b1", 77}, {"&H10", 77}, {"10h", 77},
    };
    for (const Case& c : cases) {
        // Each value is read as key V of section F in a file of its own.
        TMemIniFile ini("[F]\nV=" + c.value + "\n", CodePage932());
        EXPECT_EQ(ini.ReadInteger("F", "V", 77), c.expected) << c.value;
    }
    // A file with the section but no key, then a section that is not there at all.
    TMemIniFile ini("[F]\n", CodePage932());
    EXPECT_EQ(ini.ReadInteger("F", "V", 77), 77) << "absent";
    EXPECT_EQ(ini.ReadInteger("G", "V", -3), -3) << "absent section";
}

TEST(TMemIniFile, KeepsLineNumbersAndIgnoredLinesForCheckers) {
    TMemIniFile ini(
        "TEXT=early\n"          // 1: before the first header
        "; note\n"              // 2: comment, not kept
        "[INIT]\r\n"            // 3
        "\n"                    // 4: blank, not kept
        "TEXT = hi\r"           // 5
        "[FILES] ; the list\n"  // 6: no header: a line of INIT without "="
        "NAME1=a\n"             // 7: still in INIT
        "[FILES]\n"             // 8
        "stray\n"               // 9
        "[FILES]=x\n",          // 10: a key named "[FILES]"
        CodePage932());
    using K = IniLine::Kind;
    // section is an index into Sections(), and -1 for lines before any header.
    struct Expected { K kind; int number, section; std::string_view name, value; bool looksLikeHeader; };
    const Expected expected[] = {
        {K::Orphan, 1, -1, "", "", false},
        {K::Header, 3, 0, "INIT", "", false},
        {K::Key, 5, 0, "TEXT", "hi", false},
        {K::Text, 6, 0, "", "", true},
        {K::Key, 7, 0, "NAME1", "a", false},
        {K::Header, 8, 1, "FILES", "", false},
        {K::Text, 9, 1, "", "", false},
        {K::Key, 10, 1, "[FILES]", "x", true},
    };
    ASSERT_EQ(ini.Lines().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const IniLine& l = ini.Lines()[i];
        const Expected& e = expected[i];
        EXPECT_EQ(l.kind, e.kind) << i;
        EXPECT_EQ(l.number, e.number) << i;
        EXPECT_EQ(l.section, e.section) << i;
        EXPECT_EQ(l.name, e.name) << i;
        EXPECT_EQ(l.value, e.value) << i;
        EXPECT_EQ(l.LooksLikeHeader(), e.looksLikeHeader) << i;
    }
    EXPECT_EQ(ini.Lines()[3].text, "[FILES] ; the list");
    // Three lines that start with [FILES] give only one real FILES section, so two sections in
    // all.
    ASSERT_EQ(ini.Sections().size(), 2u);
    EXPECT_EQ(ini.Sections()[0].name, "INIT");
    EXPECT_EQ(ini.Sections()[0].headerLine, 3);
    EXPECT_EQ(ini.Sections()[0].firstLine, 1);
    EXPECT_EQ(ini.Sections()[0].endLine, 5);
    EXPECT_EQ(ini.Sections()[1].headerLine, 8);
    EXPECT_EQ(ini.Sections()[1].endLine, 8);
}

// The lookups the checker names lines by: the line ReadString reads, in
// the last section of the name, whatever the case of the names.
TEST(TMemIniFile, FindKeyNamesTheLineThatReadStringReads) {
    TMemIniFile ini("[Files]\nname1=a\n[FILES]\nNAME1=b\nName1=c\nPATH1=d\n[INIT]\n", CodePage932());
    EXPECT_EQ(ini.FindSection("files"), 1);
    EXPECT_EQ(ini.FindSection("INIT"), 2);
    EXPECT_EQ(ini.FindSection("NONE"), -1);
    struct Case { const char* section; const char* key; int line; };
    for (const Case& c : {Case{"FILES", "NAME1", 5}, Case{"files", "path1", 6}, Case{"FILES", "NAME2", 0},
                          Case{"INIT", "NAME1", 0}, Case{"NONE", "NAME1", 0}}) {
        const IniLine* line = ini.FindKey(c.section, c.key);
        EXPECT_EQ(line ? line->number : 0, c.line) << c.section << "/" << c.key;
        // A key not found gives null from FindKey and the empty default from ReadString, so both
        // sides compare equal.
        EXPECT_EQ(line ? AnsiString(line->value) : AnsiString(), ini.ReadString(c.section, c.key, "")) << c.key;
    }
    EXPECT_EQ(ini.FindKeyIn(0, "NAME1")->number, 2);  // an earlier section of the name, asked by its index
    // Index -1, the section of lines before any header, gives no key.
    EXPECT_EQ(ini.FindKeyIn(-1, "NAME1"), nullptr);
}

TEST(TMemIniFile, ManyKeysAndSectionsStayApart) {
    // Every key of every section, among a few thousand, comes back as its own.
    std::string file;
    // 30 sections of 200 keys each, 6000 keys in all, with values s * 1000 + k so no two are
    // equal.
    for (int s = 0; s < 30; ++s) {
        file += "[S" + std::to_string(s) + "]\n";
        for (int k = 0; k < 200; ++k) file += "k" + std::to_string(k) + "=" + std::to_string(s * 1000 + k) + "\n";
    }
    TMemIniFile ini(file, CodePage932());
    for (int s = 0; s < 30; ++s)
        for (int k = 0; k < 200; ++k)
            ASSERT_EQ(ini.ReadInteger("s" + std::to_string(s), "K" + std::to_string(k), -1), s * 1000 + k);
}

TEST(TMemIniFile, NamesAreComparedThroughTheGivenCodePage) {
    // A code page that folds nothing, and one that also folds '-' into '_'
    // and takes byte 0x7E as a lead byte: the reader follows whichever it is given.
    struct NoFolding final : CodePage {
        bool IsLeadByte(unsigned char) const override { return false; }
        AnsiString Upper(std::string_view text) const override { return AnsiString(text); }
    } none;
    struct Odd final : CodePage {
        bool IsLeadByte(unsigned char b) const override { return b == 0x7E; }
        AnsiString Upper(std::string_view text) const override {
            AnsiString out(text);
            for (char& c : out) c = c == '-' ? '_' : c;
            return out;
        }
    } odd;
    const std::string file = "[files]\nname1=a\nx-y=b\n";
    TMemIniFile plain(file, none);
    // With no folding, FILES does not match files, and names match only as written.
    EXPECT_EQ(plain.ReadString("FILES", "NAME1", kAbsent), kAbsent);
    EXPECT_EQ(plain.ReadString("files", "name1", kAbsent), "a");
    TMemIniFile folded(file, odd);
    EXPECT_EQ(folded.ReadString("files", "x_y", kAbsent), "b");
    // Odd's Upper leaves letters alone, so here too FILES does not match files, while x_y matches
    // x-y.
    EXPECT_EQ(folded.ReadString("FILES", "name1", kAbsent), kAbsent);
}
