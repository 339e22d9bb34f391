// Shared syntax tree readers; see syntax_readers.h.
#include "parse/syntax_readers.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace parser {
namespace {

// Reads names, arguments, parameters, decorators, string values and module paths out of
// tree-sitter nodes, given the source text the tree was parsed from. Nodes carry only byte ranges,
// so text is cut from `source` through `node_source`, and the two must belong together. Lookups by
// field go through `child_by_field`, whose null node stands for "not there" and which the readers
// turn into an empty or missing result. Decorators are first gathered and parsed into records,
// from which a framework role is then chosen. Some helpers keep buffers, a cursor and a field
// table per thread, so calls on different threads do not share them.
bool is_kind(TSNode node, std::string_view kind) {
  return !ts_node_is_null(node) && kind == ts_node_type(node);
}

// UTF-8 bytes after a character's first have the form 10xxxxxx, so masking the top two bits leaves
// 0x80 for them alone.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `chars` is a set, not a sequence: any of its characters is dropped from both ends, as often as
// it occurs. The result is a view into `text`, empty when nothing else is left.
std::string_view trim_chars(std::string_view text, std::string_view chars) {
  while (!text.empty() && chars.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

std::string_view trim_space(std::string_view text) { return trim_chars(text, " \t\r\n\f\v"); }

}  // namespace

// Copies the text, so the result may outlive `source`, unlike the view `node_source` gives.
std::string node_text(TSNode node, std::string_view source) { return std::string(node_source(node, source)); }

std::string_view node_source(TSNode node, std::string_view source) {
  // A field the grammar left out (error recovery drops a declaration's
  // type) is a null node, whose end cannot be read: it holds no text.
  if (ts_node_is_null(node)) return {};
  // Both offsets are clamped to the source, so that a range reaching past its end gives a shorter
  // text instead of making `substr` throw.
  std::size_t start = std::min<std::size_t>(ts_node_start_byte(node), source.size());
  std::size_t end = std::min<std::size_t>(ts_node_end_byte(node), source.size());
  // Both ends then step back to the start of a character. With a two-byte character at bytes 4 and
  // 5, a start of 5 becomes 4 and takes it in, while an end of 5 becomes 4 and leaves it out.
  if (end < start) end = start;
  while (start > 0 && start < source.size() && is_continuation_byte(source[start])) --start;
  while (end > start && end < source.size() && is_continuation_byte(source[end])) --end;
  return source.substr(start, end - start);
}

TSFieldId field_id_of(const TSLanguage* grammar, std::string_view field) {
  // The runtime finds a field by name by comparing it with each field name
  // of the grammar, and the handlers ask for a few names over and over: the
  // answers are remembered per grammar and name text, in a small table
  // indexed by a hash of both.
  struct Answer {
    // A null grammar marks a slot not filled yet, which no real grammar's lookup can match.
    const TSLanguage* grammar = nullptr;
    // Held without a terminator; `size` says how many bytes count, so leftovers of a longer name
    // that had the slot before do no harm.
    std::array<char, 24> name{};
    std::uint8_t size = 0;
    // 0 is tree-sitter's answer for a field the grammar does not have, and is remembered like any
    // other.
    TSFieldId id = 0;
  };
  // One table per thread needs no lock. Each key has a single slot, so two keys with the same
  // index overwrite one another, which costs a new lookup but never gives a wrong id.
  thread_local std::array<Answer, 64> answers;
  // A name over 24 bytes would not fit the slot, so it is asked for directly each time.
  if (field.size() > sizeof(Answer::name))
    return ts_language_field_id_for_name(grammar, field.data(), static_cast<uint32_t>(field.size()));
  std::size_t hash = reinterpret_cast<std::uintptr_t>(grammar) >> 4;
  for (char c : field) hash = hash * 31 + static_cast<unsigned char>(c);
  Answer& answer = answers[hash % answers.size()];
  // Grammar, length and bytes are all compared, because different keys can share a slot and ids
  // differ from grammar to grammar.
  if (answer.grammar == grammar && answer.size == field.size() &&
      std::memcmp(answer.name.data(), field.data(), field.size()) == 0)
    return answer.id;
  answer.grammar = grammar;
  answer.size = static_cast<std::uint8_t>(field.size());
  std::memcpy(answer.name.data(), field.data(), field.size());
  answer.id = ts_language_field_id_for_name(grammar, field.data(), static_cast<uint32_t>(field.size()));
  return answer.id;
}

// A null node comes back for a null `node`, for a field the grammar does not know and for a field
// this node lacks. Lookups can therefore be chained and tested once at the end.
TSNode child_by_field(TSNode node, std::string_view field) {
  if (ts_node_is_null(node)) return TSNode{};
  const TSFieldId id = field_id_of(ts_node_language(node), field);
  return id ? ts_node_child_by_field_id(node, id) : TSNode{};
}

// Looks at direct children only, anonymous tokens included, so `kind` may also be a keyword or a
// punctuation mark.
TSNode first_child_of_kind(TSNode node, std::string_view kind) {
  uint32_t count = ts_node_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(node, i);
    if (kind == ts_node_type(child)) return child;
  }
  return TSNode{};
}

// No value means the field is absent; an empty string means it is there but covers no text.
std::optional<std::string> field_text(TSNode node, std::string_view field, std::string_view source) {
  TSNode child = child_by_field(node, field);
  if (ts_node_is_null(child)) return std::nullopt;
  return node_text(child, source);
}

// A TypeScript annotation node includes its colon, so its first named child is taken instead: `:
// number` gives `number`. Other type nodes are taken whole.
std::optional<std::string> type_field_text(TSNode node, std::string_view field, std::string_view source) {
  TSNode type = child_by_field(node, field);
  if (ts_node_is_null(type)) return std::nullopt;
  // (`: x is Foo`, a type guard's result, is written without its colon too.)
  if ((is_kind(type, "type_annotation") || is_kind(type, "type_predicate_annotation")) &&
      ts_node_named_child_count(type) > 0)
    return node_text(ts_node_named_child(type, 0), source);
  return node_text(type, source);
}

// Appends the node's named children, in order. Asking for the i-th named
// child counts from the first again each time; a cursor steps along once.
void append_named_children(TSNode node, std::vector<TSNode>& out) {
  if (ts_node_is_null(node) || ts_node_child_count(node) == 0) return;
  // The cursor's buffers are kept for the thread's lifetime and freed by the destructor when it
  // ends. Between calls it may still refer to a tree that is gone, so it must be reset to the new
  // node before anything is read from it.
  thread_local struct Cursor {
    TSTreeCursor cursor{};
    bool made = false;
    ~Cursor() {
      if (made) ts_tree_cursor_delete(&cursor);
    }
  } reused;
  if (reused.made) {
    ts_tree_cursor_reset(&reused.cursor, node);
  } else {
    reused.cursor = ts_tree_cursor_new(node);
    reused.made = true;
  }
  if (!ts_tree_cursor_goto_first_child(&reused.cursor)) return;
  do {
    TSNode child = ts_tree_cursor_current_node(&reused.cursor);
    if (ts_node_is_named(child)) out.push_back(child);
  } while (ts_tree_cursor_goto_next_sibling(&reused.cursor));
}

// Gives the first identifier in source order at or below `node`: `foo.bar(x)` gives `foo`. The
// result is empty when there is none, as for `42`, or when `node` is null.
std::string first_identifier(TSNode node, std::string_view source) {
  // Depth-first, pre-order over named children with an explicit stack. It
  // runs for every argument of every call: the stack's buffers are kept.
  thread_local std::vector<TSNode> stack;
  thread_local std::vector<TSNode> children;
  // `assign` also drops what an earlier call left on the stack when it returned at its first hit.
  stack.assign(1, node);
  while (!stack.empty()) {
    TSNode current = stack.back();
    stack.pop_back();
    if (is_kind(current, "identifier")) {
      std::string text = node_text(current, source);
      // An identifier that the parser inserted during error recovery has no text, so the search
      // goes on past it.
      if (!text.empty()) return text;
      continue;
    }
    children.clear();
    append_named_children(current, children);
    // Pushed in reverse, so that the leftmost child is popped first and the walk keeps source
    // order.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return {};
}

// Gives one entry per argument, empty where no identifier is found, so that count and positions
// match the call: `f(a, 42, g(b))` gives `a`, an empty string and `g`.
std::vector<std::string> argument_texts(TSNode argument_list, std::string_view source) {
  std::vector<std::string> out;
  if (ts_node_is_null(argument_list)) return out;
  std::vector<TSNode> arguments;
  append_named_children(argument_list, arguments);
  for (TSNode child : arguments) {
    // A comment among the arguments (`f(/*is_array*/false)`, `g(a, &b /*
    // scratch */)`) is none: counted, it ruled out the overload called.
    // (Java and Rust name theirs `line_comment` and `block_comment`.)
    if (std::string_view(ts_node_type(child)).ends_with("comment")) continue;
    // For `key=value` the identifier is sought in the value, since a search of the whole node
    // would find the keyword first.
    if (is_kind(child, "keyword_argument")) {
      TSNode value = child_by_field(child, "value");
      out.push_back(ts_node_is_null(value) ? std::string() : first_identifier(value, source));
    } else {
      out.push_back(first_identifier(child, source));
    }
  }
  return out;
}

// Tries the `arguments` field, then a named child of a fitting kind for grammars without that
// field. A call without a list and one with an empty list both give an empty vector.
std::vector<std::string> call_arguments(TSNode call, std::string_view source) {
  TSNode arguments = child_by_field(call, "arguments");
  if (!ts_node_is_null(arguments)) return argument_texts(arguments, source);
  uint32_t count = ts_node_named_child_count(call);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_named_child(call, i);
    if (is_kind(child, "arguments") || is_kind(child, "argument_list"))
      return argument_texts(child, source);
  }
  return {};
}

std::vector<ParsedParameter> extract_parameters(TSNode declaration, std::string_view source) {
  std::vector<ParsedParameter> out;
  TSNode parameters = child_by_field(declaration, "parameters");
  if (ts_node_is_null(parameters)) return out;
  // Other children, such as parentheses, commas and parameter kinds not listed, are passed over.
  static constexpr std::array<std::string_view, 5> kKinds{
      "identifier", "typed_parameter", "formal_parameter", "required_parameter", "optional_parameter"};
  uint32_t count = ts_node_child_count(parameters);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_child(parameters, i);
    std::string_view kind = ts_node_type(child);
    if (std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end()) continue;
    ParsedParameter parameter;
    // The name is the `name` field, else the `pattern` field, else the node's whole text, which
    // for a bare `identifier` is the name itself.
    if (auto name = field_text(child, "name", source)) parameter.name = *name;
    else if (auto pattern = field_text(child, "pattern", source)) parameter.name = *pattern;
    else parameter.name = node_text(child, source);
    parameter.type_annotation = type_field_text(child, "type", source);
    parameter.default_value = field_text(child, "value", source);
    parameter.start_col = ts_node_start_point(child).column;
    parameter.end_col = ts_node_end_point(child).column;
    out.push_back(std::move(parameter));
  }
  return out;
}

// Decorators are read from the siblings before the declaration. The walk stops at the declaration,
// as later ones belong to what follows it.
std::vector<ParsedDecorator> extract_decorators(TSNode declaration, std::string_view source) {
  TSNode parent = ts_node_parent(declaration);
  if (ts_node_is_null(parent)) return {};
  std::vector<TSNode> before;
  // A cursor steps from child to child; asking for the i-th child each time
  // would count from the first again, which for the last of many methods
  // in a class body costs as much as the whole body squared.
  TSTreeCursor cursor = ts_tree_cursor_new(parent);
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      TSNode child = ts_tree_cursor_current_node(&cursor);
      if (ts_node_eq(child, declaration)) break;
      before.push_back(child);
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  ts_tree_cursor_delete(&cursor);
  // The nodes in `before` stay valid after the cursor is deleted, because they refer to the tree
  // and not to the cursor.
  return decorators_before(before, source);
}

// Keeps the decorators standing directly before the end of the list. For `@A class X {} @B class Y
// {}`, the class X clears `@A`, so Y gets only `@B`. An anonymous token such as `export` clears
// nothing.
std::vector<ParsedDecorator> decorators_before(const std::vector<TSNode>& siblings_before, std::string_view source) {
  std::vector<ParsedDecorator> out;
  std::vector<TSNode> pending;
  for (TSNode child : siblings_before) {
    if (is_kind(child, "decorator")) pending.push_back(child);
    else if (ts_node_is_named(child)) pending.clear();
  }
  for (TSNode node : pending) {
    // The decorator's own expression, not a comment after it on its line
    // (`@typing.overload  # noqa: F811`), which the node holds too.
    TSNode end = node;
    // Ends up at the last named child that is no comment, or stays at the decorator itself if
    // there is none.
    for (std::uint32_t i = 0; i < ts_node_named_child_count(node); ++i)
      if (TSNode child = ts_node_named_child(node, i); !is_kind(child, "comment")) end = child;
    const std::uint32_t from = ts_node_start_byte(node), to = ts_node_end_byte(end);
    // `node_source` would do the clamping, but this range joins two nodes, so its bounds are
    // checked here; a range that fails gives an empty text and the whole node is used below.
    std::string text(from < to && to <= source.size() ? source.substr(from, to - from) : std::string_view());
    if (text.empty()) text = node_text(node, source);
    std::string_view view = text;
    while (!view.empty() && view.front() == '@') view.remove_prefix(1);
    ParsedDecorator decorator;
    if (std::size_t open = view.find('('); open != std::string_view::npos) {
      decorator.name = std::string(view.substr(0, open));
      // `Get('/a', "b")` is cut at the first parenthesis into the name `Get` and the rest, which
      // yields `/a` and `b` once spaces and quotes are trimmed.
      std::string_view rest = trim_chars(view.substr(open + 1), "()");
      while (true) {
        std::size_t comma = rest.find(',');
        std::string_view piece = trim_chars(trim_space(rest.substr(0, comma)), "'\"");
        // Empty pieces are dropped, so `@Get()` has no arguments rather than one empty one.
        if (!piece.empty()) decorator.arguments.emplace_back(piece);
        // Must come before the next step: `npos + 1` wraps to 0, nothing would be removed and the
        // loop would not end.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    } else {
      decorator.name = std::string(view);
    }
    // Tree-sitter rows, which count from 0.
    decorator.start_line = ts_node_start_point(node).row;
    decorator.end_line = ts_node_end_point(node).row;
    out.push_back(std::move(decorator));
  }
  return out;
}

// The first decorator with a known name decides, and later ones are not looked at. Names are
// compared exactly and with case: `Get` is a route by itself, while `get` is one only after a dot,
// so `@app.get("/x")` gives a GET route for `/x`.
std::optional<FrameworkRole> framework_role_from_decorators(const std::vector<ParsedDecorator>& decorators) {
  using Kind = FrameworkRole::Kind;
  struct Named { std::string_view name; Kind kind; };
  static constexpr std::array<Named, 12> kUnits{{
      {"Controller", Kind::Controller}, {"Injectable", Kind::Service}, {"Service", Kind::Service},
      {"Repository", Kind::Repository}, {"Entity", Kind::Entity},     {"Module", Kind::Module},
      {"Middleware", Kind::Middleware}, {"UseMiddleware", Kind::Middleware}, {"Guard", Kind::Guard},
      {"UseGuards", Kind::Guard},       {"Pipe", Kind::Pipe},         {"UsePipes", Kind::Pipe}}};
  struct Method { std::string_view name; HttpMethod method; };
  static constexpr std::array<Method, 7> kRouteNames{{
      {"Get", HttpMethod::Get}, {"Post", HttpMethod::Post}, {"Put", HttpMethod::Put},
      {"Delete", HttpMethod::Delete}, {"Patch", HttpMethod::Patch},
      {"Options", HttpMethod::Options}, {"Head", HttpMethod::Head}}};
  // `route` names no method, so it counts as GET, which is also what Flask's `@app.route` answers
  // by default.
  static constexpr std::array<Method, 8> kDottedNames{{
      {"get", HttpMethod::Get}, {"post", HttpMethod::Post}, {"put", HttpMethod::Put},
      {"delete", HttpMethod::Delete}, {"patch", HttpMethod::Patch},
      {"options", HttpMethod::Options}, {"head", HttpMethod::Head}, {"route", HttpMethod::Get}}};

  for (const ParsedDecorator& d : decorators) {
    // The first argument serves as the route's path, and is empty when the decorator has none.
    std::string path = d.arguments.empty() ? std::string() : d.arguments.front();
    for (const Named& u : kUnits)
      if (d.name == u.name) return FrameworkRole::unit(u.kind);
    for (const Method& m : kRouteNames)
      if (d.name == m.name) return FrameworkRole::route(m.method, path);
    if (std::size_t dot = d.name.rfind('.'); dot != std::string::npos) {
      std::string_view last = std::string_view(d.name).substr(dot + 1);
      for (const Method& m : kDottedNames)
        if (last == m.name) return FrameworkRole::route(m.method, path);
    }
  }
  return std::nullopt;
}

// Parameter `a` of type `int`, an untyped `b` and the result `str` give `f(a: int, b) -> str`.
// Default values are left out.
std::string build_signature(std::string_view name, const std::vector<ParsedParameter>& parameters,
                            const std::optional<std::string>& return_type) {
  std::string out(name);
  out += '(';
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (i) out += ", ";
    out += parameters[i].name;
    if (parameters[i].type_annotation) {
      out += ": ";
      out += *parameters[i].type_annotation;
    }
  }
  out += ')';
  if (return_type) {
    out += " -> ";
    out += *return_type;
  }
  return out;
}

// Gives a literal's text without its quotes, and no value for an empty literal or another kind of
// node.
std::optional<std::string> string_literal_value(TSNode node, std::string_view source) {
  if (is_kind(node, "string")) {
    std::string fragments;
    uint32_t count = ts_node_child_count(node);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode child = ts_node_child(node, i);
      if (is_kind(child, "string_fragment")) fragments += node_text(child, source);
    }
    if (!fragments.empty()) return fragments;
    // Reached when the node has no `string_fragment` with text: the whole literal is taken and its
    // quotes are stripped.
    std::string whole = node_text(node, source);
    std::string_view stripped = trim_chars(whole, "\"'`");
    if (stripped.empty()) return std::nullopt;
    return std::string(stripped);
  }
  if (is_kind(node, "template_string")) {
    std::string text;
    uint32_t count = ts_node_child_count(node);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode child = ts_node_child(node, i);
      // The text of a template with `${..}` is known only at run time, so there is no value to
      // give.
      if (is_kind(child, "template_substitution")) return std::nullopt;
      if (is_kind(child, "string_fragment") || !ts_node_is_named(child)) text += node_text(child, source);
    }
    std::string_view stripped = trim_chars(text, "`");
    if (stripped.empty()) return std::nullopt;
    return std::string(stripped);
  }
  return std::nullopt;
}

// `list` and `ctrl.list` both give `list`; an inline function has no name to give.
std::optional<std::string> handler_name(TSNode node, std::string_view source) {
  if (is_kind(node, "identifier")) return node_text(node, source);
  if (is_kind(node, "member_expression")) return field_text(node, "property", source);
  return std::nullopt;
}

std::optional<std::string> require_module_path(TSNode call, std::string_view source) {
  TSNode arguments = child_by_field(call, "arguments");
  if (ts_node_is_null(arguments)) {
    uint32_t count = ts_node_child_count(call);
    for (uint32_t i = 0; i < count; ++i)
      if (is_kind(ts_node_child(call, i), "arguments")) {
        arguments = ts_node_child(call, i);
        break;
      }
  }
  if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) == 0) return std::nullopt;
  std::string text = node_text(ts_node_named_child(arguments, 0), source);
  std::string_view path = trim_chars(text, "\"'`");
  // Any one of `$`, `{` and `}` rules the path out, so a path built at run time, such as one with
  // `${name}`, is not taken for a module.
  if (path.empty() || path.find_first_of("${}") != std::string_view::npos) return std::nullopt;
  return std::string(path);
}

// Appends the paths in source order, repeats included. The walk uses its own stack, so a deeply
// nested tree cannot exhaust the call stack.
void collect_require_imports(TSNode node, std::string_view source, std::vector<std::string>& imports) {
  std::vector<TSNode> stack{node};
  while (!stack.empty()) {
    TSNode current = stack.back();
    stack.pop_back();
    if (is_kind(current, "call_expression")) {
      TSNode function = child_by_field(current, "function");
      if (!ts_node_is_null(function)) {
        std::string callee = node_text(function, source);
        // The callee's whole text must match, so `require.resolve(..)` is not counted.
        if (callee == "import" || callee == "require")
          if (auto path = require_module_path(current, source)) imports.push_back(std::move(*path));
      }
    }
    // The children of a matched call are walked as well, so a `require` inside another call's
    // arguments is found.
    uint32_t count = ts_node_child_count(current);
    for (uint32_t i = count; i > 0; --i) stack.push_back(ts_node_child(current, i - 1));
  }
}

// A callee matches as a whole name or by a prefix ending in a dot: `Math.max` matches through
// `Math.`, while `fetchData` does not match `fetch`.
bool is_javascript_builtin(std::string_view callee) {
  static constexpr std::array<std::string_view, 43> kNames{
      "Promise", "Object", "Array", "JSON", "Math", "console", "Error", "Set", "Map", "Date",
      "parseInt", "parseFloat", "setTimeout", "clearTimeout", "setInterval", "clearInterval",
      "fetch", "Symbol", "Number", "String", "Boolean", "RegExp", "WeakMap", "WeakSet", "WeakRef",
      "Proxy", "Reflect", "Infinity", "NaN", "undefined", "null", "isNaN", "isFinite", "decodeURI",
      "decodeURIComponent", "encodeURI", "encodeURIComponent", "queueMicrotask",
      "requestAnimationFrame", "cancelAnimationFrame", "structuredClone", "globalThis", "crypto"};
  // The size must equal the number of entries. Too large a size would leave empty views at the
  // end, and since every string starts with an empty one, every callee would count as built in.
  static constexpr std::array<std::string_view, 28> kPrefixes{
      "console.", "Object.", "Array.", "Promise.", "Math.", "JSON.", "Error.", "String.",
      "Number.", "Boolean.", "Symbol.", "Reflect.", "Proxy.", "Set.", "Map.", "Date.", "RegExp.",
      "WeakMap.", "WeakSet.", "process.", "Buffer.", "global.", "window.", "document.", "URL.",
      "navigator.", "performance.", "URLSearchParams."};
  for (std::string_view name : kNames)
    if (callee == name) return true;
  for (std::string_view prefix : kPrefixes)
    if (callee.starts_with(prefix)) return true;
  return false;
}

// Only direct children of `root` are seen, so an assignment inside an `if` or a function is left
// out, as is `a += 1`, which has a node kind of its own.
std::vector<TSNode> python_top_level_assignments(TSNode root) {
  std::vector<TSNode> out;
  for (std::uint32_t i = 0; i < ts_node_named_child_count(root); ++i) {
    TSNode statement = ts_node_named_child(root, i);
    if (std::string_view(ts_node_type(statement)) != "expression_statement" || ts_node_named_child_count(statement) != 1)
      continue;
    TSNode assignment = ts_node_named_child(statement, 0);
    if (std::string_view(ts_node_type(assignment)) == "assignment") out.push_back(assignment);
  }
  return out;
}

}  // namespace parser
