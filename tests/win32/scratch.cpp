/*
 * Gives each test a folder of its own under the system's temporary folder, named with the process
 * id, and records every file and subfolder added through it. The destructor deletes the files,
 * then removes the subfolders in reverse order of adding, then removes the folder itself. Hex
 * writes bytes as uppercase hex digits, two per byte.
 */
#include "scratch.h"

#include <gtest/gtest.h>

#include "win32/handles.h"

namespace tamsork::test {

ScratchFolder::ScratchFolder(const std::string& name) {
    char temp[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA's result already ends with a backslash, and path_ ends with one too, so names
    // are appended directly.
    path_ = std::string(temp) + name + "_" + std::to_string(GetCurrentProcessId()) + "\\";
    // A folder that already exists is accepted, such as one left under the same name by this
    // process.
    EXPECT_TRUE(CreateDirectoryA(path_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) << path_;
}

ScratchFolder::~ScratchFolder() {
    // Files go first and folders in reverse order because RemoveDirectoryA fails on a folder that
    // is not empty.
    for (auto f = files_.rbegin(); f != files_.rend(); ++f) DeleteFileA(f->c_str());
    for (auto d = folders_.rbegin(); d != folders_.rend(); ++d) RemoveDirectoryA(d->c_str());
    RemoveDirectoryA(path_.c_str());
}

std::string ScratchFolder::AddFile(const std::string& name, const std::string& content) {
    std::string path = path_ + name;
    // CREATE_ALWAYS empties an existing file of that name before writing.
    FileHandle f(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(f.Valid()) << path;
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(f.Get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
    // The path is recorded even when creation failed, in which case the later DeleteFileA simply
    // fails.
    files_.push_back(path);
    return path;
}

std::string ScratchFolder::AddFolder(const std::string& name) {
    std::string path = path_ + name;
    EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
    folders_.push_back(path);
    return path;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        // The high four bits come first, so the byte 0x2A becomes "2A".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace tamsork::test
