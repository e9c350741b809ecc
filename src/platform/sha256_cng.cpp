// SHA-256 on Windows: CNG, from bcrypt.dll of the system folder (never the
// program's folder: the tool runs elevated from Downloads), looked up once
// with the program's other run-time functions (win32/system_functions.h).
#include <windows.h>
#include <bcrypt.h>

#include "core/sha256.h"
#include "win32/system_functions.h"

namespace tamsork {
namespace {

// CNG's functions and its SHA-256 provider, open for the process's life
// (thread-safe once made).
struct Provider {
    // The table of CNG functions returned by Cng(), kept by reference.
    const CngFunctions& cng;
    BCRYPT_ALG_HANDLE sha256 = nullptr;
    bool Ok() const { return sha256 != nullptr; }
};

const Provider& TheProvider() {
    // A function-local static is initialised once, and since C++11 that is thread-safe. If setup
    // fails, sha256 stays null for the whole process, and every later NewSha256 returns nullptr
    // without trying again.
    static const Provider provider = [] {
        Provider p{Cng()};
        // CNG returns NTSTATUS values, and a negative one means failure.
        if (!p.cng.Usable() || p.cng.openAlgorithmProvider(&p.sha256, L"SHA256", nullptr, 0) < 0) p.sha256 = nullptr;
        return p;
    }();
    return provider;
}

class CngSha256 final : public Sha256 {
public:
    explicit CngSha256(const Provider& provider) : provider_(provider), cng_(provider.cng) { Begin(); }
    ~CngSha256() override {
        if (hash_) cng_.destroyHash(hash_);
    }
    CngSha256(const CngSha256&) = delete;
    CngSha256& operator=(const CngSha256&) = delete;

    bool Ok() const { return hash_ != nullptr; }

    void Add(const void* data, std::size_t size) override {
        const auto* bytes = static_cast<const unsigned char*>(data);
        while (size > 0 && hash_) {
            // CNG takes the length as a 32-bit ULONG, so input is fed in chunks of at most 2^30
            // bytes. For example, adding 3 GiB makes three calls.
            ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
            // A failure sticks until Hex, which then returns an empty string for this digest.
            if (cng_.hashData(hash_, const_cast<PUCHAR>(bytes), piece, 0) < 0) failed_ = true;
            bytes += piece;
            size -= piece;
        }
    }

    std::string Hex() override {
        unsigned char digest[32];
        // The hash is finished, destroyed and begun again, so the object can be reused for the
        // next digest even after a failure.
        bool ok = hash_ && !failed_ && cng_.finishHash(hash_, digest, sizeof digest, 0) >= 0;
        if (hash_) cng_.destroyHash(hash_);
        hash_ = nullptr;
        Begin();
        if (!ok) return std::string();
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char b : digest) {
            // The 32-byte digest becomes 64 lowercase hex characters, with the high nibble first.
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        return hex;
    }

private:
    void Begin() {
        failed_ = false;
        if (cng_.createHash(provider_.sha256, &hash_, nullptr, 0, nullptr, 0, 0) < 0) hash_ = nullptr;
    }

    const Provider& provider_;
    const CngFunctions& cng_;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<Sha256> NewSha256() {
    const Provider& provider = TheProvider();
    if (!provider.Ok()) return nullptr;
    auto hash = std::make_unique<CngSha256>(provider);
    if (!hash->Ok()) return nullptr;
    return hash;
}

}  // namespace tamsork
