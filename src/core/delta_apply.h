// A delta applied onto an installed file by the update run: the installed
// file is read once, from its start to its end, for its SHA-256, and the
// applier's ranges (core/delta.h) are taken from that one pass where it
// has not passed them yet (a range behind it is read again). Of the deltas
// the update ships for the file (one per old build), the first is tried,
// and, where the installed file turns out to be another build's, that
// build's; the run then compares the installed file's hash with the
// applied delta's old hash, and the result's (hashed as written) with the
// new one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/delta.h"

namespace tamsork {

// What ApplyOnto needs anew for each delta it tries.
class DeltaTries {
public:
    virtual ~DeltaTries() = default;
    // The delta file of the i-th delta, read from its start; null when it
    // can't be opened (DeltaUnreadable).
    virtual std::unique_ptr<DeltaInput> OpenDelta(std::size_t i) = 0;
    // The output, empty (what an earlier try wrote is gone); null when it
    // can't be emptied (WriteFailed).
    virtual DeltaOutput* FreshOutput() = 0;
};

struct DeltaApplied {
    DeltaResult result = DeltaResult::NotADelta;
    std::size_t delta = 0;  // the delta tried last
    // The SHA-256 of the installed file as read (64 lowercase hex digits);
    // empty where it could not be read to its end (or hashed).
    std::string oldSha256;
};

// Applies one of the deltas onto old (oldSize bytes), read as said above,
// into tries' output. oldHashes[i] is the installed file's hash the i-th
// delta applies to. The deltas are tried in order while none has been
// proven wrong for old by its hash: once old is read to its end, a delta
// whose old hash is old's is tried, once, if it was not the one that
// failed. Never throws.
DeltaApplied ApplyOnto(const std::vector<std::string>& oldHashes, std::uint64_t oldSize, DeltaOld& old,
                       DeltaTries& tries) noexcept;

}  // namespace tamsork
