// The real registry through the wide functions of ADVAPI32: read only, but
// for the one string that SetExistingString writes.
#pragma once

#include <windows.h>

#include <string>

#include "core/registry.h"

namespace tamsork {

// The access asked for when opening a key in view: KEY_READ, never more,
// with the view's flag (KEY_WOW64_32KEY, KEY_WOW64_64KEY, none for Shared).
// A 32-bit build needs the 64-bit flag to see a 64-bit installer's key, a
// 64-bit build the 32-bit flag for a 32-bit installer's.
REGSAM RegistryAccess(RegistryView view);

// Opens keys with KEY_READ only, in the view asked for (KEY_WOW64_32KEY or
// KEY_WOW64_64KEY; no flag for Shared). Never creates, writes or flushes.
class TRegistry final : public Registry {
public:
    std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, RegistryView view,
                                         const std::string& path) override;
};

// Writes value (UTF-8) as the REG_SZ data of valueName, with its NUL, in
// the existing key path of root in view, opened with KEY_SET_VALUE and the
// view's flag only, the key itself when it is a link (never what it links
// to). Never creates a key. Returns ERROR_SUCCESS or the system's error.
// The one write of the program: the caller checks beforehand that the value
// exists and is a string (DisplayVersion, win32/display_version.h).
LONG SetExistingString(RegistryRoot root, RegistryView view, const std::string& path, const std::string& valueName,
                       const std::string& value);

}  // namespace tamsork
