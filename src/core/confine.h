// Paths that stay inside their folder.
//
// The sub-paths of init.ini (PATHk and NAMEk, decoded) are joined to the
// install folder and the update folder. A sub-path is confined when, read as
// Windows reads it, it names something inside that folder: "." and empty
// parts are dropped, ".." goes up one part and may not go above the folder,
// and no part may name a drive or a stream (":"), start a UNC or device path
// ("\\" or "//" in front), or be made only of dots and spaces otherwise
// (Windows would cut them to "" or "..").
#pragma once

#include <string>
#include <string_view>

#include "core/path.h"
#include "core/text.h"

namespace tamsork {

enum class Escape {
    kNone,
    kClimbsOut,  // ".." above the folder, or a part of dots only
    kDrive,      // a drive or a stream: ":" in a part
    kUnc,        // a UNC or device path
    kLink,       // a junction, symbolic link or mount point on the way (said by the file system)
};

// Reads relative (UTF-8, "\" or "/" between parts) as above. kNone: normal
// is relative with every "." and ".." resolved and one "\" between parts
// (and at the end where relative ends with one).
Escape Confine(std::string_view relative, Path& normal);

// What the player is told about an entry that leads out of its folder, in
// our words. folder is the folder that it would leave.
DisplayText EscapeText(Escape escape, const Path& folder);

}  // namespace tamsork
