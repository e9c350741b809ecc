// The update run in the main window: what TForm1's Update button starts.
#pragma once

#include <windows.h>

#include "win32/Unit1.h"
#include "core/update.h"

namespace tamsork {

// What the run shows and asks, in the main window: the status line and the
// progress bar repainted at once, the backup question, the error box.
class FormUpdateView final : public UpdateView {
public:
    explicit FormUpdateView(TForm1& form) : form_(form) {}

    void SetStatus(const DisplayText& text) override;
    void SetProgressRange(int min, int max) override;
    void SetProgress(int position) override;
    int AskBackup(const DisplayText& question) override;
    void ReportFailures(const DisplayText& message) override;
    void SetRunning(bool running) override;
    void SetUpdateEnabled(bool enabled) override;
    // Handles every message waiting for this thread, as the message loop
    // would. A quit message is kept for after the run.
    void HandlePendingMessages() override;

    // True when a quit message came during the run; PostQuit posts it again.
    bool QuitPending() const { return quit_; }
    void PostQuit() const { PostQuitMessage(quitCode_); }

private:
    void Repaint();

    TForm1& form_;
    bool quit_ = false;
    int quitCode_ = 0;
};

// Runs the update over form's file list with the real files, keeping the
// window alive all along. Exceptions pass through (the window shows them).
void RunUpdateIn(TForm1& form);

}  // namespace tamsork
