// Which program holds a file open, as the Restart Manager tells.
#pragma once

#include <string>

namespace tamsork {

// The names of the programs that have path open (UTF-8, joined by "、"), or
// empty when Windows can't tell. rstrtmgr.dll is loaded from the system
// folder only, on the first call.
std::string ProgramsHolding(const std::wstring& path) noexcept;

}  // namespace tamsork
