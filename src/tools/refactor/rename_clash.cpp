// See rename_clash.h.
#include "tools/refactor/rename_clash.h"

#include <set>

#include <fmt/format.h>

#include "parse/cfg/fresh_parse.h"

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
      if (!code_token(token) || token.role != TokenRole::Bare || member_definition(token, new_name)) continue;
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

}  // namespace handlers_refactor
