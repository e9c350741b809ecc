// What the window shows and asks during the update run (core/update.h).
#pragma once

#include <string>

#include "core/text.h"

namespace tamsork {

// The answers of the backup question, numbered as Windows numbers them.
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;
constexpr int kAnswerCancel = 2;

// What the window shows and asks during the run.
class UpdateView {
public:
    virtual ~UpdateView() = default;

    // The status line, shown at once.
    virtual void SetStatus(const DisplayText& text) = 0;
    // The progress bar's range; the position is not moved. min == max is fine.
    virtual void SetProgressRange(int min, int max) = 0;
    virtual void SetProgress(int position) = 0;
    // The modal backup question; returns kAnswerYes, kAnswerNo or
    // kAnswerCancel (also for Escape and for closing it).
    virtual int AskBackup(const DisplayText& question) = 0;
    // The error box listing what could not be done.
    virtual void ReportFailures(const DisplayText& message) = 0;
    // A box telling the player something of a run that was done (files
    // that matched no known version and were replaced); the error box
    // where a view has no other.
    virtual void Inform(const DisplayText& message) { ReportFailures(message); }
    // The update's files stand (or were already new) at version, the one
    // its manifest makes: the window marks the install's uninstall entry
    // with it. Returns what the player is told of a failure there (the
    // files stay updated), empty when there is nothing to tell. Never
    // throws.
    virtual DisplayText Stood(const std::string& /*version*/) { return DisplayText(); }
    // While running, Update and Exit are shown disabled; afterwards Exit is
    // enabled again and Update as SetUpdateEnabled says.
    virtual void SetRunning(bool running) = 0;
    virtual void SetUpdateEnabled(bool enabled) = 0;
    // Lets the window handle what is waiting for it.
    virtual void HandlePendingMessages() = 0;
};

}  // namespace tamsork
