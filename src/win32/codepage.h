#pragma once

#include "core/codepage.h"

namespace tamsork {

// The system's ANSI code page, through its own functions. The program does
// not use it (init.ini is code page 932 on every system); the tests compare
// the portable code page 932 with it.
const CodePage& SystemCodePage();

}  // namespace tamsork
