// See flow_views.h.
#include "tools/refactor/flow_views.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/collection_text.h"
#include "base/regex.h"
#include "base/text.h"
#include "index/build_configuration_file.h"
#include "parse/build_configuration.h"
#include "parse/cfg/function_cfg.h"
#include "tools/navigation/conventions.h"
#include "tools/refactor/function_lookup.h"

namespace handlers_refactor {

namespace {

using parser::Language;

const std::set<std::string_view> kStopWords = {
    "true",   "false",  "null",   "undefined", "None",     "True",  "False",   "this",  "self",   "if",
    "else",   "elif",   "for",    "while",     "return",   "let",   "const",   "var",   "function", "def",
    "class",  "new",    "in",     "of",        "as",       "and",   "or",      "not",   "typeof", "instanceof",
    "void",   "throw",  "await",  "async",     "yield",    "import", "from",   "export", "default", "switch",
    "case",   "break",  "continue", "do",      "try",      "catch", "finally", "with",  "lambda", "pass",
    "raise",  "is",     "global", "nonlocal",  "fn",       "pub",   "use",     "mut",   "ref"};

bool has_dataflow(Language l) {
  switch (l) {
    case Language::Haskell: case Language::Julia: case Language::Elixir: case Language::Astro: case Language::Unknown:
      return false;
    default:
      return true;
  }
}

bool has_cfg(Language l) {
  switch (l) {
    case Language::Bash: case Language::Swift: case Language::Zig:
      return false;
    default:
      return has_dataflow(l);
  }
}

Language language_of_display(std::string_view display) {
  const size_t dot = display.find_last_of('.');
  return parser::language_from_extension(dot == std::string_view::npos ? display : display.substr(dot + 1));
}

std::expected<std::string, std::string> read_located(const LocatedFunction& f) {
  auto text = base::read_file(f.absolute);
  if (text && !base::is_valid_utf8(*text)) text = base::fail("stream did not contain valid UTF-8");
  if (!text) return std::unexpected(fmt::format("read {}: {}", f.display, text.error().one_line()));
  return std::move(*text);
}

// The function's file as its build compiles it, for the tools that show
// its statements: a C file's tests its own defines settle, and on a
// configured tree (include/generated/autoconf.h) the branches the build
// leaves out, are blank lines, and a conditional decided whole no
// directive, as the graph reads them. Elsewhere the text as written.
std::expected<std::string, std::string> read_as_built(const LocatedFunction& f, Language language) {
  auto text = read_located(f);
  if (!text || (language != Language::C && language != Language::Cpp)) return text;
  if (language == Language::C)
    if (std::optional<std::string> settled = parser::without_branches_the_file_settles(*text)) *text = std::move(*settled);
  const auto configuration =
      indexing::build_configuration_at(indexing::root_of_stored(f.absolute, f.span.file_path));
  if (configuration)
    if (std::optional<std::string> built = parser::as_the_build_compiles(*text, *configuration))
      *text = std::move(*built);
  return text;
}

// `symbol`, else `name` only when `symbol` is absent.
std::optional<std::string> symbol_argument(const nlohmann::json& arguments) {
  if (handlers_core::argument_value(arguments, "symbol")) return handlers_core::optional_text(arguments, "symbol");
  return handlers_core::optional_text(arguments, "name");
}

// The optional `line` that picks one of several same-named definitions; a
// value that is no line number is refused rather than read as absent.
std::expected<std::optional<std::uint64_t>, std::string> definition_line(const nlohmann::json& arguments) {
  if (!handlers_core::argument_value(arguments, "line")) return std::nullopt;
  const std::optional<std::int64_t> line = handlers_core::optional_integer(arguments, "line");
  if (!line || *line < 1) return std::unexpected(std::string("`line` must be a line number (1 or more)."));
  return static_cast<std::uint64_t>(*line);
}

// The function the arguments name: `from` and `line` pick among namesakes.
std::expected<LocatedFunction, std::string> located_by(mcp::McpServerState& state, std::string_view name,
                                                       const nlohmann::json& arguments) {
  auto line = definition_line(arguments);
  if (!line) return std::unexpected(line.error());
  return locate_function(state, name, handlers_core::optional_text(arguments, "from"), *line);
}

std::string block_label(const cfg::FunctionCfg& graph, const std::string& id) {
  for (const auto& block : graph.blocks)
    if (block.id == id) return fmt::format("{}@L{}", block.label, block.line);
  return id;
}

// The def-use pairs of the function `name` within the one-based lines
// first..last. A function the syntax gives no name of its own (an arrow
// function or a function expression bound by `const f =`, `exports.f =`)
// is the outermost function starting within those lines (never the arrows
// inside it too); a named function with no pairs has none.
std::vector<dataflow::DefUseEdge> def_use_within(std::string_view text, Language language, std::string_view name,
                                                 std::uint64_t first, std::uint64_t last) {
  const auto inside = [&](const dataflow::DefUseEdge& edge) {
    return edge.def_line >= first && edge.def_line <= last && edge.use_line >= first && edge.use_line <= last;
  };
  std::vector<dataflow::DefUseEdge> kept;
  for (auto& edge : dataflow::def_use_edges(text, language, name))
    if (inside(edge)) kept.push_back(std::move(edge));
  if (kept.empty() && !name.empty() && !dataflow::has_named_function(text, language, name, first, last))
    for (auto& edge : dataflow::outermost_function_pairs(text, language, first, last))
      if (inside(edge)) kept.push_back(std::move(edge));
  return kept;
}

// The control-flow graph of the function `name` with a block within the
// lines first..last; else the outermost nameless function whose blocks all
// lie within them, its block ids numbered under the name.
std::optional<cfg::FunctionCfg> cfg_within(std::string_view text, Language language, std::string_view name,
                                           std::uint64_t first, std::uint64_t last) {
  const auto inside = [&](const auto& block) { return block.line >= first && block.line <= last; };
  auto graphs = cfg::build_function_cfg(text, name, language);
  auto chosen = std::find_if(graphs.begin(), graphs.end(), [&](const cfg::FunctionCfg& g) {
    return std::any_of(g.blocks.begin(), g.blocks.end(), inside);
  });
  if (chosen != graphs.end()) return std::move(*chosen);
  if (name.empty()) return std::nullopt;
  auto nameless = cfg::build_function_cfg(text, "", language);
  chosen = std::find_if(nameless.begin(), nameless.end(), [&](const cfg::FunctionCfg& g) {
    return !g.blocks.empty() && std::all_of(g.blocks.begin(), g.blocks.end(), inside);
  });
  if (chosen == nameless.end()) return std::nullopt;
  const std::string from = "cfgblk::", to = fmt::format("cfgblk:{}:", name);
  const auto renamed = [&](std::string& id) {
    if (id.starts_with(from)) id = to + id.substr(from.size());
  };
  for (auto& block : chosen->blocks) renamed(block.id);
  for (auto& edge : chosen->edges) {
    renamed(edge.from);
    renamed(edge.to);
  }
  return std::move(*chosen);
}

// What a line begins inside of, for the slice's walk by lines.
enum class LineStart { Statement, Brackets, String };

// Which of the lines first..last begin inside a `(` or `[` opened on an
// earlier line, or inside a string spanning lines: the parameters of a
// signature over several lines (`width: int = 79,`), a call's keyword
// arguments (`end="",`), a docstring's text. Such a line continues
// something above it and assigns no variable of its own. A `{` opened
// inside the brackets (a callback's body) holds statements again.
std::vector<LineStart> continuation_lines(const std::vector<std::string>& lines, std::uint64_t first, std::uint64_t last,
                                     std::string_view comment) {
  std::vector<LineStart> continued(lines.size() + 2, LineStart::Statement);
  std::vector<char> open;
  std::string_view quote;  // the string the scan is in: "'", "\"\"\"", "`", ...
  for (std::uint64_t n = first; n <= last && n <= lines.size(); ++n) {
    const std::string_view l = lines[n - 1];
    if (!quote.empty()) continued[n] = LineStart::String;
    else if (!open.empty() && open.back() != '{') continued[n] = LineStart::Brackets;
    for (size_t i = 0; i < l.size(); ++i) {
      if (!quote.empty()) {
        if (l[i] == '\\') ++i;
        else if (l.substr(i).starts_with(quote)) {
          i += quote.size() - 1;
          quote = {};
        }
        continue;
      }
      if (l.substr(i).starts_with(comment)) break;
      const char c = l[i];
      if (c == '"' || c == '\'' || c == '`') {
        const bool triple = l.substr(i).starts_with(std::string(3, c));
        quote = triple ? l.substr(i, 3) : l.substr(i, 1);
        i += quote.size() - 1;
      } else if (c == '(' || c == '[' || c == '{') {
        open.push_back(c);
      } else if ((c == ')' || c == ']' || c == '}') && !open.empty()) {
        open.pop_back();
      }
    }
    // Only a triple-quoted string or a template literal runs on.
    if (quote.size() == 1 && quote != "`") quote = {};
  }
  return continued;
}

// `line` with each keyword argument's name (`key=` but not `key==`)
// blanked: the name is the callee's parameter, no variable read here.
std::string keyword_names_blanked(std::string_view line) {
  std::string out(line);
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '=' || (i + 1 < out.size() && out[i + 1] == '=') || (i > 0 && std::string_view("=!<>").find(out[i - 1]) != std::string_view::npos))
      continue;
    size_t end = i;
    while (end > 0 && (out[end - 1] == ' ' || out[end - 1] == '\t')) --end;
    size_t begin = end;
    while (begin > 0 && base::is_name_byte(out[begin - 1])) --begin;
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(begin), out.begin() + static_cast<std::ptrdiff_t>(end), ' ');
  }
  return out;
}

// The offsets of `statement`'s characters `wanted` outside brackets and
// strings, up to a comment.
std::vector<size_t> top_level_offsets(std::string_view statement, std::string_view wanted, std::string_view comment) {
  std::vector<size_t> found;
  int depth = 0;
  for (size_t i = 0; i < statement.size(); ++i) {
    const char c = statement[i];
    if (c == '"' || c == '\'' || c == '`') {
      for (++i; i < statement.size() && statement[i] != c; ++i)
        if (statement[i] == '\\') ++i;
    } else if (statement.substr(i).starts_with(comment)) {
      break;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      depth = std::max(depth - 1, 0);
    } else if (depth == 0 && wanted.find(c) != std::string_view::npos) {
      found.push_back(i);
    }
  }
  return found;
}

// The `=` of `statement` that assign (not `==`, `<=`, `:=`, `+=`, `=>` or
// a keyword argument's): two or more make a chained assignment.
std::vector<size_t> assigning_equals(std::string_view statement, std::string_view comment) {
  std::vector<size_t> equals;
  for (size_t i : top_level_offsets(statement, "=", comment)) {
    const char after = i + 1 < statement.size() ? statement[i + 1] : ' ';
    const char before = i > 0 ? statement[i - 1] : ' ';
    if (after != '=' && after != '>' && std::string_view("=!<>:+-*/%&|^@").find(before) == std::string_view::npos)
      equals.push_back(i);
  }
  return equals;
}

// Where the head of a Python compound statement ends when its body follows
// on the same line (`if now is None: now = time.time()`).
std::optional<size_t> one_line_body_colon(std::string_view statement) {
  static constexpr std::string_view kHeads[] = {"if ", "elif ", "else:", "while ", "for ", "async for ",
                                                "with ", "async with ", "try:", "finally:"};
  if (std::none_of(std::begin(kHeads), std::end(kHeads), [&](std::string_view h) { return statement.starts_with(h); }))
    return std::nullopt;
  const std::vector<size_t> colons = top_level_offsets(statement, ":", "#");
  if (colons.empty()) return std::nullopt;
  const std::string_view body = base::trim_white_space(statement.substr(colons.front() + 1));
  if (body.empty() || body.starts_with('#')) return std::nullopt;
  return colons.front();
}

}  // namespace

std::string slice_text(std::string_view text, std::string_view display, std::string_view name,
                       std::string_view variable, std::uint64_t line, std::uint64_t first, std::uint64_t last) {
  static const auto assignment = base::Regex::compile(
      R"(^(?P<indent>\s*)(?:(?:let|const|var)\s+(?:mut\s+)?)?[\(\[]?(?P<lhs>[A-Za-z_$][\w$]*(?:\s*,\s*[\(\[]?\s*\*?[A-Za-z_$][\w$.]*\s*[\)\]]?)*)[\)\]]?\s*(?::[^=]*)?\s*(?P<op>[+\-*/%&|^]?=)\s*(?P<rhs>.+?)\s*;?\s*$)");
  // Loop and `with` targets define names too: Python's `for k, v in
  // items:` and `with open(p) as f:`, JavaScript's `for (const x of xs)`.
  static const auto loop_target = base::Regex::compile(
      R"(^(?:async\s+)?for\s+\(?(?P<lhs>[A-Za-z_]\w*(?:\s*,\s*[A-Za-z_]\w*)*)\)?\s+in\s+(?P<rhs>.+?):\s*(?:#.*)?$)");
  static const auto with_target = base::Regex::compile(
      R"(^(?:async\s+)?with\s+(?P<rhs>.+?)\s+as\s+\(?(?P<lhs>[A-Za-z_]\w*(?:\s*,\s*[A-Za-z_]\w*)*)\)?\s*:\s*(?:#.*)?$)");
  // A nested `def name(` or `function name(` defines its name.
  static const auto def_target = base::Regex::compile(
      R"(^(?:async\s+)?(?:def|function\*?)\s+(?P<lhs>[A-Za-z_$][\w$]*)\s*\()");
  static const auto js_loop_target = base::Regex::compile(
      R"(^for\s*\(\s*(?:const|let|var)\s+[\[{]?\s*(?P<lhs>[A-Za-z_$][\w$]*(?:\s*,\s*[A-Za-z_$][\w$]*)*)\s*[\]}]?\s+(?:of|in)\s+(?P<rhs>.+?)\)\s*\{?\s*$)");
  static const auto identifier = base::Regex::compile(R"([A-Za-z_$][\w$]*)");
  static const auto key_line = base::Regex::compile(R"(^[A-Za-z_$][\w$]*\s*:)");
  static const auto key_line_indented = base::Regex::compile(R"(^\s*[A-Za-z_$][\w$]*\s*:)");
  static const auto leading = base::Regex::compile(R"(^\s*)");

  const std::vector<std::string> lines = handlers_quality::lines_owned(text);
  const Language language = language_of_display(display);
  const std::string_view comment = language == Language::Python || language == Language::Ruby ? "#" : "//";
  auto line_at = [&](std::uint64_t n) -> std::string_view {
    return n >= 1 && n <= lines.size() ? std::string_view(lines[n - 1]) : std::string_view{};
  };
  auto indent_of = [&](std::string_view l) -> size_t {
    auto m = leading->find(l);
    return m ? m->end() : 0;
  };
  auto trimmed = [&](std::string_view l) { return l.substr(indent_of(l)); };
  std::set<std::string> wanted = {std::string(variable)};
  std::set<std::uint64_t> slice, control;
  // The names an expression reads: `tree.body[0]` reads tree, never a
  // variable named body.
  auto want_identifiers = [&](std::string_view part) {
    for (const auto& m : identifier->find_all(part)) {
      size_t before = m.begin();
      while (before > 0 && (part[before - 1] == ' ' || part[before - 1] == '\t')) --before;
      if (before > 0 && part[before - 1] == '.') continue;
      if (!kStopWords.contains(m.text())) wanted.insert(std::string(m.text()));
    }
  };
  // The names a target list defines: each plain name of "command, sts"
  // (a member such as `self._state` in "orig, self._state = ..." is no
  // variable of the function).
  auto target_names = [&](std::string_view lhs) {
    std::vector<std::string> names;
    for (size_t start = 0; start <= lhs.size();) {
      size_t comma = lhs.find(',', start);
      if (comma == std::string_view::npos) comma = lhs.size();
      // `(reader, writer)` nested in "mask, (reader, writer)", `*rest`.
      std::string_view part = base::trim_white_space(lhs.substr(start, comma - start));
      while (!part.empty() && (part.front() == '(' || part.front() == '[' || part.front() == '*'))
        part = base::trim_white_space(part.substr(1));
      while (!part.empty() && (part.back() == ')' || part.back() == ']'))
        part = base::trim_white_space(part.substr(0, part.size() - 1));
      if (identifier->full_match(part)) names.emplace_back(part);
      start = comma + 1;
    }
    return names;
  };
  auto code_at = [&](std::uint64_t j) {
    const std::string_view t = trimmed(line_at(j));
    return !t.empty() && !t.starts_with('#') && !t.starts_with("//");
  };
  // Whether the Python arm an `elif` or `else:` at line `head` opens always
  // leaves (its last statement returns, raises, breaks or continues); `next`
  // becomes the first code line after the arm.
  auto arm_leaves = [&](std::uint64_t head, std::uint64_t& next) {
    const size_t depth = indent_of(line_at(head));
    std::optional<size_t> body;
    std::uint64_t last_statement = 0;
    for (next = head + 1; next <= lines.size(); ++next) {
      if (!code_at(next)) continue;
      const size_t at = indent_of(line_at(next));
      if (at <= depth) break;
      if (!body) body = at;
      if (at == *body) last_statement = next;
    }
    if (last_statement == 0) return false;
    const std::string_view t = trimmed(line_at(last_statement));
    return std::ranges::any_of(std::array<std::string_view, 4>{"return", "raise", "break", "continue"},
                               [&](std::string_view word) {
                                 return t.starts_with(word) && (t.size() == word.size() || !base::is_name_byte(t[word.size()]));
                               });
  };
  // A plain assignment at line `ln` is the only value its names can have
  // at the asked line when every line from it to the asked line lies in
  // its block or deeper (no branch or loop it sits in ends between them):
  // the assignments of those names above it feed nothing there. In Python
  // the arm of an if chain holding it may end too when the chain has an
  // `else` and every other arm leaves (`else: return None`): only that arm
  // reaches on.
  auto dominates_asked_line = [&](std::uint64_t ln) {
    size_t own = indent_of(line_at(ln));
    std::uint64_t statement = ln;
    for (std::uint64_t j = ln + 1; j <= line && j <= lines.size(); ++j) {
      if (!code_at(j)) continue;
      const size_t at = indent_of(line_at(j));
      if (at >= own) continue;
      if (language != Language::Python) return false;
      std::uint64_t head = statement;
      while (head > first && (!code_at(head - 1) || indent_of(line_at(head - 1)) >= own)) --head;
      if (head <= first || indent_of(line_at(head - 1)) != at) return false;
      // The arm holding the assignment, and each arm above it up to the
      // chain's `if`, which must leave.
      std::uint64_t chain_if = head - 1;
      const std::string_view own_arm = trimmed(line_at(chain_if));
      bool has_else = own_arm.starts_with("else:");
      if (!has_else && !own_arm.starts_with("elif ") && !own_arm.starts_with("if ")) return false;
      while (!trimmed(line_at(chain_if)).starts_with("if ")) {
        std::uint64_t above = chain_if - 1;
        while (above > first && (!code_at(above) || indent_of(line_at(above)) > at)) --above;
        const std::string_view arm = trimmed(line_at(above));
        std::uint64_t next = 0;
        if (above <= first || indent_of(line_at(above)) != at || (!arm.starts_with("if ") && !arm.starts_with("elif ")) ||
            !arm_leaves(above, next))
          return false;
        chain_if = above;
      }
      std::uint64_t k = j;
      while (k <= line && indent_of(line_at(k)) == at) {
        const std::string_view arm = trimmed(line_at(k));
        const bool is_else = arm.starts_with("else:");
        if (!is_else && !arm.starts_with("elif ")) break;
        std::uint64_t next = 0;
        if (!arm_leaves(k, next) || next > line) return false;
        has_else = has_else || is_else;
        k = next;
      }
      if (!has_else) return false;
      own = at;
      statement = chain_if;
      j = k - 1;
    }
    return true;
  };
  // The lines of the other branches of an if chain whose `elif` or `else`
  // branch holds the asked line: a value they set never reaches it.
  std::vector<bool> other_branch(lines.size() + 2, false);
  {
    auto code_line = [&](std::uint64_t j) {
      const std::string_view t = trimmed(line_at(j));
      return !t.empty() && !t.starts_with('#') && !t.starts_with("//");
    };
    auto chain_line = [](std::string_view t) {
      if (t.starts_with("} ")) t.remove_prefix(2);
      return t.starts_with("elif ") || t.starts_with("elif(") || t.starts_with("else:") || t.starts_with("else ") ||
             t.starts_with("else{");
    };
    size_t depth = indent_of(line_at(line));
    for (std::uint64_t j = line; j > first && j >= 2;) {
      --j;
      if (!code_line(j) || indent_of(line_at(j)) >= depth) continue;
      depth = indent_of(line_at(j));
      if (!chain_line(trimmed(line_at(j)))) continue;
      // Up to the chain's `if`, every branch above is another one.
      std::vector<std::uint64_t> marked;
      std::uint64_t k = j;
      bool chained_if = false;
      while (k > first) {
        --k;
        if (!code_line(k)) continue;
        const size_t at = indent_of(line_at(k));
        if (at > depth) {
          marked.push_back(k);
          continue;
        }
        if (at < depth) break;
        std::string_view head = trimmed(line_at(k));
        if (head.starts_with("} ")) head.remove_prefix(2);
        if (head.starts_with("elif ") || head.starts_with("elif(") || head.starts_with("else if")) {
          marked.push_back(k);
          continue;
        }
        chained_if = head.starts_with("if ") || head.starts_with("if(");
        break;
      }
      // An `else` of a loop or a `try` follows code that may reach it.
      if (chained_if)
        for (std::uint64_t m : marked) other_branch[m] = true;
    }
  }
  const std::vector<LineStart> continued = continuation_lines(lines, first, line, comment);
  // The statement `t` at line `ln`; `conditional` when it runs only
  // sometimes (the body of `if x: y = 1` on the if's own line).
  auto take_statement = [&](std::uint64_t ln, std::string_view t, bool conditional) -> bool {
    std::string_view lhs, rhs;
    std::string chained_targets;
    bool plain = false;
    // `self.obj = rv = f()`, `h1 = h2 = None`: every part before the last `=`.
    const std::vector<size_t> equals = assigning_equals(t, comment);
    if (equals.size() >= 2) {
      for (size_t i = 0, from = 0; i < equals.size(); from = equals[i++] + 1)
        chained_targets += fmt::format("{}{}", chained_targets.empty() ? "" : ",", t.substr(from, equals[i] - from));
      lhs = chained_targets;
      rhs = t.substr(equals.back() + 1);
      plain = true;
    } else if (auto m = assignment->find(t)) {
      lhs = m->group(2);
      rhs = m->group(4);
      plain = m->group(3) == "=";
    } else if (auto loop = loop_target->find(t)) {
      lhs = loop->group(1);
      rhs = loop->group(2);
    } else if (auto with = with_target->find(t)) {
      lhs = with->group(2);
      rhs = with->group(1);
    } else if (auto js_loop = js_loop_target->find(t)) {
      lhs = js_loop->group(1);
      rhs = js_loop->group(2);
    } else if (auto def = def_target->find(t);
               def && indent_of(line_at(ln)) > indent_of(line_at(first))) {  // not the function's own head
      lhs = def->group(1);
    } else {
      return false;
    }
    // A tuple assignment ("command, sts = ...") defines each of its names.
    const std::vector<std::string> names = target_names(lhs);
    bool defines_wanted = false;
    for (const std::string& target : names) defines_wanted = defines_wanted || wanted.contains(target);
    if (!defines_wanted) return false;
    slice.insert(ln);
    // `x = ...` above every later line that wants x ends the walk for x;
    // `x += ...` and a loop's target (a loop may run no time) do not.
    if (plain && !conditional && dominates_asked_line(ln))
      for (const std::string& target : names) wanted.erase(target);
    want_identifiers(rhs);
    // A value written over several lines reads the names of each (not a
    // keyword argument's own name, `lineno=` in `f(node,\n lineno=n)`).
    for (std::uint64_t j = ln + 1; j < continued.size() && j <= line && continued[j] == LineStart::Brackets; ++j)
      want_identifiers(keyword_names_blanked(line_at(j)));
    return true;
  };

  auto take_assignment = [&](std::uint64_t ln) -> bool {
    if (ln < other_branch.size() && other_branch[ln]) return false;
    if (ln < continued.size() && continued[ln] != LineStart::Statement) return false;
    const std::string_view t = trimmed(line_at(ln));
    // Python's compound statement with its body on its own line
    // (`for cookie in self: i = i + 1`): the head, then the body.
    if (language == Language::Python)
      if (std::optional<size_t> colon = one_line_body_colon(t)) {
        const bool head = take_statement(ln, t.substr(0, *colon + 1), false);
        return take_statement(ln, base::trim_white_space(t.substr(*colon + 1)), true) || head;
      }
    return take_statement(ln, t, false);
  };

  for (std::uint64_t ln = line; ln >= first && ln >= 1; --ln) {
    take_assignment(ln);
    const std::string_view t = trimmed(line_at(ln));
    const bool header = t.starts_with("if ") || t.starts_with("if(") || t.starts_with("for ") ||
                        t.starts_with("for(") || t.starts_with("while ") || t.starts_with("while(") ||
                        t.starts_with("else") || t.starts_with("elif ") || t.starts_with("elif(");
    if (header) {
      const size_t own = indent_of(line_at(ln));
      // A line deeper than the header further down may lie past the end of
      // its block (after the if, a try at the same depth holds it): the
      // header controls it only when no line between them leaves the block.
      const auto inside_block = [&](std::uint64_t i) {
        for (std::uint64_t j = ln + 1; j < i; ++j) {
          const std::string_view between = trimmed(line_at(j));
          if (between.empty() || between.starts_with('#') || between.starts_with("//")) continue;
          if (indent_of(line_at(j)) > own) continue;
          // The rest of an if chain is still decided by its condition.
          const bool chain = between.starts_with("else") || between.starts_with("elif") ||
                             between.starts_with("} else") || between.starts_with("}else");
          if (indent_of(line_at(j)) < own || !chain) return false;
        }
        return true;
      };
      for (std::uint64_t i : slice) {
        if (i <= ln || i > lines.size() || indent_of(line_at(i)) <= own || !inside_block(i)) continue;
        control.insert(ln);
        const size_t open = t.find('('), close = t.rfind(')');
        if (open != std::string_view::npos && close != std::string_view::npos && close > open)
          want_identifiers(t.substr(open + 1, close - open - 1));
        break;
      }
    }
    if (ln == 0) break;
  }

  if (slice.empty() && key_line->is_match(trimmed(line_at(line)))) {
    const size_t d = indent_of(line_at(line));
    std::optional<std::uint64_t> opener;
    for (std::uint64_t ln = line - 1; ln >= first && ln >= 1; --ln) {
      if (indent_of(line_at(ln)) < d && line_at(ln).find('{') != std::string_view::npos) {
        opener = ln;
        break;
      }
    }
    if (opener) {
      for (std::uint64_t j = *opener; j <= line; ++j) {
        const std::string_view t = trimmed(line_at(j));
        if (j == *opener) {
          slice.insert(j);
          want_identifiers(t);
        } else if (indent_of(line_at(j)) == d && key_line_indented->is_match(t)) {
          slice.insert(j);
          const size_t colon = t.find(':');
          if (colon != std::string_view::npos) want_identifiers(t.substr(colon + 1));
        }
      }
      for (std::uint64_t ln = *opener - 1; ln >= first && ln >= 1; --ln) take_assignment(ln);
    }
  }

  const std::uint64_t span_lines = last - first + 1;
  std::string out = fmt::format("\U0001f52a SLICE \u2014 variable `{}` at {}:{} inside `{}`\n", variable, display, line, name);
  out += fmt::format("  function span: lines {}..{} ({} lines)\n", first, last, span_lines);
  std::set<std::uint64_t> all = slice;
  all.insert(control.begin(), control.end());
  if (all.empty()) {
    out += fmt::format(
        "\nNo contributing lines found. Either `{}` is a parameter, an import, or this MVP missed the assignment "
        "shape.\n",
        variable);
    out += fmt::format("  {:>5}: {}\n", line, line_at(line));
    return out;
  }
  const double share = std::nearbyint(static_cast<double>(all.size()) * 100.0 /
                                      static_cast<double>(std::max<std::uint64_t>(span_lines, 1)));
  out += fmt::format("\nContributing lines ({} of {} in function \u2014 {:.0f}%):\n", all.size(), span_lines, share);
  for (std::uint64_t n : all)
    out += fmt::format("  {} {:>5}: {}\n", control.contains(n) && !slice.contains(n) ? "\u21b3" : " ", n, line_at(n));
  return out;
}

mcp::ToolResult handle_code_slice(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto name = handlers_core::optional_text(arguments, "name");
  if (!name) return std::unexpected(std::string("Missing name"));
  auto variable = handlers_core::optional_text(arguments, "variable");
  if (!variable) return std::unexpected(std::string("Missing variable"));
  auto line = handlers_core::optional_integer(arguments, "line");
  if (!line || *line < 0) return std::unexpected(std::string("Missing line"));
  auto located =
      locate_function(state, *name, handlers_core::optional_text(arguments, "from"), static_cast<std::uint64_t>(*line));
  if (!located) return std::unexpected(located.error());
  auto text = read_located(*located);
  if (!text) return std::unexpected(text.error());
  const auto first = static_cast<std::uint64_t>(located->span.start_line + 1);
  const auto last = static_cast<std::uint64_t>(located->span.end_line + 1);
  const auto l = static_cast<std::uint64_t>(*line);
  if (l < first || l > last)
    return std::unexpected(fmt::format("Line {} is outside function '{}' span (lines {}..{}).", l, *name, first, last));
  return slice_text(*text, located->display, *name, *variable, l, first, last);
}

mcp::ToolResult handle_code_dataflow(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto symbol = symbol_argument(arguments);
  if (!symbol) return std::unexpected(std::string("Missing symbol"));
  auto located = located_by(state, *symbol, arguments);
  if (!located) return std::unexpected(located.error());
  const Language language = language_of_display(located->display);
  if (!has_dataflow(language))
    return fmt::format("data-flow not yet supported for {} ('{}').", parser::language_name(language), located->display);
  auto text = read_located(*located);
  if (!text) return std::unexpected(text.error());
  const auto first = static_cast<std::uint64_t>(located->span.start_line + 1);
  const auto last = static_cast<std::uint64_t>(located->span.end_line + 1);
  const std::vector<dataflow::DefUseEdge> kept = def_use_within(*text, language, located->name, first, last);
  if (kept.empty())
    return fmt::format("No intra-function data-flow (def-use) edges found for `{}` in {} (lines {}..{}).", *symbol,
                       located->display, first, last);
  // One entry per definition, so that each use stands under the definition
  // it reads: a variable assigned again reads the later value past that
  // line. A variable's definitions stay together, in line order.
  std::vector<std::string> order;
  std::map<std::string, std::map<std::uint64_t, std::vector<std::uint64_t>>> table;
  for (const auto& edge : kept) {
    auto [it, fresh] = table.try_emplace(edge.variable);
    if (fresh) order.push_back(edge.variable);
    auto& uses = it->second[edge.def_line];
    if (std::find(uses.begin(), uses.end(), edge.use_line) == uses.end()) uses.push_back(edge.use_line);
  }
  std::string out = fmt::format("Data-flow (def-use) for `{}` in {}:\n", *symbol, located->display);
  for (const auto& variable : order) {
    for (auto& [def, uses] : table[variable]) {
      std::sort(uses.begin(), uses.end());
      std::string listed;
      for (auto use : uses) listed += (listed.empty() ? "" : ", ") + fmt::format("L{}", use);
      out += fmt::format("  {}: def L{} -> use {}\n", variable, def, listed);
    }
  }
  return out + fmt::format("{} variable(s), {} def-use edge(s).\n", order.size(), kept.size());
}

mcp::ToolResult handle_code_cfg(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto symbol = symbol_argument(arguments);
  if (!symbol) return std::unexpected(std::string("Missing symbol"));
  auto located = located_by(state, *symbol, arguments);
  if (!located) return std::unexpected(located.error());
  const Language language = language_of_display(located->display);
  if (!has_cfg(language))
    return fmt::format("control-flow not yet supported for {} ('{}').", parser::language_name(language),
                       located->display);
  auto text = read_as_built(*located, language);
  if (!text) return std::unexpected(text.error());
  const auto first = static_cast<std::uint64_t>(located->span.start_line + 1);
  const auto last = static_cast<std::uint64_t>(located->span.end_line + 1);
  const std::optional<cfg::FunctionCfg> chosen = cfg_within(*text, language, located->name, first, last);
  if (!chosen)
    return fmt::format("No control-flow blocks found for `{}` in {} (lines {}..{}).", *symbol, located->display, first,
                       last);
  std::string out = fmt::format("Control-flow (CFG) for `{}` in {}:\n", *symbol, located->display);
  out += fmt::format("Blocks ({}):\n", chosen->blocks.size());
  for (const auto& block : chosen->blocks) out += fmt::format("  {}@L{} \u2014 {}\n", block.label, block.line, block.id);
  out += fmt::format("Edges ({}):\n", chosen->edges.size());
  for (const auto& edge : chosen->edges)
    out += fmt::format("  {} --{}--> {}\n", block_label(*chosen, edge.from), parser::edge_relation_name(edge.relation),
                       block_label(*chosen, edge.to));
  return out;
}

CodePropertyGraph build_cpg(std::string symbol, Language language, std::string_view source,
                            std::vector<std::string> callees, std::string_view defined_name,
                            std::optional<std::pair<std::uint64_t, std::uint64_t>> lines) {
  CodePropertyGraph graph;
  graph.language = language;
  graph.supported = has_dataflow(language);
  graph.callees = std::move(callees);
  const std::string own = defined_name.empty() ? symbol : std::string(defined_name);
  if (lines) {
    graph.cfg = cfg_within(source, language, own, lines->first, lines->second);
    graph.def_use = def_use_within(source, language, own, lines->first, lines->second);
  } else {
    auto graphs = cfg::build_function_cfg(source, own, language);
    auto named = std::find_if(graphs.begin(), graphs.end(), [&](const auto& g) { return g.name == own; });
    if (named != graphs.end()) graph.cfg = std::move(*named);
    else if (!graphs.empty()) graph.cfg = std::move(graphs.front());
    graph.def_use = dataflow::def_use_edges(source, language, own);
  }
  if (graph.cfg) {
    for (const auto& edge : graph.cfg->edges) {
      if (edge.relation != parser::EdgeRelation::TrueBranch && edge.relation != parser::EdgeRelation::FalseBranch)
        continue;
      std::pair<std::string, std::string> pair{block_label(*graph.cfg, edge.to), block_label(*graph.cfg, edge.from)};
      if (std::find(graph.control_dependence.begin(), graph.control_dependence.end(), pair) ==
          graph.control_dependence.end())
        graph.control_dependence.push_back(std::move(pair));
    }
  }
  graph.symbol = std::move(symbol);
  return graph;
}

std::string render_cpg(const CodePropertyGraph& graph) {
  const std::string_view language = parser::language_name(graph.language);
  std::string out = fmt::format("Code Property Graph \u2014 `{}` [{}]\n", graph.symbol, language);
  if (!graph.supported)
    out += fmt::format("  (CFG/DFG not yet supported for {} \u2014 showing call graph only)\n", language);
  out += fmt::format("\nCALLS ({}):\n", graph.callees.size());
  for (size_t i = 0; i < graph.callees.size() && i < 40; ++i) out += fmt::format("  -> {}\n", graph.callees[i]);
  if (graph.callees.empty()) out += "  (none)\n";
  if (graph.cfg && !graph.cfg->edges.empty()) {
    out += fmt::format("\nCONTROL FLOW ({} blocks, {} edges):\n", graph.cfg->blocks.size(), graph.cfg->edges.size());
    for (size_t i = 0; i < graph.cfg->edges.size() && i < 60; ++i) {
      const auto& edge = graph.cfg->edges[i];
      out += fmt::format("  {} --{}--> {}\n", block_label(*graph.cfg, edge.from),
                         parser::edge_relation_name(edge.relation), block_label(*graph.cfg, edge.to));
    }
  } else {
    out += "\nCONTROL FLOW: (none)\n";
  }
  out += fmt::format("\nDATA FLOW (def-use, {}):\n", graph.def_use.size());
  for (size_t i = 0; i < graph.def_use.size() && i < 60; ++i)
    out += fmt::format("  {} : def L{} -> use L{}\n", graph.def_use[i].variable, graph.def_use[i].def_line,
                       graph.def_use[i].use_line);
  if (graph.def_use.empty()) out += "  (none)\n";
  out += fmt::format("\nCONTROL DEPENDENCE (PDG, {}):\n", graph.control_dependence.size());
  for (size_t i = 0; i < graph.control_dependence.size() && i < 60; ++i)
    out += fmt::format("  {} depends-on {}\n", graph.control_dependence[i].first, graph.control_dependence[i].second);
  if (graph.control_dependence.empty()) out += "  (none)\n";
  return out;
}

mcp::ToolResult handle_code_cpg(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto symbol = symbol_argument(arguments);
  if (!symbol) return std::unexpected(std::string("Missing symbol"));
  auto located = located_by(state, *symbol, arguments);
  if (!located) return std::unexpected(located.error());
  std::vector<std::string> callees;
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    if (!(*access)->is_graph_service()) {
      if (located->member_id.empty()) {
        if (auto found = (*access)->callees_of(*symbol)) callees = std::move(*found);
      } else if (auto calls = (*access)->call_edges_touching({located->member_id}, {})) {
        // The member's own calls: its bare name is other owners' too.
        std::vector<std::string> targets;
        for (const auto& call : *calls)
          if (call.source == located->member_id) targets.push_back(call.target);
        if (auto named = (*access)->nodes_named_or_with_ids({}, targets))
          for (const auto& node : *named) callees.push_back(node.name);
      }
    }
  }
  auto text = read_as_built(*located, language_of_display(located->display));
  if (!text) return std::unexpected(text.error());
  const std::pair<std::uint64_t, std::uint64_t> lines{static_cast<std::uint64_t>(located->span.start_line + 1),
                                                      static_cast<std::uint64_t>(located->span.end_line + 1)};
  return render_cpg(
      build_cpg(*symbol, language_of_display(located->display), *text, std::move(callees), located->name, lines));
}

}  // namespace handlers_refactor
