#pragma once

#include "registry.h"

namespace tamsork {

// The real registry, read-only, through the ANSI functions of ADVAPI32.
class TRegistry final : public Registry {
public:
    std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, RegistryView view,
                                         const AnsiString& path) override;
};

}  // namespace tamsork
