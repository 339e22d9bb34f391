// See rename_tokens.h.
#include "tools/refactor/rename_tokens.h"

#include <algorithm>
#include <map>
#include <set>

#include <tree_sitter/api.h>

#include "base/regex.h"
#include "parse/cfg/fresh_parse.h"

namespace handlers_refactor {

namespace {

bool word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c >= 0x80;
}

std::string_view type_of(TSNode node) { return ts_node_type(node); }

std::string_view text_of(TSNode node, std::string_view text) {
  const std::uint32_t start = ts_node_start_byte(node), end = ts_node_end_byte(node);
  return end <= text.size() && start <= end ? text.substr(start, end - start) : std::string_view();
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

bool same_node(TSNode a, TSNode b) { return ts_node_eq(a, b); }

bool within(TSNode inner, TSNode outer) {
  return !ts_node_is_null(outer) && ts_node_start_byte(inner) >= ts_node_start_byte(outer) &&
         ts_node_end_byte(inner) <= ts_node_end_byte(outer);
}

// Functions whose parameters and assignments make a name local to them.
bool function_like(std::string_view type) {
  return type == "function_definition" || type == "lambda" || type == "function_declaration" ||
         type == "function_expression" || type == "arrow_function" || type == "method_definition" ||
         type == "generator_function_declaration" || type == "generator_function" || type == "function" ||
         type == "method_declaration" || type == "function_item" || type == "func_literal" ||
         type == "closure_expression" || type == "method";
}

// Definitions that bind their name in the scope around them.
bool definition_like(std::string_view type) {
  return type == "function_definition" || type == "class_definition" || type == "function_declaration" ||
         type == "class_declaration" || type == "method_definition" || type == "generator_function_declaration" ||
         type == "abstract_class_declaration" || type == "interface_declaration" || type == "type_alias_declaration" ||
         type == "enum_declaration" || type == "method_declaration" || type == "function_item" ||
         type == "struct_item" || type == "enum_item" || type == "trait_item" || type == "method_signature" ||
         type == "abstract_method_signature" || type == "function_signature" || type == "class" ||
         type == "public_field_definition" || type == "field_definition" ||
         // An interface's member written as a property (`run: () => void`)
         // declares it as a method signature does.
         type == "property_signature";
}

bool import_like(std::string_view type) {
  return type == "import_statement" || type == "import_from_statement" || type == "future_import_statement" ||
         type == "export_statement" || type == "import_declaration" || type == "use_declaration";
}

// The child of `parent` under `field`, or a null node.
TSNode field(TSNode parent, const char* name) {
  return ts_node_child_by_field_name(parent, name, static_cast<std::uint32_t>(std::char_traits<char>::length(name)));
}

// The left side of a binding construct that `node` is, where the name it
// binds stands; a null node when `node` binds nothing.
TSNode binding_target(TSNode node) {
  const std::string_view type = type_of(node);
  if (type == "assignment" || type == "augmented_assignment" || type == "for_statement" ||
      type == "for_in_statement" || type == "for_in_clause")
    return field(node, "left");
  if (type == "variable_declarator") return field(node, "name");
  if (type == "named_expression") return field(node, "name");
  if (type == "as_pattern") return field(node, "alias");
  if (type == "with_item") return field(node, "value");
  if (type == "except_clause") return node;
  return TSNode{};
}

// Whether `token` lies in the default value of the parameter (or the
// destructuring pattern) `node` is: `kind=FunctionScope` in Python, `a = X`
// in a script's parameters or pattern. A default is read where the
// function is defined, not bound by it.
bool in_default_value(TSNode token, TSNode node) {
  const std::string_view type = type_of(node);
  if (!contains(type, "parameter") && type != "assignment_pattern" && type != "object_assignment_pattern")
    return false;
  for (const char* name : {"value", "default_value", "right"})
    if (within(token, field(node, name))) return true;
  return false;
}

// The function whose parameter default holds `token`, or a null node: the
// token is read in the scope around that function, not in its own.
TSNode default_owner(TSNode token) {
  bool in_default = false;
  for (TSNode up = ts_node_parent(token); !ts_node_is_null(up); up = ts_node_parent(up)) {
    if (function_like(type_of(up))) return in_default ? up : TSNode{};
    in_default = in_default || in_default_value(token, up);
  }
  return TSNode{};
}

// Whether `token` stands where a binding puts its name: inside the target
// of an assignment or loop (not as an attribute's property), or among the
// parameters of `function` (not in a default value).
bool binds(TSNode token, TSNode function) {
  for (TSNode up = ts_node_parent(token); !ts_node_is_null(up); up = ts_node_parent(up)) {
    const std::string_view type = type_of(up);
    if (in_default_value(token, up)) return false;
    if (type == "attribute" || type == "member_expression" || type == "subscript" ||
        type == "subscript_expression" || type == "call" || type == "call_expression" || type == "keyword_argument")
      return false;
    // A parameter's type names something outside the function.
    if (type == "type_annotation" || type == "type" || type == "generic_type" || type == "type_arguments" ||
        type == "object_type" || type == "function_type")
      return false;
    if (contains(type, "parameter") || type == "parameters" || type == "formal_parameters" ||
        type == "lambda_parameters")
      return within(up, function);
    TSNode target = binding_target(up);
    if (!ts_node_is_null(target)) {
      if (type == "except_clause") return false;
      return within(token, target);
    }
    if (same_node(up, function)) return false;
  }
  return false;
}

// Which function-like nodes bind the name, keyed by start byte: each is
// asked once however many uses it holds.
class LocalBindings {
 public:
  LocalBindings(std::string_view text, std::string_view name) : text_(text), name_(name) {}

  bool binds_name(TSNode function) {
    const std::uint32_t key = ts_node_start_byte(function);
    if (auto known = cache_.find(key); known != cache_.end()) return known->second;
    const bool answer = scan(function);
    cache_.emplace(key, answer);
    return answer;
  }

 private:
  // A walk of the function's own scope: its parameters and body, not the
  // functions nested in it (their locals are theirs), but their names.
  bool scan(TSNode function) {
    std::vector<TSNode> stack;
    for (std::uint32_t i = 0, n = ts_node_child_count(function); i < n; ++i) stack.push_back(ts_node_child(function, i));
    while (!stack.empty()) {
      TSNode node = stack.back();
      stack.pop_back();
      const std::string_view type = type_of(node);
      if (definition_like(type) || function_like(type)) {
        TSNode own = field(node, "name");
        if (!ts_node_is_null(own) && text_of(own, text_) == name_) return true;
        continue;
      }
      if (ts_node_child_count(node) == 0) {
        if (ts_node_is_named(node) && text_of(node, text_) == name_ && binds(node, function)) return true;
        continue;
      }
      for (std::uint32_t i = 0, n = ts_node_child_count(node); i < n; ++i) stack.push_back(ts_node_child(node, i));
    }
    return false;
  }

  std::string_view text_;
  std::string_view name_;
  std::map<std::uint32_t, bool> cache_;
};

bool comment_type(std::string_view type) { return contains(type, "comment"); }

bool string_type(std::string_view type) {
  return contains(type, "string") || type == "template_literal" || contains(type, "heredoc") ||
         type == "char_literal" || type == "character_literal" || type == "regex";
}

// The module an import statement names, as written (quotes taken off).
std::string module_of(TSNode statement, std::string_view text) {
  for (const char* name : {"module_name", "source", "path"}) {
    TSNode module = field(statement, name);
    if (ts_node_is_null(module)) continue;
    std::string_view written = text_of(module, text);
    if (written.size() >= 2 && (written.front() == '"' || written.front() == '\'' || written.front() == '`'))
      written = written.substr(1, written.size() - 2);
    return std::string(written);
  }
  return {};
}

bool class_type(std::string_view type) {
  return type == "class_definition" || type == "class_declaration" || type == "abstract_class_declaration" ||
         type == "class" || type == "interface_declaration" || type == "class_specifier" ||
         type == "struct_specifier";
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    if (!word_byte(static_cast<unsigned char>(text[i])) || (text[i] >= '0' && text[i] <= '9')) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && word_byte(static_cast<unsigned char>(text[end]))) ++end;
    out.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

// The module of `require("./a")`, quotes taken off; empty for any other
// expression.
std::string required_module(TSNode value, std::string_view text) {
  if (type_of(value) != "call_expression") return {};
  TSNode callee = field(value, "function");
  TSNode arguments = field(value, "arguments");
  if (ts_node_is_null(callee) || ts_node_is_null(arguments) || text_of(callee, text) != "require" ||
      ts_node_named_child_count(arguments) != 1)
    return {};
  TSNode module = ts_node_named_child(arguments, 0);
  if (type_of(module) != "string") return {};
  std::string_view written = text_of(module, text);
  return written.size() >= 2 ? std::string(written.substr(1, written.size() - 2)) : std::string();
}

// The members around a definition's node, outermost first: the names of
// the properties, pairs and methods it is nested in, below the statement,
// class, interface or function body that holds them all.
std::vector<std::string> member_path_of(TSNode definition, std::string_view text) {
  std::vector<std::string> out;
  for (TSNode up = ts_node_parent(definition); !ts_node_is_null(up); up = ts_node_parent(up)) {
    const std::string_view type = type_of(up);
    if (class_type(type) || type == "type_alias_declaration" || type == "variable_declarator" ||
        type == "program" || type == "statement_block")
      break;
    // A function's written result (`expect(): { toBe: F }`) types the
    // object its body returns, whose members stand at no member of it.
    if (type == "type_annotation" && !ts_node_is_null(ts_node_parent(up)) &&
        same_node(field(ts_node_parent(up), "return_type"), up))
      break;
    TSNode name = type == "pair" ? field(up, "key") : field(up, "name");
    if ((type == "property_signature" || type == "method_signature" || type == "pair" ||
         type == "method_definition" || type == "public_field_definition") &&
        !ts_node_is_null(name))
      out.emplace_back(text_of(name, text));
  }
  std::reverse(out.begin(), out.end());
  return out;
}

void place_in_class(NameToken& token, TSNode from, std::string_view text) {
  for (TSNode up = from; !ts_node_is_null(up); up = ts_node_parent(up)) {
    // A member of an object type written out (`delegate: { run(): void }`)
    // is a member of no class around it.
    if (type_of(up) == "object_type") return;
    if (!class_type(type_of(up))) continue;
    TSNode name = field(up, "name");
    if (ts_node_is_null(name)) return;
    token.class_name = std::string(text_of(name, text));
    TSNode bases = field(up, "superclasses");
    for (std::uint32_t i = 0, n = ts_node_child_count(up); ts_node_is_null(bases) && i < n; ++i) {
      const std::string_view type = type_of(ts_node_child(up, i));
      if (type == "class_heritage" || type == "extends_type_clause" || type == "superclass" ||
          type == "base_class_clause")
        bases = ts_node_child(up, i);
    }
    if (!ts_node_is_null(bases)) token.class_bases = words_of(text_of(bases, text));
    return;
  }
}

void place(NameToken& token, TSNode leaf, std::string_view text, LocalBindings& locals) {
  TSNode parent = ts_node_parent(leaf);
  const std::string_view parent_type = ts_node_is_null(parent) ? std::string_view() : type_of(parent);
  TSNode before = ts_node_prev_sibling(leaf);
  const std::string_view before_type = ts_node_is_null(before) ? std::string_view() : type_of(before);
  // `::name` (C++'s global scope, nothing before the "::") is the bare
  // name, not a member of anything.
  const bool global_scope = before_type == "::" && ts_node_is_null(ts_node_prev_sibling(before));
  if (before_type == "." || before_type == "?." || before_type == "->" || (before_type == "::" && !global_scope) ||
      type_of(leaf) == "field_identifier") {
    token.role = TokenRole::Member;
    TSNode object = ts_node_is_null(before) ? TSNode{} : ts_node_prev_sibling(before);
    if (!ts_node_is_null(object)) token.receiver = std::string(text_of(object, text));
    else if (!ts_node_is_null(parent)) {
      TSNode operand = field(parent, "operand");
      if (ts_node_is_null(operand)) operand = field(parent, "object");
      if (!ts_node_is_null(operand)) token.receiver = std::string(text_of(operand, text));
    }
  } else if ((parent_type == "keyword_argument" || parent_type == "pair") &&
             same_node(ts_node_named_child(parent, 0), leaf)) {
    token.role = TokenRole::Keyword;
  } else {
    token.role = TokenRole::Bare;
  }
  if (!ts_node_is_null(parent) && definition_like(parent_type)) {
    TSNode own = field(parent, "name");
    token.definition_name = !ts_node_is_null(own) && same_node(own, leaf);
    if (token.definition_name) token.member_path = member_path_of(parent, text);
  }
  if ((parent_type == "function_item" || parent_type == "function_signature_item") &&
      same_node(field(parent, "name"), leaf))
    for (TSNode up = ts_node_parent(parent); !ts_node_is_null(up) && !token.impl_method_name; up = ts_node_parent(up)) {
      const std::string_view type = type_of(up);
      if (type == "impl_item" || type == "trait_item") token.impl_method_name = true;
      if (function_like(type) || type == "mod_item") break;
    }
  if (type_of(leaf) == "field_identifier")
    for (TSNode up = parent; !ts_node_is_null(up); up = ts_node_parent(up)) {
      const std::string_view type = type_of(up);
      if (type == "function_declarator" || type == "pointer_declarator" || type == "reference_declarator" ||
          type == "array_declarator" || type == "init_declarator" || type == "bitfield_clause")
        continue;
      if (type == "field_declaration" || type == "function_definition" || type == "template_declaration" ||
          type == "declaration") {
        TSNode list = ts_node_parent(up);
        while (!ts_node_is_null(list) && type_of(list) == "template_declaration") list = ts_node_parent(list);
        token.member_declaration = !ts_node_is_null(list) && type_of(list) == "field_declaration_list";
      }
      break;
    }
  if (parent_type == "variable_declarator" && same_node(field(parent, "name"), leaf)) {
    TSNode value = field(parent, "value");
    const std::string required = ts_node_is_null(value) ? std::string() : required_module(value, text);
    // The variable holds the module's export under a name of the file's
    // own choosing: a symbol of this file, as an import alias is.
    if (!required.empty()) {
      token.in_import = true;
      token.import_module = required;
      token.import_alias = true;
    } else {
      token.declares_variable = true;
    }
  }
  if (parent_type == "assignment" && same_node(field(parent, "left"), leaf)) token.declares_variable = true;
  for (TSNode up = parent; !ts_node_is_null(up); up = ts_node_parent(up)) {
    const std::string_view type = type_of(up);
    if ((type == "import_specifier" || type == "export_specifier" || type == "aliased_import") &&
        same_node(field(up, "alias"), leaf) && !same_node(field(up, "name"), leaf))
      token.import_alias = true;
    if ((type == "import_specifier" || type == "aliased_import") && !ts_node_is_null(field(up, "alias")) &&
        !ts_node_is_null(field(up, "name")) && within(leaf, field(up, "name")) &&
        !same_node(field(up, "alias"), leaf))
      token.imported_under_alias = true;
    if (definition_like(type) || function_like(type) || type == "lexical_declaration" ||
        type == "variable_declaration")
      break;
    if (import_like(type)) {
      std::string module = module_of(up, text);
      // `export { load }`, `export default load`: the file's own binding.
      if (module.empty() && type == "export_statement") break;
      token.in_import = true;
      token.import_module = std::move(module);
      TSNode module_name = field(up, "module_name");
      // `from load import x`, `import a.load`: a module's name, not the symbol.
      if ((!ts_node_is_null(module_name) && within(leaf, module_name)) ||
          (type == "import_statement" && token.import_module.empty()))
        token.role = TokenRole::Other;
      break;
    }
  }
  place_in_class(token, parent, text);
  for (TSNode up = parent; !ts_node_is_null(up) && !token.in_function; up = ts_node_parent(up)) {
    if (class_type(type_of(up))) break;
    token.in_function = function_like(type_of(up));
  }
  for (TSNode up = parent; !ts_node_is_null(up); up = ts_node_parent(up))
    if (function_like(type_of(up))) {
      token.function_start = ts_node_start_point(up).row;
      break;
    }
  if (token.role != TokenRole::Bare || token.definition_name || token.in_import) return;
  const TSNode defaults_of = default_owner(leaf);
  for (TSNode up = parent; !ts_node_is_null(up); up = ts_node_parent(up))
    if (function_like(type_of(up)) && !same_node(up, defaults_of) && locals.binds_name(up)) {
      token.bound_locally = true;
      token.binding_start = ts_node_start_point(up).row;
      token.binding_end = ts_node_end_point(up).row;
      return;
    }
}

// Whether `string` (a whole string node) is an entry of a Python
// `__all__`: inside a list or tuple (or a sum of them) that is assigned to
// `__all__`, or passed to its `append`/`extend`.
bool export_list_string(TSNode string, std::string_view text, std::string_view name) {
  const std::string_view written = text_of(string, text);
  if (written.size() != name.size() + 2 || written.substr(1, name.size()) != name ||
      (written.front() != '"' && written.front() != '\''))
    return false;
  for (TSNode up = ts_node_parent(string); !ts_node_is_null(up); up = ts_node_parent(up)) {
    const std::string_view type = type_of(up);
    if (type == "list" || type == "tuple" || type == "binary_operator" || type == "parenthesized_expression" ||
        type == "expression_list" || type == "argument_list")
      continue;
    if (type == "assignment" || type == "augmented_assignment") return text_of(field(up, "left"), text) == "__all__";
    if (type == "call") {
      const std::string_view called = text_of(field(up, "function"), text);
      return called == "__all__.append" || called == "__all__.extend";
    }
    return false;
  }
  return false;
}

}  // namespace

std::vector<std::string> star_import_modules(std::string_view text) {
  static const base::Result<base::Regex> pattern = base::Regex::compile(
      R"((?m)^[ \t]*(?:from[ \t]+([.\w]+)[ \t]+import[ \t]+\*|export[ \t]*\*[ \t]*from[ \t]*['"]([^'"\n]+)['"]))");
  std::vector<std::string> out;
  if (!pattern || text.find('*') == std::string_view::npos) return out;
  for (const base::RegexMatch& match : pattern->find_all(text))
    out.emplace_back(match.has_group(1) ? match.group(1) : match.group(2));
  return out;
}

namespace {

std::string_view trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// `a as b` of an import list: b bound to `prefix` joined with a.
void add_aliases(std::string_view list, std::string_view prefix, std::vector<ModuleAlias>& out) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = trimmed(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    const std::size_t as = item.find(" as ");
    if (as == std::string_view::npos) continue;
    const std::string_view name = trimmed(item.substr(0, as));
    const std::string_view alias = trimmed(item.substr(as + 4));
    if (name.empty() || alias.empty()) continue;
    std::string module(prefix);
    if (!module.empty() && !module.ends_with('.')) module += '.';
    module += name;
    out.push_back({std::string(alias), std::move(module)});
  }
}

}  // namespace

std::map<std::string, std::string> constructed_variables(std::string_view text) {
  static const base::Result<base::Regex> pattern = base::Regex::compile(
      R"((?m)(?:\b(?:const|let|var)[ \t]+([\w$]+)(?:[ \t]*:[ \t]*[\w$.<>]+)?[ \t]*=[ \t]*new[ \t]+([\w$.]+)[ \t]*[(<]|^[ \t]*([A-Za-z_]\w*)[ \t]*=[ \t]*([A-Z][\w.]*)\())");
  std::map<std::string, std::string> out;
  std::set<std::string> twice;
  if (!pattern) return out;
  for (const base::RegexMatch& match : pattern->find_all(text)) {
    const bool script = match.has_group(1);
    std::string variable(match.group(script ? 1 : 3));
    std::string made(match.group(script ? 2 : 4));
    if (const std::size_t dot = made.rfind('.'); dot != std::string::npos) made = made.substr(dot + 1);
    auto [at, added] = out.emplace(variable, made);
    if (!added && at->second != made) twice.insert(variable);
  }
  for (const std::string& variable : twice) out.erase(variable);
  return out;
}

std::vector<ModuleAlias> module_aliases(std::string_view text) {
  static const base::Result<base::Regex> pattern = base::Regex::compile(
      R"((?m)^[ \t]*(?:from[ \t]+([.\w]+)[ \t]+import[ \t]+(\([^)]*\)|[^\n#;]+)|import[ \t]+([\w.]+[ \t]+as[ \t]+\w+(?:[ \t]*,[ \t]*[\w.]+(?:[ \t]+as[ \t]+\w+)?)*)[ \t]*(?:#[^\n]*)?$|import[ \t]*\*[ \t]*as[ \t]+([\w$]+)[ \t]+from[ \t]*['"]([^'"\n]+)['"]))");
  std::vector<ModuleAlias> out;
  if (!pattern || text.find(" as ") == std::string_view::npos) return out;
  for (const base::RegexMatch& match : pattern->find_all(text)) {
    if (match.has_group(1)) {
      std::string_view list = match.group(2);
      if (list.starts_with('(')) list = list.substr(1, list.size() - 2);
      add_aliases(list, match.group(1), out);
    } else if (match.has_group(3)) {
      add_aliases(match.group(3), "", out);
    } else if (match.has_group(4)) {
      out.push_back({std::string(match.group(4)), std::string(match.group(5))});
    }
  }
  return out;
}

std::optional<std::vector<NameToken>> name_tokens(parser::Language language, std::string_view text,
                                                  std::string_view name) {
  if (name.empty()) return std::vector<NameToken>();
  cfg::OwnedTree tree = cfg::parse_fresh(language, text);
  if (!tree) return std::nullopt;
  const TSNode root = ts_tree_root_node(tree.get());
  LocalBindings locals(text, name);
  std::vector<NameToken> out;
  std::uint64_t row = 0;
  std::size_t line_start = 0, counted = 0;
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    if (at > 0 && word_byte(static_cast<unsigned char>(text[at - 1]))) continue;
    const std::size_t end = at + name.size();
    if (end < text.size() && word_byte(static_cast<unsigned char>(text[end]))) continue;
    for (; counted < at; ++counted)
      if (text[counted] == '\n') {
        ++row;
        line_start = counted + 1;
      }
    NameToken token;
    token.offset = at;
    token.row = row;
    token.column = at - line_start;
    TSNode node = ts_node_descendant_for_byte_range(root, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(end));
    const bool exact = ts_node_start_byte(node) == at && ts_node_end_byte(node) == end;
    if (exact && ts_node_is_named(node) && ts_node_child_count(node) == 0 && !string_type(type_of(node)) &&
        !comment_type(type_of(node))) {
      place(token, node, text, locals);
    } else {
      for (TSNode up = node; !ts_node_is_null(up); up = ts_node_parent(up)) {
        // A macro's body is text to the grammar: a whole word there is
        // the name as the code using the macro will read it.
        if (type_of(up) == "preproc_arg") {
          token.role = TokenRole::Bare;
          break;
        }
        if (comment_type(type_of(up))) {
          token.role = TokenRole::Comment;
          // `{@link load}`: documentation that names the symbol itself.
          const std::string_view before = text.substr(0, at);
          token.doc_link = before.ends_with("{@link ") || before.ends_with("{@linkcode ") ||
                           before.ends_with("{@linkplain ");
          break;
        }
        if (string_type(type_of(up))) {
          token.role = TokenRole::String;
          TSNode whole = up;
          while (!ts_node_is_null(whole) && type_of(whole) != "string") whole = ts_node_parent(whole);
          token.export_list_entry = language == parser::Language::Python && !ts_node_is_null(whole) &&
                                    export_list_string(whole, text, name);
          break;
        }
      }
    }
    out.push_back(std::move(token));
  }
  return out;
}

}  // namespace handlers_refactor
