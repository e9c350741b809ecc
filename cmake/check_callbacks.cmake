# cmake -DSOURCES="a.cpp;b.h;..." -P check_callbacks.cmake
cmake_minimum_required(VERSION 3.25)
# Fails unless every function declared CALLBACK (a window or dialog
# procedure, an enumeration callback: code that Windows calls) is noexcept.
# An exception can't unwind through user32: the 32-bit build, whose DWARF
# unwinder can't pass system frames, would end the program instead. Counts
# the callbacks, so that a pattern that matches nothing is noticed.
set(count 0)
foreach(source IN LISTS SOURCES)
  file(READ "${source}" text)
  # From CALLBACK to the end of the declarator: the first "{" or ";".
  string(REGEX MATCHALL "CALLBACK[ \t\r\n]+[A-Za-z_][A-Za-z0-9_:]*[ \t\r\n]*\\([^{;]*" found "${text}")
  foreach(declaration IN LISTS found)
    math(EXPR count "${count} + 1")
    if(NOT declaration MATCHES "\\)[ \t\r\n]*noexcept")
      string(REGEX REPLACE "[ \t\r\n]+" " " declaration "${declaration}")
      message(FATAL_ERROR "${source}: a callback without noexcept: ${declaration}")
    endif()
  endforeach()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no callback found in ${SOURCES}")
endif()
message(STATUS "${count} callbacks, each noexcept")
