// The checks of tamsork-check: an update folder's init.ini read exactly as
// tamsork reads it, and the traps in it that silently lose a file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"
#include "core/fields.h"
#include "core/files.h"
#include "core/lookup.h"
#include "core/manifest.h"
#include "core/path.h"
#include "core/registry.h"
#include "core/text.h"
#include "say.h"

namespace tamsork {

// What the checker needs to hold the files of an update folder against its
// manifest: a file's size and SHA-256, read through.
class FileHasher {
public:
    virtual ~FileHasher() = default;
    // path as FileSystem takes it. False when the file can't be read.
    virtual bool HashFile(const Path& path, std::uintmax_t& size, std::string& sha256) = 0;
};

// One trap found in the file.
struct Finding {
    std::string_view code;  // a stable tag ("dup-key"), the same in every language
    std::int32_t line;      // 1-based line of init.ini; 0 when it concerns the whole file
    DisplayText message;    // what goes wrong and how to put it right
    std::string_view file = "init.ini";  // the file it concerns
};

struct CheckReport {
    enum class Status { Read, Missing, Unreadable };
    Status status = Status::Read;
    Path iniPath;                         // the path as tamsork composes it (UTF-8)
    DisplayText error;                    // Missing, Unreadable: what went wrong
    AnsiString caption;                   // INIT/TITLE
    std::unique_ptr<FormFields> fields;   // as tamsork fills them: the rules read init.ini only so
    std::vector<UninstallKey> keys;       // uninstall keys searched, in order
    std::vector<bool> present;            // per file list entry: the new file is in the folder
    std::vector<bool> byDeltas;           // per file list entry: shipped as deltas there (with a manifest)
    std::vector<std::int32_t> nameLines;  // per file list entry: the line of NAMEk
    bool manifestRead = false;            // INIT/MANIFEST names a manifest that was read
    Manifest manifest;                    //   and that is it
    std::vector<Finding> findings;        // in the order of their lines, whole-file ones last
};

// Reads programFolder + "\init.ini" (programFolder ends with its separator)
// through files, as tamsork does, and checks it, and the manifest it names
// (INIT/MANIFEST) against init.ini and, with a hasher, against the files
// beside it. Never throws for content; a file that is missing or can't be
// read gives a report of that status.
CheckReport CheckUpdateFolder(const Path& programFolder, FileSystem& files, const CodePage& cp,
                              Language language, FileHasher* hasher = nullptr);

// The install folder that tamsork would find for the report's APPNAME in
// registry (the lookup's own search); empty when none is found.
Path FindInstallFolder(const CheckReport& report, Registry& registry);

// Adds a finding to the report, in the order of its lines, for each entry
// of the file list without NEWFOLDERk whose target folder is missing in the
// install folder appPath (folderExists tells, for a full path).
void CheckInstallFolders(CheckReport& report, const Path& appPath,
                         const std::function<bool(const Path&)>& folderExists, Language language);

// The report as lines of text: what tamsork will show and search, the file
// list, then one line per finding ("init.ini:<line>: [<code>] <message>")
// and a summary.
std::vector<DisplayText> FormatReport(const CheckReport& report, std::string_view folder,
                                      Language language);

// One line saying whether, and where, tamsork would find the game of the
// report's APPNAME in registry (the lookup's own search).
DisplayText FormatInstallation(const CheckReport& report, Registry& registry, Language language);

// True for a name (UTF-8) of Inno Setup's own files in an install, which
// an update must never touch: unins*.exe, unins*.dat, unins*.msg, in any
// case.
bool IsUninstallerFile(std::string_view name);

// An Inno Setup install found in one of the lookup's places.
struct InstalledGame {
    RegistryRoot root;
    RegistryView view;
    std::string keyName;      // the uninstall key's name, "..._is1" (UTF-8)
    std::string displayName;  // its DisplayName (UTF-8)
    Path appPath;             // its "Inno Setup: App Path"
};

// The installs as lines of text: per install its name, the APPNAME to
// write (the key name without "_is1"; how the .iss writes an id that
// starts with "{"), its install folder and its place.
std::vector<DisplayText> FormatInstalled(const std::vector<InstalledGame>& games, Language language);

// The name of a place of the lookup: "HKEY_LOCAL_MACHINE" with its view,
// or "HKEY_CURRENT_USER".
DisplayText PlaceName(RegistryRoot root, RegistryView view, Language language);

// What follows a place's name for its view: " (32-bit view)", or nothing
// for a place without views.
DisplayText ViewSuffix(RegistryView view, Language language);

}  // namespace tamsork
