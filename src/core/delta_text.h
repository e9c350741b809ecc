// The words of the update run about the binary deltas it applies
// (core/delta_apply.h): the reasons shown, each in one line of the report,
// for an entry whose delta could not make its new file.
#pragma once

#include <string>
#include <vector>

#include "core/text.h"

namespace tamsork {

// The installed file is none of the old builds' whose deltas the update
// ships (its size or its contents differ), and the update ships no whole
// file for it: versions names those builds ("1.0、1.1").
DisplayText DeltaNoMatchText(const std::vector<std::string>& versions);

// The delta file (its path in the update folder) is damaged or truncated,
// or what it made is not the new file: the download is damaged.
DisplayText DeltaDamagedText(const std::string& deltaFile);

// No file can be made beside the installed file, which applying a delta
// needs, and the update ships no whole file for it.
extern const char kDeltaNeedsRoom[];

}  // namespace tamsork
