// Bare names a C function reads as values; see value_macro_uses.h.
#include "parse/value_macro_uses.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "parse/comment_blanking.h"
#include "parse/logical_lines.h"

namespace parser {
namespace {

std::string_view text_of(TSNode node, std::string_view source) {
  const std::uint32_t from = ts_node_start_byte(node), to = ts_node_end_byte(node);
  if (from > to || to > source.size()) return {};
  return source.substr(from, to - from);
}

bool has_lower_case(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool field_is(const char* field, const char* wanted) { return field != nullptr && std::strcmp(field, wanted) == 0; }

// Calls `visit(node, parent kind, field)` for each node under `top` (not
// `top` itself), in order; a node for which it returns false is not
// descended into.
template <typename Visit>
void visit_below(TSNode top, Visit&& visit) {
  TSTreeCursor cursor = ts_tree_cursor_new(top);
  std::vector<std::string_view> kinds{ts_node_type(top)};
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    while (true) {
      const TSNode node = ts_tree_cursor_current_node(&cursor);
      const bool descend = visit(node, kinds.back(), ts_tree_cursor_current_field_name(&cursor));
      if (descend && ts_tree_cursor_goto_first_child(&cursor)) {
        kinds.push_back(ts_node_type(node));
        continue;
      }
      bool more = true;
      while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
        if (kinds.size() == 1 || !ts_tree_cursor_goto_parent(&cursor)) {
          more = false;
          break;
        }
        kinds.pop_back();
      }
      if (!more) break;
    }
  }
  ts_tree_cursor_delete(&cursor);
}

// Where an identifier stands: declared (a declarator's name, a
// parameter's, an enumerator's), read as a value, or neither (a callee, a
// label, a type's place, an assignment's target).
enum class Place { Declared, Value, Other };

Place place_of(std::string_view parent, const char* field) {
  if (field_is(field, "declarator") || parent == "parenthesized_declarator" || parent == "attributed_declarator" ||
      (parent == "enumerator" && field_is(field, "name")))
    return Place::Declared;
  if (parent == "field_expression") return field_is(field, "argument") ? Place::Value : Place::Other;
  if (parent == "init_declarator") return field_is(field, "value") ? Place::Value : Place::Other;
  if (parent == "assignment_expression") return field_is(field, "right") ? Place::Value : Place::Other;
  if (parent == "unary_expression") return field_is(field, "argument") ? Place::Value : Place::Other;
  if (parent == "cast_expression") return field_is(field, "value") ? Place::Value : Place::Other;
  if (parent == "argument_list" || parent == "binary_expression" || parent == "return_statement" ||
      parent == "conditional_expression" || parent == "parenthesized_expression" || parent == "comma_expression")
    return Place::Value;
  return Place::Other;
}

// Whether `node`, a child of `parent`, is read as a value there.
bool read_as_value(TSNode parent, TSNode node) {
  const std::string_view kind = ts_node_type(parent);
  if (kind == "argument_list" || kind == "binary_expression" || kind == "return_statement" ||
      kind == "conditional_expression" || kind == "parenthesized_expression" || kind == "comma_expression")
    return true;
  const char* field = kind == "field_expression" || kind == "unary_expression" ? "argument"
                      : kind == "init_declarator" || kind == "cast_expression" ? "value"
                      : kind == "assignment_expression"                       ? "right"
                                                                               : nullptr;
  if (field == nullptr) return false;
  return ts_node_eq(ts_node_child_by_field_name(parent, field, static_cast<std::uint32_t>(std::strlen(field))), node);
}

bool is_function_definition(std::string_view kind) { return kind == "function_definition"; }

// As visit_below, over a flat list of the tree: `visit(entry, parent
// entry, the entry's place among its parent's children)` for each entry
// under `top`, in order; an entry for which it returns false is not
// descended into. The field a node stands in is the caller's to ask for
// (ts_node_field_name_for_child), only where it matters: most nodes are no
// identifier.
template <typename Visit>
void visit_listed_below(const cfg::FlatTree& list, cfg::FlatTree::Index top, Visit&& visit) {
  struct Open {
    cfg::FlatTree::Index entry;
    std::uint32_t children = 0;
  };
  std::vector<Open> open{{top}};
  const cfg::FlatTree::Index stop = list.end(top);
  for (cfg::FlatTree::Index at = top + 1; at < stop;) {
    while (list.end(open.back().entry) <= at) open.pop_back();
    Open& parent = open.back();
    const std::uint32_t place = parent.children++;
    if (visit(at, parent.entry, place)) {
      open.push_back({at});
      ++at;
    } else {
      at = list.end(at);
    }
  }
}

// Whether the list's entry is of a node of kind `kind`, by the symbols
// already told apart (a tree has few kinds, read here over and over).
class KindTest {
 public:
  KindTest(const TSLanguage* language, const char* kind) : language_(language), kind_(kind) {}
  bool operator()(TSSymbol symbol) {
    if (symbol >= known_.size()) known_.resize(symbol + 1, kUnknown);
    if (known_[symbol] == kUnknown)
      known_[symbol] = std::strcmp(ts_language_symbol_name(language_, symbol), kind_) == 0 ? kYes : kNo;
    return known_[symbol] == kYes;
  }

 private:
  static constexpr std::uint8_t kUnknown = 0, kYes = 1, kNo = 2;
  const TSLanguage* language_;
  const char* kind_;
  std::vector<std::uint8_t> known_;
};

// Whether the identifier at `entry`, the `place`th child of `parent`, is
// declared there (see place_of).
bool declared_in_list(const cfg::FlatTree& list, cfg::FlatTree::Index parent, std::uint32_t place) {
  const TSNode parent_node = list.node(parent);
  return place_of(ts_node_type(parent_node), ts_node_field_name_for_child(parent_node, place)) == Place::Declared;
}

// The names a function definition declares: its parameters and locals.
void collect_declared(TSNode definition, std::string_view source, Walk::ScopeBindings& out) {
  visit_below(definition, [&](TSNode node, std::string_view parent, const char* field) {
    if (std::string_view(ts_node_type(node)) == "identifier" && place_of(parent, field) == Place::Declared)
      out.try_emplace(std::string(text_of(node, source)), ts_node_start_byte(node));
    return true;
  });
}

// The same from the walk's flat list, `definition` its entry.
void collect_declared_listed(const cfg::FlatTree& list, cfg::FlatTree::Index definition, std::string_view source,
                             Walk::ScopeBindings& out) {
  KindTest identifier(ts_tree_language(list.node(definition).tree), "identifier");
  visit_listed_below(list, definition, [&](cfg::FlatTree::Index at, cfg::FlatTree::Index parent, std::uint32_t place) {
    if (identifier(list.symbol(at)) && declared_in_list(list, parent, place)) {
      const TSNode node = list.node(at);
      out.try_emplace(std::string(text_of(node, source)), ts_node_start_byte(node));
    }
    return true;
  });
}

bool worth_recording(std::string_view name) {
  return name.size() > 2 && has_lower_case(name) && name != "true" && name != "false" && name != "__func__";
}

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether a name of capitals is one the walked file, or else a header of
// its tree, defines as an object-like macro that calls: one lookup in
// each table, so a plain constant (`EINVAL`) costs no record.
bool calling_constant(const WalkInput& input, std::string_view name) {
  if (input.calling_constants == nullptr && input.header_calling_constants == nullptr) return false;
  const std::string key(name);
  if (input.calling_constants != nullptr && input.calling_constants->contains(key)) return true;
  return input.header_calling_constants != nullptr && input.header_calling_constants->contains(key) &&
         (input.plain_constants == nullptr || !input.plain_constants->contains(key));
}

}  // namespace

bool body_calls_function(std::string_view body) {
  static const std::unordered_set<std::string_view> operators = {
      "sizeof", "typeof", "__typeof__", "__typeof", "_Alignof", "alignof", "__alignof__", "defined",
      "__builtin_constant_p", "__builtin_offsetof", "offsetof", "_Generic", "__same_type", "__is_constexpr"};
  for (std::size_t at = 0; at < body.size(); ++at) {
    if (!is_word_char(body[at]) || (at > 0 && is_word_char(body[at - 1]))) continue;
    std::size_t end = at;
    while (end < body.size() && is_word_char(body[end])) ++end;
    const std::string_view word = body.substr(at, end - at);
    std::size_t next = end;
    while (next < body.size() && (body[next] == ' ' || body[next] == '\t')) ++next;
    if (next < body.size() && body[next] == '(' && has_lower_case(word) && !(word[0] >= '0' && word[0] <= '9') &&
        !operators.contains(word) && !(at > 0 && (body[at - 1] == '.' || (at > 1 && body[at - 1] == '>' && body[at - 2] == '-'))))
      return true;
    at = end - 1;
  }
  return false;
}

namespace {

// Calls `visit(name, body)` for each `#define` of a name of capitals (three
// letters or more) in `source`, comments blanked, a directive's lines
// joined: `body` is what follows the name, a function-like macro's `(`
// first.
template <typename Visit>
void each_capitals_define(std::string_view source, Visit&& visit) {
  const std::string text = blank_comments(source, CommentStyle::CFamily);
  std::size_t line = 0;
  while (line < text.size()) {
    const std::size_t end = logical_line_end(text, line);
    std::string_view logical = std::string_view(text).substr(line, end - line);
    line = end + 1;
    const std::size_t first = logical.find_first_not_of(" \t");
    if (first == std::string_view::npos || logical[first] != '#') continue;
    std::size_t at = logical.find_first_not_of(" \t", first + 1);
    if (at == std::string_view::npos || logical.substr(at, 6) != "define") continue;
    at = logical.find_first_not_of(" \t", at + 6);
    if (at == std::string_view::npos) continue;
    std::size_t name_end = at;
    while (name_end < logical.size() && is_word_char(logical[name_end])) ++name_end;
    const std::string_view name = logical.substr(at, name_end - at);
    if (name.size() <= 2 || has_lower_case(name)) continue;
    visit(name, logical.substr(name_end));
  }
}

}  // namespace

std::unordered_set<std::string> calling_constants(std::string_view source, std::unordered_set<std::string>* plain) {
  std::unordered_set<std::string> found;
  if (source.find("define") == std::string_view::npos) return found;
  each_capitals_define(source, [&](std::string_view name, std::string_view body) {
    // (A function-like macro's `(` follows its name at once.)
    if (!body.empty() && body[0] == '(') return;
    if (body_calls_function(body)) found.emplace(name);
    else if (plain != nullptr) plain->emplace(name);
  });
  // (A name defined both ways, in two branches, calls in one of them.)
  if (plain != nullptr) std::erase_if(*plain, [&](const std::string& name) { return found.contains(name); });
  return found;
}

CapitalsMacros capitals_macros(std::string_view source) {
  CapitalsMacros found;
  if (source.find("define") == std::string_view::npos) return found;
  each_capitals_define(source, [&](std::string_view name, std::string_view body) {
    if (!body.empty() && body[0] == '(') {
      const std::size_t close = body.find(')');
      if (close != std::string_view::npos && body_calls_function(body.substr(close + 1)))
        found.calling_function_like.emplace(name);
      return;
    }
    if (body_calls_function(body)) return;
    std::vector<std::string> invoked;
    for (std::size_t c = 0; c < body.size(); ++c) {
      if (!is_word_char(body[c]) || (c > 0 && is_word_char(body[c - 1]))) continue;
      std::size_t stop = c;
      while (stop < body.size() && is_word_char(body[stop])) ++stop;
      std::size_t next = stop;
      while (next < body.size() && (body[next] == ' ' || body[next] == '\t')) ++next;
      const std::string_view word = body.substr(c, stop - c);
      if (next < body.size() && body[next] == '(' && word.size() > 2 && !has_lower_case(word) &&
          !(word[0] >= '0' && word[0] <= '9') && std::find(invoked.begin(), invoked.end(), word) == invoked.end())
        invoked.emplace_back(word);
      c = stop - 1;
    }
    if (!invoked.empty()) found.invoking.emplace_back(std::string(name), std::move(invoked));
  });
  return found;
}

void read_value_use(Walk& walk, TSNode identifier) {
  const std::string_view name = text_of(identifier, walk.source());
  if (!worth_recording(name) && !calling_constant(walk.input(), name)) return;
  const TSNode parent = walk.parent(identifier);
  if (ts_node_is_null(parent) || !read_as_value(parent, identifier)) return;
  std::string caller = walk.caller();
  if (caller == walk.input().display_path) return;
  TSNode definition = walk.enclosing(parent, is_function_definition);
  if (ts_node_is_null(definition)) {
    // A function a macro heads (`SYSCALL_DEFINE1(acct, ...) { .. }`), which
    // the grammar reads as no definition: its outermost block. (Which
    // names it declares only spares records: a name declared there can be
    // no macro the file sees.)
    for (TSNode up = parent; !ts_node_is_null(up); up = walk.parent(up))
      if (std::string_view(ts_node_type(up)) == "compound_statement") definition = up;
    if (ts_node_is_null(definition)) return;
  } else {
    // (Only the body reads values: before it stand the declarator's
    // parameters and the attribute macros of the head, `__acquires(rq->
    // lock)`, `__aligned(8)`.)
    const TSNode body = ts_node_child_by_field_name(definition, "body", 4);
    if (ts_node_is_null(body) || ts_node_start_byte(identifier) < ts_node_start_byte(body)) return;
  }
  if (walk.scope_bindings(definition, collect_declared, collect_declared_listed).contains(std::string(name))) return;
  ParsedCall call;
  call.caller = std::move(caller);
  call.callee = std::string(name);
  call.line = ts_node_start_point(identifier).row + 1;
  call.value_use = true;
  walk.add_call(std::move(call));
}

void take_value_uses(std::vector<ParsedCall>& calls, std::vector<ParsedCall>& uses, TSNode root,
                     std::string_view source, const std::vector<ParsedEntity>& entities,
                     const cfg::FlatTree* listed) {
  if (std::none_of(calls.begin(), calls.end(), [](const ParsedCall& call) { return call.value_use; })) return;
  std::unordered_set<std::string_view> file_level;
  for (const ParsedEntity& e : entities) file_level.insert(e.name);
  if (listed != nullptr && listed->size() > 0 && ts_node_eq(listed->node(0), root)) {
    const TSLanguage* language = ts_tree_language(root.tree);
    KindTest identifier(language, "identifier"), definition(language, "function_definition");
    visit_listed_below(*listed, 0, [&](cfg::FlatTree::Index at, cfg::FlatTree::Index parent, std::uint32_t place) {
      const TSSymbol symbol = listed->symbol(at);
      if (definition(symbol)) return false;
      if (identifier(symbol) && declared_in_list(*listed, parent, place))
        file_level.insert(text_of(listed->node(at), source));
      return true;
    });
  } else {
    visit_below(root, [&](TSNode node, std::string_view parent, const char* field) {
      const std::string_view kind = ts_node_type(node);
      if (kind == "function_definition") return false;
      if (kind == "identifier" && place_of(parent, field) == Place::Declared) file_level.insert(text_of(node, source));
      return true;
    });
  }
  std::unordered_set<std::string> seen;  // "caller line name"
  std::erase_if(calls, [&](ParsedCall& call) {
    if (!call.value_use) return false;
    if (!file_level.contains(call.callee) &&
        seen.insert(call.caller + ' ' + std::to_string(call.line) + ' ' + call.callee).second)
      uses.push_back(std::move(call));
    return true;
  });
  // (The walk recorded a candidate at every identifier read: a list that
  // kept that room would hold it as long as the file's graph waits to be
  // written.)
  calls.shrink_to_fit();
  uses.shrink_to_fit();
}

}  // namespace parser
