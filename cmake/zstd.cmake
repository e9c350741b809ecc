# zstd (BSD-3), from Debian's sources that scripts/setup.sh fetches into
# third_party/zstd, built here as two static libraries:
#  - tamsork_zstd: decompression only, built for size (no legacy formats,
#    no dictionary builder, no error strings, one Huffman and one sequence
#    decoder, nothing forced inline, no run-time BMI2 variants, no
#    assembly; one section per function and no unwind tables, so that the
#    tool's link drops what it never calls), for the tool;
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

# tamsork_zstd_library(name SOURCES file... [DEFINITIONS def...]): a static
# library of zstd's files (named below lib/), with no assembly and no
# tracing, plus the definitions given. Its own code, not ours: no warnings
# of ours; optimised even in a debug build (the tests and the maker move
# megabytes through it).
function(tamsork_zstd_library name)
  cmake_parse_arguments(PARSE_ARGV 1 _z "" "" "SOURCES;DEFINITIONS")
  list(TRANSFORM _z_SOURCES PREPEND ${_zl}/)
  add_library(${name} STATIC ${_z_SOURCES})
  target_compile_definitions(${name} PRIVATE ZSTD_DISABLE_ASM ZSTD_TRACE=0 ${_z_DEFINITIONS})
  target_compile_options(${name} PRIVATE -w $<$<NOT:$<CONFIG:MinSizeRel>>:-O2>)
  if(TAMSORK_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  endif()
endfunction()

tamsork_zstd_library(tamsork_zstd
  SOURCES common/entropy_common.c common/error_private.c common/fse_decompress.c common/xxhash.c
          common/zstd_common.c decompress/huf_decompress.c decompress/zstd_ddict.c
          decompress/zstd_decompress.c decompress/zstd_decompress_block.c
  DEFINITIONS ZSTD_LEGACY_SUPPORT=0 ZSTD_STRIP_ERROR_STRINGS HUF_FORCE_DECOMPRESS_X1
              ZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT ZSTD_NO_INLINE DYNAMIC_BMI2=0)
target_include_directories(tamsork_zstd SYSTEM PUBLIC ${_zl})
target_compile_definitions(tamsork_zstd PUBLIC ZSTD_STATIC_LINKING_ONLY)
# No unwind tables: nothing throws through zstd (its only callbacks, the
# applier's allocator, return null instead). Without them the tool's
# --gc-sections can drop zstd's unused functions, which the tables would
# otherwise keep.
target_compile_options(tamsork_zstd PRIVATE $<$<CONFIG:MinSizeRel>:-Os> -ffunction-sections -fdata-sections
                                            -fno-asynchronous-unwind-tables -fno-unwind-tables)

tamsork_zstd_library(tamsork_zstd_compress
  SOURCES compress/fse_compress.c compress/hist.c compress/huf_compress.c compress/zstd_compress.c
          compress/zstd_compress_literals.c compress/zstd_compress_sequences.c
          compress/zstd_compress_superblock.c compress/zstd_double_fast.c compress/zstd_fast.c
          compress/zstd_lazy.c compress/zstd_ldm.c compress/zstd_opt.c)
target_link_libraries(tamsork_zstd_compress PUBLIC tamsork_zstd)
