// The floor for start-up: a Win32 program that registers a class, creates
// and shows one window and runs the message loop, nothing more.
#include <windows.h>

#include "minimal_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    HWND window = tamsork::bench::MakeMinimalWindow(instance);
    if (!window) return 1;
    tamsork::bench::ShowAndRun(window);
    return 0;
}
