# cmake -DOBJDUMP=... -DEXE=... -DPUBLISHER=... -DMANIFEST_NAME=... -DARCH=X86|amd64
#       -P check_resources.cmake
cmake_minimum_required(VERSION 3.25)
# Fails unless EXE carries the resources the user meets: the icon group
# MAINICON (one 32 x 32 image, 16 colours), the version resource (fixed
# versions 1.2.0.0, Windows 32-bit, application; strings in block 041103A4;
# translation 1041 / 932) and the manifest (type 24, id 1) with its identity,
# common controls 6, the execution level and the per-monitor DPI awareness.
file(READ ${EXE} bytes HEX)

# Lower-case hex of an ASCII text; "u16" as UTF-16LE.
function(ascii_hex out text u16)
  set(hex "")
  string(LENGTH "${text}" n)
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE ${last})
      string(SUBSTRING "${text}" ${i} 1 c)
      string(HEX "${c}" h)
      if(u16)
        string(APPEND hex "${h}00")
      else()
        string(APPEND hex "${h}")
      endif()
    endforeach()
  endif()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

set(failures "")
macro(expect_hex regex what)
  string(REGEX MATCH "${regex}" _found "${bytes}")
  if(NOT _found)
    list(APPEND failures "${what}")
  endif()
endmacro()

# A String of the version resource: header (wValueLength, wType 1), key,
# NUL, padding, value, NUL. An empty value has length 0 or 1.
macro(expect_version_string key value)
  ascii_hex(_k "${key}" ON)
  if("${value}" STREQUAL "")
    expect_hex("....(0000|0100)0100${_k}0000" "version string ${key} empty")
  else()
    ascii_hex(_v "${value}" ON)
    expect_hex("0100${_k}0000(0000)?${_v}0000" "version string ${key} = \"${value}\"")
  endif()
endmacro()

# VS_FIXEDFILEINFO: signature, structure version, file and product version
# 1.2.0.0, flags mask, flags 0, VOS__WINDOWS32, VFT_APP, no subtype.
expect_hex("bd04effe0000010002000100000000000200010000000000........00000000040000000100000000000000"
           "fixed file info 1.2.0.0 / 1.2.0.0, VOS__WINDOWS32, VFT_APP")
ascii_hex(block "041103A4" ON)
expect_hex("0100${block}0000" "string table block 041103A4")
expect_version_string("FileVersion" "1.2.0.0")
expect_version_string("ProductVersion" "1.0.0.0")
expect_version_string("OriginalFilename" "tamsork")
if(PUBLISHER MATCHES "^[ -~]*$")
  expect_version_string("CompanyName" "${PUBLISHER}")
  expect_version_string("LegalCopyright" "${PUBLISHER}")
else()
  message(STATUS "publisher not ASCII: CompanyName and LegalCopyright not checked")
endif()
foreach(key FileDescription InternalName LegalTrademarks ProductName Comments)
  expect_version_string("${key}" "")
endforeach()
ascii_hex(translation "Translation" ON)
expect_hex("${translation}0000(0000)?1104a403" "translation 1041, 932")

# The icon group: one entry, 32 x 32, 16 colours, 1 plane, 4 bits.
expect_hex("0000010001002020100001000400" "icon group: one 32 x 32 image with 16 colours")

# The manifest's text.
foreach(text
    "<assemblyIdentity version=\"2.0.0.0\" processorArchitecture=\"${ARCH}\" name=\"${MANIFEST_NAME}\" type=\"win32\"/>"
    "<description>Description</description>"
    "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" processorArchitecture=\"${ARCH}\""
    "language=\"*\""
    "<requestedExecutionLevel level=\"highestAvailable\""
    "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>"
    "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>")
  ascii_hex(h "${text}" OFF)
  string(TOLOWER "${h}" h)
  string(FIND "${bytes}" "${h}" at)
  if(at EQUAL -1)
    list(APPEND failures "manifest: ${text}")
  endif()
endforeach()

# Where each sits: icon group "MAINICON" (type 14), manifest type 24 id 1,
# version type 16.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANG=C ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump)
if(NOT dump MATCHES "Entry: ID: 0x00000e, Value: [^\n]*\n[^\n]*\n[^\n]*name: [^\n]*: MAINICON,")
  list(APPEND failures "icon group named MAINICON")
endif()
if(NOT dump MATCHES "Entry: ID: 0x000018, Value: [^\n]*\n[^\n]*\n[^\n]*Entry: ID: 0x000001,")
  list(APPEND failures "manifest as resource 24 / 1")
endif()
if(NOT dump MATCHES "Entry: ID: 0x000010, Value: [^\n]*\n[^\n]*\n[^\n]*Entry: ID: 0x000001,")
  list(APPEND failures "version resource 16 / 1")
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${EXE}: resources missing or wrong:\n  ${text}")
endif()
message(STATUS "${EXE}: icon, version (${PUBLISHER}) and manifest (${MANIFEST_NAME}, ${ARCH}) as expected")
