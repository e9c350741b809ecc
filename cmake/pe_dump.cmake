# What the checks of an executable (check_*.cmake, run with -P, given
# OBJDUMP and EXE) read of it.

# pe_dump(out): objdump -p of EXE, in the C locale, into out; the check fails
# where objdump does.
function(pe_dump out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANG=C ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${EXE}")
  endif()
  set(${out} "${dump}" PARENT_SCOPE)
endfunction()

# pe_imports(dump out): the names of the functions that dump lists as
# imported, from every DLL, into out.
function(pe_imports dump out)
  # Import lines look like "\t<vma>\t <hint>  <name>" under "DLL Name: <dll>".
  string(REGEX MATCHALL "\n\t[0-9a-fA-F]+\t +[0-9]+ +[A-Za-z0-9_@]+" lines "${dump}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".* ([A-Za-z0-9_@]+)$" "\\1" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
