/*
 * Records the installed version in the app's uninstall entry, and checks that a version is fit to
 * be shown. MarkDisplayVersion opens the first uninstall key that exists and confirms its app-path
 * value names the same install folder. It then reads the current DisplayVersion and writes the new
 * one through a caller-given writer only when the two differ. The second overload supplies the
 * real registry write, and VersionMarkText turns a failed write into a line for the player.
 */
#include "win32/display_version.h"

#include <memory>

#include "core/errors.h"
#include "core/unicode.h"
#include "core/update_text.h"
#include "win32/install_key.h"
#include "win32/registry.h"
#include "win32/update_files.h"

namespace tamsork {
namespace {

constexpr char kAppPathValue[] = "Inno Setup: App Path";
constexpr char kDisplayVersion[] = "DisplayVersion";

// The value's text when it is a REG_SZ (up to its first NUL); false when
// it is missing, of another type or can't be read.
bool ReadString(RegistryKey& key, const std::string& name, std::u16string& text) {
    // The size is asked first so the buffer can hold the whole value for QueryData.
    std::uint32_t size = 0;
    if (!key.QuerySize(name, size)) return false;
    std::string data(size, '\0');
    std::uint32_t type = kRegNone;
    if (!key.QueryData(name, type, data) || type != kRegSz) return false;
    text.clear();
    // Decodes the data as little-endian UTF-16, two bytes a unit, stopping at the first zero unit;
    // an odd last byte is dropped. The bytes '1',0,'.',0,'2',0,0,0 give "1.2".
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                                 static_cast<unsigned char>(data[i + 1]) << 8);
        if (c == 0) break;
        text += c;
    }
    return true;
}

}  // namespace

bool ShowableVersion(std::string_view version) {
    if (version.empty()) return false;
    const std::u16string wide = Utf16FromUtf8(version);
    if (Utf8FromUtf16(wide) != version) return false;  // not valid UTF-8
    std::size_t characters = 0;
    for (char16_t c : wide) {
        // C0 controls, DEL and the C1 range (0x7F to 0x9F) make the version unfit.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
        if (c < 0xDC00 || c > 0xDFFF) ++characters;  // a pair counts once
    }
    // The limit is in characters, not bytes: 64 accented letters pass even though their UTF-8
    // takes 128 bytes.
    return characters <= kMaxShownVersion;
}

VersionMark MarkDisplayVersion(Registry& registry, const std::string& appId, const Path& install,
                               const std::string& version, const StringWrite& write) {
    if (!ShowableVersion(version)) return {VersionMark::kUnfit};
    for (const UninstallKey& k : UninstallKeys(appId)) {
        std::unique_ptr<RegistryKey> key = registry.OpenKey(k.root, k.view, k.path);
        if (!key) continue;
        // The first key that opens is the entry, as for the lookup.
        Path folder;
        try {
            folder = ReadRegistryString(*key, kAppPathValue);
        } catch (const ERegistryException&) {
            // A failure to read the app path counts as no entry, not as an error.
            return {VersionMark::kNoEntry};
        }
        // Both paths go through InstallKey so two spellings of one folder compare equal; an empty
        // app path never matches.
        if (folder.empty() || InstallKey(folder) != InstallKey(install)) return {VersionMark::kNoEntry};
        std::u16string shown;
        if (!ReadString(*key, kDisplayVersion, shown)) return {VersionMark::kNoValue};
        if (shown == Utf16FromUtf8(version)) return {VersionMark::kAlready};
        // The read handle is closed before the write, which opens the key itself in k's root and
        // view.
        key.reset();
        const LONG error = write(k, kDisplayVersion, version);
        if (error != ERROR_SUCCESS) return {VersionMark::kFailed, error};
        return {VersionMark::kSet};
    }
    // Reached only when no key opens; once a key opens, its answer is final and later keys are
    // never tried.
    return {VersionMark::kNoEntry};
}

VersionMark MarkDisplayVersion(Registry& registry, const std::string& appId, const Path& install,
                               const std::string& version) {
    return MarkDisplayVersion(registry, appId, install, version,
                              [](const UninstallKey& key, const std::string& name, const std::string& value) {
                                  return SetExistingString(key.root, key.view, key.path, name, value);
                              });
}

DisplayText VersionMarkText(const VersionMark& mark, const std::string& version) {
    if (mark.what != VersionMark::kFailed) return DisplayText();
    return DisplayVersionNotSetText(version, SystemMessage(static_cast<DWORD>(mark.error)));
}

}  // namespace tamsork
