// A second process for the update tests:
//   update_helper hold <path> <event>   opens path without sharing, sets the
//                                       named event, then waits to be killed
//   update_helper copy <from> <to> <event>
//                                       stages <from> beside <to> as the update
//                                       run does, sets the event once the
//                                       copy is under way and stays there
//                                       until it is killed; exit code 1 when
//                                       it failed before
#include <windows.h>

#include <cstring>

#include "win32/update_files.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "hold") == 0) {
        HANDLE file = CreateFileA(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 2;
        HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
        if (!ready) return 2;
        SetEvent(ready);
        Sleep(INFINITE);
    }
    if (argc == 5 && std::strcmp(argv[1], "copy") == 0) {
        HANDLE started = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[4]);
        if (!started) return 2;
        tamsork::Win32UpdateFiles files;
        tamsork::AnsiString staged;
        // Under way: the first piece is written. It stays so until it is killed.
        tamsork::UpdateFiles::TargetPlan plan;
        bool ok = files.OpenStaging(tamsork::FolderOf(argv[3])).Ok() && files.CheckTarget(argv[3], plan).Ok() &&
                  files.Stage(argv[2], argv[3], [started] {
                                                          SetEvent(started);
                                                          Sleep(INFINITE);
                                                      }, staged).Ok();
        return ok ? 0 : 1;
    }
    return 2;
}
