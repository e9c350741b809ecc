# cmake -DOBJDUMP=... -DEXE=... -P check_registry_imports.cmake
cmake_minimum_required(VERSION 3.25)
# Fails when EXE imports a registry function other than the three that read:
# the program opens, queries and closes keys, and never creates, writes,
# deletes or flushes one.
set(allowed RegOpenKeyExW RegQueryValueExW RegCloseKey)
include(${CMAKE_CURRENT_LIST_DIR}/pe_dump.cmake)
pe_dump(dump)
pe_imports("${dump}" imports)
set(used "")
foreach(name IN LISTS imports)
  # RegisterClassExW and the like are window functions, not registry ones.
  if(name MATCHES "^(Reg|SHReg|SHSetValue|SHDeleteKey|SHDeleteValue|SHCopyKey)" AND NOT name MATCHES "^Register")
    list(APPEND used ${name})
    if(NOT name IN_LIST allowed)
      message(FATAL_ERROR "${EXE} imports ${name}: the program only reads the registry")
    endif()
  endif()
endforeach()
message(STATUS "${EXE}: registry functions imported: ${used}")
