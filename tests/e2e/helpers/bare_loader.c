/* bare_loader NAME...: loads each library by its bare name, as a program
   without the library search restricted would (LoadLibraryW), and exits
   with the number of names that failed to load. It shows that a planted
   library is found at all, so that its absence from tamsork means something. */
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    int failed = 0;
    for (int i = 1; i < argc; ++i)
        if (!LoadLibraryW(argv[i])) ++failed;
    return failed;
}
