#include "core/lookup.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "core/errors.h"
#include "core/unicode.h"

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

std::string ShortenedId(std::string_view id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::uint32_t crc = Crc32(id);
    std::string name(id.substr(0, 48));
    name += '~';
    for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(crc >> shift) & 0xF];
    return name;
}

std::string KeyPath(std::string_view baseName) {
    std::string path(kUninstallPrefix);
    path += baseName;
    path += kUninstallSuffix;
    return path;
}

}  // namespace

std::vector<std::string> UninstallKeyPaths(const std::string& appId) {
    std::vector<std::string> paths{KeyPath(appId)};
    if (InnoSetupShortens(appId)) paths.push_back(KeyPath(ShortenedId(appId)));
    return paths;
}

std::vector<UninstallKey> UninstallPlaces() {
    std::vector<UninstallKey> places;
    for (const Place& place : kPlaces)
        places.push_back({place.root, place.view, std::string(kUninstallPrefix.substr(0, kUninstallPrefix.size() - 1))});
    return places;
}

std::vector<UninstallKey> UninstallKeys(const std::string& appId) {
    const std::vector<std::string> paths = UninstallKeyPaths(appId);
    std::vector<UninstallKey> keys;
    for (const Place& place : kPlaces)
        for (const std::string& path : paths) keys.push_back({place.root, place.view, path});
    return keys;
}

Path ReadRegistryString(RegistryKey& key, const std::string& valueName) {
    std::uint32_t size = 0;
    if (!key.QuerySize(valueName, size) || size == 0) return Path();

    // Exactly the size asked for.
    std::string data(size, '\0');
    std::uint32_t type = kRegNone;
    if (!key.QueryData(valueName, type, data))
        throw ERegistryException(FormatUtf8("'%s' の取得に失敗しました", valueName));
    if (type != kRegSz && type != kRegExpandSz)
        throw ERegistryException(FormatUtf8("'%s' のデータ型が不正です", valueName));
    // Up to the first NUL character, or all of it when stored without one.
    // Environment references of REG_EXPAND_SZ stay as written.
    std::u16string text;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        char16_t c = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                           static_cast<unsigned char>(data[i + 1]) << 8);
        if (c == 0) break;
        text += c;
    }
    return Utf8FromUtf16(text);
}

bool LookupInstallation(FormFields& fields, Registry& registry, const CodePage&, RegistryRoot* foundIn) {
    fields.AppPath.clear();
    for (const UninstallKey& k : UninstallKeys(Utf8From932(Trim(fields.AppName)))) {
        std::unique_ptr<RegistryKey> key = registry.OpenKey(k.root, k.view, k.path);
        if (!key) continue;
        // The first key that opens decides, whatever its value holds.
        fields.AppPath = ReadRegistryString(*key, std::string(kAppPathValue));
        if (foundIn) *foundIn = k.root;
        return true;
    }
    fields.InitText = DisplayText().Utf8("ゲームがインストールされていません");
    return false;
}

}  // namespace tamsork
