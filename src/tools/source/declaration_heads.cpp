// See declaration_heads.h.
#include "tools/source/declaration_heads.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "base/text.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/parse_source_file.h"

namespace handlers_git {

namespace {

bool is_declaration(parser::NodeKind kind) {
  using parser::NodeKind;
  switch (kind) {
    case NodeKind::Class: case NodeKind::Function: case NodeKind::Method: case NodeKind::Interface:
    case NodeKind::Struct: case NodeKind::Enum: case NodeKind::Controller: case NodeKind::Service:
    case NodeKind::Repository: case NodeKind::Type:
      return true;
    default:
      return false;
  }
}

// Languages whose bodies do not open with a brace: a head ends at the end
// of its line (outside brackets).
bool braceless(parser::Language language) {
  using parser::Language;
  return language == Language::Ruby || language == Language::Lua || language == Language::Elixir ||
         language == Language::Julia || language == Language::Haskell;
}

struct HeadTexts {
  std::string head, signature, compared;
};

// Around a parameter's name in the spelled head, while it is read.
constexpr char kNameOpens = '\x01', kNameCloses = '\x02';

// The signature as shown (the names kept) and as compared (each left out).
std::pair<std::string, std::string> unmarked(std::string_view marked) {
  std::string shown, compared;
  bool in_name = false;
  for (const char c : marked) {
    if (c == kNameOpens) {
      in_name = true;
      compared += '_';
    } else if (c == kNameCloses) {
      in_name = false;
    } else {
      shown += c;
      if (!in_name) compared += c;
    }
  }
  return {std::move(shown), std::move(compared)};
}

// Drops the spelling two versions of one signature may differ in: a blank
// right inside a bracket and a comma closing the parameter list.
std::string respelled(std::string_view collapsed) {
  std::string out;
  for (size_t i = 0; i < collapsed.size(); ++i) {
    const char c = collapsed[i];
    if (c == ' ' && !out.empty() && (out.back() == '(' || out.back() == '[')) continue;
    if (c == ' ' && i + 1 < collapsed.size() && (collapsed[i + 1] == ')' || collapsed[i + 1] == ']')) continue;
    out += c;
  }
  return out;
}

// From `begin` to the body: the first "{", ";" or "=>" outside brackets
// (Python: the ":" outside brackets, or the end of a statement that has
// none, as `alias = function`), or the end of the line outside brackets
// once a parameter list closed (or at once in a braceless language).
// Strings are skipped whole, and so are comments (a quote in one opens no
// string). The head is that text with its white space collapsed; the
// signature leaves out its comments and the comma before the bracket that
// closes the parameter list too, so a reformatted head reads alike.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The blanks before a closing bracket, and the comma before them: how a
// head is wrapped, not what it says.
void drop_closing_separator(std::string& spelled) {
  while (!spelled.empty() && is_blank(spelled.back())) spelled.pop_back();
  if (!spelled.empty() && spelled.back() == ',') spelled.pop_back();
}

// The same before a `}` or `>`, the blanks kept (`{ a: T; }` reads as
// `{ a: T }`); closing a brace, a semicolon goes too.
void drop_separator_before(std::string& spelled, bool brace) {
  size_t end = spelled.size();
  while (end > 0 && is_blank(spelled[end - 1])) --end;
  if (end > 0 && (spelled[end - 1] == ',' || (brace && spelled[end - 1] == ';'))) spelled.erase(end - 1, 1);
}

// Whether a type may start here: after `=`, `:`, `=>` or an opening
// bracket or a comma, blanks aside.
bool opens_type(std::string_view spelled) {
  size_t end = spelled.size();
  while (end > 0 && is_blank(spelled[end - 1])) --end;
  if (end == 0) return false;
  const char last = spelled[end - 1];
  return last == '=' || last == ':' || last == '(' || last == '<' || last == ',' || last == '[' ||
         (last == '>' && end >= 2 && spelled[end - 2] == '=');
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// How a head is read: `whole` runs it to `limit` (a declaration with no
// body, whose return type may hold a brace or an arrow of its own:
// `toJSON(): {} | null`); `unnamed_parameters` leaves the names of its
// first parameter list out of the signature, where no caller writes them
// (JavaScript and TypeScript: `custom(check, _params)` is called as
// `custom(check, params)` was). Destructured keys and a constructor's
// `private x` stay: they are names a caller sees.
struct HeadReading {
  bool whole = false;
  bool unnamed_parameters = false;
};

HeadTexts head_text(std::string_view text, size_t begin, size_t limit, parser::Language language,
                    HeadReading reading = {}) {
  const bool python = language == parser::Language::Python;
  const bool line_ends = braceless(language);
  const bool slash_comments = !python && !line_ends;
  const bool whole = reading.whole;
  const bool script = language == parser::Language::JavaScript || language == parser::Language::TypeScript ||
                      language == parser::Language::Tsx;
  int depth = 0;
  bool closed_group = false;
  // In the first parameter list, right after its "(" or a "," (blanks,
  // comments and a rest's "..." between).
  bool in_parameters = false, parameter_start = false, parameters_read = false;
  size_t i = begin;
  size_t line_begin = begin;
  std::string spelled;
  for (; i < limit; ++i) {
    const char c = text[i];
    if (parameter_start && is_name_char(c) && !std::isdigit(static_cast<unsigned char>(c))) {
      size_t end = i;
      while (end < limit && is_name_char(text[end])) ++end;
      size_t next = end;
      while (next < limit && (text[next] == ' ' || text[next] == '\t' || text[next] == '\n' || text[next] == '\r'))
        ++next;
      parameter_start = false;
      if (next < limit && std::string_view("?:=,)").find(text[next]) != std::string_view::npos &&
          text.substr(i, end - i) != "this") {
        // Marked, so that the compared text can leave it out.
        spelled += kNameOpens;
        spelled.append(text.substr(i, end - i));
        spelled += kNameCloses;
        i = end - 1;
        continue;
      }
    }
    if (parameter_start && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '.' && c != '/')
      parameter_start = false;
    if (python && c == '\n' && depth == 0) {
      // A Python statement ends with its line outside brackets, unless the
      // line ends in a backslash; a decorator's line leads to its def.
      const std::string_view line = base::trim_white_space(text.substr(line_begin, i - line_begin));
      if (!line.empty() && !line.ends_with('\\') && !line.starts_with('@') && !line.starts_with('#')) break;
      line_begin = i + 1;
      spelled += c;
      continue;
    }
    const bool line_comment = (python && c == '#') || (slash_comments && c == '/' && i + 1 < limit && text[i + 1] == '/');
    if (line_comment) {
      while (i + 1 < limit && text[i + 1] != '\n') ++i;
      continue;
    }
    if (slash_comments && c == '/' && i + 1 < limit && text[i + 1] == '*') {
      const size_t close = text.find("*/", i + 2);
      i = close == std::string_view::npos || close + 1 >= limit ? limit - 1 : close + 1;
      spelled += ' ';
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      const size_t opened = i;
      for (++i; i < limit && text[i] != c; ++i)
        if (text[i] == '\\') ++i;
      spelled.append(text.substr(opened, std::min(i + 1, limit) - opened));
      continue;
    }
    if (script && (c == '}' || c == '>') && !(c == '>' && i > begin && text[i - 1] == '=')) {
      // `{ a: T; }` and `Map<K, V,>` read as `{ a: T }` and `Map<K, V>`.
      drop_separator_before(spelled, c == '}');
    } else if (script && (c == '|' || c == '&') && !(i + 1 < limit && text[i + 1] == c) &&
               opens_type(spelled)) {
      // A union or intersection's leading `|` (`type T =\n  | A\n  | B`)
      // is spelling.
      continue;
    }
    if (c == '(' || c == '[') {
      if (c == '(' && depth == 0 && reading.unnamed_parameters && !parameters_read) in_parameters = true;
      ++depth;
      if (in_parameters && depth == 1) parameter_start = true;
    } else if (c == ',' && in_parameters && depth == 1) {
      parameter_start = true;
    } else if (c == ')' || c == ']') {
      // The parameter list's own closing bracket: a comma before it is
      // spelling. In a script language so is one before any closing
      // bracket (`(a, b,) => void` in a parameter's type), where in Python
      // `(1,)` is a tuple.
      if (depth == 1 || script) drop_closing_separator(spelled);
      if (--depth <= 0) {
        depth = 0;
        closed_group = true;
        if (in_parameters) parameters_read = true;
        in_parameters = parameter_start = false;
      }
    } else if (depth == 0 && !whole) {
      if (python ? c == ':' : (c == '{' || c == ';')) break;
      if (c == '=' && i + 1 < limit && text[i + 1] == '>') break;
      if (c == '\n' && (line_ends || (closed_group && !python))) break;
    }
    spelled += c;
  }
  auto [signature, compared] = unmarked(respelled(base::collapse_white_space(spelled)));
  return {base::collapse_white_space(text.substr(begin, std::min(i, limit) - begin)), std::move(signature),
          std::move(compared)};
}

std::string_view kind_of(TSNode node) { return ts_node_type(node); }

// TypeScript declarations with no body: `declare function f(a: T): R;` and
// a declared class's `m(a: T): R;` (what a .d.ts file is made of), an
// overload's own line, an abstract method. The graph gives them no node
// (what runs is elsewhere), yet they are what a caller compiles against.
// Function bodies are not entered: what is declared there is local.
// The visit also sees each type alias (`type_alias_declaration`), whose
// whole text is its signature.
template <typename Visit>
void bodiless_typescript_declarations(TSNode node, const Visit& visit) {
  const uint32_t count = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < count; ++i) {
    TSNode child = ts_node_named_child(node, i);
    const std::string_view kind = kind_of(child);
    if (kind == "function_signature" || kind == "type_alias_declaration") {
      visit(child, kind);
    } else if (kind == "method_signature" || kind == "abstract_method_signature") {
      if (kind_of(node) == "class_body") visit(child, kind);
    } else if (kind == "export_statement" || kind == "ambient_declaration" || kind == "internal_module" ||
               kind == "module" || kind == "class_declaration" || kind == "abstract_class_declaration" ||
               kind == "class_body" || (kind == "statement_block" && (kind_of(node) == "internal_module" ||
                                                                      kind_of(node) == "module"))) {
      bodiless_typescript_declarations(child, visit);
    }
  }
}

// Whether the text at `offset` lies inside a function handed to a call
// (`describe("..", () => { const helper = .. })`, a promise's callback):
// what is declared there is that function's own, as in a named one.
// (A JavaScript module wrapped in a factory, `(function (root, factory)
// {..})(this, function () {..})`, declares its API that way: only
// TypeScript is read so.)
bool in_callback(TSNode root, size_t offset) {
  const auto at = static_cast<uint32_t>(offset);
  for (TSNode node = ts_node_descendant_for_byte_range(root, at, at); !ts_node_is_null(node);
       node = ts_node_parent(node)) {
    if (ts_node_start_byte(node) >= at) continue;
    const std::string_view kind = kind_of(node);
    if (kind != "arrow_function" && kind != "function_expression" && kind != "function") continue;
    const TSNode parent = ts_node_parent(node);
    if (!ts_node_is_null(parent) && kind_of(parent) == "arguments") return true;
  }
  return false;
}

// `const f = (a) =>`, `let f = async function (a)` and `function f(a)`
// are one function to a caller: the compared text of each is written as
// the declaration (`function f(_)`, `async function f(_)`).
std::string as_function_declaration(std::string compared, std::string_view name) {
  std::string_view rest(compared);
  bool found_keyword = false;
  for (std::string_view keyword : {"const ", "let ", "var "})
    if (rest.starts_with(keyword)) {
      rest.remove_prefix(keyword.size());
      found_keyword = true;
    }
  if (!found_keyword || !rest.starts_with(name)) return compared;
  rest.remove_prefix(name.size());
  if (!rest.starts_with(" = ")) return compared;
  rest.remove_prefix(3);
  std::string_view prefix;
  if (rest.starts_with("async ")) {
    prefix = "async ";
    rest.remove_prefix(6);
  }
  if (rest.starts_with("function")) {
    rest.remove_prefix(8);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
  } else if (!rest.starts_with('(') && !rest.starts_with('<')) {
    return compared;  // `const f = make(..)`: no function written here
  }
  return fmt::format("{}function {}{}", prefix, name, rest);
}

std::string without_closing_semicolon(std::string text) {
  while (!text.empty() && (text.back() == ';' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

bool has_declaration_parser(std::string_view path) {
  const parser::Language language = cfg::pass_language(path);
  return language != parser::Language::Unknown && language != parser::Language::Astro;
}

std::vector<DeclarationHead> declaration_heads(std::string_view path, std::string_view text) {
  std::vector<DeclarationHead> heads;
  if (!has_declaration_parser(path)) return heads;
  auto parsed = parser::parse_source_file(std::filesystem::path(std::string(path)), text);
  if (!parsed) return heads;
  std::vector<size_t> line_starts = {0};
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') line_starts.push_back(i + 1);
  auto offset_of = [&](std::uint64_t line, std::uint64_t column) {
    if (line >= line_starts.size()) return text.size();
    return std::min(text.size(), line_starts[line] + static_cast<size_t>(column));
  };
  using Position = std::pair<std::uint64_t, std::uint64_t>;
  const bool unnamed_parameters =
      parsed->language == parser::Language::JavaScript || parsed->language == parser::Language::TypeScript ||
      parsed->language == parser::Language::Tsx;
  auto owner_at = [&](const Position& begin, const Position& end, const parser::ParsedEntity* entity) {
    const parser::ParsedEntity* owner = nullptr;
    for (const auto& around : parsed->entities) {
      if (&around == entity || !parser::is_class_like_kind(around.kind) || around.name.empty() ||
          parser::is_inheritance_marker(around.name))
        continue;
      const Position around_begin{around.start_line, around.start_col}, around_end{around.end_line, around.end_col};
      if (around_begin > begin || end > around_end || (around_begin == begin && around_end == end)) continue;
      // The innermost: the one starting last.
      if (!owner || Position{owner->start_line, owner->start_col} < around_begin) owner = &around;
    }
    return owner ? owner->name : std::string();
  };
  auto owner_of = [&](const auto& entity) {
    return owner_at({entity.start_line, entity.start_col}, {entity.end_line, entity.end_col}, &entity);
  };
  auto is_local = [&](const auto& entity) {
    const Position begin{entity.start_line, entity.start_col}, end{entity.end_line, entity.end_col};
    for (const auto& around : parsed->entities) {
      if (&around == &entity || around.name.empty() ||
          (around.kind != parser::NodeKind::Function && around.kind != parser::NodeKind::Method))
        continue;
      const Position around_begin{around.start_line, around.start_col}, around_end{around.end_line, around.end_col};
      if (around_begin <= begin && end <= around_end && !(around_begin == begin && around_end == end)) return true;
    }
    return false;
  };
  const bool typescript = parsed->language == parser::Language::TypeScript || parsed->language == parser::Language::Tsx;
  cfg::OwnedTree tree;
  if (typescript) tree = cfg::parse_fresh(parsed->language, text);
  for (const auto& entity : parsed->entities) {
    if (!is_declaration(entity.kind) || entity.name.empty()) continue;
    // The walkers' inheritance links ("Thread::extends::models.Model") are
    // no declarations.
    if (parser::is_inheritance_marker(entity.name)) continue;
    const size_t begin = offset_of(entity.start_line, entity.start_col);
    size_t limit = std::max(begin, offset_of(entity.end_line, entity.end_col));
    if (limit == begin) limit = text.size();
    HeadTexts written = head_text(text, begin, limit, parsed->language,
                                  {.unnamed_parameters = unnamed_parameters && parser::is_callable_kind(entity.kind)});
    if (unnamed_parameters && entity.kind == parser::NodeKind::Function)
      written.compared = as_function_declaration(std::move(written.compared), entity.name);
    // A function stored on an object (`this.email = (message) => ...` in a
    // constructor, `exports.parse = function` in a module's wrapper) is
    // reached through that object, whatever function wrote it there.
    // (An assignment to a member: not the `=` of an arrow, nor a member
    // call's argument, `client.fetch({ queryFn: () => 1 })`.)
    const size_t equals = written.head.find('=');
    const std::string_view target =
        equals == std::string::npos ? std::string_view() : std::string_view(written.head).substr(0, equals);
    const bool stored_on_object = !target.empty() && target.find('.') != std::string_view::npos &&
                                  target.find('(') == std::string_view::npos &&
                                  (equals + 1 >= written.head.size() ||
                                   (written.head[equals + 1] != '>' && written.head[equals + 1] != '='));
    const bool local =
        !stored_on_object && (is_local(entity) || (tree && in_callback(ts_tree_root_node(tree.get()), begin)));
    heads.push_back({entity.name, std::string(parser::node_kind_label(entity.kind)), std::move(written.head),
                     static_cast<std::int64_t>(entity.start_line) + 1, owner_of(entity), local,
                     std::move(written.signature), std::move(written.compared)});
  }
  if (typescript) {
    if (tree) {
      const std::string type_label(parser::node_kind_label(parser::NodeKind::Type));
      const size_t parsed_heads = heads.size();
      bodiless_typescript_declarations(ts_tree_root_node(tree.get()), [&](TSNode node, std::string_view kind) {
        const TSNode name = ts_node_child_by_field_name(node, "name", 4);
        if (ts_node_is_null(name)) return;
        const std::string written_name(
            text.substr(ts_node_start_byte(name), ts_node_end_byte(name) - ts_node_start_byte(name)));
        const TSPoint start = ts_node_start_point(node), end = ts_node_end_point(node);
        HeadTexts written = head_text(text, ts_node_start_byte(node), ts_node_end_byte(node), parsed->language,
                                      {.whole = true, .unnamed_parameters = true});
        if (kind == "type_alias_declaration") {
          // What a type alias names is its signature: `type Check = {..} |
          // {..}` changes with its members, where its head ends at the
          // first brace. It is shown and diffed by lines as before.
          for (size_t k = 0; k < parsed_heads; ++k)
            if (heads[k].name == written_name && heads[k].kind == type_label &&
                heads[k].line == static_cast<std::int64_t>(start.row) + 1)
              heads[k].compared = without_closing_semicolon(std::move(written.compared));
          return;
        }
        heads.push_back({written_name,
                         std::string(parser::node_kind_label(kind == "function_signature" ? parser::NodeKind::Function
                                                                                           : parser::NodeKind::Method)),
                         without_closing_semicolon(std::move(written.head)), static_cast<std::int64_t>(start.row) + 1,
                         owner_at({start.row, start.column}, {end.row, end.column}, nullptr), false,
                         without_closing_semicolon(std::move(written.signature)),
                         without_closing_semicolon(std::move(written.compared))});
      });
    }
  }
  std::stable_sort(heads.begin(), heads.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  return heads;
}

std::vector<size_t> match_declarations(const std::vector<DeclarationHead>& before,
                                       const std::vector<DeclarationHead>& after) {
  std::vector<size_t> matched(before.size(), std::string::npos);
  std::vector<bool> taken(after.size(), false);
  auto same = [](const DeclarationHead& a, const DeclarationHead& b) {
    return a.name == b.name && a.kind == b.kind && a.owner == b.owner;
  };
  for (size_t i = 0; i < before.size(); ++i)
    for (size_t j = 0; j < after.size(); ++j)
      if (!taken[j] && same(before[i], after[j]) && before[i].head == after[j].head) {
        matched[i] = j;
        taken[j] = true;
        break;
      }
  for (size_t i = 0; i < before.size(); ++i) {
    if (matched[i] != std::string::npos) continue;
    for (size_t j = 0; j < after.size(); ++j)
      if (!taken[j] && same(before[i], after[j])) {
        matched[i] = j;
        taken[j] = true;
        break;
      }
  }
  return matched;
}

bool same_declaration(const DeclarationHead& a, const DeclarationHead& b) {
  return a.name == b.name && a.kind == b.kind && a.owner == b.owner && a.head == b.head;
}

std::vector<bool> unpaired_after(const std::vector<size_t>& matched, std::size_t after_count) {
  std::vector<bool> unpaired(after_count, true);
  for (size_t j : matched)
    if (j != std::string::npos && j < after_count) unpaired[j] = false;
  return unpaired;
}

}  // namespace handlers_git
