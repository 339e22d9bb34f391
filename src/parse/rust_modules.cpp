// See rust_modules.h.
#include "parse/rust_modules.h"

#include <algorithm>
#include <functional>

#include "parse/rust_uses.h"
#include "parse/syntax_readers.h"

namespace parser {

void each_rust_item(TSNode root, const std::function<void(TSNode)>& visit) {
  if (ts_node_is_null(root)) return;
  // (Items only: a module is declared at a file's level or inside another
  // module, never inside a function's body, so the walk keeps to those.)
  std::vector<TSNode> pending{root};
  while (!pending.empty()) {
    TSNode node = pending.back();
    pending.pop_back();
    for (uint32_t i = 0; i < ts_node_named_child_count(node); ++i) {
      TSNode child = ts_node_named_child(node, i);
      visit(child);
      if (std::string_view(ts_node_type(child)) != "mod_item") continue;
      if (TSNode body = child_by_field(child, "body"); !ts_node_is_null(body)) pending.push_back(body);
    }
  }
}

std::vector<std::string> rust_declared_modules(TSNode root, std::string_view source) {
  std::vector<std::string> modules;
  each_rust_item(root, [&](TSNode item) {
    if (std::string_view(ts_node_type(item)) == "mod_item")
      modules.push_back(node_text(child_by_field(item, "name"), source));
  });
  return modules;
}

RustModuleCrate rust_module_crate(std::string_view module, const std::vector<std::string>& imports,
                                  const std::vector<std::string>& modules) {
  const std::string_view first = module.substr(0, module.find("::"));
  if (first.empty() || !std::ranges::all_of(first, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }))
    return RustModuleCrate::Own;
  for (std::string_view own : {"crate", "self", "super", "std", "core", "alloc"})
    if (first == own) return RustModuleCrate::Own;
  if (std::ranges::find(modules, first) != modules.end()) return RustModuleCrate::Own;
  if (rust_crate_module_named(imports, first) || rust_child_module_named(imports, first) ||
      !rust_root_use_module(imports, first).empty())
    return RustModuleCrate::Own;
  // (A `use` whose path starts from the name, `use de::value::{..}`, is
  // the 2015 edition's way of naming the crate's own module from its root,
  // and another crate's alike: serde's `de::value::SeqDeserializer` is the
  // crate's, toml_edit's `indexmap::map::OccupiedEntry` indexmap's.)
  for (std::string_view line : imports) {
    std::size_t at = line.find("use ");
    if (at == std::string_view::npos) continue;
    std::string_view path = line.substr(at + 4);
    while (path.starts_with(' ')) path.remove_prefix(1);
    if (path.starts_with("::")) path.remove_prefix(2);
    if (path.starts_with(first) && (path.size() == first.size() || path.substr(first.size()).starts_with("::") ||
                                    path.substr(first.size()).starts_with(';')))
      return RustModuleCrate::Root;
  }
  return RustModuleCrate::Other;
}

bool rust_other_crate_module(std::string_view module, const std::vector<std::string>& imports,
                             const std::vector<std::string>& modules) {
  return rust_module_crate(module, imports, modules) == RustModuleCrate::Other;
}

}  // namespace parser
