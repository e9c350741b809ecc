// The backup question of the update run: a warning box of our own, so that
// its caption and buttons are Japanese whatever the system's language.
#pragma once

#include <windows.h>

#include <string>

namespace tamsork {

// Control ids of the dialog's buttons: the answers themselves.
constexpr int kBackupYesId = IDYES;        // "はい(&Y)", 6
constexpr int kBackupNoId = IDNO;          // "いいえ(&N)", 7
constexpr int kBackupCancelId = IDCANCEL;  // "キャンセル", 2
constexpr int kBackupTextId = 0xFFFF;  // the ids a message box gives its text and icon
constexpr int kBackupIconId = 0x14;

// Shows text in the modal warning box "警告" (the system's warning icon,
// the text wrapped at half the screen's width, Yes, No and Cancel, Yes the
// default with the focus) centred on the screen, with owner and every other
// window of this thread disabled until it closes. Returns IDYES, IDNO or
// IDCANCEL; Escape, the close box and Alt+F4 give IDCANCEL. Throws
// tamsork::Exception when the box can't be shown: no answer is made up.
int AskBackupQuestion(HWND owner, const std::wstring& text);

}  // namespace tamsork
