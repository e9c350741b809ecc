// The exception box: the one way in which errors reach the user.
//
// A system message box owned by the application's window (so every other
// window of the program is disabled while it is open), with the application
// title "tamsork" as caption, the stop icon and an OK button only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/text.h"

namespace tamsork {

// The text the exception box shows for a message: the message, and a "."
// after it when it is not empty and its last character compares greater
// than "." (so a Japanese message gets its full stop, one ending in "." or
// in a blank does not get a second one).
std::wstring ExceptionBoxText(std::wstring_view message);

// Shows an exception's message in the exception box, with the "." rule.
void ShowExceptionBox(const Exception& e) noexcept;

// Shows text as it stands (no "." added) in a box of the same kind: same
// owner, caption and icon, OK only.
void ShowErrorBox(const DisplayText& text) noexcept;

// Only inside a catch block: shows the exception being handled in the exception
// box. One of our own class shows its message; any other is shown as an
// Exception with an empty message, except that running out of memory says
// so. Never throws.
void ShowCurrentException() noexcept;

// A message box that is modal to the whole program, as every box of ours
// is: owned by the application's window (none while there is no
// application), every other window of this thread disabled while it is
// open, the active window restored afterwards. Returns MessageBoxW's result.
int ApplicationMessageBox(const wchar_t* text, const wchar_t* caption, UINT flags) noexcept;

}  // namespace tamsork
