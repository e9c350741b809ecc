// Whether the process runs with administrator rights.
#pragma once

namespace tamsork {

// True when the process's token is elevated (TokenElevation); false where
// the system can't tell (it has no such notion before Vista).
bool RunsElevated() noexcept;

}  // namespace tamsork
