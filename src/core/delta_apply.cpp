#include "core/delta_apply.h"

#include <algorithm>
#include <new>

#include "core/sha256.h"

namespace tamsork {
namespace {

constexpr std::size_t kPassChunk = std::size_t{1} << 20;

// old read once from its start for its hash: a read ahead of the pass
// moves it on (the bytes asked for read into the caller's buffer, those
// before them through a chunk of its own), a read behind it is read again.
class OnePass : public DeltaOld {
public:
    OnePass(DeltaOld& old, std::uint64_t size, Sha256& hash, unsigned char* chunk)
        : old_(old), size_(size), hash_(hash), chunk_(chunk) {}

    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        if (offset > size_ || size > size_ - offset) return false;
        auto* out = static_cast<unsigned char*>(buffer);
        const std::uint64_t end = offset + size;
        if (offset < passed_) {
            const std::uint64_t behind = std::min(end, passed_) - offset;
            if (!old_.ReadAt(offset, out, static_cast<std::size_t>(behind))) return false;
        }
        while (passed_ < end) {
            if (passed_ >= offset) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(end - passed_, kPassChunk));
                if (!Take(out + (passed_ - offset), n)) return false;
            } else if (!Skip(offset)) {
                return false;
            }
        }
        return true;
    }

    // Reads the rest of old for the hash; false on a read error.
    bool Finish() { return Skip(size_); }

private:
    // Moves the pass on to to through the chunk.
    bool Skip(std::uint64_t to) {
        while (passed_ < to) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(to - passed_, kPassChunk));
            if (!Take(chunk_, n)) return false;
        }
        return true;
    }
    bool Take(unsigned char* at, std::size_t n) {
        if (!old_.ReadAt(passed_, at, n)) return false;
        hash_.Add(at, n);
        passed_ += n;
        return true;
    }

    DeltaOld& old_;
    const std::uint64_t size_;
    Sha256& hash_;
    unsigned char* chunk_;
    std::uint64_t passed_ = 0;
};

DeltaResult Try(std::size_t i, std::uint64_t oldSize, DeltaOld& old, DeltaTries& tries) {
    std::unique_ptr<DeltaInput> input = tries.OpenDelta(i);
    if (!input) return DeltaResult::DeltaUnreadable;
    DeltaOutput* out = tries.FreshOutput();
    if (!out) return DeltaResult::WriteFailed;
    return ApplyDelta(*input, oldSize, old, *out);
}

}  // namespace

DeltaApplied ApplyOnto(const std::vector<std::string>& oldHashes, std::uint64_t oldSize, DeltaOld& old,
                       DeltaTries& tries) noexcept {
    DeltaApplied applied;
    if (oldHashes.empty()) return applied;
    try {
        std::unique_ptr<Sha256> hash = NewSha256();
        std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[kPassChunk]);
        if (!hash || !chunk) {
            applied.result = DeltaResult::OutOfMemory;
            return applied;
        }
        OnePass pass(old, oldSize, *hash, chunk.get());
        applied.result = Try(0, oldSize, pass, tries);
        if (applied.result == DeltaResult::OldUnreadable || applied.result == DeltaResult::OutOfMemory) return applied;
        if (!pass.Finish()) {
            if (applied.result == DeltaResult::Applied) applied.result = DeltaResult::OldUnreadable;
            return applied;
        }
        applied.oldSha256 = hash->Hex();
        if (applied.result == DeltaResult::Applied || applied.oldSha256 == oldHashes[0]) return applied;
        // Another build's file: its own delta, the hash known already.
        for (std::size_t i = 1; i < oldHashes.size(); ++i) {
            if (oldHashes[i] != applied.oldSha256) continue;
            applied.delta = i;
            applied.result = Try(i, oldSize, old, tries);
            break;
        }
    } catch (...) {
        applied.result = DeltaResult::OutOfMemory;
    }
    return applied;
}

}  // namespace tamsork
