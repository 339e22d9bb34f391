// The Elixir walker table. Everything in Elixir is a call; a call with a
// target is read by the target's text: def and its kin (guards and
// delegations included) declare functions (METHOD inside a module),
// defmodule, defprotocol and defimpl a module (CLASS), use/alias/import/
// require are imports, and every other target is a call.
#include "parse/walker_elixir.h"

#include <array>
#include <charconv>
#include <vector>

#include "parse/declaration_handlers.h"
#include "parse/elixir_modules.h"
#include "parse/function_clauses.h"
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

// The first argument of a definition's call: what it defines.
TSNode definition_head(TSNode call) {
  for (uint32_t i = 0; i < ts_node_child_count(call); ++i) {
    TSNode arguments = ts_node_child(call, i);
    if (is_kind(arguments, "arguments") && ts_node_child_count(arguments) > 0) return ts_node_child(arguments, 0);
  }
  return TSNode{};
}

// A module's name is an alias (`defmodule App.Repo`); `defmodule name do`
// in a macro names it by a variable's value when the macro runs: no name
// known here.
std::optional<std::string> module_name(TSNode call, std::string_view source) {
  TSNode head = definition_head(call);
  if (ts_node_is_null(head) || !is_kind(head, "alias")) return std::nullopt;
  return node_text(head, source);
}

// `defimpl String.Chars, for: Date` defines the module String.Chars.Date;
// without `for:` the implementation is for the module around it. Each
// implementation gets a name of its own, not the protocol's, so that the
// many implementations of one protocol stay apart from it and each other.
std::optional<std::string> elixir_implementation_name(Walk& walk, TSNode call) {
  std::optional<std::string> protocol = module_name(call, walk.source());
  if (!protocol) return std::nullopt;
  TSNode arguments{};
  for (uint32_t i = 0; i < ts_node_child_count(call) && ts_node_is_null(arguments); ++i)
    if (is_kind(ts_node_child(call, i), "arguments")) arguments = ts_node_child(call, i);
  for (uint32_t i = 0; !ts_node_is_null(arguments) && i < ts_node_named_child_count(arguments); ++i) {
    TSNode keywords = ts_node_named_child(arguments, i);
    if (!is_kind(keywords, "keywords")) continue;
    for (uint32_t j = 0; j < ts_node_named_child_count(keywords); ++j) {
      TSNode pair = ts_node_named_child(keywords, j);
      TSNode value = child_by_field(pair, "value");
      std::string key = node_text(child_by_field(pair, "key"), walk.source());
      if (!key.starts_with("for:")) continue;
      // `for: unquote(module)` names it when a macro runs, `for: [List, Map]`
      // makes several: no one name known here.
      if (ts_node_is_null(value) || !is_kind(value, "alias")) return std::nullopt;
      return *protocol + "." + node_text(value, walk.source());
    }
  }
  if (walk.scope()) return *protocol + "." + *walk.scope();
  return protocol;
}

// What a definition's walk reads: its head's parameters (default values
// are calls), guard and body, but not the head's own call (`f(x)` in `def
// f(x)`), which names what is defined rather than calling it.
void head_parts(TSNode head, std::vector<TSNode>& parts) {
  if (is_kind(head, "call")) {
    for (uint32_t i = 0; i < ts_node_child_count(head); ++i)
      if (is_kind(ts_node_child(head, i), "arguments")) parts.push_back(ts_node_child(head, i));
  } else if (is_kind(head, "binary_operator") && ts_node_child_count(head) == 3) {
    head_parts(ts_node_child(head, 0), parts);
    parts.push_back(ts_node_child(head, 2));
  } else if (!is_kind(head, "identifier")) {
    parts.push_back(head);
  }
}

void definition_parts(TSNode definition, std::vector<TSNode>& parts) {
  bool head_seen = false;
  for (uint32_t i = 0; i < ts_node_child_count(definition); ++i) {
    TSNode child = ts_node_child(definition, i);
    if (head_seen || !is_kind(child, "arguments") || ts_node_child_count(child) == 0) {
      parts.push_back(child);
      continue;
    }
    head_seen = true;
    head_parts(ts_node_child(child, 0), parts);
    for (uint32_t j = 1; j < ts_node_child_count(child); ++j) parts.push_back(ts_node_child(child, j));
  }
}

// `@name value` is a module attribute, which the grammar writes as the
// operator `@` on a call of `name`: setting or reading the attribute calls
// no function of that name. A typespec (`@spec f(t) :: t`, `@type t ::
// ...`, a behaviour's `@callback`) names functions and types without
// running anything, so nothing below it is a call either; another
// attribute's value (`@default Keyword.merge(a, b)`) runs when the module
// compiles, and its calls are read.
bool module_attribute(Walk& walk, TSNode call, std::string_view name) {
  TSNode parent = ts_node_parent(call);
  if (ts_node_is_null(parent) || !is_kind(parent, "unary_operator")) return false;
  if (field_text(parent, "operator", walk.source()) != "@") return false;
  static constexpr std::array<std::string_view, 7> kTypespecs{"spec", "type",     "typep",         "opaque",
                                                              "callback", "macrocallback", "optional_callbacks"};
  if (is_one_of(name, kTypespecs)) walk.skip_children();
  return true;
}

// The parameters a definition's head takes: 2 of `f(a, b)`, 0 of `f`, of
// `f(a) when a > 0` its call's; an operator's own definition its operands.
// Elixir tells functions of one name apart by this count.
std::optional<std::size_t> head_arity(TSNode head, std::string_view source) {
  if (is_kind(head, "identifier")) return 0;
  if (is_kind(head, "call")) {
    for (uint32_t i = 0; i < ts_node_child_count(head); ++i)
      if (is_kind(ts_node_child(head, i), "arguments")) return ts_node_named_child_count(ts_node_child(head, i));
    return 0;
  }
  if (is_kind(head, "unary_operator")) return 1;
  if (is_kind(head, "binary_operator")) {
    if (field_text(head, "operator", source) != "when") return 2;
    TSNode left = child_by_field(head, "left");
    if (ts_node_is_null(left)) return std::nullopt;
    return head_arity(left, source);
  }
  return std::nullopt;
}

// The least and most arguments a head takes: default arguments (`b \\ 0`)
// may be left out, so `f(a, b \\ 0)` is called with one or two.
std::optional<std::pair<int, int>> head_arities(TSNode head, std::string_view source) {
  if (is_kind(head, "binary_operator") && field_text(head, "operator", source) == "when")
    return head_arities(child_by_field(head, "left"), source);
  const std::optional<std::size_t> most = head_arity(head, source);
  if (!most) return std::nullopt;
  int defaults = 0;
  for (uint32_t i = 0; is_kind(head, "call") && i < ts_node_child_count(head); ++i) {
    TSNode arguments = ts_node_child(head, i);
    if (!is_kind(arguments, "arguments")) continue;
    for (uint32_t j = 0; j < ts_node_named_child_count(arguments); ++j) {
      TSNode argument = ts_node_named_child(arguments, j);
      if (is_kind(argument, "binary_operator") && field_text(argument, "operator", source) == "\\\\") ++defaults;
    }
  }
  return std::pair{static_cast<int>(*most) - defaults, static_cast<int>(*most)};
}

std::optional<std::size_t> definition_arity(TSNode call, std::string_view source) {
  TSNode head = definition_head(call);
  if (ts_node_is_null(head)) return std::nullopt;
  return head_arity(head, source);
}

// Clauses of one function follow each other with the same definition
// keyword, name and arity (`def fact(0)` then `def fact(n) when n > 0`);
// `def f(a)` beside `def f(a, b)` are two functions.
bool same_clause_function(TSNode previous, TSNode node, std::string_view source) {
  if (!is_kind(previous, "call")) return false;
  if (field_text(previous, "target", source) != field_text(node, "target", source)) return false;
  std::optional<std::string> name = elixir_definition_name(previous, source);
  if (!name || name != elixir_definition_name(node, source)) return false;
  std::optional<std::size_t> arity = definition_arity(previous, source);
  return arity && arity == definition_arity(node, source);
}

// Kernel.SpecialForms that read as calls (`case x do`, `for x <- xs`,
// `quote do`): the compiler's own constructs, no function of any module
// (Elixir's own `special_forms.ex` defines them for their documentation
// only). `alias`, `import` and `require` are the file's imports.
bool is_special_form(std::string_view name) {
  static constexpr std::array<std::string_view, 11> kForms{"case", "cond",    "for",  "fn",      "quote",           "receive",
                                                           "super", "try",    "with", "unquote", "unquote_splicing"};
  return is_one_of(name, kForms);
}

bool is_operator(TSNode node, std::string_view op, std::string_view source) {
  return !ts_node_is_null(node) && is_kind(node, "binary_operator") && field_text(node, "operator", source) == op;
}

// The arity of a capture's `name/2`.
std::optional<int> capture_arity(TSNode slash, std::string_view source) {
  TSNode count = child_by_field(slash, "right");
  if (ts_node_is_null(count) || !is_kind(count, "integer")) return std::nullopt;
  const std::string text = node_text(count, source);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// `<<size::size(8), rest::binary-size(size)>>`: what follows `::` in a
// bitstring is the segment's type and size, written as calls (`size(8)`,
// `binary`, `unit(8)`) that run nothing; a call inside their arguments
// (`size(byte_size(x))`) is one.
bool bitstring_modifier(Walk& walk, TSNode call) {
  TSNode at = call;
  TSNode up = ts_node_parent(at);
  while (is_operator(up, "-", walk.source()) || is_operator(up, "*", walk.source())) {
    at = up;
    up = ts_node_parent(up);
  }
  if (!is_operator(up, "::", walk.source()) || !ts_node_eq(child_by_field(up, "right"), at)) return false;
  TSNode segment = ts_node_parent(up);
  return !ts_node_is_null(segment) && is_kind(segment, "bitstring");
}

// A call's arguments as Elixir counts them: `x |> f(y)` passes x first, a
// `do ... end` block is the last (a `do:` keyword), and a capture
// `&M.f/2` names M.f of two.
void record_elixir_call(Walk& walk, TSNode node, std::string callee) {
  ParsedCall call;
  call.caller = walk.caller();
  call.callee = std::move(callee);
  call.arguments = call_arguments(node, walk.source());
  call.line = ts_node_start_point(node).row + 1;
  bool has_arguments = false;
  for (uint32_t i = 0; i < ts_node_child_count(node); ++i) {
    TSNode child = ts_node_child(node, i);
    has_arguments = has_arguments || is_kind(child, "arguments");
    if (is_kind(child, "do_block")) call.arguments.emplace_back();
  }
  TSNode parent = ts_node_parent(node);
  if (is_operator(parent, "|>", walk.source()) && ts_node_eq(child_by_field(parent, "right"), node)) {
    TSNode piped = child_by_field(parent, "left");
    call.arguments.insert(call.arguments.begin(), ts_node_is_null(piped) ? std::string() : first_identifier(piped, walk.source()));
  } else if (!has_arguments && is_operator(parent, "/", walk.source()) && ts_node_eq(child_by_field(parent, "left"), node)) {
    TSNode capture = ts_node_parent(parent);
    if (!ts_node_is_null(capture) && is_kind(capture, "unary_operator") && field_text(capture, "operator", walk.source()) == "&")
      if (std::optional<int> arity = capture_arity(parent, walk.source()))
        call.arguments.assign(static_cast<std::size_t>(*arity), std::string());
  }
  walk.add_call(std::move(call));
}

// `defdelegate f(a), to: M, as: :g` defines f/1 as a call of M.g/1 (of
// M.f/1 without `as:`): the delegate calls its target, whose callers
// reach it through the delegate.
void record_delegation(Walk& walk, TSNode definition, const std::string& name) {
  TSNode head = definition_head(definition);
  TSNode arguments = ts_node_parent(head);
  if (ts_node_is_null(head) || ts_node_is_null(arguments)) return;
  std::string module;
  std::string function = name;
  for (uint32_t i = 0; i < ts_node_named_child_count(arguments); ++i) {
    TSNode keywords = ts_node_named_child(arguments, i);
    if (!is_kind(keywords, "keywords")) continue;
    for (uint32_t j = 0; j < ts_node_named_child_count(keywords); ++j) {
      TSNode pair = ts_node_named_child(keywords, j);
      const std::string key = node_text(child_by_field(pair, "key"), walk.source());
      const std::string value = node_text(child_by_field(pair, "value"), walk.source());
      if (key.starts_with("to:")) module = value;
      // (`as: :fetch`; a name made when a macro runs is none here.)
      if (key.starts_with("as:") && value.size() > 1 && value.front() == ':') function = value.substr(1);
    }
  }
  const std::optional<std::size_t> arity = head_arity(head, walk.source());
  if (module.empty() || !arity) return;
  ParsedCall call;
  call.caller = name;
  call.callee = module + "." + function;
  call.arguments.assign(*arity, std::string());
  call.line = ts_node_start_point(definition).row + 1;
  walk.add_call(std::move(call));
}

void elixir_call(Walk& walk, TSNode node) {
  static constexpr std::array<std::string_view, 7> kDefinitions{"def",      "defp",      "defmacro",   "defmacrop",
                                                                "defguard", "defguardp", "defdelegate"};
  static constexpr std::array<std::string_view, 2> kModules{"defmodule", "defprotocol"};
  static constexpr std::array<std::string_view, 4> kImports{"use", "alias", "import", "require"};
  std::string target = node_text(child_by_field(node, "target"), walk.source());
  if (is_one_of(target, kDefinitions) || is_one_of(target, kModules) || target == "defimpl") {
    std::optional<std::string> name = target == "defimpl"                 ? elixir_implementation_name(walk, node)
                                      : is_one_of(target, kDefinitions) ? elixir_definition_name(node, walk.source())
                                                                        : module_name(node, walk.source());
    if (!name) return;
    if (!is_one_of(target, kDefinitions)) {
      record_declaration(walk, node, std::move(*name), NodeKind::Class, ChildScope::Declaration);
      return;
    }
    std::vector<TSNode> parts;
    definition_parts(node, parts);
    if (extends_previous_clause(walk, node, *name, callable_kind(walk), same_clause_function)) {
      walk.walk_nodes(parts, std::move(*name));
    } else if (record_declaration(walk, node, *name, callable_kind(walk), ChildScope::Unchanged)) {
      // Functions of one name and another arity are other functions: the
      // signature keeps the arity the call linkers choose by.
      TSNode head = definition_head(node);
      if (std::optional<std::pair<int, int>> arities = ts_node_is_null(head) ? std::nullopt : head_arities(head, walk.source()))
        walk.out().entities.back().signature = elixir_signature(target, *name, arities->first, arities->second);
      if (target == "defdelegate") record_delegation(walk, node, *name);
      walk.walk_nodes(parts, std::move(*name));
    }
  } else if (target == "defstruct") {
    return;
  } else if (is_one_of(target, kImports)) {
    node_text_import(walk, node);
  } else if (!module_attribute(walk, node, target) && !is_special_form(target) && !bitstring_modifier(walk, node)) {
    record_elixir_call(walk, node, std::move(target));
  }
}

// `&fetch/2`: a capture names the function of that arity without calling
// it here; whoever is handed it calls it, so it is a use of it as a call
// is. (`&M.f/2`, whose `M.f` the grammar reads as a call, is counted by
// record_elixir_call.)
void elixir_capture(Walk& walk, TSNode node) {
  if (field_text(node, "operator", walk.source()) != "&") return;
  TSNode operand = child_by_field(node, "operand");
  if (ts_node_is_null(operand) || !is_kind(operand, "binary_operator") ||
      field_text(operand, "operator", walk.source()) != "/")
    return;
  TSNode function = child_by_field(operand, "left");
  const std::optional<int> arity = capture_arity(operand, walk.source());
  if (ts_node_is_null(function) || !is_kind(function, "identifier") || !arity) return;
  ParsedCall call;
  call.caller = walk.caller();
  call.callee = node_text(function, walk.source());
  call.arguments.assign(static_cast<std::size_t>(*arity), std::string());
  call.line = ts_node_start_point(function).row + 1;
  walk.add_call(std::move(call));
}

// The name a definition's head gives: `f` of `f(x)`, `f`, `f(x) when x > 0`
// and of `f when ...`; the operator of `left + right` and `!value` (an
// operator's own definition). A name made at compile time (`unquote(name)(x)`) is none.
std::optional<std::string> head_name(TSNode head, std::string_view source) {
  if (is_kind(head, "identifier") || is_kind(head, "alias")) return node_text(head, source);
  if (is_kind(head, "call")) {
    TSNode target = child_by_field(head, "target");
    if (!ts_node_is_null(target) && is_kind(target, "identifier")) return node_text(target, source);
    return std::nullopt;
  }
  if (is_kind(head, "unary_operator")) return field_text(head, "operator", source);
  if (is_kind(head, "binary_operator")) {
    TSNode op = child_by_field(head, "operator");
    if (ts_node_is_null(op)) return std::nullopt;
    if (node_text(op, source) == "when") return head_name(child_by_field(head, "left"), source);
    return node_text(op, source);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> elixir_definition_name(TSNode call, std::string_view source) {
  TSNode head = definition_head(call);
  if (ts_node_is_null(head)) return std::nullopt;
  return head_name(head, source);
}

const WalkerTable& elixir_walker_table() {
  static const WalkerTable table{
      .rules = {{"call", "target", elixir_call}, {"unary_operator", "operator", elixir_capture}},
      .kinds_read = {"arguments", "identifier", "alias", "call", "binary_operator", "unary_operator", "keywords", "comment",
                     "do_block", "bitstring", "integer"},
      .fields_read = {"target", "operator", "left", "right", "operand", "key", "value"},
  };
  return table;
}

}  // namespace parser
