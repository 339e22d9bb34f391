// See rename_clash.h.
#include "tools/refactor/rename_clash.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <tree_sitter/api.h>

#include "parse/cfg/fresh_parse.h"
#include "parse/call_rules.h"

namespace handlers_refactor {
namespace {

bool code_token(const NameToken& token) {
  return token.role != TokenRole::Comment && token.role != TokenRole::String && token.role != TokenRole::Other;
}

// A method's or a class attribute's name in a class body. A class's own
// name is placed in the class it names, and is no member of it.
bool member_definition(const NameToken& token, std::string_view name) {
  if (token.definition_name && token.class_name == name) return false;
  return !token.class_name.empty() && token.role == TokenRole::Bare &&
         (token.definition_name || (token.declares_variable && !token.in_function));
}

// The edit gives the file a binding of the new name at its top level: the
// definition itself, or an import that takes the symbol under its own name.
bool binds_at_top_level(const NameToken& edit, std::string_view old_name) {
  if (edit.role != TokenRole::Bare) return false;
  if (edit.definition_name) return edit.class_name.empty() || edit.class_name == old_name;
  return edit.in_import && !edit.imported_under_alias && !edit.import_alias;
}

std::string what_is_there(const NameToken& token) {
  if (token.in_import) return "imported";
  if (token.definition_name) return "defined";
  if (token.bound_locally) return "a local variable or parameter";
  if (token.declares_variable) return "assigned";
  return "used (a builtin or a name of another module)";
}

}  // namespace

std::vector<std::string> rename_clashes(const std::vector<TouchedFile>& files, std::string_view old_name,
                                        std::string_view new_name, RenamedScope scope) {
  std::vector<std::string> clashes;
  for (const TouchedFile& touched : files) {
    auto tokens = name_tokens(cfg::pass_language(touched.file, std::string(touched.text)), touched.text, new_name);
    if (!tokens) continue;
    std::set<std::uint64_t> rows;  // one line per place
    auto clash = [&](const NameToken& token, const std::string& why) {
      if (rows.insert(token.row).second) clashes.push_back(fmt::format("{}:{}: {}", touched.file, token.row + 1, why));
    };
    if (scope == RenamedScope::ClassMember) {
      std::set<std::string> classes;
      for (const NameToken* edit : touched.edits)
        if (member_definition(*edit, old_name)) classes.insert(edit->class_name);
      for (const NameToken& token : *tokens)
        if (code_token(token) && member_definition(token, new_name) && classes.contains(token.class_name))
          clash(token, fmt::format("class {} already has a member '{}'", token.class_name, new_name));
      continue;
    }
    bool bound_here = false;
    for (const NameToken* edit : touched.edits) bound_here |= binds_at_top_level(*edit, old_name);
    for (const NameToken& token : *tokens) {
      if (!code_token(token) || token.role != TokenRole::Bare || member_definition(token, new_name) ||
          token.impl_method_name)
        continue;
      if (token.bound_locally) {
        // A local of the name hides the renamed symbol from the uses in its
        // function.
        for (const NameToken* edit : touched.edits)
          if (edit->role == TokenRole::Bare && !edit->definition_name &&
              static_cast<std::int64_t>(edit->row) >= token.binding_start &&
              static_cast<std::int64_t>(edit->row) <= token.binding_end) {
            clash(token, fmt::format("'{}' is {} here, which would hide the renamed symbol at line {}", new_name,
                                     what_is_there(token), edit->row + 1));
            break;
          }
        continue;
      }
      // The file gets the new name at its top level: whatever the name
      // meant there before is lost or changes meaning.
      if (bound_here)
        clash(token, fmt::format("'{}' is already {} in this file", new_name, what_is_there(token)));
    }
  }
  return clashes;
}

namespace {

bool c_family(parser::Language language) {
  return language == parser::Language::C || language == parser::Language::Cpp;
}

// `State` of `Resolver::State`, the name a class body written out of its
// enclosing class carries.
std::string_view last_part(std::string_view name) {
  const std::size_t colons = name.rfind("::");
  return colons == std::string_view::npos ? name : name.substr(colons + 2);
}

std::string folder_of(const std::string& file) { return std::filesystem::path(file).parent_path().string(); }

// Whether `other` is a method of the type `renamed` belongs to. C++ names
// its class (one class however many files define its members); a Go
// method's receiver type is its package's, one package one folder; a Rust
// method's type is the graph's node its impl blocks attach it to.
bool same_type(const RenameDefinition& renamed, const RenameDefinition& other) {
  const parser::Language language = parser::language_of_path(renamed.file);
  if (parser::language_of_path(other.file) != language) return false;
  if (c_family(language))
    return renamed.member_of_class() && other.member_of_class() && !renamed.enclosing_name.empty() &&
           other.enclosing_name == renamed.enclosing_name;
  if (renamed.owner.empty() || !other.enclosing_type.empty() || other.owner != renamed.owner) return false;
  if (language == parser::Language::Go) return folder_of(other.file) == folder_of(renamed.file);
  if (language == parser::Language::Rust)
    return !renamed.owner_id.empty() ? other.owner_id == renamed.owner_id : other.file == renamed.file;
  return false;
}

// The rows of the fields named `name` of the struct type `type_name` in a
// Go file: `name T`, `a, name T`, and an embedded `name` or `*pkg.name`.
std::vector<std::uint64_t> go_struct_fields(std::string_view text, std::string_view type_name, std::string_view name) {
  std::vector<std::uint64_t> rows;
  cfg::OwnedTree tree = cfg::parse_fresh(parser::Language::Go, text);
  if (!tree) return rows;
  auto text_of = [&](TSNode node) {
    const std::uint32_t start = ts_node_start_byte(node), end = ts_node_end_byte(node);
    return end <= text.size() && start <= end ? text.substr(start, end - start) : std::string_view();
  };
  std::vector<TSNode> stack = {ts_tree_root_node(tree.get())};
  while (!stack.empty()) {
    TSNode node = stack.back();
    stack.pop_back();
    const std::string_view type = ts_node_type(node);
    if (type == "type_spec") {
      TSNode own = ts_node_child_by_field_name(node, "name", 4);
      TSNode body = ts_node_child_by_field_name(node, "type", 4);
      if (ts_node_is_null(own) || ts_node_is_null(body) || text_of(own) != type_name ||
          std::string_view(ts_node_type(body)) != "struct_type")
        continue;
      TSNode list = ts_node_named_child_count(body) ? ts_node_named_child(body, 0) : TSNode{};
      for (std::uint32_t i = 0, n = ts_node_is_null(list) ? 0 : ts_node_named_child_count(list); i < n; ++i) {
        TSNode field = ts_node_named_child(list, i);
        if (std::string_view(ts_node_type(field)) != "field_declaration") continue;
        bool named = false;
        for (std::uint32_t j = 0, m = ts_node_named_child_count(field); j < m; ++j) {
          TSNode part = ts_node_named_child(field, j);
          if (std::string_view(ts_node_type(part)) != "field_identifier") continue;
          named = true;
          if (text_of(part) == name) rows.push_back(ts_node_start_point(part).row);
        }
        // An embedded field (`Base`, `*pkg.Base`, `Base[T]`) is named by
        // its type's own name.
        TSNode embedded = ts_node_child_by_field_name(field, "type", 4);
        if (named || ts_node_is_null(embedded)) continue;
        std::string_view written = text_of(embedded);
        written = written.substr(0, std::min(written.find('['), written.size()));
        if (const std::size_t dot = written.rfind('.'); dot != std::string_view::npos) written.remove_prefix(dot + 1);
        while (!written.empty() && written.front() == '*') written.remove_prefix(1);
        if (written == name) rows.push_back(ts_node_start_point(field).row);
      }
      continue;
    }
    for (std::uint32_t i = 0, n = ts_node_named_child_count(node); i < n; ++i)
      stack.push_back(ts_node_named_child(node, i));
  }
  return rows;
}

}  // namespace

std::vector<std::string> same_type_members(const RenameDefinition& renamed, const std::vector<RenameDefinition>& taken,
                                           const std::vector<TouchedFile>& files,
                                           const std::vector<TouchedFile>& type_files, std::string_view new_name) {
  std::vector<std::string> clashes;
  std::set<std::pair<std::string, std::uint64_t>> places;  // one line per place
  auto clash = [&](const std::string& file, std::uint64_t row, const std::string& type) {
    if (places.insert({file, row}).second)
      clashes.push_back(fmt::format("{}:{}: {} already has a member '{}'", file, row + 1, type, new_name));
  };
  const bool cpp_member = c_family(parser::language_of_path(renamed.file)) && renamed.member_of_class() &&
                          !renamed.enclosing_name.empty();
  const std::string type = cpp_member ? "class " + renamed.enclosing_name : "type " + renamed.owner;
  for (const RenameDefinition& other : taken)
    if (same_type(renamed, other)) clash(other.file, static_cast<std::uint64_t>(other.start_row), type);
  // A member only declared in its class body (`void stop();`, defined in
  // a file not indexed, or not at all) is no definition of the graph's.
  if (cpp_member)
    for (const TouchedFile& touched : files) {
      const parser::Language language = cfg::pass_language(touched.file, std::string(touched.text));
      if (!c_family(language)) continue;
      auto tokens = name_tokens(language, touched.text, new_name);
      if (!tokens) continue;
      for (const NameToken& token : *tokens)
        if (token.member_declaration && last_part(token.class_name) == renamed.enclosing_name)
          clash(touched.file, token.row, type);
    }
  if (!renamed.owner.empty() && parser::language_of_path(renamed.file) == parser::Language::Go)
    for (const TouchedFile& defining : type_files)
      for (std::uint64_t row : go_struct_fields(defining.text, renamed.owner, new_name))
        clash(defining.file, row, type);
  std::sort(clashes.begin(), clashes.end());
  return clashes;
}

}  // namespace handlers_refactor
