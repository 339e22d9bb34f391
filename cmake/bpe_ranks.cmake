# The cl100k_base rank data of npm tiktoken@1.0.22 is linked into cvn_mcp
# verbatim (an .incbin in bpe_ranks.cpp), so token counting needs no file at
# run time and works from any folder. The data comes from third_party/npm,
# which the set-up script installs.

set(CVN_CL100K_JSON ${CMAKE_SOURCE_DIR}/third_party/npm/node_modules/tiktoken/encoders/cl100k_base.json)
if(NOT EXISTS ${CVN_CL100K_JSON})
  message(FATAL_ERROR "The BPE rank data is missing (${CVN_CL100K_JSON}): install third_party/npm first.")
endif()

set_source_files_properties(${CMAKE_SOURCE_DIR}/src/mcp/bpe_ranks.cpp PROPERTIES
  COMPILE_DEFINITIONS "CVN_CL100K_JSON=\"${CVN_CL100K_JSON}\""
  OBJECT_DEPENDS ${CVN_CL100K_JSON})
