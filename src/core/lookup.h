// The installation lookup: where did the game's Inno Setup installer put it?
#pragma once

#include <vector>

#include "core/codepage.h"
#include "core/fields.h"
#include "core/registry.h"

namespace tamsork {

// Empties fields.AppPath and looks for the Inno Setup uninstall key of the
// trimmed fields.AppName, decoded from code page 932: in HKLM's 32-bit view, then HKLM's 64-bit view,
// then HKCU, in each place under the id's full key name and then, for a long
// id, under the shortened name Inno Setup gives it (UninstallKeys lists
// them). The first key that opens is the one read.
// Returns true when a key opened (the Update button is then enabled;
// AppPath holds its "Inno Setup: App Path", possibly empty). Returns false
// and sets fields.InitText to the not-installed notice when none opens.
// Throws ERegistryException when the value can't be read or has a wrong
// type; AppPath is then empty. The registry is only read. foundIn, when
// given, receives the root of the key that opened.
bool LookupInstallation(FormFields& fields, Registry& registry, const CodePage& cp,
                        RegistryRoot* foundIn = nullptr);

// The key names, relative to the root, under which an Inno Setup installer
// may have registered the application id (already trimmed): the full name,
// then the shortened one where Inno Setup shortens the id.
// The id and the names are UTF-8.
std::vector<std::string> UninstallKeyPaths(const std::string& appId);

// One key that the lookup tries to open.
struct UninstallKey {
    RegistryRoot root;
    RegistryView view;
    std::string path;  // UTF-8, relative to the root
};

// Every key that LookupInstallation tries for the application id (already
// trimmed), in the order it tries them: each of the places, and in each
// the names of UninstallKeyPaths. The id and the names are UTF-8.
std::vector<UninstallKey> UninstallKeys(const std::string& appId);

// The lookup's places, in its order, each with the key under which Inno
// Setup registers its installs there (path: "SOFTWARE\...\Uninstall").
std::vector<UninstallKey> UninstallPlaces();

// Reads a string value by the lookup's rule: a value that is missing or of
// size 0 is the empty string; REG_SZ and REG_EXPAND_SZ are UTF-16 taken up
// to their first NUL character (whole when stored without one; an odd last
// byte is no character), unexpanded, and returned as UTF-8. Throws
// ERegistryException "'<name>' の取得に失敗しました" when the data can't be
// read after its size was obtained, and "'<name>' のデータ型が不正です" for
// any other type.
Path ReadRegistryString(RegistryKey& key, const std::string& valueName);

}  // namespace tamsork
