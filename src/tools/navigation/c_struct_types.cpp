// See c_struct_types.h.
#include "tools/navigation/c_struct_types.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <fmt/format.h>
#include <tree_sitter/api.h>

#include "base/text.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/line_base.h"
#include "parse/syntax_readers.h"
#include "parse/value_use.h"
#include "tools/navigation/conventions.h"

namespace handlers_core {

namespace {

// Null nodes stand for absent children. Giving "" for them lets callers compare kinds without a
// test of their own, as ts_node_type must not be handed a null node.
std::string_view kind_of(TSNode node) { return ts_node_is_null(node) ? std::string_view() : ts_node_type(node); }

std::string text_of(TSNode node, std::string_view source) { return parser::node_text(node, source); }

// The byte range of rows [first, last] of `text`.
std::string_view rows_of(std::string_view text, std::int64_t first, std::int64_t last) {
  // For three lines a, b and c, rows 1 to 1 put begin at 2 and end at 4, which is b with its
  // newline. A first row past the end gives an empty view, and a last row past the end gives the
  // rest of the text.
  std::size_t begin = 0;
  for (std::int64_t row = 0; row < first && begin != std::string_view::npos; ++row) {
    begin = text.find('\n', begin);
    if (begin != std::string_view::npos) ++begin;
  }
  if (begin == std::string_view::npos || begin > text.size()) return {};
  std::size_t end = begin;
  for (std::int64_t row = first; row <= last && end != std::string_view::npos; ++row) {
    end = text.find('\n', end);
    if (end != std::string_view::npos) ++end;
  }
  return text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

// What a declarator names and whether it declares a function's pointer
// (`(*fn)(int)`, not the prototype `f(int)`).
struct Declarator {
  std::string name;
  bool function_pointer = false;
};

Declarator read_declarator(TSNode node, std::string_view source) {
  Declarator out;
  // Goes from the outside of the declarator in to its name. For (*fn)(int) it meets a function,
  // then parentheses, then a pointer, then fn, and the parentheses directly under the function set
  // function_pointer; for f(int) the name comes there instead. A shape not listed here, or one
  // over 32 steps deep, gives an empty name, which callers skip.
  for (int depth = 0; !ts_node_is_null(node) && depth < 32; ++depth) {
    const std::string_view kind = kind_of(node);
    if (kind == "identifier" || kind == "field_identifier") {
      out.name = text_of(node, source);
      return out;
    }
    if (kind == "function_declarator") {
      TSNode inner = parser::child_by_field(node, "declarator");
      if (kind_of(inner) == "parenthesized_declarator") out.function_pointer = true;
      node = inner;
    } else if (kind == "init_declarator" || kind == "pointer_declarator" || kind == "array_declarator") {
      node = parser::child_by_field(node, "declarator");
    } else if (kind == "parenthesized_declarator" || kind == "attributed_declarator") {
      // TSNode{} is a null node, so it ends the loop and no name is given.
      node = ts_node_named_child_count(node) > 0 ? ts_node_named_child(node, 0) : TSNode{};
    } else {
      break;
    }
  }
  return {};
}

// The struct a type node names: a struct's or union's tag, a typedef's
// name; "" for a built-in type.
std::string type_name_of(TSNode type, std::string_view source) {
  // A typedef's name is returned as written and is not followed to the struct behind it.
  const std::string_view kind = kind_of(type);
  if (kind == "struct_specifier" || kind == "union_specifier")
    return text_of(parser::child_by_field(type, "name"), source);
  if (kind == "type_identifier") return text_of(type, source);
  return {};
}

// Each child of `node` given in field `field` (a declaration's several
// declarators).
std::vector<TSNode> children_in_field(TSNode node, const char* field) {
  std::vector<TSNode> out;
  // In struct ops a, *b; both declarators have the same field name. A lookup by field returns a
  // single node, so the children are gone through one by one.
  const std::uint32_t count = ts_node_child_count(node);
  for (std::uint32_t i = 0; i < count; ++i)
    if (const char* name = ts_node_field_name_for_child(node, i); name != nullptr && std::strcmp(name, field) == 0)
      out.push_back(ts_node_child(node, i));
  return out;
}

// The kernel's reads of a pointer that give the value they read: the
// struct is their argument's.
bool is_value_passing_macro(std::string_view name) {
  // The prefix also takes in the longer names of that family, such as rcu_dereference_protected,
  // whose first argument is the pointer as well.
  return name == "READ_ONCE" || name == "ACCESS_ONCE" || name == "rcu_access_pointer" ||
         name == "smp_load_acquire" || name.starts_with("rcu_dereference");
}

// The object and the fields read from it, outermost last.
ObjectChain chain_of(TSNode expression, std::string_view source) {
  // For hw->mac.ops the walk meets ops, then mac, then hw, so hops fills up backwards and is
  // reversed at the end to mac, ops, with base hw. At most one of base, call and cast is set; when
  // none is, resolve reports the expression as not read.
  ObjectChain chain;
  chain.text = text_of(expression, source);
  TSNode node = expression;
  for (int depth = 0; !ts_node_is_null(node) && depth < 64; ++depth) {
    const std::string_view kind = kind_of(node);
    if (kind == "field_expression") {
      chain.hops.push_back(text_of(parser::child_by_field(node, "field"), source));
      node = parser::child_by_field(node, "argument");
    } else if (kind == "subscript_expression") {
      // An element of an array holds the array's struct.
      node = parser::child_by_field(node, "argument");
    } else if (kind == "pointer_expression") {
      // `*p` and `&hw->mac` reach the struct `p` and `hw->mac` are of.
      node = parser::child_by_field(node, "argument");
    } else if (kind == "parenthesized_expression") {
      node = ts_node_named_child_count(node) > 0 ? ts_node_named_child(node, 0) : TSNode{};
    } else if (kind == "cast_expression") {
      TSNode type = parser::child_by_field(node, "type");
      // In ((struct foo *)p)->ops the cast settles the type as foo, so the walk ends without
      // looking at p.
      chain.cast = type_name_of(parser::child_by_field(type, "type"), source);
      break;
    } else if (kind == "call_expression") {
      TSNode function = parser::child_by_field(node, "function");
      TSNode arguments = parser::child_by_field(node, "arguments");
      const std::string name = kind_of(function) == "identifier" ? text_of(function, source) : std::string();
      // Reads that give their argument's value (`READ_ONCE(icsk->ops)`).
      if (is_value_passing_macro(name) && ts_node_named_child_count(arguments) > 0) {
        // The macro is replaced by its first argument and the walk goes on, so
        // READ_ONCE(a->ops)->stop has the same hops and base as a->ops->stop.
        node = ts_node_named_child(arguments, 0);
        continue;
      }
      // A call through anything but a plain name, as in (*get)(x)->f, leaves call empty, and
      // resolve then has nothing to start from.
      chain.call = name;
      break;
    } else {
      if (kind == "identifier") chain.base = text_of(node, source);
      break;
    }
  }
  std::ranges::reverse(chain.hops);
  return chain;
}

// `(*fn)(x)`, `(ops->f)(x)`: the expression called, its parentheses and
// dereference left out.
TSNode called_expression(TSNode function) {
  // Each pass takes off one layer: in (*ops->f)(x) the parentheses go first, then the *, which
  // leaves ops->f.
  for (int depth = 0; depth < 8; ++depth) {
    const std::string_view kind = kind_of(function);
    if (kind == "parenthesized_expression" && ts_node_named_child_count(function) == 1)
      function = ts_node_named_child(function, 0);
    else if (kind == "pointer_expression")
      function = parser::child_by_field(function, "argument");
    else
      break;
  }
  return function;
}

AssignedValue assigned_value(TSNode value, std::string_view source) {
  // Parentheses and & are taken off, so f, &f and (&f) all read as f. A * is left in place, since
  // *p names what p points at and not p.
  for (int depth = 0; depth < 8; ++depth) {
    if (kind_of(value) == "parenthesized_expression" && ts_node_named_child_count(value) == 1)
      value = ts_node_named_child(value, 0);
    else if (kind_of(value) == "pointer_expression" && text_of(parser::child_by_field(value, "operator"), source) == "&")
      value = parser::child_by_field(value, "argument");
    else
      break;
  }
  // field and object are filled only when the value is itself read from a field: fn = ops->setup
  // gives field setup and an object with base ops.
  AssignedValue out{text_of(value, source), "", {}};
  if (kind_of(value) == "field_expression")
    if (TSNode field = parser::child_by_field(value, "field"); kind_of(field) == "field_identifier") {
      out.field = text_of(field, source);
      out.object = chain_of(parser::child_by_field(value, "argument"), source);
    }
  return out;
}

void declare(FunctionScan& scan, TSNode declaration, std::string_view source, std::int64_t first_row) {
  // The type is shared by all declarators of the declaration. The stars belong to the single
  // declarators and are not recorded, so a struct and a pointer to it get the same type here.
  const std::string type = type_name_of(parser::child_by_field(declaration, "type"), source);
  for (TSNode declarator : children_in_field(declaration, "declarator")) {
    const Declarator read = read_declarator(declarator, source);
    if (read.name.empty()) continue;
    // A local prototype (`int helper(int);`) declares no variable; a
    // parameter declared as a function (`int getfrag(void *from, ...)`) is
    // its pointer.
    const bool parameter = kind_of(declaration) == "parameter_declaration";
    if (kind_of(declarator) == "function_declarator" && !read.function_pointer && !parameter) continue;
    // There is one entry per name for the whole function. A second declaration in an inner block
    // replaces the type and line of the first, while the initial values of both stay in the list.
    DeclaredVariable& variable = scan.variables[read.name];
    variable.type = type;
    variable.function_pointer = read.function_pointer || kind_of(declarator) == "function_declarator";
    variable.parameter = parameter;
    variable.line = static_cast<std::int64_t>(ts_node_start_point(declarator).row) + first_row + 1;
    if (kind_of(declarator) == "init_declarator")
      if (TSNode value = parser::child_by_field(declarator, "value"); !ts_node_is_null(value))
        variable.values.push_back(assigned_value(value, source));
  }
}

}  // namespace

FunctionScan scan_c_function(std::string_view file_text, std::int64_t first_row, std::int64_t last_row) {
  FunctionScan scan;
  // Only the function's rows are parsed, not the whole file. Rows past the end of the text, or a
  // parse that fails, give an empty scan, so callers see no calls and no assignments.
  const std::string_view source = rows_of(file_text, first_row, last_row);
  if (source.empty()) return scan;
  // The nodes collected below point into this tree, so it has to live until the last of them is
  // read; what goes into the scan is copied out as strings.
  cfg::OwnedTree tree = cfg::parse_fresh(parser::Language::C, source);
  if (!tree) return scan;
  std::vector<TSNode> pending{ts_tree_root_node(tree.get())};
  // Calls and assignments come after every declaration is read: a
  // function's parameters are declared after the head's own tokens.
  std::vector<TSNode> calls, assignments;
  while (!pending.empty()) {
    TSNode node = pending.back();
    pending.pop_back();
    const std::string_view kind = kind_of(node);
    if (kind == "parameter_declaration" || kind == "declaration") declare(scan, node, source, first_row);
    else if (kind == "call_expression") calls.push_back(node);
    else if (kind == "assignment_expression") assignments.push_back(node);
    // Children are pushed last first, so they come off the stack in source order, and
    // declarations, calls and assignments are met as written.
    for (std::uint32_t i = ts_node_named_child_count(node); i > 0; --i) pending.push_back(ts_node_named_child(node, i - 1));
  }
  const auto line_of = [&](TSNode node) {
    return static_cast<std::int64_t>(ts_node_start_point(node).row) + first_row + 1;
  };
  for (TSNode call : calls) {
    TSNode called = called_expression(parser::child_by_field(call, "function"));
    if (kind_of(called) == "field_expression") {
      TSNode field = parser::child_by_field(called, "field");
      if (kind_of(field) != "field_identifier") continue;
      scan.calls.push_back({line_of(call), text_of(called, source), text_of(field, source),
                            chain_of(parser::child_by_field(called, "argument"), source)});
    } else if (kind_of(called) == "identifier") {
      std::string name = text_of(called, source);
      // A plain name is an indirect call only if the function declares it, as with cb(x) for a
      // parameter cb; an ordinary function's name is not among the variables and is skipped.
      if (!scan.variables.contains(name)) continue;
      ObjectChain variable;
      variable.base = name;
      variable.text = name;
      // The empty field marks a call through a variable. owner_at compares field names, so it
      // passes such a call over.
      scan.calls.push_back({line_of(call), name, "", std::move(variable)});
    }
  }
  for (TSNode assignment : assignments) {
    // Operators such as += are assignment expressions too, but they store no function.
    if (text_of(parser::child_by_field(assignment, "operator"), source) != "=") continue;
    TSNode left = parser::child_by_field(assignment, "left");
    TSNode right = parser::child_by_field(assignment, "right");
    const std::string value = text_of(right, source);
    if (kind_of(left) == "identifier") {
      // declare has already added the initial values, so a variable's list holds those first and
      // the later assignments after them. A name the function does not declare, such as a global,
      // is left out.
      if (auto found = scan.variables.find(text_of(left, source)); found != scan.variables.end())
        found->second.values.push_back(assigned_value(right, source));
    } else if (kind_of(left) == "field_expression") {
      TSNode field = parser::child_by_field(left, "field");
      if (kind_of(field) != "field_identifier") continue;
      scan.assignments.push_back(
          {line_of(assignment), text_of(field, source), chain_of(parser::child_by_field(left, "argument"), source), value});
    }
  }
  // Both lists are handed out in line order.
  std::ranges::sort(scan.calls, {}, &IndirectCall::line);
  std::ranges::sort(scan.assignments, {}, &FieldAssignment::line);
  return scan;
}

std::size_t shared_folder_count(std::string_view a, std::string_view b) {
  if (a.starts_with("./")) a.remove_prefix(2);
  if (b.starts_with("./")) b.remove_prefix(2);
  std::size_t shared = 0;
  for (std::size_t at = 0; at < a.size() && at < b.size() && a[at] == b[at]; ++at)
    if (a[at] == '/') ++shared;
  return shared;
}

namespace {

// The identifiers of a text, in order.
std::vector<std::string_view> words_of(std::string_view text) {
  // The words are views into text, so text has to outlive them. facts_of also uses their addresses
  // to work out where a name stands in its line.
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < text.size();) {
    if (!parser::is_identifier_char(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && parser::is_identifier_char(text[end])) ++end;
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

}  // namespace

std::string struct_name_of_type(std::string_view type) {
  static constexpr std::string_view kQualifiers[] = {"const", "volatile", "static", "extern", "register", "restrict",
                                                     "__restrict", "unsigned", "signed", "inline"};
  // The word after struct or union is taken first. Without one, the first word that is no
  // qualifier and no number is returned, built-in types included: "const u32 *reg" gives u32.
  // Callers must therefore ask known before they treat the result as a struct.
  const std::vector<std::string_view> words = words_of(type);
  for (std::size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == "struct" || words[i] == "union") return std::string(words[i + 1]);
  for (std::string_view word : words)
    if (std::ranges::find(kQualifiers, word) == std::end(kQualifiers) && !(word[0] >= '0' && word[0] <= '9'))
      return std::string(word);
  return {};
}

namespace {

// The fields of a struct's (or union's) body, those of an unnamed member
// struct or union among them (`union { u32 a; void (*f)(void); };`).
// `__sk_common.skc_prot` as its fields; empty for any other macro value.
std::vector<std::string> field_path(std::string_view value) {
  // At least two names joined by dots are needed, so a number or a macro of one word is no path.
  // The <= in the loop makes an empty value or a trailing dot show up as an empty hop, which
  // refuses the whole value.
  std::vector<std::string> hops;
  value = base::trim_white_space(value);
  for (std::size_t at = 0; at <= value.size();) {
    const std::size_t dot = std::min(value.find('.', at), value.size());
    const std::string_view hop = value.substr(at, dot - at);
    if (hop.empty() || !std::ranges::all_of(hop, parser::is_identifier_char) || (hop[0] >= '0' && hop[0] <= '9'))
      return {};
    hops.emplace_back(hop);
    at = dot + 1;
  }
  return hops.size() >= 2 ? hops : std::vector<std::string>{};
}

// Fills two maps from one body. fields gives each field's struct, or "" for a function's pointer
// or a built-in type; aliases gives the path behind each macro defined inside the body. emplace
// keeps the first entry, so when two branches of an #if declare the same field, the earlier one
// stands.
void read_fields(TSNode body, std::string_view source, std::map<std::string, std::string, std::less<>>& fields,
                 std::map<std::string, std::vector<std::string>, std::less<>>& aliases, int depth = 0) {
  if (depth > 8) return;
  const std::uint32_t count = ts_node_named_child_count(body);
  for (std::uint32_t i = 0; i < count; ++i) {
    TSNode field = ts_node_named_child(body, i);
    if (kind_of(field) == "preproc_def") {
      // A line #define sk_prot __sk_common.skc_prot inside the body lets code write sk->sk_prot as
      // if it were a field, so the name is kept with its two hops.
      std::vector<std::string> hops = field_path(text_of(parser::child_by_field(field, "value"), source));
      if (!hops.empty()) aliases.emplace(text_of(parser::child_by_field(field, "name"), source), std::move(hops));
      continue;
    }
    // (Fields under `#ifdef` lie in its node.)
    if (kind_of(field) == "preproc_ifdef" || kind_of(field) == "preproc_if" || kind_of(field) == "preproc_else" ||
        kind_of(field) == "preproc_elif") {
      read_fields(field, source, fields, aliases, depth + 1);
      continue;
    }
    if (kind_of(field) != "field_declaration") continue;
    TSNode type = parser::child_by_field(field, "type");
    const std::vector<TSNode> declarators = children_in_field(field, "declarator");
    // A member without a declarator may be an unnamed struct or union. C lets its fields be read
    // as the outer struct's own, so they go into the same maps.
    if (declarators.empty()) {
      if (TSNode inner = parser::child_by_field(type, "body"); !ts_node_is_null(inner))
        read_fields(inner, source, fields, aliases, depth + 1);
      continue;
    }
    // (A member struct written in place has no tag to name it by.)
    const std::string name = type_name_of(type, source);
    for (TSNode declarator : declarators) {
      const Declarator read = read_declarator(declarator, source);
      if (!read.name.empty())
        fields.emplace(read.name, read.function_pointer || kind_of(declarator) == "function_declarator" ? "" : name);
    }
  }
}

// The body of the first struct or union with one in a parse.
TSNode first_body(TSNode root) {
  // Walks depth first in source order, so an outer struct is found before those nested in it. A
  // null node means that there is no body.
  std::vector<TSNode> pending{root};
  while (!pending.empty()) {
    TSNode node = pending.back();
    pending.pop_back();
    const std::string_view kind = kind_of(node);
    if (kind == "struct_specifier" || kind == "union_specifier")
      if (TSNode body = parser::child_by_field(node, "body"); !ts_node_is_null(body)) return body;
    for (std::uint32_t i = ts_node_named_child_count(node); i > 0; --i) pending.push_back(ts_node_named_child(node, i - 1));
  }
  return TSNode{};
}

// How many leading folders two paths share, the file itself counted as
// one more when they are the same file.
std::size_t nearness(std::string_view a, std::string_view b) {
  if (a.starts_with("./")) a.remove_prefix(2);
  if (b.starts_with("./")) b.remove_prefix(2);
  // 1000 is far above the folder count of ordinary paths, so a definition in the asking file
  // itself wins.
  return a == b ? 1000 : shared_folder_count(a, b);
}

bool is_c_path(std::string_view path) { return path.ends_with(".c") || path.ends_with(".h"); }

}  // namespace

// field_struct walks the list returned here while it asks for other names, so the entries of read_
// must stay in place when more are added.
const std::vector<CStructTypes::Definition>& CStructTypes::definitions(const std::string& name) {
  if (auto found = read_.find(name); found != read_.end()) return found->second;
  // The entry is made before the graph is asked, so a name with no struct, or a read that failed,
  // is remembered as empty and not asked for again.
  std::vector<Definition>& out = read_[name];
  if (name.empty()) return out;
  auto rows = graph_.nodes_named_or_with_ids({name}, {});
  if (!rows) return out;
  std::map<std::string, std::string, std::less<>> texts;
  for (const backend::NodeRow& row : *rows) {
    // All matches are kept, since separate files may define different structs of one name;
    // field_struct later chooses between them by nearness.
    if (row.name != name || (row.node_type != "STRUCT" && row.node_type != "UNION") || !is_c_path(row.file_path))
      continue;
    auto [text, fresh] = texts.try_emplace(row.file_path);
    if (fresh) text->second = read_project_file(root_, row.file_path).value_or("");
    const std::int64_t first = graph::display_line(row.start_line, row.node_type) - 1;
    const std::int64_t last = graph::display_line(row.end_line, row.node_type) - 1;
    const std::string_view source = rows_of(text->second, first, last);
    cfg::OwnedTree tree = cfg::parse_fresh(parser::Language::C, source);
    if (!tree) continue;
    Definition definition{row.file_path, {}};
    // Rows that hold no body still make a definition, one without fields: known is then true for
    // the name, while this definition declares no field.
    if (TSNode body = first_body(ts_tree_root_node(tree.get())); !ts_node_is_null(body))
      read_fields(body, source, definition.fields, definition.aliases);
    out.push_back(std::move(definition));
  }
  return out;
}

bool CStructTypes::known(const std::string& name) { return !definitions(name).empty(); }

bool CStructTypes::declares_field(const std::string& owner, std::string_view field) {
  // One definition with the field is enough, however far away it lies, and a macro that stands for
  // a field counts as one.
  return std::ranges::any_of(definitions(owner),
                             [&](const Definition& d) { return d.fields.contains(field) || d.aliases.contains(field); });
}

std::optional<std::string> CStructTypes::field_struct(const std::string& owner, std::string_view field,
                                                      std::string_view from_file) {
  // There are three outcomes: a struct's name, "" for a field of no struct type, and no value when
  // no definition has the field or the nearest ones disagree. Callers must keep the last two
  // apart.
  std::size_t best = 0;
  std::optional<std::string> answer;
  bool disagree = false;
  for (const Definition& definition : definitions(owner)) {
    auto found = definition.fields.find(field);
    std::optional<std::string> held;
    if (found != definition.fields.end()) {
      held = found->second;
    } else if (auto alias = definition.aliases.find(field); alias != definition.aliases.end() && alias_depth_ < 4) {
      // Each field the macro reads, from the struct itself (a macro naming
      // itself is read no deeper than a few steps).
      ++alias_depth_;
      // For sk_prot defined as __sk_common.skc_prot, held starts as the owner, becomes the struct
      // of __sk_common, and then that of skc_prot inside it. If a step gives "" or no value, the
      // walk stops and that is what this definition answers.
      held = owner;
      for (const std::string& hop : alias->second) {
        if (held->empty()) break;
        held = field_struct(*held, hop, definition.file);
        if (!held) break;
      }
      // The count is a member because the nested calls of field_struct share it. No return lies
      // between the increment and this line, so it is back at its old value for the next
      // definition.
      --alias_depth_;
    }
    if (!held) continue;
    const std::size_t near = nearness(definition.file, from_file);
    // The first answer is taken even at nearness 0. A strictly nearer one also clears disagree:
    // two definitions at nearness 1 that say foo and bar give no answer, but a third at nearness 2
    // settles it.
    if (!answer || near > best) {
      answer = *held;
      best = near;
      disagree = false;
    } else if (near == best && *answer != *held) {
      disagree = true;
    }
  }
  if (disagree) return std::nullopt;
  return answer;
}

StructOf CStructTypes::resolve(const ObjectChain& chain, const FunctionScan& scan, std::string_view file) {
  // Finds the struct the chain starts from, then follows the hops one field at a time. For
  // hw->mac.ops the type goes from the struct of hw to that of mac and on to that of ops. Each
  // struct on the way must be known to the graph; the first step that fails ends the walk, and its
  // reason is returned with an empty name.
  std::string type;
  if (!chain.cast.empty()) {
    type = chain.cast;
  } else if (!chain.call.empty()) {
    type = returned_struct(chain.call, file);
    if (type.empty())
      return {"", fmt::format("what `{}` returns is no struct the graph reads (a macro's result?)", chain.call)};
  } else if (chain.base.empty()) {
    return {"", fmt::format("`{}` is an expression whose struct is not read", chain.text)};
  } else if (auto variable = scan.variables.find(chain.base); variable != scan.variables.end()) {
    type = variable->second.type;
    // A local name hides a file-scope one in C, so a local without a struct type ends the search
    // here and file_scope_type is not asked.
    if (type.empty()) return {"", fmt::format("`{}` is declared with no struct type", chain.base)};
  } else {
    type = file_scope_type(file, chain.base);
    if (type.empty())
      return {"", fmt::format("`{}` is declared neither in the function nor atop its file (another file's global "
                              "or a macro's name)",
                              chain.base)};
  }
  if (!known(type)) return {"", fmt::format("the graph holds no struct `{}`", type)};
  for (const std::string& hop : chain.hops) {
    std::optional<std::string> next = field_struct(type, hop, file);
    if (!next) return {"", fmt::format("struct {}'s field `{}` is not known", type, hop)};
    if (next->empty()) return {"", fmt::format("struct {}'s field `{}` is of no struct type", type, hop)};
    if (!known(*next)) return {"", fmt::format("the graph holds no struct `{}`", *next)};
    type = std::move(*next);
  }
  return {type, ""};
}

namespace {

// The project files an `#include` line may name, as the compiler looks
// them up: beside the including file, then from the root and its
// `include/` folder; none for another line.
std::vector<std::string> included_candidates(std::string_view line, std::string_view file) {
  std::string_view rest = base::trim_white_space(line);
  if (!rest.starts_with('#')) return {};
  rest = base::trim_white_space(rest.substr(1));
  if (!rest.starts_with("include")) return {};
  rest = base::trim_white_space(rest.substr(7));
  if (rest.size() < 3 || (rest[0] != '"' && rest[0] != '<')) return {};
  const std::size_t close = rest.find(rest[0] == '"' ? '"' : '>', 1);
  if (close == std::string_view::npos) return {};
  const std::string named(rest.substr(1, close - 1));
  // With absolute names and those holding .. refused, no candidate climbs out of the folder it is
  // joined to.
  if (named.find("..") != std::string::npos || named.starts_with('/')) return {};
  std::vector<std::string> out;
  const std::string folder = std::filesystem::path(std::string(file)).parent_path().string();
  // In ./drivers/net/main.c, "e1000.h" gives ./drivers/net/e1000.h, e1000.h and include/e1000.h in
  // that order; a name in angle brackets has only the last two forms.
  if (rest[0] == '"') out.push_back(folder.empty() ? named : folder + "/" + named);
  out.push_back(named);
  out.push_back("include/" + named);
  return out;
}

}  // namespace

const CStructTypes::FileFacts& CStructTypes::facts_of(const std::string& file) {
  auto [facts, fresh] = facts_.try_emplace(file);
  // Each file is read once for all questions; one that cannot be read is kept with no includes and
  // no globals.
  if (!fresh) return facts->second;
  const std::string text = read_project_file(root_, file).value_or("");
  for (std::string_view line : base::split_lines(text)) {
    for (std::string& candidate : included_candidates(line, file)) {
      std::string_view relative = candidate;
      if (relative.starts_with("./")) relative.remove_prefix(2);
      std::error_code failed;
      // With an error_code a failed check returns false instead of throwing. The first candidate
      // that is a file wins, so the order of the candidates decides between headers of one name.
      if (std::filesystem::is_regular_file(root_ / relative, failed)) {
        facts->second.includes.push_back(std::move(candidate));
        break;
      }
    }
    // Each name a line at the top declares, with the type before it.
    if (line.empty() || !parser::is_identifier_char(line[0])) continue;
    std::size_t end = line.size();
    for (const char stop : {';', '=', '['})
      if (const std::size_t at = line.find(stop); at != std::string_view::npos) end = std::min(end, at);
    const std::string_view head = line.substr(0, end);
    // Without a ; = or [ the line does not show where a declared name ends, and a ( before it
    // marks a function or a macro's use.
    if (end == line.size() || head.find('(') != std::string_view::npos) continue;
    // The last word before the attributes (`ipv6_stub __read_mostly`).
    std::vector<std::string_view> words = words_of(head);
    while (!words.empty() && words.back().starts_with("__")) words.pop_back();
    if (words.size() < 2) continue;
    const std::string_view name = words.back();
    // Only the text before the name is read for the type. name is a view into head, so the
    // difference of the pointers is its offset; a search for its text would stop at the tag when
    // tag and variable are spelled alike.
    const std::string type = struct_name_of_type(head.substr(0, static_cast<std::size_t>(name.data() - head.data())));
    // (`extern const struct ipv6_stub *ipv6_stub;`: a variable may bear its
    // struct's tag.)
    if (!type.empty()) facts->second.globals.emplace(std::string(name), type);
  }
  return facts->second;
}

std::string CStructTypes::file_scope_type(std::string_view file, std::string_view name) {
  // The file itself, then the headers it includes, a few steps deep (the
  // `extern` of a global lies in a header its users include, often
  // through others), at most kHeadersRead of them.
  constexpr std::size_t kHeadersRead = 1500;
  // Step 0 is the file itself and steps 1 to 4 are its includes, level by level, so a nearer
  // header is asked before a farther one.
  constexpr int kIncludeSteps = 4;
  std::vector<std::string> level{std::string(file)};
  std::set<std::string> read{std::string(file)};
  for (int step = 0; step <= kIncludeSteps && !level.empty(); ++step) {
    std::vector<std::string> next;
    for (const std::string& one : level) {
      const FileFacts& facts = facts_of(one);
      // A declaration whose type the graph does not hold does not end the search, as another
      // header may declare the name with a struct that is known.
      if (auto found = facts.globals.find(name); found != facts.globals.end() && known(found->second))
        return found->second;
      // read keeps a header that is included twice, or that includes itself through others, from
      // being queued again. It also holds the starting file, so the limit is on all files
      // together.
      for (const std::string& header : facts.includes)
        if (read.size() < kHeadersRead && read.insert(header).second) next.push_back(header);
    }
    level = std::move(next);
  }
  return {};
}

std::string CStructTypes::returned_struct(const std::string& function, std::string_view from_file) {
  auto rows = graph_.nodes_named_or_with_ids({function}, {});
  if (!rows) return {};
  std::string best;
  std::size_t best_near = 0;
  for (const backend::NodeRow& row : *rows) {
    if (row.name != function || row.node_type != "FUNCTION" || !is_c_path(row.file_path)) continue;
    // The head, read from the file: its first rows up to the name.
    auto [text, fresh] = file_texts_.try_emplace(row.file_path);
    if (fresh) text->second = read_project_file(root_, row.file_path).value_or("");
    const std::int64_t first = graph::display_line(row.start_line, row.node_type) - 1;
    // Takes three rows from the start of the definition, so a head with its return type on one
    // line and its name on the next is still read.
    const std::string_view head = rows_of(text->second, first, first + 2);
    // Only a match that does not continue a longer word counts: for get in "static struct my_get
    // *get(", the one inside my_get is passed over, and the text before the next one gives my_get
    // as the type.
    std::size_t at = head.find(function);
    while (at != std::string_view::npos && at > 0 && parser::is_identifier_char(head[at - 1]))
      at = head.find(function, at + 1);
    if (at == std::string_view::npos) continue;
    const std::string type = struct_name_of_type(head.substr(0, at));
    // A function that returns int or void gives that word as its type, which known refuses unless
    // the graph has a struct so named.
    if (type.empty() || !known(type)) continue;
    const std::size_t near = nearness(row.file_path, from_file);
    // Equally near functions keep the first one found, unlike field_struct, where a clash between
    // the nearest gives no answer.
    if (best.empty() || near > best_near) {
      best = type;
      best_near = near;
    }
  }
  return best;
}

}  // namespace handlers_core
