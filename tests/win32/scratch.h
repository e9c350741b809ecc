// A scratch folder of its own for each test, under the system's temporary
// folder, removed with everything the test made in it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tamsork::test {

class ScratchFolder {
public:
    // name: ANSI bytes of the folder's name (made unique with the process id).
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder's path, ending with a backslash (ANSI).
    const std::string& Path() const { return path_; }
    // Creates (or replaces) file name in the folder with content.
    std::string AddFile(const std::string& name, const std::string& content);
    std::string AddFolder(const std::string& name);

private:
    std::string path_;
    std::vector<std::string> files_, folders_;
};

std::string Hex(const std::string& bytes);

}  // namespace tamsork::test
