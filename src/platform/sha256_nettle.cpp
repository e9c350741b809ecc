// SHA-256 natively: nettle.
#include <nettle/sha2.h>

#include "core/sha256.h"

namespace tamsork {
namespace {

// Writes each byte as two lower-case hex digits, high half first: byte 0xA5 gives "a5", so a
// 32-byte digest becomes 64 characters.
std::string HexOf(const unsigned char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

class NettleSha256 final : public Sha256 {
public:
    NettleSha256() { sha256_init(&context_); }
    void Add(const void* data, std::size_t size) override {
        // Input may come in any number of calls; the digest covers all of it, joined in the order
        // given.
        sha256_update(&context_, size, static_cast<const std::uint8_t*>(data));
    }
    std::string Hex() override {
        unsigned char digest[SHA256_DIGEST_SIZE];
        sha256_digest(&context_, sizeof digest, digest);  // also starts anew
        return HexOf(digest, sizeof digest);
    }

private:
    sha256_ctx context_;
};

}  // namespace

// Each call gives its own context, already initialised by the constructor and ready for Add.
std::unique_ptr<Sha256> NewSha256() { return std::make_unique<NettleSha256>(); }

}  // namespace tamsork
