// The Elixir walker table. Everything in Elixir is a call; a call with a
// target is read by the target's text: def and its kin declare functions
// (METHOD inside a module), defmodule a module (CLASS), use/alias/import/
// require are imports, and every other target is a call.
#include "parse/walker_elixir.h"

#include <array>

#include "parse/declaration_handlers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

bool is_kind(TSNode node, std::string_view kind) { return kind == ts_node_type(node); }

template <std::size_t N>
bool is_one_of(std::string_view text, const std::array<std::string_view, N>& names) {
  for (std::string_view name : names)
    if (text == name) return true;
  return false;
}

void elixir_call(Walk& walk, TSNode node) {
  static constexpr std::array<std::string_view, 4> kDefinitions{"def", "defp", "defmacro", "defmacrop"};
  static constexpr std::array<std::string_view, 4> kImports{"use", "alias", "import", "require"};
  std::string target = node_text(child_by_field(node, "target"), walk.source());
  if (is_one_of(target, kDefinitions) || target == "defmodule") {
    std::optional<std::string> name = elixir_definition_name(node, walk.source());
    if (!name) return;
    NodeKind kind = target == "defmodule" ? NodeKind::Class : callable_kind(walk);
    record_declaration(walk, node, std::move(*name), kind, ChildScope::Declaration);
  } else if (target == "defstruct") {
    return;
  } else if (is_one_of(target, kImports)) {
    node_text_import(walk, node);
  } else {
    record_call(walk, node, std::move(target));
  }
}

}  // namespace

std::optional<std::string> elixir_definition_name(TSNode call, std::string_view source) {
  uint32_t count = ts_node_child_count(call);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode arguments = ts_node_child(call, i);
    if (!is_kind(arguments, "arguments") || ts_node_child_count(arguments) == 0) continue;
    TSNode first = ts_node_child(arguments, 0);
    if (is_kind(first, "identifier") || is_kind(first, "alias")) return node_text(first, source);
    if (is_kind(first, "call")) {
      TSNode target = child_by_field(first, "target");
      if (!ts_node_is_null(target)) return node_text(target, source);
    }
  }
  return std::nullopt;
}

const WalkerTable& elixir_walker_table() {
  static const WalkerTable table{
      .rules = {{"call", "target", elixir_call}},
      .kinds_read = {"arguments", "identifier", "alias"},
      .fields_read = {"target"},
  };
  return table;
}

}  // namespace parser
