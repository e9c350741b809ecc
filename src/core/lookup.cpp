#include "core/lookup.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "core/errors.h"

namespace tamsork {
namespace {

constexpr std::string_view kUninstallPrefix = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr std::string_view kUninstallSuffix = "_is1";
constexpr std::string_view kAppPathValue = "Inno Setup: App Path";

// Where Inno Setup registers an install, in the order we look: HKLM as a
// 32-bit installer running as administrator sees it, HKLM of an installer in
// 64-bit mode, then HKCU for a per-user install (one key for both views).
struct Place {
    RegistryRoot root;
    RegistryView view;
};
constexpr Place kPlaces[] = {
    {RegistryRoot::LocalMachine, RegistryView::View32},
    {RegistryRoot::LocalMachine, RegistryView::View64},
    {RegistryRoot::CurrentUser, RegistryView::Shared},
};

// The standard CRC-32 (reflected, polynomial EDB88320, initial and final
// value FFFFFFFF), as Inno Setup computes it over the id's bytes.
std::uint32_t Crc32(std::string_view bytes) {
    static constexpr std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Inno Setup keeps key names short: an id longer than 57 characters becomes
// its first 48, "~" and the CRC-32 of the whole id in 8 upper-case hex
// digits, but only when no character is above 0x7E (otherwise the id is used
// as it is). Registry key names compare without regard to case, so the case
// of the digits matters only to a reader of the name.
bool InnoSetupShortens(std::string_view id) {
    if (id.size() <= 57) return false;
    for (unsigned char b : id)
        if (b > 0x7E) return false;
    return true;
}

AnsiString ShortenedId(std::string_view id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::uint32_t crc = Crc32(id);
    AnsiString name(id.substr(0, 48));
    name += '~';
    for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(crc >> shift) & 0xF];
    return name;
}

AnsiString KeyPath(std::string_view baseName) {
    AnsiString path(kUninstallPrefix);
    path += baseName;
    path += kUninstallSuffix;
    return path;
}

}  // namespace

std::vector<AnsiString> UninstallKeyPaths(const AnsiString& appId) {
    std::vector<AnsiString> paths{KeyPath(appId)};
    if (InnoSetupShortens(appId)) paths.push_back(KeyPath(ShortenedId(appId)));
    return paths;
}

std::vector<UninstallKey> UninstallPlaces() {
    std::vector<UninstallKey> places;
    for (const Place& place : kPlaces)
        places.push_back({place.root, place.view, AnsiString(kUninstallPrefix.substr(0, kUninstallPrefix.size() - 1))});
    return places;
}

std::vector<UninstallKey> UninstallKeys(const AnsiString& appId) {
    const std::vector<AnsiString> paths = UninstallKeyPaths(appId);
    std::vector<UninstallKey> keys;
    for (const Place& place : kPlaces)
        for (const AnsiString& path : paths) keys.push_back({place.root, place.view, path});
    return keys;
}

AnsiString ReadRegistryString(RegistryKey& key, const AnsiString& valueName) {
    std::uint32_t size = 0;
    if (!key.QuerySize(valueName, size) || size == 0) return AnsiString();

    // Exactly the size asked for; std::string keeps its own NUL behind it,
    // uncounted, so data stored without one still ends there.
    std::string data(size, '\0');
    std::uint32_t type = kRegNone;
    if (!key.QueryData(valueName, type, data))
        throw ERegistryException(Format("'%s' の取得に失敗しました", valueName));
    if (type != kRegSz && type != kRegExpandSz)
        throw ERegistryException(Format("'%s' のデータ型が不正です", valueName));
    // Environment references of REG_EXPAND_SZ stay as written.
    return AnsiString(data.c_str());
}

bool LookupInstallation(FormFields& fields, Registry& registry, const CodePage&) {
    fields.AppPath.clear();
    for (const UninstallKey& k : UninstallKeys(Trim(fields.AppName))) {
        std::unique_ptr<RegistryKey> key = registry.OpenKey(k.root, k.view, k.path);
        if (!key) continue;
        // The first key that opens decides, whatever its value holds.
        fields.AppPath = ReadRegistryString(*key, AnsiString(kAppPathValue));
        return true;
    }
    fields.InitText = DisplayText().Utf8("ゲームがインストールされていません");
    return false;
}

}  // namespace tamsork
