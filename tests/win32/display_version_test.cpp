// The uninstall entry's DisplayVersion, set after an update against the real
// (Wine) registry, in test keys of each place.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/errors.h"
#include "win32/display_version.h"
#include "win32/registry.h"
#include "test_registry.h"
#include "../utf16_bytes.h"

using namespace tamsork;
using namespace tamsork::test;

namespace {

const std::string kFolder = "C:\\Games\\Demo";

std::string Sz(std::u16string_view text) { return U16(text) + std::string(2, '\0'); }

// The value in the test key of id in place p, as type:bytes; "absent" when
// it is not there, "no key" when the key isn't.
std::string ValueIn(const Place& p, const std::string& id) {
    HKEY key = nullptr;
    const std::wstring path = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" +
                              std::wstring(id.begin(), id.end()) + L"_is1";
    if (RegOpenKeyExW(p.root, path.c_str(), 0, KEY_READ | p.viewFlag, &key) != ERROR_SUCCESS) return "no key";
    std::string data(1024, '\0');
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    const LONG rc = RegQueryValueExW(key, L"DisplayVersion", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return "absent";
    data.resize(size);
    return std::to_string(type) + ":" + data;
}

std::string Expected(DWORD type, const std::string& bytes) { return std::to_string(type) + ":" + bytes; }

}  // namespace

TEST(DisplayVersion, TellsAShowableVersion) {
    const struct {
        std::string version;
        bool showable;
    } cases[] = {
        {"1.2", true},
        {"2.0.1 (Steam 版)", true},
        {std::string(64, '9'), true},
        {std::string(65, '9'), false},
        {[] { std::string s; for (int i = 0; i < 64; ++i) s += "版"; return s; }(), true},
        {[] { std::string s; for (int i = 0; i < 32; ++i) s += "𠮷"; return s; }(), true},  // pairs count once
        {"", false},
        {"1.2\r\n", false},
        {"1.2\tbeta", false},
        {std::string("1.2\0x", 5), false},
        {"1.2\x7F", false},
        {"1.2\xC2\x85", false},  // NEL, a control character above ASCII
        {"1.2\xFF", false},      // not UTF-8
        {"1.2\xE7\x89", false},  // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(ShowableVersion(c.version), c.showable) << c.version;
}

// The write lands in the entry the lookup finds, in its root and view, and
// only on a string value that is there already.
TEST(DisplayVersion, SetsOnlyAnExistingStringOfTheFoundEntry) {
    const struct Row {
        const char* what;
        DWORD type;             // of the value before; REG_NONE: no value
        std::string before;     // its bytes
        std::string folder;     // the entry's App Path
        VersionMark::What mark;
        bool written;
    } rows[] = {
        {"an older version: set", REG_SZ, Sz(u"1.0"), kFolder, VersionMark::kSet, true},
        {"the folder spelt otherwise: set", REG_SZ, Sz(u"1.0"), "c:\\games\\demo\\", VersionMark::kSet, true},
        {"empty: set", REG_SZ, "", kFolder, VersionMark::kSet, true},
        {"the version already", REG_SZ, Sz(u"1.2"), kFolder, VersionMark::kAlready, false},
        {"no value: not made", REG_NONE, "", kFolder, VersionMark::kNoValue, false},
        {"REG_EXPAND_SZ: left", REG_EXPAND_SZ, Sz(u"1.0"), kFolder, VersionMark::kNoValue, false},
        {"REG_DWORD: left", REG_DWORD, std::string("\x01\0\0\0", 4), kFolder, VersionMark::kNoValue, false},
        {"another folder's entry: left", REG_SZ, Sz(u"1.0"), "C:\\Games\\Other", VersionMark::kNoEntry, false},
        {"an entry naming no folder: left", REG_SZ, Sz(u"1.0"), "", VersionMark::kNoEntry, false},
    };
    for (const Place& p : kPlaces) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(p.name) + ": " + row.what);
            const std::string id = TestId("shown");
            TestKey made(p, id);
            made.Set(kValue, REG_SZ, row.folder + std::string(1, '\0'));
            if (row.type != REG_NONE) made.SetWide(L"DisplayVersion", row.type, row.before);
            TRegistry registry;
            EXPECT_EQ(MarkDisplayVersion(registry, id, kFolder, "1.2").what, row.mark);
            EXPECT_EQ(ValueIn(p, id), row.written ? Expected(REG_SZ, Sz(u"1.2"))
                                      : row.type == REG_NONE ? "absent"
                                                             : Expected(row.type, row.before));
        }
    }
}

// The 32-bit view is looked in first: its entry is the one set, and the
// same id's key in the 64-bit view keeps its value; a version outside
// code page 932 is written as it is.
TEST(DisplayVersion, WritesInTheViewWhereTheEntryWasFound) {
    const std::string id = TestId("views");
    TestKey in32(kHklm32, id);
    TestKey in64(kHklm64, id);
    for (TestKey* k : {&in32, &in64}) {
        k->Set(kValue, REG_SZ, kFolder + std::string(1, '\0'));
        k->SetWide(L"DisplayVersion", REG_SZ, Sz(u"1.0"));
    }
    TRegistry registry;
    EXPECT_EQ(MarkDisplayVersion(registry, id, kFolder, "1.2 한").what, VersionMark::kSet);
    EXPECT_EQ(ValueIn(kHklm32, id), Expected(REG_SZ, Sz(u"1.2 한")));
    EXPECT_EQ(ValueIn(kHklm64, id), Expected(REG_SZ, Sz(u"1.0")));
}

TEST(DisplayVersion, WritesNothingWithoutAnEntryOrAShowableVersion) {
    const std::string id = TestId("unfit");
    TestKey made(kHkcu, id);
    made.Set(kValue, REG_SZ, kFolder + std::string(1, '\0'));
    made.SetWide(L"DisplayVersion", REG_SZ, Sz(u"1.0"));
    const std::string before = DumpUninstallKeys();
    TRegistry registry;
    for (const std::string& version : {std::string(65, '1'), std::string("1.2\n"), std::string()})
        EXPECT_EQ(MarkDisplayVersion(registry, id, kFolder, version).what, VersionMark::kUnfit) << version;
    EXPECT_EQ(MarkDisplayVersion(registry, TestId("absent"), kFolder, "1.2").what, VersionMark::kNoEntry);
    EXPECT_EQ(DumpUninstallKeys(), before);
}

// A write that fails is told with the system's reason; the other outcomes
// tell nothing.
TEST(DisplayVersion, AFailedWriteIsTold) {
    const std::string id = TestId("refused");
    TestKey made(kHklm64, id);
    made.Set(kValue, REG_SZ, kFolder + std::string(1, '\0'));
    made.SetWide(L"DisplayVersion", REG_SZ, Sz(u"1.0"));
    TRegistry registry;
    UninstallKey asked{};
    const VersionMark mark = MarkDisplayVersion(
        registry, id, kFolder, "1.2", [&](const UninstallKey& key, const std::string& name, const std::string& value) {
            asked = key;
            EXPECT_EQ(name, "DisplayVersion");
            EXPECT_EQ(value, "1.2");
            return static_cast<LONG>(ERROR_ACCESS_DENIED);
        });
    EXPECT_EQ(mark.what, VersionMark::kFailed);
    EXPECT_EQ(mark.error, ERROR_ACCESS_DENIED);
    EXPECT_EQ(asked.root, RegistryRoot::LocalMachine);
    EXPECT_EQ(asked.view, RegistryView::View64);
    EXPECT_EQ(ValueIn(kHklm64, id), Expected(REG_SZ, Sz(u"1.0")));
    const std::string told = VersionMarkText(mark, "1.2").Raw();
    EXPECT_EQ(told.rfind("Windows のアプリの一覧に出るこのゲームのバージョンを、1.2 に書き換えられませんでした（", 0), 0u)
        << told;
    EXPECT_NE(told.find("）。ゲームのファイルはバージョン 1.2 になっていて、このまま遊べます。"), std::string::npos) << told;
    EXPECT_EQ(told.find("（）"), std::string::npos) << "the system's reason is given";
    for (VersionMark::What quiet : {VersionMark::kSet, VersionMark::kAlready, VersionMark::kNoEntry,
                                    VersionMark::kNoValue, VersionMark::kUnfit})
        EXPECT_TRUE(VersionMarkText({quiet}, "1.2").Empty());
}

// The real write opens an existing key only.
TEST(DisplayVersion, TheWriteMakesNoKey) {
    const std::string id = TestId("nokey");
    EXPECT_EQ(SetExistingString(RegistryRoot::CurrentUser, RegistryView::Shared, kUninstall + "\\" + id + "_is1",
                                "DisplayVersion", "1.2"),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ValueIn(kHkcu, id), "no key");
}
