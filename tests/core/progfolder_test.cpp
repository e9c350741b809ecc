#include <gtest/gtest.h>

#include "core/codepage.h"
#include "core/progfolder.h"

using namespace tamsork;

TEST(ProgramFolderOf, CutsAfterTheLastRealSeparator) {
    struct Case { std::string path, folder; } cases[] = {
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
    for (const Case& c : cases) EXPECT_EQ(ProgramFolderOf(c.path, CodePage932()), c.folder) << c.path;
}
