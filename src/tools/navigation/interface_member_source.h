// What code_get shows of an interface's member (`Store.get`): the member
// has no node of its own, so its lines are found in the interface's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mcp/server_state.h"

namespace handlers_core {

// The one-based first and last line of `member`'s declaration in `text`
// (a file's whole text) among the lines of a declaration running from the
// one-based line `first` to `last`: a property or method signature at the
// declaration's own level (`get(k: string): V;`, `readonly size: number`,
// `on?<E>(e: E): void`), never one of an object type nested in it. None
// when the declaration holds no such member.
std::optional<std::pair<std::uint64_t, std::uint64_t>> member_lines(std::string_view text, std::uint64_t first,
                                                                    std::uint64_t last, std::string_view member);

// code_get's answer for `name` ("Owner.member") when a TypeScript
// interface (or object type's alias) named Owner, in the file the hint
// names, declares the member; none otherwise.
std::optional<std::string> interface_member_source(mcp::McpServerState& state, std::string_view name,
                                                   std::string_view file_hint);

}  // namespace handlers_core
