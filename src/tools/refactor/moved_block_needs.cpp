// See moved_block_needs.h.
#include "tools/refactor/moved_block_needs.h"

#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "base/regex.h"
#include "parse/cfg/fresh_parse.h"
#include "tools/refactor/refactor_common.h"
#include "tools/refactor/safe_move.h"
#include "tools/refactor/script_barrels.h"

namespace handlers_refactor {
namespace {

namespace fs = std::filesystem;

// The result is a view into `text`, so it lives no longer than that buffer. A node whose byte
// range doesn't fit the text yields an empty view instead of a throw from substr.
std::string_view text_of(TSNode node, std::string_view text) {
  const std::uint32_t begin = ts_node_start_byte(node), end = ts_node_end_byte(node);
  return end <= text.size() && begin <= end ? text.substr(begin, end - begin) : std::string_view();
}

// A null node comes back when the node has no such child, so callers test with ts_node_is_null
// before using the result.
TSNode field(TSNode node, std::string_view name) {
  return ts_node_child_by_field_name(node, name.data(), static_cast<std::uint32_t>(name.size()));
}

std::string_view type_of(TSNode node) { return ts_node_type(node); }

// How the source binds one of its top-level names.
struct Binding {
  // Zero-based, as tree-sitter counts; the messages built from it add 1.
  std::size_t row = 0;
  // Set at once for `export` in front of the declaration, or after the whole file is read for a
  // name in an `export { ... }` list.
  bool exported = false;
  bool required = false;       // `const x = require(...)`: no import to copy
  // Empty means the source declares the name itself. The later choice between copying an import
  // and importing from the source rests on this.
  std::string import_from;     // the specifier of an import binding it
  std::string import_piece;    // "{ a as b }", "b", "* as b", as the statement writes it
  bool type_only = false;
};

// The names a declaration binds: its own name, or each declarator's.
void declared_names(TSNode declaration, std::string_view text, std::vector<TSNode>& names) {
  // Functions and classes carry a name of their own. `const a = 1, b = 2` has none on the
  // statement, so the loop below collects a and b from its declarators.
  TSNode own = field(declaration, "name");
  if (!ts_node_is_null(own)) {
    names.push_back(own);
    return;
  }
  for (std::uint32_t i = 0, n = ts_node_named_child_count(declaration); i < n; ++i) {
    TSNode child = ts_node_named_child(declaration, i);
    if (type_of(child) != "variable_declarator") continue;
    TSNode name = field(child, "name");
    if (!ts_node_is_null(name) && type_of(name) == "identifier") names.push_back(name);
  }
}

// A text search over the whole declaration, not a look at its tree, so one answer goes to all the
// names that declaration binds.
bool requires_module(TSNode declaration, std::string_view text) {
  return text_of(declaration, text).find("require(") != std::string_view::npos;
}

// Adds an entry to `out` for each local name the statement binds, keyed by the name the code uses
// rather than the one the other module exports.
void import_bindings(TSNode statement, std::string_view text, std::map<std::string, Binding, std::less<>>& out) {
  TSNode source = field(statement, "source");
  if (ts_node_is_null(source)) return;
  std::string_view spec = text_of(source, text);
  // The node's text includes its quotes: `'./a'` is 5 characters, and substr(1, 3) leaves ./a. The
  // size check keeps size() - 2 from wrapping around.
  if (spec.size() < 2) return;
  spec = spec.substr(1, spec.size() - 2);
  const bool type_only = text_of(statement, text).starts_with("import type");
  // A bare `import './setup'` has no import_clause, so it binds nothing here.
  for (std::uint32_t i = 0, n = ts_node_named_child_count(statement); i < n; ++i) {
    TSNode clause = ts_node_named_child(statement, i);
    if (type_of(clause) != "import_clause") continue;
    for (std::uint32_t j = 0, m = ts_node_named_child_count(clause); j < m; ++j) {
      TSNode part = ts_node_named_child(clause, j);
      const std::size_t row = ts_node_start_point(statement).row;
      if (type_of(part) == "identifier") {
        out[std::string(text_of(part, text))] = {row, false, false, std::string(spec), std::string(text_of(part, text)),
                                                 type_only};
      } else if (type_of(part) == "namespace_import") {
        // `* as b` is keyed by b, while the piece keeps the whole `* as b` so the statement can be
        // written again.
        for (std::uint32_t k = 0, p = ts_node_named_child_count(part); k < p; ++k)
          if (TSNode id = ts_node_named_child(part, k); type_of(id) == "identifier")
            out[std::string(text_of(id, text))] = {row, false, false, std::string(spec),
                                                   std::string(text_of(part, text)), type_only};
      } else if (type_of(part) == "named_imports") {
        for (std::uint32_t k = 0, p = ts_node_named_child_count(part); k < p; ++k) {
          TSNode specifier = ts_node_named_child(part, k);
          if (type_of(specifier) != "import_specifier") continue;
          TSNode alias = field(specifier, "alias"), name = field(specifier, "name");
          // For `{ a as b }` the code says b, so b is the key; the specifier's full text stays in
          // the piece, which keeps the link to a.
          TSNode bound = ts_node_is_null(alias) ? name : alias;
          if (ts_node_is_null(bound)) continue;
          // Specifiers are split up: `{ a, b }` gives two entries with the pieces `{ a }` and `{ b
          // }`, so a block using just a doesn't bring b along.
          out[std::string(text_of(bound, text))] = {row, false, false, std::string(spec),
                                                    "{ " + std::string(text_of(specifier, text)) + " }", type_only};
        }
      }
    }
  }
}

// The source's top-level names, each with how it is bound.
std::map<std::string, Binding, std::less<>> top_level_bindings(TSNode root, std::string_view text) {
  std::map<std::string, Binding, std::less<>> out;
  // Gathered first and applied after the loop, since an `export { a }` may stand above the
  // declaration of a.
  std::set<std::string, std::less<>> exported_by_list;
  for (std::uint32_t i = 0, n = ts_node_named_child_count(root); i < n; ++i) {
    TSNode statement = ts_node_named_child(root, i);
    const std::string_view type = type_of(statement);
    if (type == "import_statement") {
      import_bindings(statement, text, out);
      continue;
    }
    bool exported = false;
    TSNode declaration = statement;
    if (type == "export_statement") {
      TSNode inner = field(statement, "declaration");
      if (ts_node_is_null(inner)) {
        // `export { a, b as c }`: a and b are the file's own, exported.
        if (ts_node_is_null(field(statement, "source")))
          for (std::uint32_t j = 0, m = ts_node_named_child_count(statement); j < m; ++j)
            if (TSNode clause = ts_node_named_child(statement, j); type_of(clause) == "export_clause")
              for (std::uint32_t k = 0, p = ts_node_named_child_count(clause); k < p; ++k) {
                TSNode name = field(ts_node_named_child(clause, k), "name");
                TSNode alias = field(ts_node_named_child(clause, k), "alias");
                // A renamed entry is passed over: after `export { b as c }` other files can import
                // c but not b, so the list doesn't mark b as exported. A list with a `from` is
                // skipped by the source test above, because it names another module's exports.
                if (!ts_node_is_null(name) && ts_node_is_null(alias))
                  exported_by_list.insert(std::string(text_of(name, text)));
              }
        continue;
      }
      exported = true;
      declaration = inner;
    }
    std::vector<TSNode> names;
    declared_names(declaration, text, names);
    // All names of one statement share its row and export state. The row is that of the outer
    // statement, so with `export` it is where the export begins.
    for (TSNode name : names)
      out[std::string(text_of(name, text))] = {ts_node_start_point(statement).row, exported,
                                               requires_module(declaration, text), "", "", false};
  }
  // Imported names are left as they are; the block gets those by a copy of their own import, not
  // through the source.
  for (const std::string& name : exported_by_list)
    if (auto found = out.find(name); found != out.end() && found->second.import_from.empty())
      found->second.exported = true;
  return out;
}

// The node kinds that count as a use. A shorthand `{ a }` in an object literal reads the variable
// a, so it belongs here; the `b` of `a.b` is a property_identifier in these grammars and doesn't.
bool reference_like(std::string_view type) {
  return type == "identifier" || type == "type_identifier" || type == "shorthand_property_identifier";
}

// Names the block binds itself (parameters, locals, inner functions): a use
// of such a name is the block's own.
void own_names(TSNode node, std::string_view text, std::size_t begin, std::size_t end, bool inside,
               std::set<std::string, std::less<>>& out) {
  const std::string_view type = type_of(node);
  // `inside` is false for a node that merely overlaps the block, such as a function enclosing it:
  // its names are bound outside and must not be taken as the block's own.
  if (inside && (type == "variable_declarator" || type == "required_parameter" || type == "optional_parameter" ||
                 type == "formal_parameters" || type == "function_declaration" || type == "class_declaration" ||
                 type == "catch_clause" || type == "arrow_function")) {
    // The binding sits in a different field by node kind: `name` for declarators, functions and
    // classes, `pattern` for typed parameters, `parameter` for a catch clause or `x => x`. Plain
    // JavaScript parameters are direct children of formal_parameters, hence the loop at the end.
    if (TSNode name = field(node, "name"); !ts_node_is_null(name) && type_of(name) == "identifier")
      out.insert(std::string(text_of(name, text)));
    if (TSNode pattern = field(node, "pattern"); !ts_node_is_null(pattern) && type_of(pattern) == "identifier")
      out.insert(std::string(text_of(pattern, text)));
    if (TSNode parameter = field(node, "parameter"); !ts_node_is_null(parameter) && type_of(parameter) == "identifier")
      out.insert(std::string(text_of(parameter, text)));
    if (type == "formal_parameters")
      for (std::uint32_t i = 0, n = ts_node_named_child_count(node); i < n; ++i)
        if (TSNode p = ts_node_named_child(node, i); type_of(p) == "identifier") out.insert(std::string(text_of(p, text)));
  }
  for (std::uint32_t i = 0, n = ts_node_named_child_count(node); i < n; ++i) {
    TSNode child = ts_node_named_child(node, i);
    if (ts_node_end_byte(child) <= begin || ts_node_start_byte(child) >= end) continue;
    // With a block of bytes 100 to 200, a child spanning 90 to 210 is walked but adds no name,
    // while one spanning 120 to 150 adds its own.
    const bool in = ts_node_start_byte(child) >= begin && ts_node_end_byte(child) <= end;
    own_names(child, text, begin, end, in, out);
  }
}

// Visits a node before its children, left to right, so `out` is in source order. The order of the
// generated imports and messages comes from this.
void uses(TSNode node, std::string_view text, std::size_t begin, std::size_t end, std::vector<TSNode>& out) {
  if (ts_node_end_byte(node) <= begin || ts_node_start_byte(node) >= end) return;
  if (reference_like(type_of(node)) && ts_node_start_byte(node) >= begin) out.push_back(node);
  for (std::uint32_t i = 0, n = ts_node_named_child_count(node); i < n; ++i)
    uses(ts_node_named_child(node, i), text, begin, end, out);
}

// A relative specifier written in the source's folder, written from the
// destination's; any other (a package) as it is.
std::string rebased(const std::string& spec, const fs::path& source_folder, const fs::path& dest_folder) {
  if (!spec.starts_with("./") && !spec.starts_with("../") && spec != "." && spec != "..") return spec;
  // Worked on the path's text without touching the disk. `../lib/x` in src/a is src/lib/x, which
  // from src/b/c becomes ../../lib/x.
  const fs::path target = (source_folder / spec).lexically_normal();
  std::string out = target.lexically_relative(dest_folder).generic_string();
  if (out.empty() || out == ".") return "./";
  // A bare `x` would be read as a package name, so a path at or below the destination's folder
  // gets `./` in front.
  if (!out.starts_with("../")) out = "./" + out;
  return out;
}

}  // namespace

// Collects the source's top-level bindings, the names the block binds itself and the names it
// uses, then sorts the remaining names into imports that can be written and names that can't be
// bound.
BlockNeeds names_the_block_needs(const MovedBlock& block) {
  BlockNeeds needs;
  const std::string source(block.source_text);
  const cfg::OwnedTree tree = cfg::parse_fresh(cfg::pass_language(block.source_file, source), source);
  if (!tree) return needs;
  const TSNode root = ts_tree_root_node(tree.get());
  const auto bindings = top_level_bindings(root, block.source_text);
  std::set<std::string, std::less<>> own;
  own_names(root, block.source_text, block.begin, block.end, false, own);
  std::vector<TSNode> used;
  uses(root, block.source_text, block.begin, block.end, used);
  // Matches the word anywhere in the destination's text, comments and strings included, so a mere
  // mention counts as taken.
  const auto dest_words = [&](const std::string& name) {
    const auto word = base::Regex::compile(pcre_word_pattern(name));
    return word && word->is_match(block.dest_text);
  };
  // The destination imports the name already: the moved code finds it there.
  const auto dest_imports = [&](const std::string& name) {
    // `(?m)` lets `^` match at the start of a line, and `[^;]*` runs over line breaks but stops at
    // a semicolon, so a name list spread over several lines is found too.
    const auto statement = base::Regex::compile("(?m)^import\\b[^;]*" + pcre_word_pattern(name) + "[^;]*;");
    return statement && statement->is_match(block.dest_text);
  };
  // The destination's own exported top-level names: an import of the
  // source that leads to the destination (directly or through barrels
  // re-exporting it whole) takes that very declaration, which the moved
  // code then finds beside it.
  std::map<std::string, Binding, std::less<>> dest_bindings;
  if (!block.dest_text.empty()) {
    const std::string dest(block.dest_text);
    const std::string dest_name = block.dest_disk.filename().string();
    // The map holds copied strings and row numbers, no nodes or views, so it outlives both the
    // tree and `dest`, which end with this block.
    if (const cfg::OwnedTree dest_tree = cfg::parse_fresh(cfg::pass_language(dest_name, dest), dest))
      dest_bindings = top_level_bindings(ts_tree_root_node(dest_tree.get()), dest);
  }
  const auto imported_from_dest = [&](const std::string& name, const Binding& binding) {
    const auto declared = dest_bindings.find(name);
    // The destination must declare and export the name itself, and the source's import must be
    // relative, for the import to be taken as leading to that declaration.
    if (declared == dest_bindings.end() || !declared->second.exported || !declared->second.import_from.empty() ||
        binding.import_from.empty() || !binding.import_from.starts_with('.'))
      return false;
    // `{ name }` only: `{ other as name }` takes another declaration.
    if (binding.import_piece != "{ " + name + " }") return false;
    const auto module = resolve_script_specifier(block.source_disk.parent_path(), binding.import_from);
    return module && (*module == block.dest_disk || re_exports_whole(*module, block.dest_disk));
  };
  std::set<std::string, std::less<>> seen;
  std::map<std::string, std::vector<std::string>> own_exports_by_kind;  // "" or "type " -> names
  for (TSNode node : used) {
    const std::string name(text_of(node, block.source_text));
    // The moved function's own name and the block's locals travel with the block. `seen` lets a
    // name through once, at its first use.
    if (name == block.moved_name || own.contains(name) || !seen.insert(name).second) continue;
    const auto found = bindings.find(name);
    // Not a top-level name of the source, for instance a global like `console`, so the move takes
    // nothing away.
    if (found == bindings.end()) continue;
    const Binding& binding = found->second;
    // Must come before dest_words: a name the destination already imports is also a word in its
    // text and would be reported as a clash.
    if (dest_imports(name) || imported_from_dest(name, binding)) continue;
    // Must come before any import is written, or the new import could bind a name the destination
    // already uses for something else.
    if (dest_words(name)) {
      needs.unbound.push_back(fmt::format("{} (line {}: the destination has a {} of its own)", name, binding.row + 1,
                                          name));
      continue;
    }
    // A copied import keeps its piece as written, and just the specifier is pointed anew from the
    // destination's folder.
    if (!binding.import_from.empty()) {
      needs.imports.push_back(fmt::format(
          "import {}{} from '{}';", binding.type_only ? "type " : "", binding.import_piece,
          rebased(binding.import_from, block.source_disk.parent_path(), block.dest_disk.parent_path())));
    } else if (binding.required) {
      // Tested before the export state, so a name taken through require() is refused even if the
      // source exports it.
      needs.unbound.push_back(fmt::format("{} (line {}: taken through require())", name, binding.row + 1));
    } else if (!binding.exported) {
      needs.unbound.push_back(fmt::format("{} (line {}: not exported)", name, binding.row + 1));
    } else {
      // Held back rather than written at once, so that a and b end up in one `import { a, b } from
      // ...`.
      own_exports_by_kind[""].push_back(name);
    }
  }
  // This statement comes after the copied imports, whatever the order of use between the two
  // kinds.
  if (auto names = own_exports_by_kind.find(""); names != own_exports_by_kind.end()) {
    std::string listed;
    for (const std::string& name : names->second) listed += (listed.empty() ? "" : ", ") + name;
    needs.imports.push_back(fmt::format("import {{ {} }} from '{}';", listed,
                                        relative_import_path(block.dest_disk.parent_path(), block.source_disk)));
  }
  return needs;
}

}  // namespace handlers_refactor
