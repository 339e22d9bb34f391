// The node id of a session-graph entity or note: one spelling for one name,
// so that "Foo_Bar", "foo bar" and "foo-bar" meet in one node.
#pragma once

#include <string>
#include <string_view>

namespace session_memory {

// Trimmed and lower-cased; ASCII letters and digits kept, each space, "-"
// and "_" made "-" (never two in a row), every other character dropped;
// at most 48 characters, "-" trimmed from both ends.
std::string node_slug(std::string_view text);

}  // namespace session_memory
