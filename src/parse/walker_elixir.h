// The Elixir walker's name lookup, shared with its tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

namespace parser {

// The name a def (defp, defmacro, defguard, ...) call defines, read from
// its head, the first child of its "arguments": an identifier or alias (its
// text), a call whose target is an identifier (the target's text), a
// guarded head `f(x) when x > 0` (the name of its left side) or an
// operator's definition `a + b`, `!a` (the operator). nullopt when the head
// gives none (`unquote(name)(x)`).
std::optional<std::string> elixir_definition_name(TSNode call, std::string_view source);

}  // namespace parser
