// The one copier, on Wine's real files.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "core/sha256.h"
#include "win32/copier.h"
#include "win32/files.h"
#include "../folder_link.h"
#include "update_fixture.h"
#include "win32/widetext.h"

using namespace tamsork;
using namespace tamsork::test;

namespace {

// Each byte depends on its position, and the i >> 11 term shifts the pattern after every 2048
// bytes. For example, with seed 0, byte 1 is 13 and byte 2048 is 2048*13+1 cut to a char, so
// equal-sized chunks never repeat one another.
std::string Bytes(size_t size, char seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * 13 + (i >> 11));
    return s;
}

// If no hash object is available it returns a marker string; the tests compare only when their own
// hash exists.
std::string HashOf(const std::string& bytes) {
    std::unique_ptr<Sha256> hash = NewSha256();
    if (!hash) return "<no hash>";
    hash->Add(bytes.data(), bytes.size());
    return hash->Hex();
}

// Returns 0 when the attributes cannot be read; otherwise it joins the two halves of the FILETIME
// into a single count.
ULONGLONG LastWrite(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// Only the last-write time is set; the null arguments leave the creation and access times alone.
void SetLastWrite(const std::string& path, ULONGLONG when) {
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME t{static_cast<DWORD>(when), static_cast<DWORD>(when >> 32)};
    SetFileTime(h, nullptr, nullptr, &t);
    CloseHandle(h);
}

}  // namespace

TEST(Copier, ANewFileHoldsEveryByteItsSourcesTimeAndTheHashOfWhatWasWritten) {
    TempDir dir;
    std::unique_ptr<char[]> chunk(new char[kCopyChunk]);
    const ULONGLONG when = 131000000000000000ull;  // 2016
    // fullChunks is the number of between calls expected, one for each full chunk. For example,
    // kCopyChunk gives 1, kCopyChunk + 1 also gives 1, 3 * kCopyChunk + 5 gives 3, and the empty
    // file gives 0.
    struct Case { size_t size; int fullChunks; } cases[] = {
        {0, 0}, {1, 0}, {kCopyChunk - 1, 0}, {kCopyChunk, 1}, {kCopyChunk + 1, 1}, {3 * kCopyChunk + 5, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string source = dir.Path() + "s" + std::to_string(n), dest = dir.Path() + "d" + std::to_string(n);
        ++n;
        // n has already been incremented, so each case writes different bytes.
        const std::string bytes = Bytes(c.size, static_cast<char>(n));
        ASSERT_TRUE(WriteBytes(source, bytes));
        SetLastWrite(source, when);
        std::unique_ptr<Sha256> hash = NewSha256();
        std::atomic<std::uint64_t> written{0};
        int between = 0, allWritten = 0;
        CopyWatch watch;
        watch.hash = hash.get();
        watch.written = &written;
        watch.between = [&] { ++between; };
        watch.allWritten = [&] {
            ++allWritten;
            return DWORD{ERROR_SUCCESS};
        };
        FileHandle in = OpenToRead(source);
        ASSERT_TRUE(in.Valid());
        EXPECT_EQ(CopyToNewFile(in.Get(), dest, chunk.get(), kCopyChunk, watch), DWORD{ERROR_SUCCESS}) << c.size;
        EXPECT_EQ(ReadBytes(dest), bytes) << c.size;
        // The copy takes its last-write time from the source.
        EXPECT_EQ(LastWrite(dest), when) << c.size;
        EXPECT_EQ(written.load(), c.size);
        EXPECT_EQ(between, c.fullChunks) << c.size;
        // allWritten runs exactly once, even for an empty source.
        EXPECT_EQ(allWritten, 1);
        if (hash) {
            EXPECT_EQ(hash->Hex(), HashOf(bytes)) << c.size;
        }
    }
}

TEST(Copier, ACopyThatCanNotStandLeavesNothingAndATakenNameIsLeftAlone) {
    TempDir dir;
    std::unique_ptr<char[]> chunk(new char[kCopyChunk]);
    const std::string source = dir.Path() + "source", bytes = Bytes(2 * kCopyChunk + 7, 's');
    ASSERT_TRUE(WriteBytes(source, bytes));
    // Refused once every byte is in: nothing stays at the name.
    {
        FileHandle in = OpenToRead(source);
        CopyWatch watch;
        // An error from allWritten comes back from CopyToNewFile as its result.
        watch.allWritten = [] { return DWORD{ERROR_NOT_ENOUGH_MEMORY}; };
        EXPECT_EQ(CopyToNewFile(in.Get(), dir.Path() + "refused", chunk.get(), kCopyChunk, watch),
                  DWORD{ERROR_NOT_ENOUGH_MEMORY});
        // INVALID_FILE_ATTRIBUTES means the name does not exist, so the partly done copy was
        // removed.
        EXPECT_EQ(GetFileAttributesA((dir.Path() + "refused").c_str()), INVALID_FILE_ATTRIBUTES);
    }
    // A name that is taken, by a file or by a link to a folder outside:
    // refused, and nothing is written into either.
    const std::string taken = dir.Path() + "taken";
    ASSERT_TRUE(WriteBytes(taken, "theirs"));
    TempDir outside;
    const std::string canary = outside.Path() + "canary";
    ASSERT_TRUE(WriteBytes(canary, "outside"));
    const std::string link = dir.Path() + "link";
    // Path ends in a separator, which the link target drops. When the link cannot be made, the
    // link case is skipped.
    const bool linked = MakeFolderLink(Utf8ToWide(link), Utf8ToWide(outside.Path().substr(0, outside.Path().size() - 1)));
    for (const std::string& name : {taken, link}) {
        if (name == link && !linked) continue;
        FileHandle in = OpenToRead(source);
        // An empty CopyWatch has no hash and no callbacks to call.
        EXPECT_NE(CopyToNewFile(in.Get(), name, chunk.get(), kCopyChunk, CopyWatch{}), DWORD{ERROR_SUCCESS}) << name;
    }
    EXPECT_EQ(ReadBytes(taken), "theirs");
    // Only the canary is in the outside folder, so nothing was written through the link.
    EXPECT_EQ(List(outside.Path()), std::vector<std::string>{"canary"});
    EXPECT_EQ(ReadBytes(canary), "outside");
    // RemoveDirectoryA deletes the link entry.
    if (linked) RemoveDirectoryA(link.c_str());
}

TEST(Copier, WritingOverAFileLeavesOnlyTheNewBytes) {
    TempDir dir;
    std::unique_ptr<char[]> chunk(new char[kCopyChunk]);
    const std::string source = dir.Path() + "source", target = dir.Path() + "target";
    const std::string bytes = Bytes(kCopyChunk + 3, 'n');
    ASSERT_TRUE(WriteBytes(source, bytes));
    // The target starts three chunks long, longer than the source, so any bytes past the new end
    // must be gone after the copy.
    ASSERT_TRUE(WriteBytes(target, Bytes(3 * kCopyChunk, 'o')));
    FileHandle in = OpenToRead(source);
    FileHandle out = OpenToWriteOver(target);
    ASSERT_TRUE(in.Valid() && out.Valid());
    std::unique_ptr<Sha256> hash = NewSha256();
    CopyWatch watch;
    watch.hash = hash.get();
    EXPECT_EQ(CopyOver(in.Get(), out.Get(), chunk.get(), kCopyChunk, watch), DWORD{ERROR_SUCCESS});
    // The write handle is closed before the target is read back.
    out.Reset();
    EXPECT_EQ(ReadBytes(target), bytes);
    if (hash) {
        EXPECT_EQ(hash->Hex(), HashOf(bytes));
    }
}
