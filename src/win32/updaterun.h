// The update run in the main window: what TForm1's Update button starts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/pace.h"
#include "core/run_rights.h"
#include "core/update.h"
#include "win32/Unit1.h"

namespace tamsork {

// What the run shows and asks, in the main window: the status line and the
// progress bar, the backup question, the error box. A new status or
// position goes into its control and is painted at once, but not more
// often than the eye can follow (every kRepaintInterval): one that comes
// sooner waits for the next moment, which comes at the latest with the
// messages (looked at every kMessageInterval), and before the buttons
// change, a question or the error box.
class FormUpdateView final : public UpdateView {
public:
    explicit FormUpdateView(TForm1& form) : form_(form) {}

    void SetStatus(const DisplayText& text) override;
    void SetProgressRange(int min, int max) override;
    void SetProgress(int position) override;
    int AskBackup(const DisplayText& question) override;
    void ReportFailures(const DisplayText& message) override;
    // The failure box with the information icon.
    void Inform(const DisplayText& message) override;
    void SetRunning(bool running) override;
    void SetUpdateEnabled(bool enabled) override;
    // Handles every message waiting for this thread, as the message loop
    // would. A quit message is kept for after the run.
    void HandlePendingMessages() override;
    // Sets the DisplayVersion of the uninstall entry the form found
    // (win32/display_version.h); nothing for a folder the player picked.
    DisplayText Stood(const std::string& version) override;

    // True when a quit message came during the run; PostQuit posts it again.
    bool QuitPending() const { return quit_; }
    void PostQuit() const { PostQuitMessage(quitCode_); }

    static constexpr std::uint64_t kRepaintInterval = 50;  // milliseconds: 20 a second
    static constexpr std::uint64_t kMessageInterval = 10;

private:
    // Puts the waiting status and position into their controls; false when
    // none was waiting.
    bool PutWaiting();
    // Paints what changed, now.
    void Paint();
    // Both, when something waits; paced unless forced.
    void Show(bool forced);

    TForm1& form_;
    std::optional<DisplayText> status_;  // waiting to be shown
    std::optional<int> position_;
    Pace repaint_{kRepaintInterval};
    Pace messages_{kMessageInterval};
    bool quit_ = false;
    int quitCode_ = 0;
};

// Runs the update over form's file list with the real files, keeping the
// window alive all along, with the rights that DecideRunRights gives for
// form's install (core/run_rights.h), as RunWithRights does. Exceptions pass
// through (the window shows them).
void RunUpdateIn(TForm1& form);

// The run of RunUpdate over fields with the rights of decision. Refused:
// the status line says the update was not made and the box says why,
// nothing is asked or changed. kPlayer: the player's token is made
// (MakePlayerToken; a failure is told the same way), set as the run's token
// for the run's threads (SetRunToken) and taken on by this thread, before
// makeFiles makes the files, until they are gone. Otherwise the run's
// threads keep the process's token.
void RunWithRights(const FormFields& fields, const RightsDecision& decision, UpdateView& view,
                   const std::function<std::unique_ptr<UpdateFiles>()>& makeFiles);

}  // namespace tamsork
