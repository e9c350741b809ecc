// The folder picker of Windows: the common item dialog in pick-folders
// mode, for the player to point the tool at the game's install folder.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/path.h"

namespace tamsork {

// Shows the picker, modal to owner, with title as its caption, opened in
// start where that folder exists (else where the system opens it). Returns
// the chosen folder's file-system path (UTF-8), or nullopt when the player
// cancelled, chose something that is no folder of the file system, or the
// dialog can't be shown. COM is loaded from the system folder
// (win32/system_library.h) for the call and let go afterwards.
std::optional<Path> PickFolder(HWND owner, const std::wstring& title, const Path& start) noexcept;

}  // namespace tamsork
