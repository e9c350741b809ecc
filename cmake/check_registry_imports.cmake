# cmake -DOBJDUMP=... -DEXE=... -P check_registry_imports.cmake
cmake_minimum_required(VERSION 3.25)
# Fails when EXE imports a registry function other than the three that read
# and the one write: the program opens, queries and closes keys, and never
# creates, deletes or flushes one. Its one write, RegSetValueExW, sets the
# DisplayVersion that the game's uninstall entry already holds to the
# version the update made (src/win32/display_version.h), so that Windows'
# list of apps shows it.
set(allowed RegOpenKeyExW RegQueryValueExW RegCloseKey RegSetValueExW)
include(${CMAKE_CURRENT_LIST_DIR}/pe_dump.cmake)
pe_dump(dump)
pe_imports("${dump}" imports)
set(used "")
foreach(name IN LISTS imports)
  # RegisterClassExW and the like are window functions, not registry ones.
  if(name MATCHES "^(Reg|SHReg|SHSetValue|SHDeleteKey|SHDeleteValue|SHCopyKey)" AND NOT name MATCHES "^Register")
    list(APPEND used ${name})
    if(NOT name IN_LIST allowed)
      message(FATAL_ERROR "${EXE} imports ${name}: the program only reads the registry and sets one string value")
    endif()
  endif()
endforeach()
message(STATUS "${EXE}: registry functions imported: ${used}")
