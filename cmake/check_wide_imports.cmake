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
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANG=C ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${EXE}")
endif()
string(REGEX MATCHALL "\n\t[0-9a-fA-F]+\t +[0-9]+ +[A-Za-z0-9_@]+" imports "${dump}")
foreach(line IN LISTS imports)
  string(REGEX REPLACE ".* ([A-Za-z0-9_@]+)$" "\\1" name "${line}")
  if(name IN_LIST forbidden)
    message(FATAL_ERROR "${EXE} imports ${name}: paths and texts go through the wide functions")
  endif()
endforeach()
message(STATUS "${EXE}: no ANSI path or text function imported")
