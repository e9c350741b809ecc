# cmake -DEXE=... -DLIMIT=bytes -P check_size.cmake
cmake_minimum_required(VERSION 3.25)
# Fails when EXE is larger than LIMIT bytes; says its size and the room left.
file(SIZE ${EXE} size)
math(EXPR room "${LIMIT} - ${size}")
if(size GREATER LIMIT)
  math(EXPR over "${size} - ${LIMIT}")
  message(FATAL_ERROR "${EXE}: ${size} bytes, ${over} over its limit of ${LIMIT}")
endif()
message(STATUS "${EXE}: ${size} bytes, ${room} under its limit of ${LIMIT}")
