// Prints the program folder of its own executable, byte by byte in hex, so
// that a test can copy it under any name and see where its folder ends.
#include <cstdio>

#include "codepage_win32.h"
#include "files_win32.h"
#include "progfolder.h"

int main() {
    using namespace tamsork;
    for (unsigned char c : ProgramFolderOf(ModulePath(), SystemCodePage())) std::printf("%02X", c);
    std::printf("\n");
    return 0;
}
