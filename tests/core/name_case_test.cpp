/*
 * Tests SameName and UpperName, which compare names without regard to case. Only one-to-one case
 * mappings count, so "ß" is not "SS", and composed and decomposed kana differ. The file also tests
 * the SHA-256 helpers against known digests, both for whole strings and for data added in pieces.
 */
#include "core/name_case.h"

#include <gtest/gtest.h>

#include "core/sha256.h"

namespace tamsork {
namespace {

TEST(SameName, ComparesAsWindowsFileSystemsDo) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Game.EXE", "game.exe", true},
        {"ＳＥ001.wav", "ｓｅ001.wav", true},        // full-width letters
        {"ÄÖÜ.txt", "äöü.txt", true},                // Latin-1
        {"Ωμέγα", "ΩΜΈΓΑ", true},                    // Greek
        {"Привет", "пРИВЕТ", true},                   // Cyrillic
        {"ß", "SS", false},                           // no full mappings
        {"が", "か\xE3\x82\x99", false},              // composed and decomposed differ
        {"データ", "データ", true},
        {"a", "b", false},
        {"ﾃﾞｰﾀ", "データ", false},                    // half-width kana are other characters
    };
    for (const Case& c : cases) EXPECT_EQ(SameName(c.a, c.b), c.same) << c.a << " / " << c.b;
    // Full-width and ASCII letters are upper-cased, and digits stay as they are.
    EXPECT_EQ(UpperName("ｓｅ001.wav"), "ＳＥ001.WAV");
}

TEST(Sha256, GivesTheKnownHashes) {
    EXPECT_EQ(Sha256Of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::unique_ptr<Sha256> hash = NewSha256();
    ASSERT_TRUE(hash);
    // In pieces, across the block size, and anew after Hex.
    std::string million(1000000, 'a');
    // Chunks of 999 bytes cross the 64-byte block boundary at uneven offsets. The last chunk is
    // the remainder, 1,000,000 − 999 × 1001 = 1 byte.
    for (size_t at = 0; at < million.size(); at += 999) hash->Add(million.data() + at, std::min<size_t>(999, million.size() - at));
    EXPECT_EQ(hash->Hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // After Hex the hash starts anew, so "abc" alone gives its own known digest.
    hash->Add("abc", 3);
    EXPECT_EQ(hash->Hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tamsork
