# BLAKE3 from the C sources that Debian's librust-blake3-dev installs (the
# crate's c/ folder), portable build only: no SIMD variants, so the digest is
# the same code path on every machine. The indexer links it for the index
# state's file digests.

file(GLOB CVN_BLAKE3_DIRS LIST_DIRECTORIES true /usr/share/cargo/registry/blake3-*/c)
list(SORT CVN_BLAKE3_DIRS)
list(POP_BACK CVN_BLAKE3_DIRS CVN_BLAKE3_DIR)
if(NOT CVN_BLAKE3_DIR OR NOT EXISTS ${CVN_BLAKE3_DIR}/blake3_portable.c)
  message(FATAL_ERROR "The BLAKE3 C sources are missing: install the Debian package librust-blake3-dev.")
endif()

add_library(cvn_blake3 STATIC
  ${CVN_BLAKE3_DIR}/blake3.c ${CVN_BLAKE3_DIR}/blake3_dispatch.c ${CVN_BLAKE3_DIR}/blake3_portable.c)
target_include_directories(cvn_blake3 PUBLIC ${CVN_BLAKE3_DIR})
target_compile_definitions(cvn_blake3 PRIVATE
  BLAKE3_NO_SSE2 BLAKE3_NO_SSE41 BLAKE3_NO_AVX2 BLAKE3_NO_AVX512 BLAKE3_USE_NEON=0)
target_compile_options(cvn_blake3 PRIVATE -w -O2)
set_target_properties(cvn_blake3 PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)

# The index library is declared later, in src/; link it once the whole tree
# has been read.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL target_link_libraries cvn_index PUBLIC cvn_blake3)
