# zstd (BSD-3), from Debian's sources that scripts/setup.sh fetches into
# third_party/zstd, built here as two static libraries:
#  - tamsork_zstd: decompression only, built for size (no legacy formats,
#    no dictionary builder, no error strings, one Huffman and one sequence
#    decoder, no assembly), for the tool;
#  - tamsork_zstd_compress: compression, single-threaded, for the maker
#    (on top of tamsork_zstd).
# Both are compiled with ZSTD_STATIC_LINKING_ONLY's interface available to
# their users (custom allocators, frame headers).
set(TAMSORK_ZSTD_DIR ${PROJECT_SOURCE_DIR}/third_party/zstd CACHE PATH "zstd's sources (scripts/setup.sh fetches them)")
if(NOT EXISTS ${TAMSORK_ZSTD_DIR}/lib/zstd.h)
  message(FATAL_ERROR "zstd's sources are missing in ${TAMSORK_ZSTD_DIR}: run ./scripts/setup.sh, which fetches them "
                      "with apt-get source")
endif()
set(_zl ${TAMSORK_ZSTD_DIR}/lib)

add_library(tamsork_zstd STATIC
  ${_zl}/common/entropy_common.c
  ${_zl}/common/error_private.c
  ${_zl}/common/fse_decompress.c
  ${_zl}/common/xxhash.c
  ${_zl}/common/zstd_common.c
  ${_zl}/decompress/huf_decompress.c
  ${_zl}/decompress/zstd_ddict.c
  ${_zl}/decompress/zstd_decompress.c
  ${_zl}/decompress/zstd_decompress_block.c)
target_include_directories(tamsork_zstd SYSTEM PUBLIC ${_zl})
target_compile_definitions(tamsork_zstd PUBLIC ZSTD_STATIC_LINKING_ONLY
  PRIVATE ZSTD_LEGACY_SUPPORT=0 ZSTD_DISABLE_ASM ZSTD_STRIP_ERROR_STRINGS
          HUF_FORCE_DECOMPRESS_X1 ZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT ZSTD_TRACE=0)

add_library(tamsork_zstd_compress STATIC
  ${_zl}/compress/fse_compress.c
  ${_zl}/compress/hist.c
  ${_zl}/compress/huf_compress.c
  ${_zl}/compress/zstd_compress.c
  ${_zl}/compress/zstd_compress_literals.c
  ${_zl}/compress/zstd_compress_sequences.c
  ${_zl}/compress/zstd_compress_superblock.c
  ${_zl}/compress/zstd_double_fast.c
  ${_zl}/compress/zstd_fast.c
  ${_zl}/compress/zstd_lazy.c
  ${_zl}/compress/zstd_ldm.c
  ${_zl}/compress/zstd_opt.c)
target_compile_definitions(tamsork_zstd_compress PRIVATE ZSTD_DISABLE_ASM ZSTD_TRACE=0)
target_link_libraries(tamsork_zstd_compress PUBLIC tamsork_zstd)

foreach(_t tamsork_zstd tamsork_zstd_compress)
  # Their own code, not ours: no warnings of ours; optimised even in a
  # debug build (the tests and the maker move megabytes through it).
  target_compile_options(${_t} PRIVATE -w $<$<NOT:$<CONFIG:MinSizeRel>>:-O2>)
  if(TAMSORK_FUZZ)
    target_compile_options(${_t} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  endif()
endforeach()
target_compile_options(tamsork_zstd PRIVATE $<$<CONFIG:MinSizeRel>:-Os>)
