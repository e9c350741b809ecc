// The maker's record of the update folder it wrote, so that the checker
// notices init.ini or manifest.txt edited afterwards: one comment line of
// manifest.txt (ParseManifest passes over it),
//
//   # made init.ini <sha256> manifest <sha256>
//
// the hashes (64 lowercase hex digits) of init.ini's bytes as written, and
// of manifest.txt's bytes without this line (the line up to and including
// its LF left out; it may stand on any line). A deliberate edit is made
// again with the maker.
#pragma once

#include <string>
#include <string_view>

namespace tamsork {

// The record line of the two hashes, ending with LF.
std::string MadeRecordLine(std::string_view iniSha256, std::string_view manifestSha256);

struct MadeRecord {
    bool found = false;        // manifest.txt has a line starting "# made "
    bool wellFormed = false;   //   and it is of the form above
    std::string iniSha256, manifestSha256;
    std::string rest;          // manifest.txt without the line
};

// The record in manifest.txt's text (the first line starting "# made ").
MadeRecord FindMadeRecord(std::string_view manifest);

}  // namespace tamsork
