// The entry point: the application object, its title, the main window and
// the message loop. Arguments are not read; the exit code is always 0.
#include <windows.h>
#include <commctrl.h>

#include "win32/Unit1.h"
#include "win32/app.h"
#include "win32/elevation.h"
#include "win32/errorbox.h"
#include "win32/install_lock.h"
#include "win32/kept_removal.h"
#include "win32/redirection_trust.h"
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
    // The window is gone: the kept originals of an update that stands are
    // removed before the install is let go, within half a minute; what is
    // left then, the next run removes (the journal says done).
    EndKeptRemoval(30000);
    // Nothing is left to do then: no run goes on (the window closes only
    // once one stands), the kept originals are gone or left to the next
    // run, and nothing of ours waits to be written. The process ends here:
    // the system lets go of its windows, handles and libraries at once,
    // instead of each window destroyed and each library ended one by one,
    // which took most of the time of closing.
    TerminateProcess(GetCurrentProcess(), 0);
    delete Form1;  // only where the process could not end so
    Form1 = nullptr;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // Before anything can load a library: none from the program's folder.
    const bool restricted = RestrictLibrarySearch();
    LoadSystemLibrariesOfTheWindow();
    // Before the first file is opened: no junction that a non-administrator
    // made is followed, where the system can see to it.
    EnforceRedirectionTrust();
    if (!restricted && RunsElevated()) {
        // Elevated, a library planted beside the program would run with the
        // administrator's rights: the tool says so and stops.
        MessageBoxW(nullptr,
                    L"このWindowsには、プログラムが読み込むライブラリーをシステムのフォルダーに限る機能"
                    L"（更新プログラム KB2533623）がありません。管理者として実行したままでは、"
                    L"ダウンロードしたフォルダーに置かれたほかのファイルを読み込むおそれがあるため、終了します。"
                    L"Windows Update で更新プログラムを入れてから、もう一度起動してください。",
                    L"tamsork", MB_OK | MB_ICONERROR);
        return 0;
    }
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
