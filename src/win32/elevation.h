// Elevation under UAC: whether the tool runs as administrator, and what the
// player's own programs, which run without elevation, could do.
#pragma once

#include "core/path.h"
#include "core/run_rights.h"
#include "win32/handles.h"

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

// What the limited token beside ours may do at the run's places, by each
// place's own security (owner, DACL and integrity label), read through a
// handle that follows no link, and AccessCheck. A folder: make files and
// folders in it, list it, set its attributes. A file: read, write and
// remove it; a folder entry: list and remove it; removing is also allowed
// where the folder above may remove what it holds. kAbsent where nothing is
// at the place; kAdminOnly where the security can't be read or there is no
// limited token.
class LimitedTokenRights final : public PlayerRights {
public:
    LimitedTokenRights();
    PlaceRight Ask(const RunPlace& place) override;

private:
    FileHandle token_;  // the limited token, as an identification token; invalid: none
};

}  // namespace tamsork
