// SHA-256 on Windows: CNG, from bcrypt.dll of the system folder (never the
// program's folder: the tool runs elevated from Downloads), looked up once.
#include <windows.h>
#include <bcrypt.h>

#include "core/sha256.h"

namespace tamsork {
namespace {

using OpenProvider = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
using CreateHash = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_HASH_HANDLE*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG);
using HashData = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
using FinishHash = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
using DestroyHash = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE);

struct Cng {
    BCRYPT_ALG_HANDLE sha256 = nullptr;
    CreateHash create = nullptr;
    HashData data = nullptr;
    FinishHash finish = nullptr;
    DestroyHash destroy = nullptr;
    bool Ok() const { return sha256 && create && data && finish && destroy; }
};

template <class F>
F Function(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The provider stays open for the process's life (thread-safe once made).
const Cng& TheCng() {
    static const Cng cng = [] {
        Cng c;
        HMODULE module = LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module) return c;
        auto open = Function<OpenProvider>(module, "BCryptOpenAlgorithmProvider");
        c.create = Function<CreateHash>(module, "BCryptCreateHash");
        c.data = Function<HashData>(module, "BCryptHashData");
        c.finish = Function<FinishHash>(module, "BCryptFinishHash");
        c.destroy = Function<DestroyHash>(module, "BCryptDestroyHash");
        if (!open || open(&c.sha256, L"SHA256", nullptr, 0) < 0) c.sha256 = nullptr;
        return c;
    }();
    return cng;
}

class CngSha256 final : public Sha256 {
public:
    explicit CngSha256(const Cng& cng) : cng_(cng) { Begin(); }
    ~CngSha256() override {
        if (hash_) cng_.destroy(hash_);
    }
    CngSha256(const CngSha256&) = delete;
    CngSha256& operator=(const CngSha256&) = delete;

    bool Ok() const { return hash_ != nullptr; }

    void Add(const void* data, std::size_t size) override {
        const auto* bytes = static_cast<const unsigned char*>(data);
        while (size > 0 && hash_) {
            ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
            if (cng_.data(hash_, const_cast<PUCHAR>(bytes), piece, 0) < 0) failed_ = true;
            bytes += piece;
            size -= piece;
        }
    }

    std::string Hex() override {
        unsigned char digest[32];
        bool ok = hash_ && !failed_ && cng_.finish(hash_, digest, sizeof digest, 0) >= 0;
        if (hash_) cng_.destroy(hash_);
        hash_ = nullptr;
        Begin();
        if (!ok) return std::string();
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char b : digest) {
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        return hex;
    }

private:
    void Begin() {
        failed_ = false;
        if (cng_.create(cng_.sha256, &hash_, nullptr, 0, nullptr, 0, 0) < 0) hash_ = nullptr;
    }

    const Cng& cng_;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<Sha256> NewSha256() {
    const Cng& cng = TheCng();
    if (!cng.Ok()) return nullptr;
    auto hash = std::make_unique<CngSha256>(cng);
    if (!hash->Ok()) return nullptr;
    return hash;
}

}  // namespace tamsork
