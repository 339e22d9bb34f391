// What the viewer page loads besides itself, carried inside the program:
// the standalone build of vis-network@10.1.7 (from npm, pinned in
// third_party/package-lock.json; cmake/viewer_assets.cmake checks that
// the file is the one whose digest the page names).
#pragma once

#include <string_view>

namespace server {

// Where the visualization server serves the drawing library.
inline constexpr const char* kVisNetworkPath = "/vendor/vis-network.min.js";
// The library's subresource-integrity value, which the page's script tag
// carries so that the browser runs only these bytes.
inline constexpr std::string_view kVisNetworkIntegrity =
    "sha384-0X3aH0pV8htSY+aem8K/xXwuj2cOZ9bAKBSoqeEjsaADBkagvH/yszS+c5SsqEQw";

// The library's bytes.
std::string_view vis_network_script();
// Its entity tag: the pinned version, which names these bytes.
inline constexpr std::string_view vis_network_etag() { return "\"vis-network-10.1.7\""; }

}  // namespace server
