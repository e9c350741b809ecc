// The recovery of a killed run when the window starts, before anything is
// pressed (core/update_recovery.h), with the rights the run would use.
#pragma once

#include "core/fields.h"
#include "core/run_rights.h"
#include "core/update_recovery.h"

namespace tamsork {

// Plays back what a killed run left in the install of fields (AppPath, not
// empty) through RecoverInstall, where that needs no elevation: the
// process isn't elevated above a limited token (its own rights), or the
// player's rights reach every place of the run (DecideRunRights gives
// kPlayer: the player's token is made and held on this thread, and set as
// the run's token, meanwhile). Where the run would need the full token, or
// would be refused, or the player's token can't be taken on, nothing is
// done and kNothing is returned: the press recovers, as it always does.
Recovered RecoverAtStart(const FormFields& fields, InstallSource source);

// The status line after a recovery at start-up that did what (kNothing:
// empty, the status stays as it is).
DisplayText RecoveredStatus(Recovered::What what);

}  // namespace tamsork
