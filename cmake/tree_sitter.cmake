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

add_library(cvn_tree_sitter_runtime STATIC ${CVN_TS_RUNTIME}/src/lib.c)
target_include_directories(cvn_tree_sitter_runtime
  PUBLIC ${CVN_TS_RUNTIME}/include
  PRIVATE ${CVN_TS_RUNTIME}/src)
# The runtime is one translation unit (lib.c) built position-independent;
# without -fno-semantic-interposition the compiler must assume each of its
# exported functions could be replaced at load time, so it inlines none of
# the small ones the parse loop calls for every token (the parse table's
# lookups, the stack's and subtrees' accessors). With it, the bare parse of
# the 500 C files a run of watch_bench --tree edits took 15 % less time, and
# every file's records and graph came out the same.
target_compile_options(cvn_tree_sitter_runtime PRIVATE ${CVN_GRAMMAR_FLAGS} -fno-semantic-interposition)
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
