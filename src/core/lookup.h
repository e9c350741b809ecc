// The installation lookup: where did the game's Inno Setup installer put it?
#pragma once

#include "codepage.h"
#include "fields.h"
#include "registry.h"

namespace tamsork {

// Empties fields.AppPath and looks for the uninstall key of fields.AppName.
// Returns true when the key was found (the Update button is then enabled;
// AppPath holds "Inno Setup: App Path", possibly empty). Returns false and
// sets fields.InitText to the not-installed notice when no key opens.
// Throws ERegistryException when the value can't be read or has a wrong type.
bool LookupInstallation(FormFields& fields, Registry& registry, const CodePage& cp);

}  // namespace tamsork
