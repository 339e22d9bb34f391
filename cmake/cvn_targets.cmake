# Helpers that keep the layout uniform: one static library per subsystem folder
# under src/, one test executable per folder under tests/.

set(CVN_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# cvn_library(<area> DEPS <targets...>)
# Builds every .cpp under src/<area>/ into the static library cvn_<area>.
# A nested folder (tools/navigation) gives cvn_tools_navigation.
function(cvn_library area)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name ${area})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${area}/*.cpp)
  if(sources)
    add_library(cvn_${name} STATIC ${sources})
    target_include_directories(cvn_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(cvn_${name} PRIVATE ${CVN_WARNINGS})
    target_link_libraries(cvn_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(cvn_${name} INTERFACE)
    target_include_directories(cvn_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(cvn_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# cvn_tests(<area> DEPS <targets...>)
# Builds every *_test.cpp under tests/<area>/ into cvn_<area>_tests and
# registers each test case with CTest.
function(cvn_tests area)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name ${area})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${area}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(area ${name})
  # The private cache folder registers itself at start-up, so it is compiled
  # into every test program rather than left unreferenced in a library.
  add_executable(cvn_${area}_tests ${sources} ${CMAKE_SOURCE_DIR}/tests/support/private_cache_root.cpp)
  target_include_directories(cvn_${area}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(cvn_${area}_tests PRIVATE ${CVN_WARNINGS})
  target_link_libraries(cvn_${area}_tests PRIVATE ${ARG_DEPS} cvn_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(cvn_${area}_tests PRIVATE CVN_BINARY="$<TARGET_FILE:cvn>"
                             CVN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(cvn_${area}_tests cvn)
  # Every test process (and the cvn children it starts) keeps its graphs
  # under the build tree, never in the real user cache, and would fetch a
  # missing embedding model from a closed loopback port, never the network.
  gtest_discover_tests(cvn_${area}_tests DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120
                       ENVIRONMENT "CVN_CACHE_ROOT=${CMAKE_BINARY_DIR}/test-cache"
                       ENVIRONMENT_MODIFICATION "CV_MODEL_HUB_URL=set:http://127.0.0.1:9")
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/blake3.cmake)
