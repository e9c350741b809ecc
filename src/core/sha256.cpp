/*
 * Hashes one whole string with a fresh Sha256, and returns an empty string when no hash can be
 * made.
 */
#include "core/sha256.h"

namespace tamsork {

std::string Sha256Of(const std::string& text) {
    std::unique_ptr<Sha256> hash = NewSha256();
    if (!hash) return std::string();
    hash->Add(text.data(), text.size());
    return hash->Hex();
}

}  // namespace tamsork
