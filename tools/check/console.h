// What tamsork-check needs of the system it runs on. One implementation per
// platform; CMake picks it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "checker.h"

#include "core/codepage.h"
#include "core/files.h"
#include "core/registry.h"
#include "core/text.h"

namespace tamsork {

// The first thing main does: on Windows, libraries are then loaded from the
// system folder only, never from the folder the checker was started from
// (win32/system_library.h); elsewhere nothing.
void RestrictLibrarySearchOfTheProcess();

// The code page that tamsork uses for init.ini: 932 on every system.
const CodePage& ConsoleCodePage();

// The files of the update folder, tested, read and hashed as tamsork does.
class ConsoleFiles : public FileSystem, public FileHasher {};

// The update folder's files. folder is the program folder as the checker
// composes its paths (ending with its separator); what follows it in a
// path is Windows text from init.ini (decoded to UTF-8, backslashes),
// which a non-Windows system translates, names compared as Windows does.
std::unique_ptr<ConsoleFiles> ConsoleFileSystem(const std::string& folder);

// The arguments after the program's name, as UTF-8: on Windows taken from
// the wide command line, so that any folder name works.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// True when path (as given on the command line) names an existing folder.
bool IsFolder(const std::string& path);

// True when path (as given on the command line) names an existing file.
bool IsFile(const std::string& path);

// The folder of the running program, ending with its separator (UTF-8).
std::string OwnFolder();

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

// The system's registry, read-only, as tamsork reads it; null where there
// is none (not on Windows).
std::unique_ptr<Registry> ConsoleRegistry();

// Fills games with the Inno Setup installs in the lookup's places (keys
// ending in "_is1" under each place's Uninstall key), in the lookup's
// order of places. False where there is no registry.
bool FindInstalledGames(std::vector<InstalledGame>& games);

// When the checker's console window is its own (started by a double-click
// or by a folder dropped on it), asks for Enter before the window closes;
// otherwise does nothing.
void PauseIfOwnConsole(Language language);

}  // namespace tamsork
