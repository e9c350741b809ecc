// The main window: TForm1, its construction (the whole start-up happens
// there) and its handlers.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "win32/app.h"
#include "core/codepage.h"
#include "core/fields.h"
#include "core/manifest.h"
#include "core/files.h"
#include "core/path.h"
#include "win32/handles.h"
#include "win32/install_lock.h"
#include "win32/window_base.h"
#include "core/registry.h"
#include "core/run_rights.h"
#include "core/text.h"

namespace tamsork {

// What the window's construction works with. The program uses its own
// folder, the real files and registry and code page 932, the code page of
// init.ini whatever the system's; tests put their own in.
struct FormEnvironment {
    Path programFolder;  // ends with its separator
    FileSystem& files;
    Registry& registry;
    const CodePage& codePage;
};

class TForm1 final : public FormFields, public WindowBase {
public:
    // Runs the start-up in this order: when the program folder lies in the
    // user's temporary folder without init.ini (started inside a zip, see
    // core/archive.h), shows the box that says to extract it and throws
    // StartedInsideZip; elsewhere without init.ini (tamsork.exe alone), the
    // box that says to extract the whole zip into one folder, and the same;
    // builds the window (hidden) and its controls; reads
    // init.ini (caption, status text, application id, file list), loads
    // readme.txt into Memo1 (a long one: its first piece, the rest in pieces
    // once the window is up, see AppendReadme), looks up the installation and judges it
    // (core/install_folder.h): found, it enables Button1; not found, AppPath
    // is emptied, Button3 "参照..." is shown and the status line says so
    // instead of InitText; takes the install's lock (InstallLock) when it has
    // an install folder, plays back what a run killed half-way left there
    // where that needs no elevation (win32/startup_recovery.h), and puts
    // the status on the status line (what the recovery did, if anything;
    // else InitText). Throws what
    // those steps throw (EFOpenError, ERegistryException, EInvalidOperation),
    // and AnotherRunOnInstall after bringing the window of the run that holds
    // the lock to the front and the box that says another one is open; the
    // window is then destroyed, never shown.
    explicit TForm1(TApplication& owner);
    TForm1(TApplication& owner, const FormEnvironment& environment);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Handle() const { return window_.Get(); }

    // Where AppPath came from: the update run's rights depend on it.
    InstallSource AppSource = InstallSource::kMachineEntry;

    // The controls; the window owns them and destroys them with itself.
    HWND Panel1 = nullptr;        // along the bottom, holds the four below
    HWND Button1 = nullptr;       // "アップデート": the update run
    HWND ProgressBar1 = nullptr;  // progress of the update run, 0 to 100
    HWND Label1 = nullptr;        // the status line
    HWND Button2 = nullptr;       // "終了": closes the window
    HWND Button3 = nullptr;       // "参照...": the folder picker; shown only while the game isn't found
    HWND Memo1 = nullptr;         // the readme

    // OnClick of Button1: the update run.
    void Button1Click(HWND sender);
    // OnClick of Button2: closes the window.
    void Button2Click(HWND sender);
    // OnClick of Button3: the folder picker (win32/folderpicker.h), opened
    // where the uninstall entry pointed or its nearest existing parent, or
    // at the folder picked before. A folder that JudgePickedFolder takes
    // (with the update's manifest where it has one) becomes AppPath for
    // this start: Button1 is enabled, the status line shows InitText and the
    // install's lock is taken (another tamsork holding it comes to the
    // front and this one closes); Button3 stays, to pick another. Any other
    // folder gets the box that says why, and nothing changes. Nothing is
    // written or remembered.
    void Button3Click(HWND sender);

    // Closes the window; the main form's closing ends the program.
    void Close();

    // The status line: shows text on one line, sized to it; "&" underlines
    // the next character, "&&" shows one "&". After a close asked for
    // during the run, "（終わりしだい閉じます）" follows the text.
    void SetStatus(const DisplayText& text);
    void SetProgressRange(int minimum, int maximum);
    void SetProgress(int position);
    // Enables or disables Button1. A disabled button that had the keyboard
    // focus hands it on to Button2.
    void SetUpdateEnabled(bool enabled);
    // While the update runs, Button1 and Button2 are shown disabled (the
    // window keeps the keyboard focus); afterwards both are enabled again
    // and the focus goes back to the one that had it.
    void SetRunning(bool running);

private:
    void Start(TApplication& owner, const FormEnvironment& environment);
    void CreateWindowAndControls(TApplication& owner);
    // Lays the window out for a screen of dpi dots per inch: the window
    // font at that DPI (for Memo1 a font of its own, equal to it), every
    // control where the layout puts it for that font's text height (see
    // core/scale.h), the status line sized to its text, the client area
    // fitting the controls. Keeps the window's position; returns its size.
    SIZE LayOut(int dpi);
    // What LayOut(dpi) would make the window's size.
    static SIZE WindowSizeForDpi(int dpi);
    void FocusFirstControl();
    // Appends the next pieces of the readme to Memo1 (for about 30 ms),
    // keeping what it shows and its selection; the timer stops after the
    // last piece.
    void AppendReadme();
    // The window's messages (win32/window_base.h): an exception that a
    // handler lets out is shown, the window stays.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void Bound(HWND window) noexcept override;
    void Unbound() noexcept override;

    TApplication& application_;
    Path programFolder_;     // the update's folder, ending with its separator
    DisplayText configured_;  // InitText as init.ini gives it
    Path browseFrom_;        // where the folder picker opens
    std::wstring readme_;    // the whole readme while Memo1 doesn't show it all yet
    size_t readmeShown_ = 0;  // how much of it Memo1 holds
    FontHandle font_;      // the window's font, used by the panel and its controls
    FontHandle memoFont_;  // Memo1's own font, equal to the window's
    HWND savedFocus_ = nullptr;
    HWND runFocus_ = nullptr;  // the focus when the run began
    // Closing asked for during the run (close box, Alt+F4, the taskbar):
    // the status line says so, and the window closes once the run has
    // ended, after its last box.
    void CloseWhenTheRunStands();

    // True while the update run is in progress: the window keeps handling
    // messages then, but Update and Exit do nothing, and closing waits for
    // the run's end.
    bool updating_ = false;
    bool closeAfterRun_ = false;
    DisplayText status_;  // the status line's text, as given
    std::unique_ptr<tamsork::Manifest> manifest_;  // the update's, when it has one that reads
    // Held while the window exists; another one for another folder picked.
    std::unique_ptr<InstallLock> installLock_ = std::make_unique<InstallLock>();
    // Last, so that the window goes first, while everything its window
    // procedure may touch still exists.
    WindowHandle window_;
};

// What the main form's construction throws after the box that says to
// extract the zip first (started inside it, or tamsork.exe alone without
// init.ini): the program ends at once, with exit code 0.
struct StartedInsideZip {};

// The main window: set from before its construction begins, null again
// when the construction fails.
extern TForm1* Form1;

// Replaces an edit control's whole text with code page 932 text, as a memo
// does: the control's limit has been raised beforehand; when the control
// still refuses the text, throws EInvalidOperation "文字列の大きさが メモ の制限を越えました".
void SetMemoText(HWND edit, const AnsiString& text);
void SetMemoText(HWND edit, const std::wstring& text);

// Where a piece of text that begins at from and holds at most most
// characters ends: after the last line feed in it, else at most characters
// (one less where that would split a surrogate pair); the text's end when
// the rest is no longer.
size_t ReadmePieceEnd(const std::wstring& text, size_t from, size_t most);

// The logical font of the window and of every control: "ＭＳ Ｐゴシック",
// SHIFTJIS_CHARSET, no style, 12-pixel characters (height -12) at 96 DPI,
// in proportion at another dpi.
LOGFONTW FormFont(int dpi = 96);

// The text height of a font as the layout measures it: the height of "0"
// drawn in it on the screen (12 for the window font at 96 DPI on Windows).
int FormTextHeight(HFONT font);

}  // namespace tamsork
