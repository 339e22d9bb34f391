# The HTTP server module: cpp-httplib behind base/http_serving.h, built as a
# shared module that links only cpp-httplib, zlib and the C++ runtime
# (--no-undefined: it can call nothing of the program), then placed inside
# cvn_base as bytes, which base/http_module.cpp loads when a command first
# serves. Keeping the library out of the program's own dependencies spares
# every other command its loading and OpenSSL's initialisation at start-up.
find_package(ZLIB REQUIRED)
add_library(cvn_http_module MODULE ${CMAKE_SOURCE_DIR}/src/http_module/httplib_server.cpp
                                   ${CMAKE_SOURCE_DIR}/src/http_module/guarded_server.cpp)
target_include_directories(cvn_http_module PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(cvn_http_module PRIVATE ${CVN_WARNINGS})
target_link_libraries(cvn_http_module PRIVATE PkgConfig::HTTPLIB ZLIB::ZLIB Threads::Threads)
target_link_options(cvn_http_module PRIVATE -Wl,--no-undefined -Wl,--strip-debug)
set_target_properties(cvn_http_module PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                                                 LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src)

set(CVN_HTTP_MODULE_FILE ${CMAKE_BINARY_DIR}/src/cvn_http_module.so)
cvn_embed_file(cvn_base cvn_http_module_image ${CVN_HTTP_MODULE_FILE})
add_dependencies(cvn_base cvn_http_module)
