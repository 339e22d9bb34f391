# Precompiled headers for GCC, arranged so that every other reader of the
# compile commands (ccache, clangd, clang-tidy, libclang through
# compile_commands.json) sees an ordinary forced include.
#
# CMake's own target_precompile_headers puts <target>.dir/cmake_pch.hxx.gch
# beside the header it force-includes: clang then finds that GCC file, fails
# with "not a valid precompiled PCH file", and ccache refuses to cache any
# source that uses it unless the developer's sloppiness settings allow it.
# Here the header is force-included by its bare name and GCC finds the
# compiled form through the quote search path instead: it looks for
# <name>.gch in each directory of that path before <name> itself, so a folder
# that holds only the compiled header comes first and the folder with the
# header second. clang and ccache look for <name>.gch only beside the name as
# written (the build folder) and parse the header as text, which is what the
# compiled form was made from. GCC checks that the compiled header was built
# with compatible options and parses the text when it was not;
# -Winvalid-pch says so in the build output rather than quietly slowing it.

set(CVN_PRECOMPILED_SOURCE_DIR ${CMAKE_SOURCE_DIR}/cmake/precompiled)
set(CVN_PRECOMPILED_BINARY_DIR ${CMAKE_BINARY_DIR}/precompiled)

# cvn_precompiled_header(<name> <header> DEPS <targets...>)
# Compiles cmake/precompiled/<header> once, with the options and usage
# requirements of <targets> (the same libraries its readers link, so the
# macros the headers test agree), into the target cvn_pch_<name>.
function(cvn_precompiled_header name header)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(source ${CVN_PRECOMPILED_SOURCE_DIR}/${header})
  # The object library's one "object" is the compiled header itself.
  add_library(cvn_pch_${name}_object OBJECT ${source})
  set_source_files_properties(${source} PROPERTIES LANGUAGE CXX COMPILE_OPTIONS "-xc++-header")
  target_compile_options(cvn_pch_${name}_object PRIVATE ${CVN_WARNINGS})
  target_link_libraries(cvn_pch_${name}_object PRIVATE ${ARG_DEPS})
  # GCC finds it as <header>.gch in a folder of its own; the link follows
  # every rebuild of the object, and ninja reads the object's time through it.
  set(compiled ${CVN_PRECOMPILED_BINARY_DIR}/${name}/${header}.gch)
  add_custom_command(OUTPUT ${compiled}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CVN_PRECOMPILED_BINARY_DIR}/${name}
                     COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_OBJECTS:cvn_pch_${name}_object> ${compiled}
                     DEPENDS cvn_pch_${name}_object $<TARGET_OBJECTS:cvn_pch_${name}_object>
                     COMMENT "Placing the precompiled ${header}")
  add_custom_target(cvn_pch_${name} DEPENDS ${compiled})
  set_property(TARGET cvn_pch_${name} PROPERTY CVN_PRECOMPILED_HEADER ${header})
endfunction()

# cvn_use_precompiled_header(<target> <name>)
# Force-includes the header of cvn_pch_<name> into every C++ source of
# <target>, whose sources wait for it to be compiled. The SHELL: groups keep
# CMake from merging the repeated -iquote options into one.
function(cvn_use_precompiled_header target name)
  get_property(header TARGET cvn_pch_${name} PROPERTY CVN_PRECOMPILED_HEADER)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>
    "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-iquote ${CVN_PRECOMPILED_BINARY_DIR}/${name}>"
    "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-iquote ${CVN_PRECOMPILED_SOURCE_DIR}>"
    "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${header}>")
  add_dependencies(${target} cvn_pch_${name})
  # GCC leaves a precompiled header out of the dependency file it writes, so
  # ninja is told of it here: a header rebuilt (a line added to it, a library
  # upgraded) recompiles every source that reads it.
  set(compiled ${CVN_PRECOMPILED_BINARY_DIR}/${name}/${header}.gch)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$")
      get_property(depends SOURCE ${source} PROPERTY OBJECT_DEPENDS)
      if(NOT compiled IN_LIST depends)
        set_property(SOURCE ${source} APPEND PROPERTY OBJECT_DEPENDS ${compiled})
      endif()
    endif()
  endforeach()
endfunction()
