// What a JavaScript documentation comment says a name holds; see
// jsdoc_types.h.
#include "parse/jsdoc_types.h"

#include <algorithm>
#include <array>

#include "parse/syntax_readers.h"

namespace parser {
namespace {

// The nodes a documented function or statement sits in, whose comment is
// written before the outermost of them (`/** ... */ export const f = () =>
// ...`, `/** ... */ this.x = ...`).
bool documented_through(std::string_view kind) {
  static constexpr std::array<std::string_view, 8> kinds{
      "variable_declarator", "lexical_declaration", "variable_declaration", "export_statement",
      "expression_statement", "assignment_expression", "parenthesized_expression", "pair"};
  for (std::string_view k : kinds)
    if (k == kind) return true;
  return false;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// A type spread over lines keeps the comment's leading `*`s: one line, one
// space where there were blanks.
std::string one_line(std::string_view text) {
  std::string out;
  bool blank = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') {
      blank = true;
      std::size_t next = i + 1;
      while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
      if (next < text.size() && text[next] == '*') i = next;
      continue;
    }
    if (is_space(c)) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

bool tag_matches(std::string_view written, std::string_view tag) {
  if (tag == "param") return written == "param" || written == "arg" || written == "argument";
  if (tag == "return") return written == "return" || written == "returns";
  return written == tag;
}

}  // namespace

std::string_view jsdoc_before(TSNode node, std::string_view source) {
  if (ts_node_is_null(node)) return {};
  TSNode at = node;
  for (TSNode parent = ts_node_parent(at); !ts_node_is_null(parent) && documented_through(ts_node_type(parent));
       parent = ts_node_parent(at))
    at = parent;
  TSNode comment = ts_node_prev_named_sibling(at);
  if (ts_node_is_null(comment) || std::string_view(ts_node_type(comment)) != "comment") return {};
  // Nothing but blanks between, blank lines included: the checker takes
  // the comment right before a declaration as its documentation however
  // far above it ends (a code sibling between would be the nearer node).
  for (uint32_t i = ts_node_end_byte(comment); i < ts_node_start_byte(at) && i < source.size(); ++i)
    if (!is_space(source[i])) return {};
  std::string_view text = node_source(comment, source);
  if (!text.starts_with("/**") || text.starts_with("/**/")) return {};
  return text;
}

std::string_view jsdoc_cast_of(TSNode value, std::string_view source) {
  if (ts_node_is_null(value) || std::string_view(ts_node_type(value)) != "parenthesized_expression") return {};
  // The comment is a sibling of the parenthesis, or of the outermost node
  // starting where it does (a statement `/** @type {T} */ (x).f()`).
  TSNode holder = value;
  TSNode comment = ts_node_prev_named_sibling(holder);
  while (ts_node_is_null(comment)) {
    TSNode parent = ts_node_parent(holder);
    if (ts_node_is_null(parent) || ts_node_start_byte(parent) != ts_node_start_byte(value)) return {};
    holder = parent;
    comment = ts_node_prev_named_sibling(holder);
  }
  for (TSNode parent = ts_node_parent(holder);
       std::string_view(ts_node_type(comment)) != "comment" && !ts_node_is_null(parent) &&
       ts_node_start_byte(parent) == ts_node_start_byte(value);
       parent = ts_node_parent(holder)) {
    holder = parent;
    comment = ts_node_prev_named_sibling(holder);
    if (ts_node_is_null(comment)) return {};
  }
  if (std::string_view(ts_node_type(comment)) != "comment") return {};
  std::string_view text = node_source(comment, source);
  if (!text.starts_with("/**") || ts_node_end_byte(comment) > ts_node_start_byte(value)) return {};
  // (Only blanks between: the comment is the cast's, not a statement's
  // written lines above it.)
  for (uint32_t at = ts_node_end_byte(comment); at < ts_node_start_byte(value) && at < source.size(); ++at)
    if (!is_space(source[at]) || source[at] == '\n') return {};
  return text;
}

std::optional<std::string> jsdoc_tag_type(std::string_view doc, std::string_view tag, std::string_view name) {
  for (std::size_t at = doc.find('@'); at != std::string_view::npos; at = doc.find('@', at + 1)) {
    // A tag starts its line (after the comment's `*`): an `@` in prose or
    // inside a type is no tag.
    std::size_t before = at;
    while (before > 0 && (doc[before - 1] == ' ' || doc[before - 1] == '\t' || doc[before - 1] == '*')) --before;
    if (before > 0 && doc[before - 1] != '\n' && doc.substr(0, before) != "/") continue;
    std::size_t end = at + 1;
    while (end < doc.size() && is_name_char(doc[end])) ++end;
    if (!tag_matches(doc.substr(at + 1, end - at - 1), tag)) continue;
    std::size_t open = end;
    while (open < doc.size() && is_space(doc[open])) ++open;
    if (open >= doc.size() || doc[open] != '{') continue;
    int depth = 0;
    std::size_t close = open;
    for (; close < doc.size(); ++close) {
      if (doc[close] == '{') ++depth;
      else if (doc[close] == '}' && --depth == 0) break;
    }
    if (close >= doc.size()) return std::nullopt;
    std::string type = one_line(doc.substr(open + 1, close - open - 1));
    if (tag != "param") return type.empty() ? std::nullopt : std::optional<std::string>(std::move(type));
    // `{T} name`, `{T} [name]`, `{T} [name=default]`.
    std::size_t first = close + 1;
    while (first < doc.size() && is_space(doc[first])) ++first;
    if (first < doc.size() && doc[first] == '[') ++first;
    std::size_t last = first;
    while (last < doc.size() && is_name_char(doc[last])) ++last;
    if (doc.substr(first, last - first) == name && !type.empty()) return type;
  }
  return std::nullopt;
}

std::string jsdoc_annotation_text(std::string_view written) {
  std::string text;
  // `import('./Item.js').Item`: the type the module exports, by its name.
  for (std::size_t at = 0; at < written.size();) {
    if (written.substr(at).starts_with("import(")) {
      const std::size_t close = written.find(')', at);
      if (close == std::string_view::npos || close + 1 >= written.size() || written[close + 1] != '.') return {};
      at = close + 2;
      continue;
    }
    text += written[at++];
  }
  while (!text.empty() && (text.front() == '?' || text.front() == '!')) text.erase(0, 1);
  while (!text.empty() && (text.back() == '=' || text.back() == ' ')) text.pop_back();
  // (`*` and `?` alone are any type; Closure's `function(...)` types name
  // no class.)
  if (text.empty() || text == "*" || text.starts_with("function(") || text.starts_with("function (")) return {};
  return text;
}

std::optional<std::string> jsdoc_whole_module(std::string_view written) {
  while (!written.empty() && is_space(written.front())) written.remove_prefix(1);
  while (!written.empty() && is_space(written.back())) written.remove_suffix(1);
  if (!written.starts_with("import(") || !written.ends_with(")")) return std::nullopt;
  std::string_view inside = written.substr(7, written.size() - 8);
  while (!inside.empty() && is_space(inside.front())) inside.remove_prefix(1);
  while (!inside.empty() && is_space(inside.back())) inside.remove_suffix(1);
  if (inside.size() < 3 || (inside.front() != '\'' && inside.front() != '"') || inside.back() != inside.front())
    return std::nullopt;
  inside = inside.substr(1, inside.size() - 2);
  // (One module named plainly: no quote, bracket or blank inside it.)
  if (inside.empty() || std::ranges::any_of(inside, [](char c) {
        return c == '\'' || c == '"' || c == '(' || c == ')' || is_space(c);
      }))
    return std::nullopt;
  return std::string(inside);
}

std::string jsdoc_module_type(std::string_view module) { return "import('" + std::string(module) + "')"; }

std::optional<std::string_view> jsdoc_module_of_type(std::string_view type) {
  if (!type.starts_with("import('") || !type.ends_with("')") || type.size() <= 10) return std::nullopt;
  return type.substr(8, type.size() - 10);
}

std::string jsdoc_union_text(const std::vector<std::string>& classes) {
  std::string text = "(";
  for (const std::string& cls : classes) {
    if (text.size() > 1) text += '|';
    text += cls;
  }
  return text + ")";
}

std::vector<std::string_view> jsdoc_union_members(std::string_view type) {
  std::vector<std::string_view> members;
  if (type.size() < 5 || type.front() != '(' || type.back() != ')') return members;
  std::string_view inner = type.substr(1, type.size() - 2);
  while (!inner.empty()) {
    const std::size_t bar = inner.find('|');
    const std::string_view member = inner.substr(0, bar);
    if (member.empty() || !std::ranges::all_of(member, [](char c) {
          return c == '_' || c == '$' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }))
      return {};
    members.push_back(member);
    if (bar == std::string_view::npos) break;
    inner.remove_prefix(bar + 1);
  }
  if (members.size() < 2) members.clear();
  return members;
}

}  // namespace parser
