// The Zig walker table: function declarations and signatures (METHOD inside
// another function) and @import builtin calls as imports of the quoted name.
#include <string_view>

#include "parse/declaration_handlers.h"
#include "parse/walkers.h"

namespace parser {
namespace {

void zig_import(Walk& walk, TSNode node) {
  std::string_view source = walk.source();
  std::size_t start = std::min<std::size_t>(ts_node_start_byte(node), source.size());
  std::size_t end = std::min<std::size_t>(ts_node_end_byte(node), source.size());
  std::string_view text = source.substr(start, end > start ? end - start : 0);
  if (text.size() <= 6 || !text.starts_with("@import")) return;
  std::size_t open = text.find('"');
  if (open == std::string_view::npos) return;
  std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos || close == open + 1) return;
  // A call whose callee is an @import (@import("std").debug.print(...))
  // starts with the same text as the builtin inside it: one quoted name in
  // the source is one import.
  if (!walk.recorded_imports().insert(text.data() + open).second) return;
  walk.out().imports.emplace_back(text.substr(open + 1, close - open - 1));
}

}  // namespace

const WalkerTable& zig_walker_table() {
  static const WalkerTable table{
      .rules = {{"function_declaration", "name", named_callable<>},
                {"function_signature", "name", named_callable<>},
                {"builtin_function", "", zig_import},
                {"call_expression", "", zig_import}},
      .fields_read = {"name"},
  };
  return table;
}

}  // namespace parser
