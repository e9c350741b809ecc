// SHA-256 of a stream of bytes, from the system's own library: CNG
// (bcrypt.dll, loaded from the system folder only) in the Windows builds,
// nettle elsewhere (src/platform/). No hash function is written here.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tamsork {

class Sha256 {
public:
    virtual ~Sha256() = default;
    // Adds size bytes at data to what is hashed.
    virtual void Add(const void* data, std::size_t size) = 0;
    // The hash of everything added, as 64 lowercase hex digits; the hash
    // starts anew afterwards.
    virtual std::string Hex() = 0;
};

// A new, empty hash; null when the system can't make one (CNG missing).
std::unique_ptr<Sha256> NewSha256();

// The hash of text, as Hex gives it; empty when the system can't hash.
std::string Sha256Of(const std::string& text);

}  // namespace tamsork
