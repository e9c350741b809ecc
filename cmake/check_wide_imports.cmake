# cmake -DOBJDUMP=... -DEXE=... -P check_wide_imports.cmake
cmake_minimum_required(VERSION 3.25)
# Fails when EXE imports a function that takes a path or shows a text in the
# system's ANSI code page: every path goes through the wide functions, and
# texts are converted by the program itself, so that any name and any text
# work whatever the system's code page.
set(forbidden CreateFileA GetFileAttributesA GetFileAttributesExA FindFirstFileA FindNextFileA DeleteFileA
    MoveFileExA MoveFileA CopyFileA GetModuleFileNameA RegOpenKeyExA RegQueryValueExA SetWindowTextA
    CharUpperBuffA MessageBoxA GetTempPathA GetFullPathNameA GetVolumePathNameA GetDiskFreeSpaceExA
    SetFileAttributesA FormatMessageA)
include(${CMAKE_CURRENT_LIST_DIR}/pe_dump.cmake)
pe_dump(dump)
pe_imports("${dump}" imports)
foreach(name IN LISTS imports)
  if(name IN_LIST forbidden)
    message(FATAL_ERROR "${EXE} imports ${name}: paths and texts go through the wide functions")
  endif()
endforeach()
message(STATUS "${EXE}: no ANSI path or text function imported")
