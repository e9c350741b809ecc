// tamsork-make's work: two builds of a game compared, and the update
// folder that takes an install of the old one to the new one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "checker.h"

namespace tamsork {

// What the publisher asks for. Paths and texts are UTF-8.
struct MakeRequest {
    std::string appId;   // INIT/APPNAME; a doubled "{{" at its front (the .iss's way) counts as one "{"
    std::string exe;     // the tamsork.exe to put into the update folder
    std::string title;   // INIT/TITLE
    std::string text;    // INIT/TEXT
    std::string oldTree, newTree, out;
    std::string readme;  // the readme for the publisher to finish (UTF-8, LF line ends)
};

// A file of the game, by its path below the build's folder.
struct TreeFile {
    std::vector<std::string> parts;  // folders, then the file's name (UTF-8)
    std::uintmax_t size = 0;
};

// What the comparison found and the update folder holds.
struct MakePlan {
    std::vector<TreeFile> changed;   // in both builds, with other contents
    std::vector<TreeFile> added;     // in the new build only
    std::vector<TreeFile> removed;   // in the old build only
    std::size_t unchanged = 0;       // in both, the same bytes: left out
    std::vector<bool> addedNewFolder;  // per added file: its folder is not in the old build
    std::uintmax_t bytes = 0;        // of the game files copied
};

// The sub-folder of the update folder that mirrors the new build.
inline constexpr const char* kGameFolder = "game";

// Compares the builds and writes the update folder: tamsork.exe, readme.txt,
// init.ini (Shift-JIS, CR LF) and the new and changed files under
// kGameFolder. Returns an empty text when it did, otherwise what stopped it
// (in language); it stops before writing anything for what it can tell
// beforehand (a name Shift-JIS can't hold, more than 1000 entries of a list,
// OUT inside a build, OUT not empty, no difference), and removes what it
// wrote when writing fails.
DisplayText MakeUpdateFolder(const MakeRequest& request, Language language, MakePlan& plan);

// init.ini of a plan (UTF-8, LF line ends; Shift-JIS and CR LF are made on
// writing).
std::string InitIniText(const MakeRequest& request, const MakePlan& plan);

// The application id with a doubled "{{" at its front made one "{".
std::string UndoubledAppId(std::string id);

}  // namespace tamsork
