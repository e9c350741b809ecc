// The entry point: the application object, its title, the main window and
// the message loop. Arguments are not read; the exit code is always 0.
#include <windows.h>
#include <commctrl.h>

#include "win32/Unit1.h"
#include "win32/app.h"
#include "win32/errorbox.h"
#include "win32/install_lock.h"
#include "win32/system_library.h"

using namespace tamsork;

namespace {

void RunApplication(TApplication& app) {
    try {
        app.SetTitle(L"tamsork");
        app.CreateForm(Form1);
        app.Run();
    } catch (const AnotherRunOnInstall&) {
        // Another tamsork runs on this install and has come to the front.
    } catch (const StartedInsideZip&) {
        // The player was told to extract the zip first.
    } catch (...) {
        // A failure of the start-up: the box, then the end; the window was
        // never shown.
        ShowCurrentException();
    }
    delete Form1;
    Form1 = nullptr;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // Before anything can load a library: none from the program's folder.
    RestrictLibrarySearch();
    LoadSystemLibrariesOfTheWindow();
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    try {
        TApplication app(instance);
        RunApplication(app);
    } catch (...) {
        ShowCurrentException();  // no application: a box without owner
    }
    return 0;
}
