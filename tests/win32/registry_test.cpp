// TRegistry and the lookup against the real (Wine) registry. The keys are
// made here, with the writing functions the program itself never calls, and
// removed again.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "win32/codepage.h"
#include "core/errors.h"
#include "core/lookup.h"
#include "win32/registry.h"
#include "test_registry.h"
#include "../registry_read_check.h"
#include "../utf16_bytes.h"

using namespace tamsork;
using namespace tamsork::test;

namespace {

std::string Bytes(const char* s, size_t n) { return std::string(s, n); }

using tamsork::test::U16;

// Sets InitText to a known value so a test can see whether the lookup changed it: a found game
// leaves it as "configured", and an absent one replaces it with the not-installed message.
FormFields FieldsFor(const std::string& appName) {
    FormFields f;
    f.AppName = appName;
    f.InitText = DisplayText().Ansi("configured");
    return f;
}

}  // namespace

TEST(TRegistry, ReadsValuesByTheLookupsRule) {
    // The expected error text and conversions assume the system ANSI code page is 932, and under
    // any other locale every case would fail, so the test stops here instead.
    ASSERT_EQ(GetACP(), 932u) << "the tests run with the Japanese locale";
    struct Case {
        const char* what;
        DWORD type;
        std::string stored;  // UTF-16 bytes, stored exactly so
        std::string read;
        const char* error;
    } cases[] = {
        {"Japanese text", REG_SZ, U16(u"C:\\ゲーム\\表示\0", 10), "C:\\ゲーム\\表示", nullptr},
        {"characters outside code page 932", REG_SZ, U16(u"C:\\Café\\한\\𠮷\0", 13), "C:\\Café\\한\\𠮷", nullptr},
        {"REG_EXPAND_SZ", REG_EXPAND_SZ, U16(u"%SystemRoot%\\Games\0", 19), "%SystemRoot%\\Games", nullptr},
        {"zero bytes", REG_SZ, "", "", nullptr},
        {"zero bytes of REG_BINARY", REG_BINARY, "", "", nullptr},
        {"no terminating NUL", REG_SZ, U16(u"C:\\Games\\Demo"), "C:\\Games\\Demo", nullptr},
        {"NUL in the middle", REG_SZ, U16(u"C:\\Games\0Demo\0", 14), "C:\\Games", nullptr},
        {"a zero byte of a character is no NUL", REG_SZ, U16(u"C:\\\u0100\0", 4), "C:\\\u0100", nullptr},
        {"odd size", REG_SZ, U16(u"C:\\Demo") + "A", "C:\\Demo", nullptr},
        {"trailing backslash", REG_SZ, U16(u"C:\\Games\\Demo\\\0", 15), "C:\\Games\\Demo\\", nullptr},
        {"REG_DWORD", REG_DWORD, Bytes("\x2A\0\0\0", 4), "", "'Inno Setup: App Path' のデータ型が不正です"},
        {"REG_BINARY", REG_BINARY, U16(u"C:\\Games"), "", "'Inno Setup: App Path' のデータ型が不正です"},
    };
    // A single key is made for all cases, in the 32-bit HKLM view, and the lookup opens it under
    // kUninstall with "_is1" appended to the id.
    const std::string id = TestId("values");
    TestKey made(kHklm32, id);
    TRegistry registry;
    for (const Case& c : cases) {
        // Each round overwrites the same value with a new type and new bytes, and the key is
        // opened again afterwards, so each read sees only the current case.
        made.SetWide(L"Inno Setup: App Path", c.type, c.stored);
        std::unique_ptr<RegistryKey> key =
            registry.OpenKey(RegistryRoot::LocalMachine, RegistryView::View32, kUninstall + "\\" + id + "_is1");
        ASSERT_TRUE(key) << c.what;
        ExpectRead(*key, kValue, c.read, c.error, c.what);
    }
    // Reopened after the loop to show that a value never written reads as an empty string rather
    // than as an error.
    std::unique_ptr<RegistryKey> key =
        registry.OpenKey(RegistryRoot::LocalMachine, RegistryView::View32, kUninstall + "\\" + id + "_is1");
    EXPECT_EQ(ReadRegistryString(*key, "Inno Setup: no such value"), "");
}

// Each place gets a key made only there, which is then opened in every place; it must open exactly
// where it was made, compared by the Place entry's address, so a view that also sees another
// view's keys fails.
TEST(TRegistry, OpensEachPlaceInItsOwnView) {
    for (const Place& p : kPlaces) {
        const std::string id = TestId("view");
        TestKey made(p, id);
        TRegistry registry;
        for (const Place& q : kPlaces) {
            bool opens = registry.OpenKey(q.registryRoot, q.view, kUninstall + "\\" + id + "_is1") != nullptr;
            EXPECT_EQ(opens, &p == &q) << "made in " << p.name << ", opened in " << q.name;
        }
    }
}

// A 64-bit process sees the 64-bit view without a flag, so only the mask
// itself shows what the 32-bit build asks for. KEY_READ (0x20019): a
// standard user may not have more on HKLM.
TEST(TRegistry, AsksForReadingOnlyAndTheViewsFlag) {
    EXPECT_EQ(RegistryAccess(RegistryView::View32), 0x20019u | 0x0200u);
    EXPECT_EQ(RegistryAccess(RegistryView::View64), 0x20019u | 0x0100u);
    EXPECT_EQ(RegistryAccess(RegistryView::Shared), 0x20019u);
}

// The app name is padded with a leading space and a trailing tab, so the lookup must trim it to
// find the key, and the stored trailing NUL must not reach AppPath.
TEST(Lookup, FindsTheGameInEachPlace) {
    for (const Place& p : kPlaces) {
        const std::string id = TestId("game");
        TestKey made(p, id);
        made.Set(kValue, REG_SZ, std::string("C:\\Games\\") + p.name + std::string(1, '\0'));
        TRegistry registry;
        FormFields f = FieldsFor(" " + id + "\t");
        EXPECT_TRUE(LookupInstallation(f, registry, SystemCodePage())) << p.name;
        EXPECT_EQ(f.AppPath, std::string("C:\\Games\\") + p.name);
        EXPECT_EQ(f.InitText, DisplayText().Ansi("configured"));
    }
}

TEST(Lookup, FindsAJapaneseIdAndReadsAFolderOutsideCodePage932) {
    // The id as init.ini writes it, in code page 932 (ゲーム); the key made
    // by the system from the same bytes in the test's code page, 932.
    const std::string id = TestId("game") + "\x83\x51\x81\x5B\x83\x80";
    // The value holds characters that code page 932 cannot represent, and AppPath must still
    // receive them whole.
    TestKey made(kHklm32, id);
    made.SetWide(L"Inno Setup: App Path", REG_SZ, U16(u"C:\\Café 한\\𠮷\0", 13));
    TRegistry registry;
    FormFields f = FieldsFor(id);
    EXPECT_TRUE(LookupInstallation(f, registry, CodePage932()));
    EXPECT_EQ(f.AppPath, "C:\\Café 한\\𠮷");
}

TEST(Lookup, FindsInnoSetupsShortenedKeyOfALongIdAndADeeperPath) {
    // CRC-32 of the id computed by Python's zlib.crc32.
    const std::string id = "{4F1C2A9E-77B3-4D1A-9E0C-3B5D6A7F8E21}_TamsorkDemoGame_Delux";
    // The key's name is shorter than the id and ends with a tilde and eight hex digits, so the
    // lookup only finds it in HKCU by deriving the same shortened name from the long id.
    TestKey shortened(kHkcu, "{4F1C2A9E-77B3-4D1A-9E0C-3B5D6A7F8E21}_TamsorkDe~056E3861");
    shortened.Set(kValue, REG_SZ, Bytes("C:\\Short\0", 9));
    // An id containing a backslash names a key one level below kUninstall, made here in the 64-bit
    // HKLM view.
    const std::string deeper = TestId("publisher") + "\\Game";
    TestKey nested(kHklm64, deeper);
    nested.Set(kValue, REG_SZ, Bytes("C:\\Nested\0", 10));

    TRegistry registry;
    FormFields f = FieldsFor(id);
    EXPECT_TRUE(LookupInstallation(f, registry, SystemCodePage()));
    EXPECT_EQ(f.AppPath, "C:\\Short");
    FormFields g = FieldsFor(deeper);
    EXPECT_TRUE(LookupInstallation(g, registry, SystemCodePage()));
    EXPECT_EQ(g.AppPath, "C:\\Nested");
}

TEST(Lookup, LeavesTheRegistryAsItWas) {
    TestKey present(kHklm64, TestId("present"));
    present.Set(kValue, REG_EXPAND_SZ, Bytes("%ProgramFiles%\\Game\0", 20));
    // The uninstall keys are dumped before and after one failed and one successful lookup, so any
    // key or value the lookup makes or changes shows up as a difference.
    const std::string before = DumpUninstallKeys();
    // Without the values in the dump, equal dumps would prove nothing about values being left
    // alone.
    ASSERT_NE(before.find("%ProgramFiles%\\Game"), std::string::npos) << "the dump sees the values";

    TRegistry registry;
    FormFields absent = FieldsFor(TestId("absent"));
    EXPECT_FALSE(LookupInstallation(absent, registry, SystemCodePage()));
    // A failed lookup replaces InitText with the not-installed message.
    EXPECT_EQ(absent.InitText, DisplayText().Utf8("ゲームがインストールされていません"));
    FormFields found = FieldsFor(TestId("present"));
    EXPECT_TRUE(LookupInstallation(found, registry, SystemCodePage()));
    EXPECT_EQ(found.AppPath, "%ProgramFiles%\\Game");

    EXPECT_EQ(DumpUninstallKeys(), before);
}
