# GoogleTest from the sources Debian ships in /usr/src/googletest, so that the
# same version builds for the host and for both Windows targets.
set(TAMSORK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${TAMSORK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# tamsork_add_gtest(<target> LABEL <layer> SOURCES ...)
# Natively every test case becomes its own ctest entry; for Windows each test
# program is one entry, run under the emulator (Wine) with the environment
# that scripts/with-wine.sh prepares.
function(tamsork_add_gtest target)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
    set_tests_properties(${target} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
  else()
    # Listing the tests of a sanitised binary takes seconds on a loaded machine.
    gtest_discover_tests(${target} TEST_PREFIX "${ARG_LABEL}." PROPERTIES LABELS ${ARG_LABEL} DISCOVERY_TIMEOUT 120)
  endif()
endfunction()
