// Prints the program folder of its own executable, byte by byte in hex, so
// that a test can copy it under any name and see where its folder ends.
#include <cstdio>

#include "win32/codepage.h"
#include "win32/files.h"
#include "core/path.h"

int main() {
    using namespace tamsork;
    for (unsigned char c : ProgramFolderOf(ModulePath(), SystemCodePage())) std::printf("%02X", c);
    std::printf("\n");
    return 0;
}
