// The run's lock, made through a folder's handle, and the start-up's rule
// of which marked windows count.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/staging.h"
#include "core/update_text.h"
#include "update_fixture.h"
#include "win32/install_lock.h"
#include "win32/update_files.h"

using namespace tamsork;
using namespace tamsork::test;

namespace {

FileHandle Pin(const std::string& folder) {
    return FileHandle(CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

TEST(RunLock, OneHolderAtATimeThroughTheFoldersHandleAndGoneWhenLetGo) {
    TempDir dir;
    const std::string staging = dir.Path() + "staging";
    ASSERT_TRUE(CreateDirectoryA(staging.c_str(), nullptr));
    FileHandle pin = Pin(staging);
    ASSERT_TRUE(pin.Valid());
    // The folder's name changes after it was pinned: the lock still goes
    // into the folder held, not to whatever now has its old name.
    const std::string moved = dir.Path() + "moved";
    const bool renamed = MoveFileA(staging.c_str(), moved.c_str()) != FALSE;
    if (renamed) {
        ASSERT_TRUE(CreateDirectoryA(staging.c_str(), nullptr));
    }
    const std::string held = (renamed ? moved : staging) + "\\" + kLockFile;
    FileHandle first, second;
    ASSERT_EQ(TakeRunLock(pin.Get(), first), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_NE(GetFileAttributesA(held.c_str()), INVALID_FILE_ATTRIBUTES);
    if (renamed) {
        EXPECT_EQ(List(staging + "\\"), std::vector<std::string>{});
    }
    EXPECT_EQ(TakeRunLock(pin.Get(), second), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(second.Valid());
    first.Reset();
    EXPECT_EQ(GetFileAttributesA(held.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(TakeRunLock(pin.Get(), second), static_cast<DWORD>(ERROR_SUCCESS));
}

// The run takes the lock when it opens the staging folder, and holds it
// until it lets the folder go: a second run on the same install meanwhile
// is refused, saying why, and nothing of it is left once both are done.
TEST(RunLock, ASecondRunOnTheSameInstallIsRefusedUntilTheFirstLetsItsFolderGo) {
    TempDir dir;
    const std::string staging = StagingFolderOf(dir.Path());
    Win32UpdateFiles first, second;
    ASSERT_TRUE(first.OpenStaging(dir.Path()).Ok());
    EXPECT_NE(GetFileAttributesA((staging + kLockFile).c_str()), INVALID_FILE_ATTRIBUTES);
    Outcome o = second.OpenStaging(dir.Path());
    EXPECT_FALSE(o.Ok());
    EXPECT_EQ(o.system, kRunLockHeld);
    std::string text;
    EXPECT_FALSE(second.ReadJournal(text));  // the first run's folder is not the second's
    second.CloseStaging();
    EXPECT_NE(GetFileAttributesA((staging + kLockFile).c_str()), INVALID_FILE_ATTRIBUTES);  // still the first's
    first.CloseStaging();
    EXPECT_EQ(GetFileAttributesA(staging.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(second.OpenStaging(dir.Path()).Ok());
    second.CloseStaging();
    EXPECT_EQ(List(dir.Path()), std::vector<std::string>{});
}

// Under Wine every process runs elevated: what shows here is that the
// question is asked of the process and that one that can't be asked
// doesn't count.
TEST(InstallMark, OnlyAProcessAtLeastAsElevatedCounts) {
    EXPECT_TRUE(RunsAtLeastAsElevated(GetCurrentProcessId()));
    EXPECT_FALSE(RunsAtLeastAsElevated(0xFFFFFFF0u));
}

}  // namespace
