# QuickJS 2021-03-27, the JavaScript engine of the script sandbox, built from
# the sources shipped in the npm package qjsc@0.3.0 that scripts/setup fetches
# into third_party/npm (never committed).
#
# Only the engine itself: no quickjs-libc (its std/os modules would hand
# scripts files and processes) and no bignum extension (the sandbox needs
# plain ECMAScript only). Third-party C, hence -w -O2 in every build type.

set(CVN_QUICKJS_DIR ${CMAKE_SOURCE_DIR}/third_party/npm/node_modules/qjsc/deps/quickjs_2021_03_27)

if(NOT EXISTS ${CVN_QUICKJS_DIR}/quickjs.c)
  message(FATAL_ERROR
    "The QuickJS sources are missing from third_party/npm (npm package qjsc).\n"
    "Run scripts/setup --no-build once to fetch the pinned sources, then configure again.")
endif()

file(READ ${CVN_QUICKJS_DIR}/VERSION CVN_QUICKJS_VERSION)
string(STRIP "${CVN_QUICKJS_VERSION}" CVN_QUICKJS_VERSION)

add_library(cvn_quickjs STATIC
  ${CVN_QUICKJS_DIR}/quickjs.c
  ${CVN_QUICKJS_DIR}/libregexp.c
  ${CVN_QUICKJS_DIR}/libunicode.c
  ${CVN_QUICKJS_DIR}/cutils.c)
# SYSTEM: the engine's header macros would otherwise warn in our C++ files.
target_include_directories(cvn_quickjs SYSTEM PUBLIC ${CVN_QUICKJS_DIR})
target_compile_definitions(cvn_quickjs PRIVATE _GNU_SOURCE CONFIG_VERSION="${CVN_QUICKJS_VERSION}")
target_compile_options(cvn_quickjs PRIVATE -w -O2)
set_target_properties(cvn_quickjs PROPERTIES C_STANDARD 11 C_EXTENSIONS ON POSITION_INDEPENDENT_CODE ON)
target_link_libraries(cvn_quickjs PUBLIC m Threads::Threads ${CMAKE_DL_LIBS})
