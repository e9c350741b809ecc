/*
 * Tests the installation lookup against an in-memory registry. It covers which uninstall key paths
 * are built from the app name, the order in which places are searched, and how the first key that
 * opens decides the outcome written into FormFields. It also covers how ReadRegistryString reads
 * string values and rejects other types. FakeRegistry stores keys by root, view and case-folded
 * path, and records every OpenKey call in opens, including calls that find nothing. Each Key it
 * hands out raises openKeys and lowers it again when destroyed, so a count of zero after a lookup
 * shows every opened key was released. A key read is two steps, QuerySize then QueryData, and the
 * fake can change a value's data between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "core/errors.h"
#include "core/lookup.h"
#include "../registry_read_check.h"
#include "../utf16_bytes.h"

using namespace tamsork;

namespace {

// Every uninstall key path the lookup builds starts with this prefix; one test asserts its length
// of 52 bytes.
const std::string kPrefix = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// The value read under the key that opens; its name is also quoted at the front of the error
// messages.
const std::string kValue = "Inno Setup: App Path";
// InitText becomes this text, as UTF-8 DisplayText, only when no key opens in any place.
const std::string kNotice = "ゲームがインストールされていません";

// Short aliases, so the expected open lists and case tables stay readable.
constexpr RegistryRoot HKLM = RegistryRoot::LocalMachine;
constexpr RegistryRoot HKCU = RegistryRoot::CurrentUser;
constexpr RegistryView V32 = RegistryView::View32;
constexpr RegistryView V64 = RegistryView::View64;
constexpr RegistryView Shared = RegistryView::Shared;

// The explicit length keeps embedded zero bytes, as in "\1\0\0\0"; building from a bare const
// char* would stop at the first NUL.
std::string Bytes(const char* s, size_t n) { return std::string(s, n); }

using tamsork::test::ExpectRead;
using tamsork::test::U16;

// Key and value names compare without regard to (ASCII) case, as in the
// real registry.
std::string Fold(std::string s) {
    // Only the bytes 'A' to 'Z' are lowered, so "GAME_is1" and "game_is1" meet, while bytes of
    // 0x80 and above pass unchanged. The unsigned char parameter keeps high bytes from arriving as
    // negative values.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); });
    return s;
}

// One stored value: a registry type code and the raw bytes that QuerySize and QueryData report.
struct FakeValue {
    FakeValue(std::uint32_t t, std::string d, std::optional<std::string> rewritten = std::nullopt)
        : type(t), data(std::move(d)), rewrittenAfterSizeQuery(std::move(rewritten)) {}
    std::uint32_t type;
    std::string data;
    // When set, the data becomes this right after its size was asked for
    // (another program rewrote it between the two reads).
    std::optional<std::string> rewrittenAfterSizeQuery;
};

// An in-memory registry that records every open and counts the keys left
// open.
class FakeRegistry : public Registry {
public:
    using Values = std::map<std::string, FakeValue>;
    // One recorded OpenKey call. The defaulted == lets whole vectors of opens be compared in one
    // EXPECT_EQ.
    struct Open {
        RegistryRoot root;
        RegistryView view;
        std::string path;
        bool operator==(const Open&) const = default;
    };

    // Creates the key's empty value map on first use, or returns the existing one. The reference
    // stays valid as more keys are added, because std::map does not move its entries.
    Values& AddKey(RegistryRoot root, RegistryView view, const std::string& path) {
        return keys_[{root, view, Fold(path)}];
    }
    // A later value whose folded name is the same replaces the earlier one.
    void SetValue(Values& key, const std::string& name, FakeValue v) { key.insert_or_assign(Fold(name), std::move(v)); }

    std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, RegistryView view,
                                         const AnsiString& path) override {
        // The open is recorded before the lookup and with the path exactly as given, so failed
        // opens show up in opens in their true order.
        opens.push_back({root, view, path});
        auto it = keys_.find({root, view, Fold(path)});
        // A null key tells the lookup that the place has no such key.
        if (it == keys_.end()) return nullptr;
        // The Key refers into keys_, so the registry must outlive every key it returns.
        return std::make_unique<Key>(*this, it->second);
    }

    std::vector<Open> opens;
    // Tests expect this to be back at 0 after each lookup, including lookups that throw.
    int openKeys = 0;
    // The capacity of the data buffer passed to each QueryData call, in call order.
    std::vector<size_t> buffersOffered;

private:
    class Key : public RegistryKey {
    public:
        Key(FakeRegistry& r, Values& v) : registry_(r), values_(v) { ++registry_.openKeys; }
        ~Key() override { --registry_.openKeys; }

        // The size is taken before any rewrite, which mimics another program changing the value
        // between the two reads. In the "unreadable" row, 8 bytes are reported for "C:\a", then
        // the data becomes 22 bytes.
        bool QuerySize(const AnsiString& name, std::uint32_t& size) override {
            auto it = values_.find(Fold(name));
            if (it == values_.end()) return false;
            size = static_cast<std::uint32_t>(it->second.data.size());
            if (it->second.rewrittenAfterSizeQuery) it->second.data = *it->second.rewrittenAfterSizeQuery;
            return true;
        }
        // data.size() on entry is the caller's buffer capacity. The read fails when the stored
        // bytes no longer fit. Otherwise data is replaced by the stored bytes, which may be fewer
        // than the capacity, as in the "shrank" case.
        bool QueryData(const AnsiString& name, std::uint32_t& type, std::string& data) override {
            registry_.buffersOffered.push_back(data.size());
            auto it = values_.find(Fold(name));
            if (it == values_.end() || it->second.data.size() > data.size()) return false;
            type = it->second.type;
            data = it->second.data;
            return true;
        }

    private:
        FakeRegistry& registry_;
        Values& values_;
    };

    // Keyed by root, view and folded path, so the same path under another view or root is a
    // separate key.
    std::map<std::tuple<RegistryRoot, RegistryView, std::string>, Values> keys_;
};

// InitText and AppPath are preset so that a test can tell whether the lookup overwrote them.
FormFields FieldsFor(const std::string& appName) {
    FormFields f;
    f.AppName = appName;
    f.InitText = DisplayText().Ansi("configured text");
    f.AppPath = "left over";
    return f;
}

}  // namespace

// The path is the prefix, then the app name trimmed of ASCII blanks and tabs, then "_is1". The
// name is decoded from code page 932, so a trail byte 0x5C stays part of its character, and the
// full-width space (0x81 0x40) is not trimmed.
TEST(LookupKeyPath, IsThePrefixTheTrimmedIdAndIs1) {
    ASSERT_EQ(kPrefix.size(), 52u);
    struct Case { std::string appName, path; } cases[] = {
        {"Game", kPrefix + "Game_is1"},
        {" \t Game \t ", kPrefix + "Game_is1"},                     // blanks and tabs go
        {"My  Game", kPrefix + "My  Game_is1"},                     // inner spaces stay
        {"\x81\x40Game\x81\x40", kPrefix + "　Game　_is1"},      // full-width spaces stay
        {"Publisher\\Game", kPrefix + "Publisher\\Game_is1"},       // one level deeper
        {"", kPrefix + "_is1"},
        {"\x83\x5C\x95\x5C", kPrefix + "ソ表_is1"},                // decoded from code page 932
    };
    for (const Case& c : cases) {
        FakeRegistry registry;
        FormFields f = FieldsFor(c.appName);
        LookupInstallation(f, registry, CodePage932());
        ASSERT_FALSE(registry.opens.empty());
        // With an empty registry every place is tried, so opens[0] is always the first place's
        // full-name path.
        EXPECT_EQ(registry.opens[0].path, c.path) << c.appName;
        // Trimming only shapes the key path; the form's own field keeps its blanks.
        EXPECT_EQ(f.AppName, c.appName) << "the field itself is not trimmed";
    }
}

TEST(LookupKeyPath, AFullWidthFramedIdDoesNotFindTheBareIdsKey) {
    FakeRegistry registry;
    registry.SetValue(registry.AddKey(HKLM, V32, kPrefix + "Game_is1"), kValue, {kRegSz, U16(u"C:\\Game")});
    FormFields f = FieldsFor("\x81\x40Game\x81\x40");
    EXPECT_FALSE(LookupInstallation(f, registry, CodePage932()));
}

// Inno Setup's shortened names; every CRC here was computed independently
// (Python's zlib.crc32 of the id's bytes).
TEST(LookupKeyPath, LongIdsAlsoTryInnoSetupsShortenedName) {
    const std::string guid = "{4F1C2A9E-77B3-4D1A-9E0C-3B5D6A7F8E21}";
    // The 38-character GUID plus "_TamsorkDe" gives the 48-character head that every shortened
    // name keeps.
    const std::string head = guid + "_TamsorkDe";  // the first 48 characters
    ASSERT_EQ(head.size(), 48u);
    // Ids of 57 characters yield one path. Longer all-ASCII ids below 0x7F also yield the head,
    // '~' and eight upper-case hex digits of the CRC.
    struct Case { std::string id; std::optional<std::string> shortName; } cases[] = {
        {guid + "_TamsorkDemoGame_De", std::nullopt},            // 57: kept whole
        {guid + "_TamsorkDemoGame_Del", head + "~61973A8D"},     // 58
        {guid + "_TamsorkDemoGame_Delux", head + "~056E3861"},   // leading zero digit kept
        {guid + "_TamsorkDemoGame~Deluxe", head + "~BCA07784"},  // 0x7E is still plain
        {guid + "_TamsorkDemoGame\x7F" "Deluxe", std::nullopt},  // 0x7F: never shortened
        {guid + "_TamsorkDemoGame_ゲーム", std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected{kPrefix + c.id + "_is1"};
        if (c.shortName) expected.push_back(kPrefix + *c.shortName + "_is1");
        // The full name always comes first and the shortened name, when there is one, second.
        EXPECT_EQ(UninstallKeyPaths(c.id), expected) << c.id.size() << " " << c.id;
    }
}

TEST(LookupSearch, TriesEachPlaceFullNameThenShortNameAndReportsNotInstalled) {
    const std::string id = "{4F1C2A9E-77B3-4D1A-9E0C-3B5D6A7F8E21}_TamsorkDemoGame_Del";
    const std::string full = kPrefix + id + "_is1";
    const std::string shortened = kPrefix + "{4F1C2A9E-77B3-4D1A-9E0C-3B5D6A7F8E21}_TamsorkDe~61973A8D_is1";
    FakeRegistry registry;
    // The 58 characters of the id are counted after trimming, so the surrounding blanks do not
    // stop the shortened name from being tried.
    FormFields f = FieldsFor("  " + id + "\t");

    EXPECT_FALSE(LookupInstallation(f, registry, CodePage932()));
    // The places come in this order: HKLM View32, HKLM View64, then HKCU Shared. Within each place
    // the full name is tried before the short name, giving 3 × 2 = 6 opens.
    std::vector<FakeRegistry::Open> expected{
        {HKLM, V32, full}, {HKLM, V32, shortened}, {HKLM, V64, full},
        {HKLM, V64, shortened}, {HKCU, Shared, full}, {HKCU, Shared, shortened},
    };
    EXPECT_EQ(registry.opens, expected);
    // When nothing is found, the "left over" path is cleared and InitText is replaced by the
    // notice.
    EXPECT_EQ(f.AppPath, "");
    EXPECT_EQ(f.InitText, DisplayText().Utf8(kNotice));
}

// The list the checker prints is the lookup's own: the keys a lookup that
// finds nothing opens, in the order it opens them.
TEST(LookupSearch, UninstallKeysListsTheKeysTheLookupOpensInItsOrder) {
    // "Short.Id" yields one path per place, and 60 'L's yield two, so both list shapes are checked
    // against the real opens.
    for (std::string id : {std::string("Short.Id"), std::string(60, 'L')}) {
        FakeRegistry registry;
        FormFields f = FieldsFor(id);
        EXPECT_FALSE(LookupInstallation(f, registry, CodePage932()));
        std::vector<FakeRegistry::Open> listed;
        for (const UninstallKey& k : UninstallKeys(id)) listed.push_back({k.root, k.view, k.path});
        EXPECT_EQ(listed, registry.opens) << id;
        // The places that the checker lists installs of: the same, in the same order.
        std::vector<FakeRegistry::Open> places;
        // UninstallPlaces paths lack the trailing backslash, so appending "\", the id and "_is1"
        // must rebuild exactly the full-name opens.
        for (const UninstallKey& k : UninstallPlaces()) places.push_back({k.root, k.view, k.path + "\\" + id + "_is1"});
        std::vector<FakeRegistry::Open> fullNames;
        for (const FakeRegistry::Open& o : registry.opens)
            if (o.path == kPrefix + id + "_is1") fullNames.push_back(o);
        EXPECT_EQ(places, fullNames) << id;
    }
}

// The opens count shows how many places were tried before one opened. Keys under HKCU View32 or
// View64 are never looked at, so that row fails after the three usual places.
TEST(LookupSearch, TheFirstPlaceWhoseKeyOpensWins) {
    const std::string key = kPrefix + "Game_is1";
    struct Case {
        std::vector<std::pair<RegistryRoot, RegistryView>> present;
        std::string found;
        size_t opens;
    } cases[] = {
        {{{HKLM, V32}, {HKLM, V64}, {HKCU, Shared}}, "hklm32", 1},
        {{{HKLM, V64}, {HKCU, Shared}}, "hklm64", 2},
        {{{HKCU, Shared}}, "hkcu", 3},
        // Keys in places we don't look are not found.
        {{{HKCU, V32}, {HKCU, V64}}, "", 3},
    };
    // Each place stores a distinct path, so AppPath shows which key was read.
    auto name = [](RegistryRoot r, RegistryView v) {
        return std::u16string(r == HKCU ? u"hkcu" : v == V32 ? u"hklm32" : u"hklm64");
    };
    for (const Case& c : cases) {
        FakeRegistry registry;
        for (auto [root, view] : c.present)
            registry.SetValue(registry.AddKey(root, view, key), kValue, {kRegSz, U16(name(root, view))});
        FormFields f = FieldsFor("Game");
        bool enabled = LookupInstallation(f, registry, CodePage932());
        EXPECT_EQ(enabled, !c.found.empty()) << c.found;
        EXPECT_EQ(f.AppPath, c.found);
        EXPECT_EQ(registry.opens.size(), c.opens) << c.found;
        EXPECT_EQ(registry.openKeys, 0);
    }
}

// The 60-character id's key exists only under its shortened name in HKCU, so it opens on the sixth
// and last try.
TEST(LookupSearch, TheShortenedNameIsFoundInItsPlace) {
    const std::string id = "{4F1C2A9E-77B3-4D1A-9E0C-3B5D6A7F8E21}_TamsorkDemoGame_Delux";
    FakeRegistry registry;
    registry.SetValue(registry.AddKey(HKCU, Shared, kPrefix + "{4F1C2A9E-77B3-4D1A-9E0C-3B5D6A7F8E21}_TamsorkDe~056E3861_is1"),
                      kValue, {kRegSz, U16(u"C:\\Users\\u\\AppData\\Local\\Programs\\Game")});
    FormFields f = FieldsFor(id);
    EXPECT_TRUE(LookupInstallation(f, registry, CodePage932()));
    EXPECT_EQ(f.AppPath, "C:\\Users\\u\\AppData\\Local\\Programs\\Game");
}

// Once a key opens, its content decides: a later place is not consulted even
// when the first key's value is missing or unreadable.
TEST(LookupSearch, TheFirstKeyDecidesEvenWhenItsValueIsMissingOrBad) {
    const std::string key = kPrefix + "Game_is1";
    {
        FakeRegistry registry;
        // The first key has no value at all. The lookup still returns true with an empty AppPath,
        // after a single open.
        registry.AddKey(HKLM, V32, key);
        registry.SetValue(registry.AddKey(HKLM, V64, key), kValue, {kRegSz, U16(u"C:\\Other")});
        FormFields f = FieldsFor("Game");
        EXPECT_TRUE(LookupInstallation(f, registry, CodePage932()));
        EXPECT_EQ(f.AppPath, "");
        EXPECT_EQ(registry.opens.size(), 1u);
    }
    {
        FakeRegistry registry;
        // HKLM View32 is absent, so the View64 key decides. Its DWORD makes the read throw before
        // HKCU is ever opened, giving 2 opens.
        registry.SetValue(registry.AddKey(HKLM, V64, key), kValue, {kRegDword, Bytes("\1\0\0\0", 4)});
        registry.SetValue(registry.AddKey(HKCU, Shared, key), kValue, {kRegSz, U16(u"C:\\Other")});
        FormFields f = FieldsFor("Game");
        EXPECT_THROW(LookupInstallation(f, registry, CodePage932()), ERegistryException);
        EXPECT_EQ(f.AppPath, "");
        EXPECT_EQ(registry.opens.size(), 2u);
        EXPECT_EQ(registry.openKeys, 0) << "the key is closed when the read throws";
    }
}

// The four outcomes after the lookup.
TEST(LookupOutcome, EveryRowOfTheStateTable) {
    // Every row puts its key at HKLM View32, the first place, so that key alone decides the row.
    const std::string key = kPrefix + "Game_is1";
    struct Case {
        const char* what;
        bool keyPresent;
        std::optional<FakeValue> value;
        bool enabled;
        std::string appPath;
        bool notice;
        const char* error;  // message of the ERegistryException, if one
    } cases[] = {
        {"non-empty string", true, FakeValue{kRegSz, U16(u"D:\\Games\\Demo\0", 14)}, true, "D:\\Games\\Demo", false, nullptr},
        {"value missing", true, std::nullopt, true, "", false, nullptr},
        {"size 0", true, FakeValue{kRegSz, ""}, true, "", false, nullptr},
        {"empty string", true, FakeValue{kRegSz, U16(u"\0", 1)}, true, "", false, nullptr},
        {"no key", false, std::nullopt, false, "", true, nullptr},
        {"wrong type", true, FakeValue{kRegDword, Bytes("\x2A\0\0\0", 4)}, false, "", false,
         "'Inno Setup: App Path' のデータ型が不正です"},
        {"unreadable", true, FakeValue{kRegSz, U16(u"C:\\a"), U16(u"C:\\a\\longer")}, false, "", false,
         "'Inno Setup: App Path' の取得に失敗しました"},
    };
    for (const Case& c : cases) {
        FakeRegistry registry;
        if (c.keyPresent) {
            FakeRegistry::Values& k = registry.AddKey(HKLM, V32, key);
            if (c.value) registry.SetValue(k, kValue, *c.value);
        }
        FormFields f = FieldsFor("Game");
        // Starts at false, so rows that throw are compared as not enabled.
        bool enabled = false;
        // For the rows that throw, the message is compared in full, including the quoted value
        // name.
        if (c.error) {
            try {
                enabled = LookupInstallation(f, registry, CodePage932());
                ADD_FAILURE() << c.what << ": no exception";
            } catch (const ERegistryException& e) {
                EXPECT_STREQ(e.what(), c.error) << c.what;
            }
        } else {
            enabled = LookupInstallation(f, registry, CodePage932());
        }
        EXPECT_EQ(enabled, c.enabled) << c.what;
        EXPECT_EQ(f.AppPath, c.appPath) << c.what;
        // Only the "no key" row replaces InitText; the rows that throw keep the configured text.
        EXPECT_EQ(f.InitText, c.notice ? DisplayText().Utf8(kNotice) : DisplayText().Ansi("configured text")) << c.what;
        EXPECT_EQ(registry.openKeys, 0) << c.what;
    }
}

// Missing values and empty data of any type read as "" without a second read. REG_SZ and
// REG_EXPAND_SZ are decoded from UTF-16LE up to the first NUL unit, drop an odd last byte, map a
// lone surrogate to U+FFFD, and come back as UTF-8. Non-empty data of any other type throws.
TEST(ReadRegistryString, TakesStringsAsStoredAndRejectsOtherTypes) {
    struct Case {
        const char* what;
        std::optional<FakeValue> value;
        std::string result;
        const char* error;
    } cases[] = {
        {"missing", std::nullopt, "", nullptr},
        {"REG_SZ", FakeValue{kRegSz, U16(u"C:\\Games\\Demo\0", 14)}, "C:\\Games\\Demo", nullptr},
        {"no terminating NUL", FakeValue{kRegSz, U16(u"C:\\Games\\Demo")}, "C:\\Games\\Demo", nullptr},
        {"NUL in the middle", FakeValue{kRegSz, U16(u"C:\\A\0B\0", 7)}, "C:\\A", nullptr},
        {"a zero byte of a character is no NUL", FakeValue{kRegSz, U16(u"C:\\\u0100\u2000\0", 6)},
         "C:\\\u0100\u2000", nullptr},
        {"odd size: the last byte is no character", FakeValue{kRegSz, U16(u"C:\\Demo") + "\x41"}, "C:\\Demo", nullptr},
        {"trailing backslash", FakeValue{kRegSz, U16(u"C:\\Demo\\\0", 9)}, "C:\\Demo\\", nullptr},
        {"Japanese text", FakeValue{kRegSz, U16(u"C:\\ゲーム\\表\0", 9)}, "C:\\ゲーム\\表", nullptr},
        {"characters outside code page 932", FakeValue{kRegSz, U16(u"C:\\Café\\한\\𠮷\0", 13)},
         "C:\\Café\\한\\𠮷", nullptr},
        {"a surrogate alone", FakeValue{kRegSz, U16(u"C:\\\xD842x")}, "C:\\\uFFFDx", nullptr},
        {"REG_EXPAND_SZ unexpanded", FakeValue{kRegExpandSz, U16(u"%SystemRoot%\\Demo\0", 18)}, "%SystemRoot%\\Demo", nullptr},
        {"empty REG_BINARY", FakeValue{kRegBinary, ""}, "", nullptr},
        {"empty REG_DWORD", FakeValue{kRegDword, ""}, "", nullptr},
        {"shrank between the reads", FakeValue{kRegSz, U16(u"C:\\Longer\0", 10), U16(u"C:\\L\0", 5)}, "C:\\L", nullptr},
        {"REG_DWORD", FakeValue{kRegDword, Bytes("\1\0\0\0", 4)}, "", "'Inno Setup: App Path' のデータ型が不正です"},
        {"REG_BINARY", FakeValue{kRegBinary, U16(u"C:\\Demo")}, "", "'Inno Setup: App Path' のデータ型が不正です"},
        {"REG_MULTI_SZ", FakeValue{kRegMultiSz, U16(u"C:\\Demo\0\0", 9)}, "", "'Inno Setup: App Path' のデータ型が不正です"},
        {"REG_NONE", FakeValue{kRegNone, U16(u"C:\\Demo")}, "", "'Inno Setup: App Path' のデータ型が不正です"},
        {"grew between the reads", FakeValue{kRegSz, U16(u"C:\\A\0", 5), U16(u"C:\\Longer\0", 10)}, "",
         "'Inno Setup: App Path' の取得に失敗しました"},
    };
    for (const Case& c : cases) {
        FakeRegistry registry;
        FakeRegistry::Values& k = registry.AddKey(HKLM, V32, "k");
        if (c.value) registry.SetValue(k, kValue, *c.value);
        std::unique_ptr<RegistryKey> key = registry.OpenKey(HKLM, V32, "k");
        ExpectRead(*key, kValue, c.result, c.error, c.what);
        // The data read goes into a buffer of exactly the size first reported.
        if (c.value && !c.value->data.empty()) {
            ASSERT_EQ(registry.buffersOffered.size(), 1u) << c.what;
            EXPECT_EQ(registry.buffersOffered[0], c.value->data.size()) << c.what;
        } else {
            EXPECT_TRUE(registry.buffersOffered.empty()) << c.what << ": no second read";
        }
    }
}

// The value's name reaches the message as UTF-8, in a single piece.
TEST(ReadRegistryString, TheMessageNamesTheValueAsUtf8) {
    FakeRegistry registry;
    registry.SetValue(registry.AddKey(HKLM, V32, "k"), "ゲーム", {kRegDword, Bytes("\1\0\0\0", 4)});
    std::unique_ptr<RegistryKey> key = registry.OpenKey(HKLM, V32, "k");
    try {
        ReadRegistryString(*key, "ゲーム");
        FAIL() << "no exception";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message().Pieces(),
                  (std::vector<DisplayText::Piece>{{false, "'ゲーム' のデータ型が不正です"}}));
    }
}
