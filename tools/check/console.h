// What tamsork-check needs of the system it runs on. One implementation per
// platform; CMake picks it.
#pragma once

#include <memory>
#include <string>

#include "core/codepage.h"
#include "core/files.h"
#include "core/text.h"

namespace tamsork {

// The code page that tamsork uses for init.ini: 932 on every system.
const CodePage& ConsoleCodePage();

// The files of the update folder, tested and read as tamsork does. folder
// is the program folder as the checker composes its paths (ending with its
// separator); what follows it in a path is Windows text from init.ini
// (decoded to UTF-8, backslashes), which a non-Windows system translates.
std::unique_ptr<FileSystem> ConsoleFileSystem(const std::string& folder);

// True when path (as given on the command line) names an existing folder.
bool IsFolder(const std::string& path);

// The separator that the system puts after a folder name.
char FolderSeparator();

// Reads a whole file named on the command line; false when it can't.
bool ReadCommandLineFile(const std::string& path, std::string& content);

// Writes text and a line end to standard output (error: to standard
// error): on a console as the console shows it, otherwise as UTF-8 bytes,
// each piece converted by its own encoding.
void WriteLine(const DisplayText& text, bool error = false);

// Standard input and output untouched by text-mode translation.
void UseBinaryStandardStreams();

}  // namespace tamsork
