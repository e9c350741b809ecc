// Elevation under UAC: whether the tool runs as administrator, and what the
// player's own programs, which run without elevation, could write.
#pragma once

#include "core/path.h"

namespace tamsork {

// True when the process's token is elevated (TokenElevation), with UAC's
// split token or without one; false where the system can't tell (it has no
// such notion before Vista).
bool RunsElevated() noexcept;

// True when the process runs with the full token of an administrator that
// has a limited token beside it (UAC's split token), so programs that the
// player starts normally run with less than this one. False without UAC,
// for a standard user, and when it can't be told.
bool RunsAboveALimitedToken() noexcept;

// True when the limited token beside ours may make files in folder, by the
// folder's security: what any program that the player runs without
// elevation could do there. False when it may not, or that can't be told.
bool LimitedUserCanWrite(const Path& folder) noexcept;

}  // namespace tamsork
