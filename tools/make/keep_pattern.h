// The files that --keep names: those the game or the player rewrites.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamsork {

// True when pattern (UTF-8, below the install folder, "\" or "/" between
// parts) names the file of parts or a folder it lies in. Names compare as
// Windows compares them; "*" stands for any characters ("\" too), "?" for
// one character. "config.ini" names the one beside the game's executable;
// "save", "save\" and "save\*" every file below save\; "*.ini" every .ini
// file, in any folder.
bool KeepPatternNames(std::string_view pattern, const std::vector<std::string>& parts);

// True when pattern can name a file: not empty, not leading out of the
// install ("..", a drive, a leading separator).
bool GoodKeepPattern(std::string_view pattern);

// True when the file of parts looks like one the game or the player
// rewrites: settings and saves, by its name and the folders it lies in.
bool LooksRewritten(const std::vector<std::string>& parts);

}  // namespace tamsork
