// Blanking attribute macros; see attribute_macros.h.
#include "parse/attribute_macros.h"

#include <algorithm>
#include <array>
#include <vector>

#include "parse/block_head_directives.h"
#include "parse/class_member_macros.h"
#include "parse/cpp_grammar_rewrites.h"
#include "parse/directive_comments.h"
#include "parse/head_macro_words.h"
#include "parse/header_macros.h"
#include "parse/c_text_scan.h"
#include "parse/macro_words.h"
#include "parse/macro_declarator_arguments.h"
#include "parse/trailing_argument_commas.h"
#include "parse/statement_macro_runs.h"
#include "parse/trailing_attribute_macros.h"
#include "parse/type_head_attribute_macros.h"

namespace parser {
namespace {

using c_text_scan::is_identifier_byte;
using c_text_scan::is_space;
using c_text_scan::skip_spaces;

// Whether a function declarator follows at `at`: words and stars (a return
// type, further attributes without arguments), then a name and "(".
bool declarator_follows(std::string_view text, std::size_t at) {
  bool named = false;
  for (;;) {
    at = skip_spaces(text, at);
    if (at >= text.size()) return false;
    if (text[at] == '*') {
      ++at;
      named = false;
      continue;
    }
    if (text[at] == '(') return named;
    if (!is_identifier_byte(text[at]) || (text[at] >= '0' && text[at] <= '9')) return false;
    while (at < text.size() && is_identifier_byte(text[at])) ++at;
    named = true;
  }
}

bool ends_with_brace(std::string_view text, std::size_t at) {
  while (at > 0 && is_space(text[at - 1])) --at;
  return at > 0 && text[at - 1] == '}';
}

// Whether the text before `at` ends with "}" (white space aside) that ends
// a struct, union or enum body, or an initialiser's: not a block of
// statements, whose "{" follows a condition's ")", `else` or `do`, or
// another statement (`if (x) {...}\n__skb_push(skb, len);` is a call).
bool body_ends_before(std::string_view text, std::size_t at) {
  while (at > 0 && is_space(text[at - 1])) --at;
  if (at == 0 || text[at - 1] != '}') return false;
  std::size_t open = at - 1;
  int depth = 0;
  for (;;) {
    if (text[open] == '}') ++depth;
    else if (text[open] == '{' && --depth == 0) break;
    if (open == 0) return true;  // no opening brace: as before, a body
    --open;
  }
  std::size_t before = open;
  while (before > 0 && is_space(text[before - 1])) --before;
  if (before == 0) return true;
  const char c = text[before - 1];
  if (c == ')' || c == ';' || c == '{' || c == '}') return false;
  std::size_t word = before;
  while (word > 0 && is_identifier_byte(text[word - 1])) --word;
  const std::string_view previous = text.substr(word, before - word);
  return previous != "else" && previous != "do";
}

// Whether what follows `at` ends a declaration after a type's body: ";" at
// once, or a variable's declarator (stars and a name) and then ";", ",",
// "=" or "[" (`} __aligned(8) combined;`).
bool variable_follows(std::string_view text, std::size_t at) {
  at = skip_spaces(text, at);
  if (at < text.size() && text[at] == ';') return true;
  while (at < text.size() && (text[at] == '*' || is_space(text[at]))) ++at;
  if (at >= text.size() || !is_identifier_byte(text[at]) || (text[at] >= '0' && text[at] <= '9')) return false;
  while (at < text.size() && is_identifier_byte(text[at])) ++at;
  at = skip_spaces(text, at);
  return at < text.size() && (text[at] == ';' || text[at] == ',' || text[at] == '=' || text[at] == '[');
}

// Arguments longer than this are no attribute's.
constexpr std::size_t kMaxArguments = 256;

// Whether a type's head comes after its name ending at `name_end`: its
// body, its bases or `final` (`class EXPORT Name;` only declares, and
// `Name::member` is no head).
bool type_head_follows(std::string_view source, std::size_t name_end) {
  // (POCO writes a class's documentation between its head and its body:
  // `class XML_API NamePool` / `/// A hashtable ...` / `{`.)
  std::size_t next = skip_spaces(source, name_end);
  while (source.substr(next, 2) == "//" || source.substr(next, 2) == "/*") {
    const std::size_t end = source[next + 1] == '/' ? source.find('\n', next) : source.find("*/", next + 2);
    if (end == std::string_view::npos) return false;
    next = skip_spaces(source, end + (source[next + 1] == '/' ? 1 : 2));
  }
  return next < source.size() && (source[next] == '{' || (source[next] == ':' && source.substr(next, 2) != "::") ||
                                  source.substr(next, 5) == "final");
}

}  // namespace

std::optional<std::string> blank_attribute_macros(std::string_view source) {
  std::optional<std::string> out;
  std::size_t at = 0;
  while ((at = source.find("__", at)) != std::string_view::npos) {
    const std::size_t start = at;
    if (start > 0 && is_identifier_byte(source[start - 1])) {
      at = start + 2;
      while (at < source.size() && is_identifier_byte(source[at])) ++at;
      continue;
    }
    std::size_t end = start;
    while (end < source.size() && is_identifier_byte(source[end])) ++end;
    at = end;
    if (is_grammar_keyword_macro(source.substr(start, end - start))) continue;
    // A macro's body is no declaration: blanking in it empties the macro
    // (`#define down_trylock() __down_trylock(_RET_IP_)`), which the
    // grammar then reads across into the definition below.
    if (in_preprocessor_line(source, start)) continue;
    std::size_t open = skip_spaces(source, end);
    if (open >= source.size() || source[open] != '(') {
      // A bare word there too (`typedef struct { u16 a; u8 b; } __packed
      // x24;`): the grammar takes the word for the typedef's name.
      if (body_ends_before(source, start) && variable_follows(source, end)) {
        if (!out) out.emplace(source);
        for (std::size_t i = start; i < end; ++i) (*out)[i] = ' ';
      }
      continue;
    }
    std::size_t close = open + 1;
    while (close < source.size() && close - open <= kMaxArguments && source[close] != ')') {
      const char c = source[close];
      if (c == '(' || c == ';' || c == '{' || c == '}') break;
      ++close;
    }
    if (close >= source.size() || source[close] != ')') continue;
    // (Then the name is a function of its own: `__task_rq_unlock(struct
    // rq *rq) __releases(...)`.)
    if (reads_as_parameter_list(source.substr(open + 1, close - open - 1))) continue;
    // (At the left margin, after a function's body, `__setup("x", f);` is
    // a file-level macro, blanked as ever; a block's "}" matters inside a
    // body, where statements are indented.)
    const bool at_margin = start == 0 || source[start - 1] == '\n';
    const bool after_body = (at_margin ? ends_with_brace(source, start) : body_ends_before(source, start)) &&
                            variable_follows(source, close + 1);
    if (!after_body && !declarator_follows(source, close + 1)) continue;
    if (!out) out.emplace(source);
    // Line breaks stay, so rows do not move.
    for (std::size_t i = start; i <= close; ++i)
      if ((*out)[i] != '\n' && (*out)[i] != '\r') (*out)[i] = ' ';
    at = close + 1;
  }
  return out;
}

bool is_loop_macro_name(std::string_view name) {
  if (name.size() < 5) return false;
  std::string lowered(name);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered.starts_with("for_") || lowered.find("for_each") != std::string::npos ||
         lowered.find("foreach") != std::string::npos;
}

namespace {

// A loop macro's arguments may run over this many lines
// (`list_for_each_entry_srcu(cb, &list, next,\n srcu_read_lock_held(..))`).
constexpr int kMaxLoopHeadLines = 4;

// Where the parenthesised arguments that open at `open` close (nested
// parentheses counted, over a few lines); npos when they do not, or when a
// ";", "{" or "}" shows a statement or a body instead.
std::size_t closing_parenthesis(std::string_view text, std::size_t open) {
  int depth = 0;
  int lines = 0;
  for (std::size_t at = open; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\n' && ++lines >= kMaxLoopHeadLines) break;
    if (c == ';' || c == '{' || c == '}') break;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return at;
  }
  return std::string_view::npos;
}

// The start of the line before the one starting at `line` that holds code:
// blank lines, comments and directives are passed over. npos at the top.
std::size_t code_line_before(std::string_view text, std::size_t line) {
  while (line > 0) {
    const std::size_t end = line - 1;
    const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    line = start == std::string_view::npos || end == 0 ? 0 : start + 1;
    const std::size_t first = skip_spaces(text.substr(0, end), line);
    if (first >= end) continue;
    const std::string_view trimmed = text.substr(first, end - first);
    if (trimmed.starts_with("//") || trimmed.starts_with("/*") || trimmed.starts_with("*") ||
        trimmed.starts_with("#"))
      continue;
    return line;
  }
  return std::string_view::npos;
}

// The last byte but spaces of the line from `line` to `end`; 0 when blank.
char last_byte(std::string_view text, std::size_t line, std::size_t end) {
  while (end > line && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
  return end > line ? text[end - 1] : 0;
}

std::size_t indent_of(std::string_view text, std::size_t line, std::size_t end) {
  return skip_spaces(text.substr(0, end), line) - line;
}

// Whether a macro call whose arguments close a line, written where a
// statement begins (after a ";", "{" or "}"), heads the line below it, a
// deeper one opening with a name as a statement does: in C only a
// statement's head (a loop macro: `skb_queue_walk(q, skb)` over one
// indented statement) stands so. A call that runs an expression on over
// lines continues one that began above, or its next line opens with an
// operator.
bool heads_next_statement(std::string_view text, std::size_t line, std::size_t close_line_end) {
  const std::size_t before = code_line_before(text, line);
  if (before == std::string_view::npos) return false;
  const char ended = last_byte(text, before, std::min(text.find('\n', before), text.size()));
  if (ended != ';' && ended != '{' && ended != '}') return false;
  if (close_line_end >= text.size()) return false;
  const std::size_t next = close_line_end + 1;
  const std::size_t next_end = std::min(text.find('\n', next), text.size());
  const std::size_t first = skip_spaces(text.substr(0, next_end), next);
  if (first >= next_end || !is_identifier_byte(text[first])) return false;
  const std::size_t own_end = std::min(text.find('\n', line), text.size());
  return indent_of(text, next, next_end) > indent_of(text, line, own_end) &&
         last_byte(text, next, next_end) == ';';
}

}  // namespace

bool defines_macro(std::string_view source, std::string_view name) {
  for (std::size_t at = source.find(name); at != std::string_view::npos; at = source.find(name, at + 1)) {
    const std::size_t after = at + name.size();
    if (after < source.size() && is_identifier_byte(source[after])) continue;
    std::size_t before = at;
    while (before > 0 && (source[before - 1] == ' ' || source[before - 1] == '\t')) --before;
    if (before == at || before < 6 || source.substr(before - 6, 6) != "define") continue;
    std::size_t hash = before - 6;
    while (hash > 0 && (source[hash - 1] == ' ' || source[hash - 1] == '\t')) --hash;
    if (hash > 0 && source[hash - 1] == '#') return true;
  }
  return false;
}

std::string with_bodied_loop_macros_as_written(std::string_view written, std::string_view read) {
  std::string out(read);
  if (written.size() != read.size()) return out;
  constexpr std::string_view kLoop = "while";
  for (std::size_t at = read.find(kLoop); at != std::string_view::npos; at = read.find(kLoop, at + 1)) {
    if ((at + kLoop.size() < read.size() && is_identifier_byte(read[at + kLoop.size()])) ||
        (at > 0 && is_identifier_byte(written[at - 1])))
      continue;
    std::size_t end = at;
    while (end < written.size() && is_identifier_byte(written[end])) ++end;
    const std::string_view name = written.substr(at, end - at);
    if (name.size() <= kLoop.size() || is_loop_macro_name(name) || defines_macro(written, name)) continue;
    out.replace(at, name.size(), name);
  }
  return out;
}

std::optional<std::string> loop_macros_as_while(std::string_view source, bool bodied_calls) {
  std::optional<std::string> out;
  // A loop macro is known by its name, or by its definition in the file:
  // those are read once, at the first line that could be one.
  std::optional<std::vector<std::string>> defined_loops;
  auto loop_macro = [&](std::string_view name) {
    if (is_loop_macro_name(name)) return true;
    if (!defined_loops) defined_loops = loop_head_macros(source);
    return std::find(defined_loops->begin(), defined_loops->end(), name) != defined_loops->end();
  };
  for (std::size_t line = 0; line < source.size();) {
    const std::size_t end = std::min(source.find('\n', line), source.size());
    std::size_t start = skip_spaces(source.substr(0, end), line);
    // `} while_each_thread(g, t);` closes a `do` body with a macro of the
    // loop's `while (..)`: read as that `while`, the `do` is whole.
    if (bodied_calls && start < end && source[start] == '}') {
      const std::size_t word = skip_spaces(source.substr(0, end), start + 1);
      std::size_t word_end = word;
      while (word_end < end && is_identifier_byte(source[word_end])) ++word_end;
      const std::string_view name = source.substr(word, word_end - word);
      const std::size_t open = skip_spaces(source.substr(0, end), word_end);
      if (name.starts_with("while_") && open < end && source[open] == '(' && !defines_macro(source, name)) {
        if (!out) out.emplace(source);
        out->replace(word, name.size(), "while" + std::string(name.size() - 5, ' '));
      }
      line = end + 1;
      continue;
    }
    std::size_t name_end = start;
    while (name_end < end && is_identifier_byte(source[name_end])) ++name_end;
    // Indented: a statement in a body, never a definition at file level.
    // (The name must leave room for the "while" written over it.)
    if (start > line && name_end - start >= 5) {
      const std::size_t open = skip_spaces(source.substr(0, end), name_end);
      const std::size_t close = open < end && source[open] == '(' ? closing_parenthesis(source, open)
                                                                  : std::string_view::npos;
      // The arguments may close on a later line; what follows them is read
      // on that one.
      const std::size_t close_end =
          close == std::string_view::npos ? end : std::min(source.find('\n', close), source.size());
      // `bus_for_each_dev(bus, NULL, data, fn);` is a function called for
      // each item, not a loop header: a loop's body follows its arguments.
      const std::size_t after =
          close == std::string_view::npos ? close : skip_spaces(source.substr(0, close_end), close + 1);
      const std::string_view name = source.substr(start, name_end - start);
      // A call with a block opening right after its arguments can only be
      // a macro that expands to a statement's head: in C, a loop
      // (`skb_queue_walk(&queue, skb) {` of a header's `for`), and so is
      // one heading a deeper statement with no block.
      // (Not a macro the file defines: its own definitions say what it is.)
      const bool bodied =
          bodied_calls && after <= close_end &&
          ((after < close_end && source[after] == '{' && skip_spaces(source.substr(0, close_end), after + 1) == close_end) ||
           (after == close_end && heads_next_statement(source, line, close_end))) &&
          !defines_macro(source, name);
      if (close != std::string_view::npos && !(after < close_end && source[after] == ';') && name != "while" &&
          name != "switch" && name != "return" && name != "sizeof" && (bodied || loop_macro(name))) {
        if (!out) out.emplace(source);
        out->replace(start, name.size(), "while" + std::string(name.size() - 5, ' '));
      }
    }
    line = end + 1;
  }
  return out;
}

namespace {

// Lines a file-level macro call's arguments may run over.
constexpr int kMaxCallLines = 16;

std::size_t line_end(std::string_view text, std::size_t at) { return std::min(text.find('\n', at), text.size()); }

// Where the arguments that open at `open` close, nested parentheses,
// strings and character literals counted, over a few lines; npos when they
// do not, or when a ";", "{" or "}" outside a literal shows a statement or
// a body instead.
std::size_t arguments_end(std::string_view text, std::size_t open) {
  int depth = 0;
  int lines = 0;
  for (std::size_t at = open; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"' || c == '\'') {
      for (++at; at < text.size() && text[at] != c && text[at] != '\n'; ++at)
        if (text[at] == '\\') ++at;
      if (at >= text.size() || text[at] != c) return std::string_view::npos;
      continue;
    }
    if (c == '\n' && ++lines > kMaxCallLines) return std::string_view::npos;
    if (c == ';' || c == '{' || c == '}') return std::string_view::npos;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return at;
  }
  return std::string_view::npos;
}

// Whether nothing but blanks and a comment follow `at` on its line.
bool rest_of_line_is_blank(std::string_view text, std::size_t at) {
  const std::size_t end = line_end(text, at);
  while (at < end && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
  if (at == end || text.substr(at, 2) == "//") return true;
  if (text.substr(at, 2) != "/*") return false;
  const std::size_t closed = text.find("*/", at + 2);
  return closed != std::string_view::npos && closed < end && rest_of_line_is_blank(text, closed + 2);
}

// The line that starts at `start`, without its trailing blanks.
std::string_view trimmed_line(std::string_view text, std::size_t start) {
  std::size_t end = line_end(text, start);
  while (end > start && is_space(text[end - 1])) --end;
  return text.substr(start, end - start);
}

// Where the line before the one starting at `start` begins.
std::size_t previous_line(std::string_view text, std::size_t start) {
  const std::size_t before = text.rfind('\n', start - 2);
  return start < 2 || before == std::string_view::npos ? 0 : before + 1;
}

// Whether the line before `start` (blank lines aside) ends what came before
// it: a declaration or statement (";"), a body ("}"), a comment, a
// directive (its last line), or another macro call of this kind (the one closing at
// `previous_call_end`). Otherwise the name at `start` may continue a
// declaration: `static ssize_t` stands on the line above its function's name.
bool follows_a_finished_line(std::string_view text, std::size_t start, std::size_t previous_call_end) {
  for (std::size_t line = start; line > 0;) {
    line = previous_line(text, line);
    const std::string_view previous = trimmed_line(text, line);
    if (previous.empty()) continue;
    if (previous_call_end != std::string_view::npos && previous_call_end >= line && previous_call_end < start)
      return true;
    // (The last line of a `#define` over several lines ends it too: what
    // follows is the file's, not the macro's body.)
    if (previous.front() == '#' || in_preprocessor_line(text, line)) return previous.back() != '\\';
    return previous.back() == ';' || previous.back() == '}' || previous.ends_with("*/");
  }
  return true;
}

// Whether the first line after `at`'s that holds anything starts a
// declaration or definition at the left margin: a name, not a body, a
// continuation or a directive.
bool declaration_follows(std::string_view text, std::size_t at) {
  for (std::size_t line = line_end(text, at) + 1; line < text.size(); line = line_end(text, line) + 1) {
    if (trimmed_line(text, line).empty()) continue;
    // (A comment over the declaration is passed over: `module_exit(f)`,
    // a comment block, then the next definition.)
    std::size_t first = line;
    while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
    if (text.substr(first, 2) == "//") continue;
    if (text.substr(first, 2) == "/*") {
      const std::size_t closed = text.find("*/", first + 2);
      if (closed == std::string_view::npos || !rest_of_line_is_blank(text, closed + 2)) return false;
      line = closed;  // the loop goes on from the comment's last line
      continue;
    }
    return is_identifier_byte(text[line]) && !(text[line] >= '0' && text[line] <= '9');
  }
  return false;
}

// Whether the first line after `at`'s that holds anything is a directive
// (`RAPIDJSON_DIAG_OFF(padded)` as the last line of an `#ifdef __clang__`
// block). Left in, the call starts a declaration the directive cuts off,
// and the grammar's recovery from it spreads over the header's guard.
bool directive_follows(std::string_view text, std::size_t at) {
  for (std::size_t line = line_end(text, at) + 1; line < text.size(); line = line_end(text, line) + 1) {
    const std::string_view trimmed = trimmed_line(text, line);
    if (trimmed.empty()) continue;
    return trimmed.front() == '#';
  }
  return false;
}

// Whether the first line after `at`'s that holds anything is a declarator
// without a type: a name and then its "(" (`yaml_free(void *ptr)`). A
// macro call above such a line is the function's result type
// (`YAML_DECLARE(void *)`, which libraries define to the type with their
// export marks); C declares nothing at file level with no type.
bool typeless_declarator_follows(std::string_view text, std::size_t at) {
  for (std::size_t line = line_end(text, at) + 1; line < text.size(); line = line_end(text, line) + 1) {
    if (trimmed_line(text, line).empty()) continue;
    std::size_t end = line;
    while (end < text.size() && is_identifier_byte(text[end])) ++end;
    if (end == line || (text[line] >= '0' && text[line] <= '9')) return false;
    // A name of capitals is another macro's call (`RAPIDJSON_DIAG_OFF(x)`
    // in a row of them), no function's.
    const std::string_view name = text.substr(line, end - line);
    if (std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return false;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
    if (end >= text.size() || text[end] != '(') return false;
    // A declarator's parameters end in its body or its ";": another call
    // of a macro alone on its line (`module_exit(f)` under `module_init(g)`)
    // is no declarator.
    const std::size_t close = arguments_end(text, end);
    const std::size_t after = close == std::string_view::npos ? close : skip_spaces(text, close + 1);
    return after < text.size() && (text[after] == '{' || text[after] == ';');
  }
  return false;
}

// Whether the text between a macro call's parentheses can be a type: words,
// stars and blanks (`void`, `const char *`, `struct x *`), nothing else.
bool reads_as_a_type(std::string_view argument) {
  bool word = false;
  for (char c : argument) {
    if (!word && c >= '0' && c <= '9') return false;
    if (is_identifier_byte(c)) {
      word = true;
    } else if (!(c == '*' || is_space(c))) {
      return false;
    }
  }
  return word;
}

}  // namespace

std::optional<std::string> blank_file_level_macro_calls(std::string_view source) {
  std::optional<std::string> out;
  std::size_t previous_call_end = std::string_view::npos;
  std::size_t next = 0;
  for (std::size_t line = 0; line < source.size(); line = next) {
    next = line_end(source, line) + 1;
    std::size_t open = line;
    while (open < source.size() && is_identifier_byte(source[open])) ++open;
    if (open == line || (source[line] >= '0' && source[line] <= '9')) continue;
    while (open < source.size() && (source[open] == ' ' || source[open] == '\t')) ++open;
    if (open >= source.size() || source[open] != '(') continue;
    const std::size_t close = arguments_end(source, open);
    if (close == std::string_view::npos || !rest_of_line_is_blank(source, close + 1)) continue;
    if (!follows_a_finished_line(source, line, previous_call_end) ||
        !(declaration_follows(source, close) || directive_follows(source, close)))
      continue;
    if (!out) out.emplace(source);
    // A result type's macro keeps its argument, the type the grammar needs
    // before the declarator below; any other call goes whole.
    const bool result_type =
        reads_as_a_type(source.substr(open + 1, close - open - 1)) && typeless_declarator_follows(source, close);
    // Line breaks stay, so rows do not move.
    for (std::size_t i = line; i <= close; ++i)
      if ((*out)[i] != '\n' && (*out)[i] != '\r' && !(result_type && i > open && i < close)) (*out)[i] = ' ';
    previous_call_end = close;
    next = line_end(source, close) + 1;
  }
  return out;
}

namespace {

// Words that stand before a type and are no type themselves.
bool is_specifier_word(std::string_view word) {
  static constexpr std::array<std::string_view, 16> kSpecifiers = {
      "static", "inline", "extern", "const",   "volatile", "register", "unsigned",  "signed",
      "long",   "short",  "struct", "union",   "enum",     "typedef",  "__inline", "__inline__"};
  for (std::string_view specifier : kSpecifiers)
    if (word == specifier) return true;
  return false;
}

// Attribute macros without underscores that headers define for function
// heads (`static noinline depot_stack_handle_t f(`): the grammar reads the
// word as the return type and loses the definition when a type follows.
bool is_bare_attribute_word(std::string_view word) {
  static constexpr std::array<std::string_view, 6> kWords = {"noinline", "notrace", "asmlinkage", "noinstr",
                                                             "nokprobe_inline", "noinline_for_stack"};
  for (std::string_view known : kWords)
    if (word == known) return true;
  return false;
}

struct HeadToken {
  std::size_t start = 0, end = 0;
  bool star = false;
};

// The words and stars of a definition's head that begins at `line` (at the
// left margin) up to the "(" after its name; none when the line holds
// anything else first (a label, an assignment, a directive, a statement).
std::vector<HeadToken> head_tokens(std::string_view text, std::size_t line) {
  constexpr std::size_t kMaxHead = 240;
  std::vector<HeadToken> tokens;
  std::size_t at = line;
  while (at < text.size() && at - line < kMaxHead) {
    const char c = text[at];
    if (is_space(c)) {
      ++at;
    } else if (c == '*') {
      tokens.push_back({at, at + 1, true});
      ++at;
    } else if (c == '(') {
      if (tokens.size() < 2 || tokens.back().star) break;
      return tokens;
    } else if (is_identifier_byte(c) && !(c >= '0' && c <= '9')) {
      std::size_t end = at;
      while (end < text.size() && is_identifier_byte(text[end])) ++end;
      tokens.push_back({at, end, false});
      at = end;
    } else {
      break;
    }
  }
  return {};
}

}  // namespace

std::optional<std::string> blank_bare_attribute_words(std::string_view source) {
  std::optional<std::string> out;
  for (std::size_t line = 0; line < source.size(); line = line_end(source, line) + 1) {
    const char first = source[line];
    if (!is_identifier_byte(first) || (first >= '0' && first <= '9')) continue;
    std::vector<HeadToken> tokens = head_tokens(source, line);
    if (tokens.empty()) continue;
    auto word = [&](std::size_t i) { return source.substr(tokens[i].start, tokens[i].end - tokens[i].start); };
    const std::size_t name = tokens.size() - 1;
    bool type_before = false;
    for (std::size_t i = 0; i < name; ++i) {
      const std::string_view text = tokens[i].star ? std::string_view() : word(i);
      const bool attribute_like =
          !tokens[i].star && ((text.starts_with("__") && !is_grammar_keyword_macro(text)) || is_bare_attribute_word(text));
      // Right before the name, after a type or a star: `void __init f(`,
      // `pte_t * __meminit g(`. Before a type of a plain name, after no
      // type: `static __always_inline void f(`.
      bool type_after = false;
      for (std::size_t k = i + 1; k < name && !type_after; ++k)
        type_after = !tokens[k].star && !word(k).starts_with("__") && !is_specifier_word(word(k));
      const bool blank = attribute_like && ((i + 1 == name && type_before) || (!type_before && type_after));
      if (blank) {
        if (!out) out.emplace(source);
        for (std::size_t b = tokens[i].start; b < tokens[i].end; ++b) (*out)[b] = ' ';
        continue;
      }
      if (tokens[i].star || !is_specifier_word(text)) type_before = true;
    }
  }
  return out;
}

namespace {

// A macro word (`is_macro_word`), or one a library names after itself, its prefix in mixed
// case, ending in `_API` or `_EXPORT` (POCO's `Foundation_API`,
// `CppUnit_API`). Another word of mixed case before a name is more likely
// a type (`struct Point p{1, 2};` declares a variable).
bool is_export_macro_word(std::string_view word) {
  for (std::string_view suffix : {std::string_view("_API"), std::string_view("_EXPORT")})
    if (word.size() > suffix.size() && word.ends_with(suffix) && word[0] >= 'A' && word[0] <= 'Z' &&
        std::ranges::all_of(word, [](char c) { return is_identifier_byte(c); }))
      return true;
  return is_macro_word(word);
}

std::size_t identifier_end(std::string_view text, std::size_t at) {
  while (at < text.size() && is_identifier_byte(text[at])) ++at;
  return at;
}

}  // namespace

namespace {

// Where the macro word after a class's name ends (`class ipc_connecter_t
// ZMQ_FINAL : public stream_connecter_base_t`, libraries spelling `final`
// for compilers older than C++11), when a word of capitals other than
// `final` stands there and the body or the bases follow it; npos
// otherwise. Two names in a row before a body or bases are never C++
// without a macro.
std::size_t macro_after_class_name_end(std::string_view source, std::size_t name_end, std::size_t& macro) {
  macro = skip_spaces(source, name_end);
  if (macro == name_end) return std::string_view::npos;
  const std::size_t macro_end = identifier_end(source, macro);
  if (macro_end == macro || !is_macro_word(source.substr(macro, macro_end - macro)) ||
      !type_head_follows(source, macro_end))
    return std::string_view::npos;
  return macro_end;
}

void blank_span(std::optional<std::string>& out, std::string_view source, std::size_t from, std::size_t to) {
  if (!out) out.emplace(source);
  for (std::size_t i = from; i < to; ++i) (*out)[i] = ' ';
}

}  // namespace

std::optional<std::string> blank_class_head_macros(std::string_view source) {
  std::optional<std::string> out;
  for (std::string_view keyword : {std::string_view("class"), std::string_view("struct")}) {
    for (std::size_t at = source.find(keyword); at != std::string_view::npos; at = source.find(keyword, at + 1)) {
      if (at > 0 && is_identifier_byte(source[at - 1])) continue;
      const std::size_t after = at + keyword.size();
      if (after >= source.size() || !is_space(source[after])) continue;
      const std::size_t first = skip_spaces(source, after);
      const std::size_t first_end = identifier_end(source, first);
      if (first_end == first || (source[first] >= '0' && source[first] <= '9') || in_preprocessor_line(source, at)) continue;
      std::size_t name_end = first_end;
      if (is_export_macro_word(source.substr(first, first_end - first))) {
        const std::size_t name = skip_spaces(source, first_end);
        const std::size_t second_end = identifier_end(source, name);
        // `class NAME final {`: NAME is the class. Only a class's head
        // (`class EXPORT Name;` declares and the grammar's error there
        // costs nothing).
        if (name != first_end && second_end != name && !(source[name] >= '0' && source[name] <= '9') &&
            source.substr(name, second_end - name) != "final" && type_head_follows(source, second_end)) {
          blank_span(out, source, first, first_end);
          continue;
        }
        if (name != first_end && second_end != name && !(source[name] >= '0' && source[name] <= '9') &&
            source.substr(name, second_end - name) != "final") {
          // `class EXPORT Name MACRO : Base`: the name's macro goes too.
          std::size_t macro = 0;
          const std::size_t macro_end = macro_after_class_name_end(source, second_end, macro);
          if (macro_end != std::string_view::npos) {
            blank_span(out, source, first, first_end);
            blank_span(out, source, macro, macro_end);
          }
          continue;
        }
      }
      std::size_t macro = 0;
      const std::size_t macro_end = macro_after_class_name_end(source, name_end, macro);
      if (macro_end != std::string_view::npos && source.substr(macro, macro_end - macro) != "final")
        blank_span(out, source, macro, macro_end);
    }
  }
  return out;
}

namespace {

bool is_word_in(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::ranges::find(words, word) != words.end();
}

// The word that ends right before `end` (white space skipped), empty when
// another character stands there; `start` is where it begins.
std::string_view word_before(std::string_view text, std::size_t end, std::size_t& start) {
  while (end > 0 && is_space(text[end - 1])) --end;
  start = end;
  while (start > 0 && is_identifier_byte(text[start - 1])) --start;
  return text.substr(start, end - start);
}

// Where the parenthesis that closes at `close` opens (nested ones
// counted, within kMaxArguments); npos when it does not.
std::size_t opening_parenthesis(std::string_view text, std::size_t close) {
  int depth = 0;
  for (std::size_t at = close + 1; at-- > 0 && close - at <= kMaxArguments;) {
    if (text[at] == ')') ++depth;
    if (text[at] == '(' && --depth == 0) return at;
    if (text[at] == ';' || text[at] == '{' || text[at] == '}') return std::string_view::npos;
  }
  return std::string_view::npos;
}

// Whether an annotation macro at `at` stands after a declarator: after a
// parameter list's ")" (and qualifiers such as `const`) that follows a
// name, never a condition's (`if (x) LOG(y);`); or after a declared name
// that follows a type (`Version* current_ GUARDED_BY(mu_);`), never after
// a keyword (`return CHECK(x);`) or a specifier (`static DEFINE_LOCK(l);`),
// and then only with `arguments` that are no parameter list (`static int
// MAX(int a, int b);` is a function of that name).
bool after_declarator(std::string_view text, std::size_t at, std::string_view arguments) {
  std::size_t start = at;
  std::string_view word = word_before(text, at, start);
  bool qualified = false;
  while (is_word_in(word, {"const", "override", "final", "noexcept", "volatile"})) {
    word = word_before(text, start, start);
    qualified = true;
  }
  if (word.empty()) {
    if (start == 0 || text[start - 1] != ')') return false;
    const std::size_t open = opening_parenthesis(text, start - 1);
    if (open == std::string_view::npos) return false;
    std::size_t name_start = open;
    const std::string_view name = word_before(text, open, name_start);
    return !name.empty() && !(name[0] >= '0' && name[0] <= '9') &&
           !is_word_in(name, {"if", "while", "for", "switch", "catch", "return", "sizeof", "decltype", "alignof",
                              "defined", "noexcept", "throw", "assert"});
  }
  if (qualified || (word[0] >= '0' && word[0] <= '9')) return false;
  if (skip_spaces(arguments, 0) == arguments.size() || reads_as_parameter_list(arguments)) return false;
  if (is_word_in(word, {"return", "case", "else", "do", "throw", "new", "delete", "goto", "sizeof", "co_return",
                        "co_await", "co_yield", "static", "extern", "inline", "const", "volatile", "unsigned",
                        "signed", "struct", "union", "enum", "class", "typedef", "register", "mutable", "constexpr",
                        "thread_local", "virtual", "explicit", "friend", "public", "private", "protected", "using",
                        "namespace", "operator", "template", "typename", "auto", "void"}))
    return false;
  // The name follows a type: a word, a pointer or reference, a template's
  // arguments.
  std::size_t type_end = start;
  while (type_end > 0 && is_space(text[type_end - 1])) --type_end;
  if (type_end == 0) return false;
  const char before = text[type_end - 1];
  return before == '*' || before == '&' || before == '>' || is_identifier_byte(before);
}

}  // namespace

std::optional<std::string> blank_annotation_macros(std::string_view source) {
  std::optional<std::string> out;
  for (std::size_t at = 0; at < source.size();) {
    if (!(source[at] >= 'A' && source[at] <= 'Z') || (at > 0 && is_identifier_byte(source[at - 1]))) {
      ++at;
      continue;
    }
    const std::size_t end = identifier_end(source, at);
    const std::string_view word = source.substr(at, end - at);
    const std::size_t open = skip_spaces(source, end);
    if (!is_macro_word(word) || open >= source.size() || source[open] != '(') {
      at = end;
      continue;
    }
    std::size_t close = open + 1;
    int depth = 1;
    for (; close < source.size() && close - open <= kMaxArguments; ++close) {
      const char c = source[close];
      if (c == ';' || c == '{' || c == '}') break;
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) break;
    }
    if (close >= source.size() || source[close] != ')' || depth != 0) {
      at = end;
      continue;
    }
    // What follows is the rest of a declaration: its body, its end, an
    // initialiser, the next declarator, a constructor's initialisers, or
    // more annotations.
    const std::size_t next = skip_spaces(source, close + 1);
    const bool declaration_goes_on =
        next < source.size() && (source[next] == '{' || source[next] == ';' || source[next] == '=' ||
                                 source[next] == ',' || (source[next] == ':' && source.substr(next, 2) != "::") ||
                                 (source[next] >= 'A' && source[next] <= 'Z') || source.substr(next, 5) == "const" ||
                                 source.substr(next, 8) == "override");
    // (A directive's line ends no declarator: `#define PN(F) f(m, F)` in
    // a body, then `PN(v->a);`, is a call of the macro just defined.)
    std::size_t before = at;
    while (before > 0 && is_space(source[before - 1])) --before;
    if (!declaration_goes_on || !after_declarator(source, at, source.substr(open + 1, close - open - 1)) ||
        in_preprocessor_line(source, at) || (before > 0 && in_preprocessor_line(source, before - 1))) {
      at = end;
      continue;
    }
    if (!out) out.emplace(source);
    for (std::size_t i = at; i <= close; ++i)
      if ((*out)[i] != '\n' && (*out)[i] != '\r') (*out)[i] = ' ';
    at = close + 1;
  }
  return out;
}

namespace {

// The checker's annotations of address spaces and conversions, which the
// kernel's compiler_types.h defines as nothing for the compiler.
bool is_checker_annotation(std::string_view word) {
  static constexpr std::array<std::string_view, 11> kWords = {"__user",  "__kernel", "__iomem",   "__percpu",
                                                              "__rcu",   "__force",  "__nocast",  "__safe",
                                                              "__private", "__bitwise", "__pmem"};
  return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

// Whether text[open..close] is a cast's parenthesis: words and stars only
// inside, and an operand after it.
bool is_cast(std::string_view text, std::size_t open, std::size_t close) {
  for (std::size_t i = open + 1; i < close; ++i)
    if (!is_identifier_byte(text[i]) && !is_space(text[i]) && text[i] != '*') return false;
  const std::size_t next = skip_spaces(text, close + 1);
  if (next >= text.size()) return false;
  const char c = text[next];
  return is_identifier_byte(c) || c == '(' || c == '&' || c == '*' || c == '-' || c == '!' || c == '~' ||
         c == '"' || c == '\'';
}

}  // namespace

std::optional<std::string> blank_cast_annotations(std::string_view source) {
  std::optional<std::string> out;
  for (std::size_t at = source.find("__"); at != std::string_view::npos; at = source.find("__", at + 2)) {
    if (at > 0 && is_identifier_byte(source[at - 1])) continue;
    std::size_t end = at;
    while (end < source.size() && is_identifier_byte(source[end])) ++end;
    if (!is_checker_annotation(source.substr(at, end - at))) continue;
    std::size_t open = at;
    while (open > 0 && (is_identifier_byte(source[open - 1]) || is_space(source[open - 1]) || source[open - 1] == '*'))
      --open;
    std::size_t close = end;
    while (close < source.size() && (is_identifier_byte(source[close]) || is_space(source[close]) || source[close] == '*'))
      ++close;
    if (open == 0 || source[open - 1] != '(' || close >= source.size() || source[close] != ')' ||
        !is_cast(source, open - 1, close))
      continue;
    if (!out) out.emplace(source);
    for (std::size_t b = at; b < end; ++b) (*out)[b] = ' ';
    at = end - 2;
  }
  return out;
}

std::optional<std::string> unwrap_class_keyword_macros(std::string_view source) {
  std::optional<std::string> out;
  for (std::string_view keyword : {std::string_view("class"), std::string_view("struct"), std::string_view("union")}) {
    for (std::size_t at = source.find(keyword); at != std::string_view::npos; at = source.find(keyword, at + 1)) {
      const std::size_t after = at + keyword.size();
      if (after >= source.size() || is_identifier_byte(source[after])) continue;
      // `NAME(` right before the keyword, spaces allowed inside.
      std::size_t open = at;
      while (open > 0 && is_space(source[open - 1])) --open;
      if (open == 0 || source[open - 1] != '(') continue;
      --open;
      std::size_t macro = open;
      while (macro > 0 && is_identifier_byte(source[macro - 1])) --macro;
      if (!is_macro_word(source.substr(macro, open - macro))) continue;
      if (macro > 0 && !is_space(source[macro - 1]) && source[macro - 1] != ';' && source[macro - 1] != '}' &&
          source[macro - 1] != '{')
        continue;
      const std::size_t close = skip_spaces(source, after);
      if (close >= source.size() || source[close] != ')') continue;
      const std::size_t name = skip_spaces(source, close + 1);
      const std::size_t name_end = identifier_end(source, name);
      if (name_end == name || (source[name] >= '0' && source[name] <= '9')) continue;
      if (!type_head_follows(source, name_end) || in_preprocessor_line(source, at)) continue;
      if (!out) out.emplace(source);
      for (std::size_t i = macro; i < at; ++i)
        if (!is_space((*out)[i])) (*out)[i] = ' ';
      (*out)[close] = ' ';
    }
  }
  return out;
}

std::optional<std::string> c_source_for_grammar(std::string_view written, Language language) {
  // (C++'s own rewrites come first: the macro rules below read `try` and
  // `catch` as the keywords they are.)
  // (A macro wrapping a class's keyword goes first: the file-level rule
  // below would take `ATTRIBUTE_ALIGNED16(class)` alone on its line for a
  // macro call and blank the keyword with it.)
  // (A class's or a block's head each branch of a conditional writes goes
  // first of all: the unwrapping needs the body right after the head it keeps.)
  // (Comments a directive goes on after go first of all: every pass after
  // reads where a directive ends.)
  std::optional<std::string> one_head = blank_comments_inside_directives(written);
  if (one_head) written = *one_head;
  if (std::optional<std::string> commas = blank_trailing_argument_commas(written)) {
    one_head = std::move(commas);
    written = *one_head;
  }
  if (std::optional<std::string> runs = end_statement_macro_runs(written)) {
    one_head = std::move(runs);
    written = *one_head;
  }
  if (std::optional<std::string> tables = blank_macro_declarator_arguments(written)) {
    one_head = std::move(tables);
    written = *one_head;
  }
  if (std::optional<std::string> twin_class_heads = blank_twin_class_heads(written)) {
    one_head = std::move(twin_class_heads);
    written = *one_head;
  }
  if (std::optional<std::string> one_block_head = blank_twin_block_heads(written)) {
    one_head = std::move(one_block_head);
    written = *one_head;
  }
  std::optional<std::string> unwrapped = unwrap_class_keyword_macros(written);
  if (!unwrapped && one_head) unwrapped = one_head;
  const std::string_view plain = unwrapped ? std::string_view(*unwrapped) : written;
  std::optional<std::string> cpp = language == Language::Cpp ? rewrite_cpp_for_grammar(plain) : std::nullopt;
  if (!cpp && unwrapped) cpp = unwrapped;
  const std::string_view source = cpp ? std::string_view(*cpp) : plain;
  std::optional<std::string> calls = blank_file_level_macro_calls(source);
  const std::string_view unmacroed = calls ? std::string_view(*calls) : source;
  std::optional<std::string> blanked = blank_attribute_macros(unmacroed);
  if (blanked) calls = std::move(blanked);
  std::optional<std::string> trailing = blank_trailing_attribute_macros(calls ? std::string_view(*calls) : source);
  if (trailing) calls = std::move(trailing);
  std::optional<std::string> type_heads = blank_type_head_attribute_macros(calls ? std::string_view(*calls) : source);
  if (type_heads) calls = std::move(type_heads);
  std::optional<std::string> bare = blank_bare_attribute_words(calls ? std::string_view(*calls) : source);
  if (bare) calls = std::move(bare);
  std::optional<std::string> looped =
      loop_macros_as_while(calls ? std::string_view(*calls) : source, language == Language::C);
  if (looped) calls = std::move(looped);
  std::optional<std::string> classes = blank_class_head_macros(calls ? std::string_view(*calls) : source);
  if (classes) calls = std::move(classes);
  if (language == Language::Cpp) {
    std::optional<std::string> members = blank_class_member_macros(calls ? std::string_view(*calls) : source);
    if (members) calls = std::move(members);
  }
  std::optional<std::string> annotations = blank_annotation_macros(calls ? std::string_view(*calls) : source);
  if (annotations) calls = std::move(annotations);
  std::optional<std::string> words = blank_head_macro_words(calls ? std::string_view(*calls) : source,
                                                                  language == Language::Cpp);
  if (words) calls = std::move(words);
  std::optional<std::string> casts = blank_cast_annotations(calls ? std::string_view(*calls) : source);
  if (casts) calls = std::move(casts);
  std::optional<std::string> bodies = blank_defines_before_bodies(calls ? std::string_view(*calls) : source);
  if (bodies) calls = std::move(bodies);
  std::optional<std::string> heads = blank_block_head_directives(calls ? std::string_view(*calls) : source);
  if (heads) calls = std::move(heads);
  std::optional<std::string> split = blank_split_block_directives(calls ? std::string_view(*calls) : source);
  if (split) return split;
  return calls ? calls : cpp;
}

}  // namespace parser
