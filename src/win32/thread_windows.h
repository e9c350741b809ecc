// The windows of this thread that a modal box must disable.
#pragma once

#include <windows.h>

#include <vector>

namespace tamsork {

// The visible, enabled top-level windows of the calling thread, in the
// order EnumThreadWindows gives them. Throws std::bad_alloc when the list
// can't be held; the enumeration's callback itself never throws into
// user32 (an exception can't unwind through system frames: the 32-bit
// build would end the program instead).
std::vector<HWND> EnabledThreadWindows();

}  // namespace tamsork
