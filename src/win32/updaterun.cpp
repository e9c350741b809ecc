/*
 * Drives an update run from the main window. FormUpdateView keeps the latest status and progress
 * position in optionals and writes them to the form only when the repaint pace is due or a caller
 * forces it, so a quick stream of changes from RunUpdate costs at most one paint per interval.
 * HandlePendingMessages pumps the thread's queue while the Update button's handler stays busy, and
 * keeps a WM_QUIT aside instead of acting on it. RunUpdateIn ends an earlier kept removal and
 * decides the rights. It then passes the view and a factory for Win32UpdateFiles to RunWithRights,
 * which takes on the chosen token before the files are made and RunUpdate runs.
 */
#include "win32/updaterun.h"

#include <string>

#include "core/codepage.h"
#include "core/update_text.h"
#include "win32/backupdialog.h"
#include "win32/display_version.h"
#include "win32/elevation.h"
#include "win32/failurebox.h"
#include "win32/kept_removal.h"
#include "win32/player_token.h"
#include "win32/registry.h"
#include "win32/update_files.h"
#include "win32/widetext.h"

namespace tamsork {

bool FormUpdateView::PutWaiting() {
    // Nothing waiting means no control is touched; both optionals are cleared after writing, so a
    // later Show with nothing new returns early.
    if (!status_ && !position_) return false;
    if (status_) form_.SetStatus(*status_);
    if (position_) form_.SetProgress(*position_);
    status_.reset();
    position_.reset();
    return true;
}

void FormUpdateView::Paint() {
    // The handler does not return to the message loop between files: what
    // changed is painted now, not when the run is over.
    RedrawWindow(form_.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void FormUpdateView::Show(bool forced) {
    // With nothing waiting, even a forced show returns here without painting.
    if (!status_ && !position_) return;
    // An unforced change that comes inside the interval stays in status_ or position_ until a
    // later Show, such as the one HandlePendingMessages makes.
    if (!repaint_.Due(GetTickCount64()) && !forced) return;
    PutWaiting();
    Paint();
}

void FormUpdateView::SetStatus(const DisplayText& text) {
    status_ = text;
    Show(false);
}

void FormUpdateView::SetProgressRange(int min, int max) { form_.SetProgressRange(min, max); }

void FormUpdateView::SetProgress(int position) {
    position_ = position;
    Show(false);
}

int FormUpdateView::AskBackup(const DisplayText& question) {
    // Forced, so the status behind the modal question is the latest one and not one the pace held
    // back.
    Show(true);
    return AskBackupQuestion(form_.Handle(), ToWide(question));
}

void FormUpdateView::ReportFailures(const DisplayText& message) {
    Show(true);
    ShowFailureBox(ToWide(message));
}

void FormUpdateView::Inform(const DisplayText& message) {
    Show(true);
    ShowFailureBox(ToWide(message), true);
}

void FormUpdateView::SetRunning(bool running) {
    // Waiting values are written and the form painted without asking the pace, because the running
    // state changes the buttons.
    PutWaiting();
    form_.SetRunning(running);
    Paint();
}

void FormUpdateView::SetUpdateEnabled(bool enabled) {
    Show(true);
    form_.SetUpdateEnabled(enabled);
}

void FormUpdateView::HandlePendingMessages() {
    // Paced on kMessageInterval, so the queue is not peeked on every call of a tight loop; the
    // unforced Show gives a held-back status its moment.
    if (!messages_.Due(GetTickCount64())) return;
    Show(false);
    MSG msg;
    // Once quit_ is set, later calls dispatch nothing more, and the run goes on to its end.
    while (!quit_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit_ = true;
            // The exit code rides in wParam; RepostQuit in RunUpdateIn posts it again after the
            // run, so the real message loop still ends.
            quitCode_ = static_cast<int>(msg.wParam);
            break;
        }
        // Keys the dialog manager takes, such as tab navigation, are neither translated nor
        // dispatched again.
        if (IsDialogMessageW(form_.Handle(), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

DisplayText FormUpdateView::Stood(const std::string& version) {
    // A folder the player picked has no uninstall entry to mark, so the text is empty.
    if (form_.AppSource == InstallSource::kPicked) return DisplayText();
    try {
        TRegistry registry;
        return VersionMarkText(MarkDisplayVersion(registry, Utf8From932(Trim(form_.AppName)), form_.AppPath, version),
                               version);
    } catch (...) {
        return DisplayVersionNotSetText(version, std::string());
    }
}

namespace {

// Status first, then the button enabled again, then the modal box, whose forced Show paints both.
void NotDone(UpdateView& view, const DisplayText& report) {
    view.SetStatus(DisplayText().Utf8(kNotDone));
    view.SetUpdateEnabled(true);
    view.ReportFailures(report);
}

}  // namespace

void RunWithRights(const FormFields& fields, const RightsDecision& decision, UpdateView& view,
                   const std::function<std::unique_ptr<UpdateFiles>()>& makeFiles) {
    // Without an install path nothing is shown, asked or run.
    if (fields.AppPath.empty()) return;
    if (decision.token == RunToken::kRefused) {
        NotDone(view, decision.refusal);
        return;
    }
    // Stays default-constructed unless the decision asks for the player's token, and that handle
    // is what ThreadToken receives.
    FileHandle token;
    if (decision.token == RunToken::kPlayer) {
        DWORD error = ERROR_SUCCESS;
        token = MakePlayerToken(error);
        if (!token.Valid()) {
            NotDone(view, PlayerTokenFailureText(fields.AppPath, SystemMessage(error)));
            return;
        }
    }
    // Lives until this function returns, so the token stays on this thread through makeFiles and
    // RunUpdate; a failure to take it is told like a failure to make it.
    ThreadToken held(token.Get());
    if (!held.Held()) {
        NotDone(view, PlayerTokenFailureText(fields.AppPath, SystemMessage(held.Error())));
        return;
    }
    // Reached only once this thread holds the token, so a failure above sets no run token.
    SetRunToken(std::move(token));
    // Made after the token is taken, so the files are created under the run's rights.
    std::unique_ptr<UpdateFiles> files = makeFiles();
    RunUpdate(fields, *files, view);
}

void RunUpdateIn(TForm1& form) {
    EndKeptRemoval(0);  // an earlier run's, stopped: this run's recovery finishes it
    FormUpdateView view(form);
    // Its destructor runs on every way out of this function, exceptions included, so a quit
    // message caught during the run is posted back.
    struct RepostQuit {
        FormUpdateView& view;
        ~RepostQuit() {
            if (view.QuitPending()) view.PostQuit();
        }
    } repost{view};
    LimitedTokenRights rights;
    const RightsDecision decision = DecideRunRights(form, form.AppSource, RunsAboveALimitedToken(), rights);
    RunWithRights(form, decision, view, [] { return std::make_unique<Win32UpdateFiles>(); });
}

}  // namespace tamsork
