// The Elixir walker's name lookup, shared with its tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

namespace parser {

// The name a def/defmodule call defines: from the first of its "arguments"
// children whose first child is an identifier or alias (its text) or a call
// with a target (the target's text). nullopt when none gives one, as for a
// guarded def (def f(x) when x > 0).
std::optional<std::string> elixir_definition_name(TSNode call, std::string_view source);

}  // namespace parser
