#include "win32/updaterun.h"

#include "win32/backupdialog.h"
#include "win32/failurebox.h"
#include "win32/update_files.h"
#include "win32/widetext.h"

namespace tamsork {

void FormUpdateView::Repaint() {
    // The handler does not return to the message loop between files: what
    // changed is painted now, not when the run is over.
    RedrawWindow(form_.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void FormUpdateView::SetStatus(const DisplayText& text) {
    form_.SetStatus(text);
    Repaint();
}

void FormUpdateView::SetProgressRange(int min, int max) { form_.SetProgressRange(min, max); }

void FormUpdateView::SetProgress(int position) {
    form_.SetProgress(position);
    Repaint();
}

int FormUpdateView::AskBackup(const DisplayText& question) {
    return AskBackupQuestion(form_.Handle(), ToWide(question));
}

void FormUpdateView::ReportFailures(const DisplayText& message) { ShowFailureBox(ToWide(message)); }


void FormUpdateView::SetRunning(bool running) {
    form_.SetRunning(running);
    Repaint();
}

void FormUpdateView::SetUpdateEnabled(bool enabled) { form_.SetUpdateEnabled(enabled); }

void FormUpdateView::HandlePendingMessages() {
    MSG msg;
    while (!quit_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit_ = true;
            quitCode_ = static_cast<int>(msg.wParam);
            break;
        }
        if (IsDialogMessageW(form_.Handle(), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void RunUpdateIn(TForm1& form) {
    FormUpdateView view(form);
    Win32UpdateFiles files;
    struct RepostQuit {
        FormUpdateView& view;
        ~RepostQuit() {
            if (view.QuitPending()) view.PostQuit();
        }
    } repost{view};
    RunUpdate(form, files, view, CodePage932());
}

}  // namespace tamsork
