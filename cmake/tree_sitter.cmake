# The tree-sitter runtime and the pinned grammars, built from the npm sources
# that scripts/setup fetches into third_party/npm (never committed).
#
# Each grammar is its own static C library so that ninja compiles them in
# parallel; generated parsers are huge and warning-ridden, hence -w -O2 in
# every build type. cvn_tree_sitter_grammars is the one target to link.

set(CVN_NPM_MODULES ${CMAKE_SOURCE_DIR}/third_party/npm/node_modules)
set(CVN_TS_RUNTIME ${CVN_NPM_MODULES}/tree-sitter/vendor/tree-sitter/lib)

if(NOT EXISTS ${CMAKE_SOURCE_DIR}/third_party/npm/.installed OR NOT EXISTS ${CVN_TS_RUNTIME}/src/lib.c)
  message(FATAL_ERROR
    "The tree-sitter runtime and grammar sources are missing from third_party/npm.\n"
    "Run scripts/setup --no-build once to fetch the pinned sources, then configure again.")
endif()

set(CVN_GRAMMAR_FLAGS -w -O2)

# The runtime is built from a copy of its sources in the build folder with
# cmake/tree_sitter_runtime.patch applied (error recovery made cheaper, the
# trees unchanged; see the patch's head). third_party/npm is never written:
# its files may be hard links shared with other checkouts. The copy is made
# afresh whenever the sources or the patch change.
set(CVN_TS_RUNTIME_PATCH ${CMAKE_SOURCE_DIR}/cmake/tree_sitter_runtime.patch)
set(CVN_TS_RUNTIME_COPY ${CMAKE_BINARY_DIR}/tree_sitter_runtime)
file(GLOB CVN_TS_RUNTIME_SOURCES ${CVN_TS_RUNTIME}/src/*.c ${CVN_TS_RUNTIME}/src/*.h
     ${CVN_TS_RUNTIME}/src/*/*.c ${CVN_TS_RUNTIME}/src/*/*.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CVN_TS_RUNTIME_PATCH} ${CVN_TS_RUNTIME_SOURCES})
set(CVN_TS_RUNTIME_STAMP_TEXT "")
foreach(source ${CVN_TS_RUNTIME_PATCH} ${CVN_TS_RUNTIME_SOURCES})
  file(SHA256 ${source} digest)
  string(APPEND CVN_TS_RUNTIME_STAMP_TEXT "${digest}\n")
endforeach()
set(CVN_TS_RUNTIME_STAMP ${CVN_TS_RUNTIME_COPY}/patched.stamp)
set(CVN_TS_RUNTIME_STAMP_OLD "")
if(EXISTS ${CVN_TS_RUNTIME_STAMP})
  file(READ ${CVN_TS_RUNTIME_STAMP} CVN_TS_RUNTIME_STAMP_OLD)
endif()
if(NOT CVN_TS_RUNTIME_STAMP_OLD STREQUAL CVN_TS_RUNTIME_STAMP_TEXT)
  file(REMOVE_RECURSE ${CVN_TS_RUNTIME_COPY})
  file(COPY ${CVN_TS_RUNTIME}/src DESTINATION ${CVN_TS_RUNTIME_COPY})
  find_program(CVN_PATCH_PROGRAM patch REQUIRED)
  execute_process(COMMAND ${CVN_PATCH_PROGRAM} --batch --forward --quiet -p1 -i ${CVN_TS_RUNTIME_PATCH}
                  WORKING_DIRECTORY ${CVN_TS_RUNTIME_COPY} RESULT_VARIABLE patch_result)
  if(NOT patch_result EQUAL 0)
    file(REMOVE_RECURSE ${CVN_TS_RUNTIME_COPY})
    message(FATAL_ERROR "cmake/tree_sitter_runtime.patch does not apply to ${CVN_TS_RUNTIME}/src: "
                        "the runtime in third_party/npm is not the pinned one.")
  endif()
  file(WRITE ${CVN_TS_RUNTIME_STAMP} "${CVN_TS_RUNTIME_STAMP_TEXT}")
endif()

add_library(cvn_tree_sitter_runtime STATIC ${CVN_TS_RUNTIME_COPY}/src/lib.c)
target_include_directories(cvn_tree_sitter_runtime
  PUBLIC ${CVN_TS_RUNTIME}/include
  PRIVATE ${CVN_TS_RUNTIME_COPY}/src)
target_compile_options(cvn_tree_sitter_runtime PRIVATE ${CVN_GRAMMAR_FLAGS})
set_target_properties(cvn_tree_sitter_runtime PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)
target_compile_definitions(cvn_tree_sitter_runtime PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)

add_library(cvn_tree_sitter_grammars INTERFACE)
target_link_libraries(cvn_tree_sitter_grammars INTERFACE cvn_tree_sitter_runtime)

# cvn_grammar(<name> <folder holding src/parser.c, relative to node_modules>)
function(cvn_grammar name folder)
  set(dir ${CVN_NPM_MODULES}/${folder}/src)
  if(NOT EXISTS ${dir}/parser.c)
    message(FATAL_ERROR "Grammar ${name}: ${dir}/parser.c is missing; run scripts/setup --no-build again.")
  endif()
  set(sources ${dir}/parser.c)
  if(EXISTS ${dir}/scanner.c)
    list(APPEND sources ${dir}/scanner.c)
  endif()
  add_library(cvn_grammar_${name} STATIC ${sources})
  target_include_directories(cvn_grammar_${name} PRIVATE ${dir})
  target_compile_options(cvn_grammar_${name} PRIVATE ${CVN_GRAMMAR_FLAGS})
  set_target_properties(cvn_grammar_${name} PROPERTIES C_STANDARD 11)
  target_link_libraries(cvn_tree_sitter_grammars INTERFACE cvn_grammar_${name})
endfunction()

cvn_grammar(python tree-sitter-python)
cvn_grammar(javascript tree-sitter-javascript)
cvn_grammar(typescript tree-sitter-typescript/typescript)
cvn_grammar(tsx tree-sitter-typescript/tsx)
cvn_grammar(rust tree-sitter-rust)
cvn_grammar(go tree-sitter-go)
cvn_grammar(java tree-sitter-java)
cvn_grammar(c tree-sitter-c)
cvn_grammar(cpp tree-sitter-cpp)
cvn_grammar(c_sharp tree-sitter-c-sharp)
cvn_grammar(php tree-sitter-php/php)
cvn_grammar(ruby tree-sitter-ruby)
cvn_grammar(lua @tree-sitter-grammars/tree-sitter-lua)
cvn_grammar(scala tree-sitter-scala)
cvn_grammar(dart tree-sitter-dart)
cvn_grammar(bash tree-sitter-bash)
cvn_grammar(julia tree-sitter-julia)
cvn_grammar(swift tree-sitter-swift)
cvn_grammar(zig @tree-sitter-grammars/tree-sitter-zig)
cvn_grammar(haskell tree-sitter-haskell)
cvn_grammar(elixir tree-sitter-elixir)
cvn_grammar(sql @derekstride/tree-sitter-sql)
