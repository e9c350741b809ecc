// The key of an install folder: one name per install, however its folder is
// spelt (letter case, a trailing separator). The journal of the update run
// and the one-run-per-install lock are named after it.
#pragma once

#include <string>

#include "core/path.h"

namespace tamsork {

// 16 lower-case hexadecimal digits: FNV-1a (64 bits) over the folder's
// upper-case wide form without trailing separators.
std::wstring InstallKey(const Path& install);

}  // namespace tamsork
