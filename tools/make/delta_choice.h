// When the maker ships binary deltas of a file instead of the whole file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tamsork {

// The smallest file for which deltas are tried (executables are tried
// whatever their size), and the least that they must save.
inline constexpr std::uint64_t kDeltaFileMin = std::uint64_t{4} << 20;
inline constexpr std::uint64_t kDeltaSavingMin = std::uint64_t{1} << 20;

// Whether deltas are tried for a file that differs in some old build: it
// is at least kDeltaFileMin, or an executable (.exe, .dll), and every old
// build has a file at its path (one without it needs the whole file
// anyway).
bool DeltasWorthTrying(const std::string& name, std::uint64_t size, bool everyOldHasIt);

// Whether the deltas (one per old build whose file differs) pay against
// the whole file compressed: together at most half of it, and saving at
// least kDeltaSavingMin.
bool DeltasPay(std::uint64_t wholeCompressed, const std::vector<std::uint64_t>& deltaSizes);

}  // namespace tamsork
