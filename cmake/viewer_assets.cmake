# The viewer page's drawing library, the standalone build of npm
# vis-network@10.1.7 from third_party/npm, is linked into cvn_reports
# verbatim (an .incbin) and served by the visualization server itself, so
# the page works without a network route. The file must be the one the
# page's integrity attribute names: a different build stops the configure
# step rather than produce a page whose library the browser refuses.

set(CVN_VIS_NETWORK_JS ${CMAKE_SOURCE_DIR}/third_party/npm/node_modules/vis-network/standalone/umd/vis-network.min.js)
# SHA-384 of that file; the page carries the same digest in base64.
set(CVN_VIS_NETWORK_SHA384
    d17dda1f4a55f21b5263e69e9bc2bfc57c2e8f670e67d6c02814a8a9e123b1a0030646a0bc7ff2b334be7394aca84430)
if(NOT EXISTS ${CVN_VIS_NETWORK_JS})
  message(FATAL_ERROR "The viewer's drawing library is missing (${CVN_VIS_NETWORK_JS}): run scripts/setup --no-build.")
endif()
file(SHA384 ${CVN_VIS_NETWORK_JS} cvn_vis_network_digest)
if(NOT cvn_vis_network_digest STREQUAL CVN_VIS_NETWORK_SHA384)
  message(FATAL_ERROR "${CVN_VIS_NETWORK_JS} is not the pinned vis-network build (SHA-384 ${cvn_vis_network_digest}): "
                      "run rm -rf third_party/npm && scripts/setup --no-build.")
endif()

cvn_embed_file(cvn_reports cvn_vis_network ${CVN_VIS_NETWORK_JS})
