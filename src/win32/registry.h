// The real registry, read-only, through the wide functions of ADVAPI32.
#pragma once

#include <windows.h>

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

}  // namespace tamsork
