// `cvn mcp self-test`: checks, without starting a server, that this program
// can serve MCP from the current folder and that a configured self-hosted
// memory server answers. One line of JSON; status 1 when a check failed, so
// scripts and CI jobs can call it.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"

namespace main {

// The health address for a `CV_MEMOS_SELF_HOSTED` value: trailing "/"
// removed, then one "/product" suffix, then "/health" appended; none when
// the value is unset, not UTF-8 or blank.
std::optional<std::string> memory_health_address(const char* configured);

base::Status run_mcp_self_test();

}  // namespace main
