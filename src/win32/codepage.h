#pragma once

#include "core/codepage.h"

namespace tamsork {

// The system's ANSI code page, through its own functions.
const CodePage& SystemCodePage();

}  // namespace tamsork
