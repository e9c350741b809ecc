#include <gtest/gtest.h>

#include "core/codepage.h"
#include "core/path.h"

using namespace tamsork;

TEST(EndOfLastSeparator, PassesOverTheSecondByteOfADoubleByteCharacter) {
    // Texts of init.ini, in code page 932, cut at their last "\" or ":".
    struct Case { std::string text, folder; } cases[] = {
        {"C:\\Games\\Update\\tamsork.exe", "C:\\Games\\Update\\"},
        {"C:\\Update\\\x83\x5C\x83\x74\x83\x67.exe", "C:\\Update\\"},  // ソフト.exe: 83 5C is ソ
        {"C:\\\x95\x5C\\tamsork.exe", "C:\\\x95\x5C\\"},               // folder 表
        {"C:\\Update\\\x94\x5C", "C:\\Update\\"},                      // a name of 能 alone
        {"D:\\\x83\x5C\x95\x5C\x94\x5C\\\x83\x5C.exe", "D:\\\x83\x5C\x95\x5C\x94\x5C\\"},
        {"C:tamsork.exe", "C:"},                                       // a colon ends the folder too
        {"\\\\server\\share\\tamsork.exe", "\\\\server\\share\\"},
        {"C:\\Update\\tamsork.exe\x83", "C:\\Update\\"},               // a lone lead byte at the end
        {"tamsork.exe", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text.substr(0, EndOfLastSeparator(c.text, "\\:", CodePage932())), c.folder) << c.text;
}

TEST(EndsWithBackslash, OnlyABackslashOfItsOwn) {
    struct Case { std::string text; bool ends; } cases[] = {
        {"data\\", true}, {"data", false}, {"", false}, {"\\", true},
        {"\x83\x5C", false},        // ソ
        {"\x83\x5C\\", true},       // ソ then a backslash
        {"\x95\x5C\x5C", true},     // 表 then a backslash
        {"a\x5C\x5C", true},
    };
    for (const Case& c : cases) EXPECT_EQ(EndsWithBackslash(c.text, CodePage932()), c.ends) << c.text;
}

TEST(FolderOf, CutsAfterTheLastSeparatorOfAUtf8Path) {
    struct Case { std::string path, folder; } cases[] = {
        {"C:\\Games\\Update\\tamsork.exe", "C:\\Games\\Update\\"},
        {"C:\\Update\\ソフト.exe", "C:\\Update\\"},             // no UTF-8 byte of ソ is 5C
        {"C:\\表\\tamsork.exe", "C:\\表\\"},
        {"D:\\ソ表能\\ソ.exe", "D:\\ソ表能\\"},
        {"C:\\Café\\한국어\\𠮷\\tamsork.exe", "C:\\Café\\한국어\\𠮷\\"},
        {"C:\\Update/tamsork.exe", "C:\\Update/"},
        {"C:tamsork.exe", "C:"},
        {"\\\\server\\share\\tamsork.exe", "\\\\server\\share\\"},
        {"\\\\?\\C:\\long\\tamsork.exe", "\\\\?\\C:\\long\\"},
        {"tamsork.exe", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
}

TEST(TargetPrefix, PutsOneBackslashBetweenWhenNeitherSideHasOne) {
    struct Case { std::string app, path, out; } cases[] = {
        {"C:\\Game", "", "C:\\Game\\"},                       // Inno Setup's form: no trailing backslash
        {"C:\\Game\\", "", "C:\\Game\\"},
        {"C:\\Game", "data\\", "C:\\Game\\data\\"},
        {"C:\\Game", "\\data\\", "C:\\Game\\data\\"},
        {"C:\\Game\\", "data\\", "C:\\Game\\data\\"},
        {"C:\\Game\\", "\\data\\", "C:\\Game\\\\data\\"},     // both supply one: kept as composed
        {"C:\\ソ", "", "C:\\ソ\\"},                           // decoded, ソ holds no 5C
        {"C:\\表", "", "C:\\表\\"},
        {"C:\\能\\", "", "C:\\能\\"},
        {"C:\\ソ\\", "x\\", "C:\\ソ\\x\\"},
        {"C:\\한국어", "𠮷\\", "C:\\한국어\\𠮷\\"},
        {"C:\\\x5c", "x\\", "C:\\\x5cx\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(TargetPrefix(c.app, c.path), c.out) << c.app << "|" << c.path;
}
