// tamsork-make's work: the new build of a game compared with one or more
// old builds, and the update folder that takes an install of any of them
// to the new one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "build_record.h"
#include "build_tree.h"
#include "checker.h"
#include "core/manifest.h"

namespace tamsork {

// An old build the update accepts: its name (as the player reads it) and
// its folder.
struct OldBuild {
    std::string name;
    std::string tree;
};

// Deltas are made where they pay unless --no-delta says not to.
inline constexpr bool kMakeDeltasByDefault = true;

// What the publisher asks for. Paths and texts are UTF-8.
struct MakeRequest {
    std::string appId;    // INIT/APPNAME; a doubled "{{" at its front (the .iss's way) counts as one "{"
    std::string exe;      // the tamsork.exe to put into the update folder
    std::string title;    // INIT/TITLE
    std::string text;     // INIT/TEXT
    std::string version;  // the new build's name
    std::vector<OldBuild> olds;  // in the order given: the manifest's accepts
    std::string newTree, out;
    std::string readme;   // the readme for the publisher to finish (UTF-8, LF line ends)
    bool deltas = kMakeDeltasByDefault;  // binary deltas where they pay (delta_choice.h)
    std::vector<std::string> keep;  // --keep: the files the game or the player rewrites (keep_pattern.h)
    std::vector<std::string> records;  // --record: records of released builds (build_record.h)
};

// An old build's file at the path of a shipped file.
struct PlanOld {
    bool has = false;    // the build has a file there
    bool same = false;   // ... the same as the new one
    std::string source;  // where it is read from
};

// A file or folder of the update, by its path below the install folder.
struct PlanItem {
    std::vector<std::string> parts;  // folders, then its name (UTF-8)
    std::uintmax_t size = 0;         // of a shipped file
    std::string source;              // of a shipped file: where it is read from
    bool newFolder = false;          // of a shipped file: its folder is missing in some old build
    bool kept = false;               // of a shipped file: --keep names it (put only where missing)
    std::vector<PlanOld> olds;       // of a shipped file: per old build, in the order given
};

// A file for which deltas were made, and whether they ship instead of it.
struct DeltaNote {
    std::vector<std::string> parts;
    std::uintmax_t size = 0, compressed = 0;  // the whole file, and compressed (zstd -3)
    std::vector<std::pair<std::string, std::uintmax_t>> deltas;  // per old build that differs: its name, the delta's size
    bool shipped = false;  // the deltas instead of the whole file
};

// Something of a build that the update does not carry, and why.
struct LeftOut {
    enum class Why { Uninstaller, NotAFile, FolderCase };
    Why why;
    std::string path;  // below the build's folder, "\" between the parts
};

// How each old build differs from the new one.
struct OldDifference {
    std::string name;
    std::size_t changed = 0, added = 0, removed = 0;
};

// What the comparison found and the update folder holds.
struct MakePlan {
    std::vector<PlanItem> shipped;         // [FILES], in the order of their names
    std::vector<PlanItem> byDeltas;        // [FILES] too, shipped as deltas alone
    std::vector<PlanItem> removedFiles;    // [DELETE] files, in the order of their names
    std::vector<PlanItem> removedFolders;  // [DELETE] FOLDERk=1, the deepest first
    std::size_t relied = 0;                // files the same in every old build: left out
    std::uintmax_t bytes = 0;              // of the shipped files
    std::vector<OldDifference> olds;       // per old build, in the order given
    std::vector<LeftOut> leftOut;
    std::vector<std::string> madeFolders;  // new empty folders that the run makes, "\" between the parts
    std::size_t kept = 0;                  // shipped files that --keep names
    std::vector<std::string> keepUnused;   // --keep patterns that name no file of any build
    std::vector<std::string> looksRewritten;  // with one old build: relied-on files that look like settings or saves
    std::string record;                    // where the new build's record was written
    std::vector<std::string> checkedOlds;  // the old builds found as their records have them
    std::vector<std::string> unusedRecords;  // the versions of --record files that no --old names
    std::vector<DeltaNote> deltaNotes;     // the files deltas were made for, in the order of their names
    std::uintmax_t deltaBytes = 0;         // of the shipped deltas
    Manifest manifest;
};

// The sub-folder of the update folder that mirrors the new build (the
// shipped whole files), and the manifest's name beside init.ini. A file
// shipped as deltas has its entry in [FILES] (its FROMk under kGameFolder,
// where it is not): its deltas are under "deltas" (core/manifest.h:
// DeltaFilePath) and in the manifest.
inline constexpr const char* kGameFolder = "game";
inline constexpr const char* kManifestName = "manifest.txt";

// Compares the builds and writes the update folder: tamsork.exe,
// readme.txt, init.ini (Shift-JIS, CR LF), manifest.txt, the shipped
// files under kGameFolder and, when asked, the deltas that pay. Returns nothing when it did, otherwise every
// reason that stopped it (in language): it stops before writing anything
// for all it can tell beforehand (links leading out of a build or nowhere,
// names that init.ini or Windows can't hold, two names that are one for
// Windows, more than 1000 entries of a list, OUT inside a build, OUT not
// empty, no difference, an old build that is not as its record has it), and
// removes what it wrote when writing fails. Beside OUT it writes the new
// build's record (BuildRecordPath).
std::vector<DisplayText> MakeUpdateFolder(const MakeRequest& request, BuildFolders& system, Language language,
                                          MakePlan& plan);

// init.ini of a plan (UTF-8, LF line ends; Shift-JIS and CR LF are made on
// writing).
std::string InitIniText(const MakeRequest& request, const MakePlan& plan);

// The sample readme (UTF-8) with its title line and its version taken
// from the request: the title where one is given (else the sample's with
// the version), "バージョン <version>" where the sample names its own.
std::string FilledSampleReadme(std::string sample, const std::string& title, const std::string& version);

// The application id with a doubled "{{" at its front made one "{".
std::string UndoubledAppId(std::string id);

}  // namespace tamsork
