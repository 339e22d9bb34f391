// See rust_features.h.
#include "parse/rust_features.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/text.h"
#include "parse/grammars.h"
#include "parse/rust_cfg.h"
#include "records/toml_adapter.h"

namespace parser {
namespace {

const nlohmann::json* member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

// The optional dependencies of one `[dependencies]`-like table.
void add_optional_dependencies(const nlohmann::json* table, std::unordered_set<std::string>& out) {
  if (table == nullptr || !table->is_object()) return;
  for (const auto& [name, value] : table->items())
    if (const nlohmann::json* optional = member(value, "optional"); optional && optional->is_boolean() && *optional)
      out.insert(name);
}

// Turns `feature` on with all it enables: other features, and for
// `serde/std` the optional dependency `serde` (`serde?/std` and
// `dep:serde` turn on no feature of the crate's own).
void enable(const nlohmann::json& features, const std::string& feature, RustFeatures& out) {
  if (feature.starts_with("dep:")) return;
  if (const std::size_t slash = feature.find('/'); slash != std::string::npos) {
    const std::string dependency = feature.substr(0, slash);
    if (!dependency.ends_with('?')) out.enabled.insert(dependency);
    return;
  }
  if (!out.enabled.insert(feature).second) return;
  const nlohmann::json* enables = member(features, feature);
  if (enables == nullptr || !enables->is_array()) return;
  for (const nlohmann::json& each : *enables)
    if (each.is_string()) enable(features, each.get<std::string>(), out);
}

struct LeftOut {
  uint32_t first_row, last_row;
  bool stand_in;
};

bool is_comment(std::string_view kind) { return kind == "line_comment" || kind == "block_comment"; }

// The named children of `node`, read once by a cursor (an index read
// per child costs the children before it).
std::vector<TSNode> named_children(TSNode node) {
  std::vector<TSNode> out;
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  if (ts_tree_cursor_goto_first_child(&cursor)) do {
      TSNode child = ts_tree_cursor_current_node(&cursor);
      if (ts_node_is_named(child)) out.push_back(child);
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  ts_tree_cursor_delete(&cursor);
  return out;
}

// The crate a `use` or `extern crate` item names first (`vec_map` of
// `pub use vec_map::{Values, VecMap};`), "" for a path of the crate's own
// (`self::`, `crate::`, `super::`) or another item.
std::string_view used_crate(TSNode item, std::string_view source) {
  const std::string_view kind = ts_node_type(item);
  if (kind == "extern_crate_declaration") {
    const TSNode name = ts_node_child_by_field_name(item, "name", 4);
    if (ts_node_is_null(name)) return {};
    return source.substr(ts_node_start_byte(name), ts_node_end_byte(name) - ts_node_start_byte(name));
  }
  if (kind != "use_declaration") return {};
  const TSNode argument = ts_node_child_by_field_name(item, "argument", 8);
  if (ts_node_is_null(argument)) return {};
  std::string_view path = source.substr(ts_node_start_byte(argument), ts_node_end_byte(argument) - ts_node_start_byte(argument));
  if (path.starts_with("::")) path.remove_prefix(2);
  const std::size_t end = path.find("::");
  if (end == std::string_view::npos) return {};
  path = path.substr(0, end);
  return path == "self" || path == "crate" || path == "super" ? std::string_view() : path;
}

// Items live in a file's and a module's, impl's or trait's body, and
// statements in a block; a field or a match arm is left alone. Each item
// left out is kept as the rows from its first attribute to its end, and
// whether it stands in for another crate: an inline `mod vec_map` left
// out beside a `use vec_map::..` the build makes (clap's own `VecMap`
// where its default feature takes the `vec_map` crate's).
void collect_left_out(TSNode node, std::string_view source, const RustFeatures& features, std::vector<LeftOut>& out) {
  const std::string_view node_kind = ts_node_type(node);
  const bool holds_items = node_kind == "source_file" || node_kind == "declaration_list" || node_kind == "block";
  const std::vector<TSNode> children = named_children(node);
  // A file or inline module whose own `#![cfg(..)]` the build settles
  // false is left out whole (minimal-lexical's heapvec.rs under
  // `#![cfg(feature = "alloc")]` beside stackvec.rs under the opposite
  // switch), from the item that holds it.
  if (node_kind == "source_file" || node_kind == "declaration_list")
    for (TSNode child : children)
      if (std::string_view(ts_node_type(child)) == "inner_attribute_item") {
        const uint32_t from = ts_node_start_byte(child);
        if (rust_cfg_may_hold(source.substr(from, ts_node_end_byte(child) - from), &features)) continue;
        const TSNode holder = node_kind == "source_file" ? node : ts_node_parent(node);
        out.push_back({ts_node_start_point(holder).row, ts_node_end_point(holder).row, false});
        return;
      }
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // (first attribute, item) of each left-out item
  for (std::size_t i = 0; holds_items && i < children.size(); ++i) {
    TSNode child = children[i];
    if (std::string_view(ts_node_type(child)) != "attribute_item") continue;
    const uint32_t from = ts_node_start_byte(child);
    if (rust_cfg_may_hold(source.substr(from, ts_node_end_byte(child) - from), &features)) continue;
    // The item the attributes from here on annotate: the first child
    // that is no attribute and no comment.
    std::size_t item = i + 1;
    while (item < children.size() && (std::string_view(ts_node_type(children[item])) == "attribute_item" ||
                                       is_comment(ts_node_type(children[item]))))
      ++item;
    if (item == children.size()) continue;
    spans.emplace_back(i, item);
    i = item;  // (what the item holds is left out with it)
  }
  std::vector<bool> left_out(children.size(), false);
  for (const auto& [first, item] : spans) left_out[item] = true;
  std::unordered_set<std::string_view> crates_used;
  for (std::size_t i = 0; i < children.size(); ++i)
    if (!left_out[i])
      if (std::string_view used = used_crate(children[i], source); !used.empty()) crates_used.insert(used);
  for (const auto& [first, item] : spans) {
    bool stand_in = false;
    if (std::string_view(ts_node_type(children[item])) == "mod_item") {
      const TSNode name = ts_node_child_by_field_name(children[item], "name", 4);
      stand_in = !ts_node_is_null(name) &&
                 crates_used.contains(source.substr(ts_node_start_byte(name), ts_node_end_byte(name) - ts_node_start_byte(name)));
    }
    out.push_back({ts_node_start_point(children[first]).row, ts_node_end_point(children[item]).row, stand_in});
  }
  for (std::size_t i = 0; i < children.size(); ++i)
    if (!left_out[i] && ts_node_named_child_count(children[i]) > 0) collect_left_out(children[i], source, features, out);
}

std::string_view text_of(TSNode node, std::string_view source) {
  return source.substr(ts_node_start_byte(node), ts_node_end_byte(node) - ts_node_start_byte(node));
}

// The file an attribute `#[path = "imp_std.rs"]` names, "" for any other.
std::string path_attribute(std::string_view attribute) {
  std::string_view text = base::trim(attribute);
  if (!text.starts_with("#[") || !text.ends_with(']')) return {};
  text = base::trim(text.substr(2, text.size() - 3));
  if (!text.starts_with("path")) return {};
  text = base::trim(text.substr(4));
  if (!text.starts_with('=')) return {};
  text = base::trim(text.substr(1));
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return {};
  text = text.substr(1, text.size() - 2);
  if (text.find('\\') != std::string_view::npos) return {};
  return std::string(text);
}

struct TreeDelete {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
struct ParserDelete {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};

}  // namespace

RustModuleFiles read_rust_module_files(std::string_view source, const RustFeatures& features) {
  RustModuleFiles out;
  // (One parser per thread: the indexer reads files on several.)
  thread_local std::unique_ptr<TSParser, ParserDelete> parser = [] {
    std::unique_ptr<TSParser, ParserDelete> made(ts_parser_new());
    if (!ts_parser_set_language(made.get(), grammar_for(Language::Rust))) made.reset();
    return made;
  }();
  if (!parser) return out;
  const std::unique_ptr<TSTree, TreeDelete> tree(
      ts_parser_parse_string(parser.get(), nullptr, source.data(), static_cast<uint32_t>(source.size())));
  if (!tree) return out;
  const std::vector<TSNode> items = named_children(ts_tree_root_node(tree.get()));
  std::vector<std::string_view> attributes;  // those since the last item
  for (TSNode item : items) {
    const std::string_view kind = ts_node_type(item);
    if (is_comment(kind)) continue;
    if (kind == "inner_attribute_item") {
      out.file_built = out.file_built && rust_cfg_may_hold(text_of(item, source), &features);
      continue;
    }
    if (kind == "attribute_item") {
      attributes.push_back(text_of(item, source));
      continue;
    }
    // (`mod name;` has no body; an inline module's files are its own
    // folder's, left unread.)
    if (kind == "mod_item" && ts_node_is_null(ts_node_child_by_field_name(item, "body", 4))) {
      const TSNode name = ts_node_child_by_field_name(item, "name", 4);
      if (!ts_node_is_null(name)) {
        RustModuleFile declared{std::string(text_of(name, source)), {}, true};
        for (std::string_view attribute : attributes) {
          if (std::string path = path_attribute(attribute); !path.empty()) declared.path = std::move(path);
          declared.built = declared.built && rust_cfg_may_hold(attribute, &features);
        }
        out.declared.push_back(std::move(declared));
      }
    }
    attributes.clear();
  }
  return out;
}

std::optional<RustFeatures> read_cargo_features(std::string_view manifest) {
  auto document = records::toml_document(manifest);
  if (!document) return std::nullopt;
  const nlohmann::json root = base::parse_json_or_discarded(document->text());
  if (!root.is_object()) return std::nullopt;
  RustFeatures out;
  add_optional_dependencies(member(root, "dependencies"), out.declared);
  add_optional_dependencies(member(root, "build-dependencies"), out.declared);
  if (const nlohmann::json* targets = member(root, "target"); targets && targets->is_object())
    for (const auto& [condition, table] : targets->items()) {
      add_optional_dependencies(member(table, "dependencies"), out.declared);
      add_optional_dependencies(member(table, "build-dependencies"), out.declared);
    }
  const nlohmann::json* features = member(root, "features");
  if (features && features->is_object())
    for (const auto& [name, enables] : features->items()) out.declared.insert(name);
  if (out.declared.empty()) return std::nullopt;
  if (features && features->is_object() && member(*features, "default")) enable(*features, "default", out);
  return out;
}

void mark_rust_default_left_out(TSNode root, std::string_view source, const RustFeatures& features,
                                std::vector<ParsedEntity>& entities) {
  std::vector<LeftOut> spans;
  if (features.module_left_out) spans.push_back({ts_node_start_point(root).row, ts_node_end_point(root).row, false});
  else collect_left_out(root, source, features, spans);
  if (spans.empty()) return;
  for (ParsedEntity& e : entities) {
    if (e.kind == NodeKind::File) continue;
    for (const LeftOut& span : spans)
      if (span.first_row <= e.start_line && e.end_line <= span.last_row) {
        e.default_left_out = true;
        e.default_stand_in = e.default_stand_in || span.stand_in;
      }
  }
}

}  // namespace parser
