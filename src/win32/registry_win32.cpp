#include "registry_win32.h"

namespace tamsork {

std::unique_ptr<RegistryKey> TRegistry::OpenKey(RegistryRoot, RegistryView, const AnsiString&) {
    return nullptr;  // the real registry comes with the lookup
}

}  // namespace tamsork
