// The failure box of the update run: what could not be done, as text the
// player can read, scroll and copy.
//
// A dialog built in memory: caption "tamsork" (the application title), the
// stop icon, the text in a read-only multi-line edit control (id 0xFFFF, as
// a message box numbers its text, so that WM_GETTEXT reads it from outside)
// and an OK button (IDOK, the default). The text is wrapped at about half the
// work area's width; the box never grows past the work area of the monitor
// it is shown on: a longer text gets a vertical scroll bar and a frame. The
// message font of the system and the metrics are those of the main window's
// DPI. Enter, Escape, the close box and Alt+F4 close it.
//
// Modal to the whole program like every box of ours: owned by the
// application's window, every other visible window of this thread disabled
// while it is open, the active window restored afterwards.
#pragma once

#include <windows.h>

#include <string>

namespace tamsork {

constexpr int kFailureTextId = 0xFFFF;
constexpr int kFailureIconId = 0x14;

// Shows text (lines separated by "\n") and returns when the box is closed;
// with information, under the information icon (a run that was done has
// something to say). Falls back to a message box when the dialog can't be
// shown.
void ShowFailureBox(const std::wstring& text, bool information = false) noexcept;

}  // namespace tamsork
