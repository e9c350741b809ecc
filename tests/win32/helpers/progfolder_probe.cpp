// Prints the program folder of its own executable (UTF-8), byte by byte in
// hex, so that a test can copy it under any name and see where its folder
// ends.
#include <cstdio>

#include "win32/files.h"
#include "core/path.h"

int main() {
    using namespace tamsork;
    for (unsigned char c : FolderOf(ModulePath())) std::printf("%02X", c);
    std::printf("\n");
    return 0;
}
