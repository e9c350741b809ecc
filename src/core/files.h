// What the configuration and the readme need of the file system.
#pragma once

#include <string>

#include "core/path.h"

namespace tamsork {

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True when path names an existing file that is not a folder, whatever
    // its timestamps or whether it can be read. Wildcard characters are not
    // expanded: a name containing them names no file.
    virtual bool FileExists(const Path& path) = 0;

    // Reads the whole file in one piece, opened for reading with read sharing
    // (others may read it meanwhile, none may write). Returns false, with
    // content untouched, when the file can't be opened or read.
    virtual bool ReadWholeFile(const Path& path, std::string& content) = 0;
};

}  // namespace tamsork
