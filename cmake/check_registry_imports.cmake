# cmake -DOBJDUMP=... -DEXE=... -P check_registry_imports.cmake
cmake_minimum_required(VERSION 3.25)
# Fails when EXE imports a registry function other than the three that read:
# the program opens, queries and closes keys, and never creates, writes,
# deletes or flushes one.
set(allowed RegOpenKeyExW RegQueryValueExW RegCloseKey)
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANG=C ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${EXE}")
endif()
# Import lines look like "\t<vma>\t <hint>  <name>" under "DLL Name: <dll>".
string(REGEX MATCHALL "\n\t[0-9a-fA-F]+\t +[0-9]+ +[A-Za-z0-9_@]+" imports "${dump}")
set(used "")
foreach(line IN LISTS imports)
  string(REGEX REPLACE ".* ([A-Za-z0-9_@]+)$" "\\1" name "${line}")
  # RegisterClassExW and the like are window functions, not registry ones.
  if(name MATCHES "^(Reg|SHReg|SHSetValue|SHDeleteKey|SHDeleteValue|SHCopyKey)" AND NOT name MATCHES "^Register")
    list(APPEND used ${name})
    if(NOT name IN_LIST allowed)
      message(FATAL_ERROR "${EXE} imports ${name}: the program only reads the registry")
    endif()
  endif()
endforeach()
message(STATUS "${EXE}: registry functions imported: ${used}")
