// The version that Windows' list of apps shows for the game: the
// DisplayVersion of the uninstall entry the tool found, set to the version
// the update made once its files stand. The program's one registry write.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/lookup.h"
#include "core/path.h"
#include "core/registry.h"
#include "core/text.h"

namespace tamsork {

// The longest version written, in characters.
constexpr std::size_t kMaxShownVersion = 64;

// True for a version fit to be shown: valid UTF-8 of 1 to kMaxShownVersion
// characters, none of them a control character.
bool ShowableVersion(std::string_view version);

struct VersionMark {
    enum What {
        kSet,       // written
        kAlready,   // the value already held the version
        kNoEntry,   // no entry opens, or the one that opens names another folder
        kNoValue,   // the entry has no DisplayVersion, or not a REG_SZ one: left so
        kUnfit,     // the version is not ShowableVersion: nothing written
        kFailed,    // the write failed with error
    } what = kNoEntry;
    LONG error = ERROR_SUCCESS;
};

// Writes value as the REG_SZ data of valueName in key; returns
// ERROR_SUCCESS or the system's error.
using StringWrite = std::function<LONG(const UninstallKey& key, const std::string& valueName, const std::string& value)>;

// Finds the uninstall entry of appId (UTF-8, trimmed) as the lookup does,
// reading only: the first key of UninstallKeys that opens. Where its
// "Inno Setup: App Path" is install (however spelt: InstallKey) and it
// holds a DisplayVersion of type REG_SZ other than version, writes version
// there with write, in that key's root and view. Never creates a value or
// a key, never writes anything else.
VersionMark MarkDisplayVersion(Registry& registry, const std::string& appId, const Path& install,
                               const std::string& version, const StringWrite& write);

// The same with the real write (SetExistingString).
VersionMark MarkDisplayVersion(Registry& registry, const std::string& appId, const Path& install,
                               const std::string& version);

// What the player is told of mark: a line for a failed write
// (DisplayVersionNotSetText with the system's message), empty otherwise.
DisplayText VersionMarkText(const VersionMark& mark, const std::string& version);

}  // namespace tamsork
