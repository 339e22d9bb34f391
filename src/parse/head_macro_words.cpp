// Blanking macro words in function heads; see head_macro_words.h.
#include "parse/head_macro_words.h"

#include "parse/code_bytes.h"
#include "parse/macro_words.h"

#include <array>
#include <vector>

namespace parser {
namespace {

bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Whether the line holding `at` is a directive (a macro's body is none of
// the grammar's declarations).
bool on_directive_line(std::string_view text, std::size_t at) {
  const std::size_t before = text.rfind('\n', at);
  const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
  std::size_t first = start;
  while (first < at && (text[first] == ' ' || text[first] == '\t')) ++first;
  // A line after one ending with a backslash continues it.
  return text[first] == '#' || (start > 1 && text[start - 2] == '\\');
}

// Words that stand in a head and are no type.
bool is_specifier(std::string_view word) {
  static constexpr std::array<std::string_view, 12> kWords = {
      "static", "inline", "extern", "constexpr", "consteval", "virtual", "explicit", "friend",
      "const",  "volatile", "typename", "template"};
  for (std::string_view known : kWords)
    if (word == known) return true;
  return false;
}

bool is_tag_keyword(std::string_view word) {
  return word == "struct" || word == "union" || word == "enum" || word == "class";
}

struct Word {
  std::size_t start = 0, end = 0;
  bool qualifies = false;  // followed by `::` or `<`: part of a longer name
  bool qualified = false;  // after `::`
};

// The words of a head that begins at `line` (at the left margin) up to
// the "(" of its parameter list; none when anything else comes first (an
// assignment, a statement, a directive, a string) or the head runs long.
std::vector<Word> head_words(std::string_view text, std::size_t line, std::size_t& open) {
  constexpr std::size_t kMaxHead = 300;
  std::vector<Word> words;
  int angles = 0;
  bool after_colons = false;
  for (std::size_t at = line; at < text.size() && at - line < kMaxHead;) {
    const char c = text[at];
    if (is_space(c) || c == '*' || c == '&' || c == '~' || c == ',') {
      if (c == ',' && angles == 0) return {};
      ++at;
    } else if (c == '<') {
      ++angles;
      if (!words.empty()) words.back().qualifies = true;
      ++at;
    } else if (c == '>') {
      if (angles == 0) return {};
      --angles;
      ++at;
    } else if (c == ':' && at + 1 < text.size() && text[at + 1] == ':') {
      if (!words.empty() && angles == 0) words.back().qualifies = true;
      after_colons = true;
      at += 2;
      continue;
    } else if (c == '(' && angles == 0) {
      open = at;
      return words;
    } else if (angles > 0 && c >= '0' && c <= '9') {
      ++at;  // a template's value argument (`vec<4, bool, Q>`)
    } else if (is_identifier_byte(c) && !(c >= '0' && c <= '9')) {
      std::size_t end = at;
      while (end < text.size() && is_identifier_byte(text[end])) ++end;
      // Words inside template arguments are no part of the head's own.
      if (angles == 0) words.push_back({at, end, false, after_colons});
      at = end;
    } else {
      return {};
    }
    after_colons = false;
  }
  return {};
}

// The words before the function's name: the name is the last word, with
// the words qualifying it (`ns::Class<T>::name`) before it.
std::size_t name_start(const std::vector<Word>& words) {
  std::size_t first = words.size() - 1;
  while (first > 0 && words[first].qualified && words[first - 1].qualifies) --first;
  return first;
}

void blank(std::optional<std::string>& out, std::string_view source, std::size_t start, std::size_t end) {
  if (!out) out.emplace(source);
  for (std::size_t i = start; i < end; ++i) (*out)[i] = ' ';
}

// Whether the parameter list opened at `open` is followed by a body: its
// ")" then words (`const`, `noexcept`, a macro) and "{". No statement
// inside a function's body is so written; a definition indented inside a
// namespace is.
bool body_follows_list(std::string_view text, const CodeBytes& code, std::size_t open) {
  constexpr std::size_t kMaxParameters = 600;
  int depth = 0;
  std::size_t at = open;
  for (; at < text.size() && at - open <= kMaxParameters; ++at) {
    if (!code[at]) continue;
    if (text[at] == '(') ++depth;
    else if (text[at] == ')' && --depth == 0) break;
    else if (text[at] == ';' || text[at] == '{' || text[at] == '}') return false;
  }
  if (at >= text.size() || text[at] != ')') return false;
  for (++at; at < text.size(); ++at) {
    if (!code[at] || is_space(text[at]) || is_identifier_byte(text[at])) continue;
    return text[at] == '{';
  }
  return false;
}

// C and C++ keywords that begin a statement or a declaration of another
// kind, or name a built-in type: never a macro standing before a head.
bool is_keyword(std::string_view word) {
  static constexpr std::string_view kWords[] = {
      "return",   "delete",    "new",       "throw",    "case",     "goto",          "else",    "do",
      "co_return", "co_await", "co_yield",  "sizeof",   "typedef",  "using",         "namespace", "operator",
      "decltype", "auto",      "void",      "bool",     "char",     "short",         "int",     "long",
      "float",    "double",    "signed",    "unsigned", "wchar_t",  "char8_t",       "char16_t", "char32_t",
      "register", "mutable",   "thread_local", "noexcept", "static_assert", "asm", "export", "concept",
      "requires"};
  for (std::string_view known : kWords)
    if (word == known) return true;
  return is_tag_keyword(word);
}

// Lower-case macros before a definition's type (`simdjson_inline
// simdjson_result<size_t> array::count_elements() & noexcept {`,
// `simdjson_warn_unused simdjson_inline error_code document::get()`):
// two plain names before a type are never C++ without a macro, and the
// grammar takes the first for the type and the type for the function's
// name, or glues the type's arguments to the name, so the method loses
// its class. Each plain word before the one type (a name, qualified or
// with template arguments, right before the function's name) is blanked,
// as is one before a constructor's qualified name (`simdjson_inline
// array::array(`); a head with a tag or another keyword among
// those words, or with no type after them, stays; specifiers among them
// (`static`, `inline`) stay as they are.
void blank_plain_leading_macros(std::string_view source, const std::vector<Word>& words, std::size_t name,
                                bool constructor, std::optional<std::string>& out) {
  auto text = [&](std::size_t i) { return source.substr(words[i].start, words[i].end - words[i].start); };
  // The type: the chain of words right before the name (`std::string`,
  // `simdjson_result<size_t>`, whose arguments are no words of the head).
  std::size_t type = name;
  if (!constructor) {
    if (name == 0) return;
    type = name - 1;
    while (type > 0 && words[type].qualified && words[type - 1].qualifies) --type;
    if (is_keyword(text(type)) || is_specifier(text(type)) || is_macro_word(text(type))) return;
  }
  bool plain = false;
  for (std::size_t i = 0; i < type; ++i) {
    if (words[i].qualifies || words[i].qualified || is_keyword(text(i)) || is_macro_word(text(i)) ||
        text(i).starts_with("__"))
      return;
    plain = plain || !is_specifier(text(i));
  }
  if (!plain) return;
  for (std::size_t i = 0; i < type; ++i)
    if (!is_specifier(text(i))) blank(out, source, words[i].start, words[i].end);
}

void blank_leading_words(std::string_view source, const CodeBytes& code, bool indented_definitions,
                         std::optional<std::string>& out) {
  for (std::size_t line = 0; line < source.size();) {
    const std::size_t line_end = std::min(source.find('\n', line), source.size());
    std::size_t head = line;
    if (indented_definitions)
      while (head < line_end && (source[head] == ' ' || source[head] == '\t')) ++head;
    const char first = head < line_end ? source[head] : '\n';
    if (head < line_end && code[head] && is_identifier_byte(first) && !(first >= '0' && first <= '9') &&
        !on_directive_line(source, head)) {
      std::size_t open = 0;
      const std::vector<Word> words = head_words(source, head, open);
      if (words.size() >= 3 && code[open] && (head == line || body_follows_list(source, code, open))) {
        auto text = [&](std::size_t i) { return source.substr(words[i].start, words[i].end - words[i].start); };
        // A type word of another kind: no specifier, no macro word.
        auto plain_type = [&](std::size_t i) {
          return !is_specifier(text(i)) && !is_tag_keyword(text(i)) && !is_macro_word(text(i));
        };
        const std::size_t name = name_start(words);
        // A constructor (`Class<T>::Class(`) has no return type: a macro
        // word before it is no type either.
        const bool constructor = words.size() - name >= 2 && text(words.size() - 1) == text(words.size() - 2);
        for (std::size_t i = 0; i < name; ++i) {
          if (!is_macro_word(text(i)) || words[i].qualifies || words[i].qualified) continue;
          if (i > 0 && is_tag_keyword(text(i - 1))) continue;  // `struct FOO *get(`: FOO is the type
          bool type_after = false, type_before = false;
          for (std::size_t k = i + 1; k < name; ++k) type_after = type_after || plain_type(k);
          for (std::size_t k = 0; k < i; ++k) type_before = type_before || plain_type(k);
          // Before the type (`SPDLOG_INLINE void f(`), or right before the
          // name after one (`void SPDLOG_INLINE f(`).
          if (type_after || (i + 1 == name && (type_before || constructor)))
            blank(out, source, words[i].start, words[i].end);
        }
        if (indented_definitions) blank_plain_leading_macros(source, words, name, constructor, out);
      }
    }
    line = line_end + 1;
  }
}

// The word ending right before `end` (white space skipped).
std::string_view word_before(std::string_view text, std::size_t end) {
  while (end > 0 && is_space(text[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && is_identifier_byte(text[start - 1])) --start;
  return text.substr(start, end - start);
}

// Whether the ")" at `close` ends a parameter list: its "(" follows a
// name that is no keyword (`if (x) BREAK;` stays).
bool closes_parameters(std::string_view text, std::size_t close) {
  constexpr std::size_t kMaxParameters = 600;
  int depth = 0;
  for (std::size_t at = close + 1; at-- > 0 && close - at <= kMaxParameters;) {
    if (text[at] == ')') ++depth;
    if (text[at] == ';' || text[at] == '{' || text[at] == '}') return false;
    if (text[at] == '(' && --depth == 0) {
      const std::string_view name = word_before(text, at);
      static constexpr std::array<std::string_view, 13> kKeywords = {
          "if", "while", "for", "switch", "catch", "return", "sizeof", "decltype", "alignof", "defined",
          "noexcept", "throw", "assert"};
      if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
      for (std::string_view keyword : kKeywords)
        if (name == keyword) return false;
      return true;
    }
  }
  return false;
}

void blank_trailing_words(std::string_view source, const CodeBytes& code, std::optional<std::string>& out) {
  for (std::size_t at = 0; at < source.size(); ++at) {
    if (source[at] != ')' || !code[at]) continue;
    std::size_t word = at + 1;
    while (word < source.size() && (source[word] == ' ' || source[word] == '\t')) ++word;
    std::size_t end = word;
    while (end < source.size() && is_identifier_byte(source[end])) ++end;
    if (end == word || !is_macro_word(source.substr(word, end - word))) continue;
    // Comments between are skipped; a directive after the word is the
    // head's `#if` twin (`#else` and the other head, the one body after).
    std::size_t next = end;
    while (next < source.size() && (is_space(source[next]) || !code[next])) ++next;
    if (next >= source.size()) continue;
    const std::string_view rest = source.substr(next);
    const bool goes_on = rest[0] == '{' || rest[0] == ';' || rest[0] == '=' || rest[0] == '#' ||
                         (rest[0] == ':' && !rest.starts_with("::")) || rest.starts_with("->") ||
                         rest.starts_with("const") || rest.starts_with("override") || rest.starts_with("final");
    if (!goes_on || !closes_parameters(source, at) || on_directive_line(source, at)) continue;
    blank(out, source, word, end);
  }
}

bool base_trimmed_empty(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return is_space(c); });
}

// Whether only a directive, or nothing, follows `at`: the next code byte
// (comments and blanks aside) begins a `#` line, or there is none.
bool directive_or_end_follows(std::string_view source, const CodeBytes& code, std::size_t at) {
  for (; at < source.size(); ++at) {
    if (!code[at] || is_space(source[at])) continue;
    return source[at] == '#';
  }
  return true;
}

// A line that is one macro word opening or closing a namespace defined in
// another header (`MUP_NAMESPACE_START`, `FMT_END_NAMESPACE`): the grammar
// takes the word for the type of the class or function below it and loses
// that definition, or the class's bases. So is a macro word of capitals and
// underscores alone at the left margin before a directive or the file's
// end (`RAPIDJSON_DIAG_POP` above the closing `#endif` of a header's
// guard, a pragma's stand-in): nothing can follow it to make it a
// declaration, and the grammar's recovery from it takes the classes
// before it with it.
void blank_namespace_lines(std::string_view source, const CodeBytes& code, std::optional<std::string>& out) {
  for (std::size_t start = 0; start < source.size();) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::size_t word = start;
    while (word < end && (source[word] == ' ' || source[word] == '\t')) ++word;
    std::size_t after = word;
    while (after < end && is_identifier_byte(source[after])) ++after;
    std::size_t rest = after;
    while (rest < end && (source[rest] == ' ' || source[rest] == '\t' || source[rest] == '\r' || source[rest] == ';'))
      ++rest;
    const std::string_view name = source.substr(word, after - word);
    const bool alone = rest == end || (rest < end && !code[rest]);
    const bool opens_or_closes = name.find("NAMESPACE") != std::string_view::npos;
    const bool before_a_directive = word == start && name.find('_') != std::string_view::npos &&
                                    source.substr(after, end - after).find(';') == std::string_view::npos &&
                                    directive_or_end_follows(source, code, end);
    if (after > word && code[word] && alone && is_macro_word(name) && (opens_or_closes || before_a_directive) &&
        !on_directive_line(source, word))
      blank(out, source, word, after);
    start = end + 1;
  }
}

// Where the parenthesis opened at `open` closes; npos when it does not.
std::size_t closing_parenthesis(std::string_view source, std::size_t open) {
  int depth = 0;
  for (std::size_t at = open; at < source.size(); ++at) {
    if (source[at] == '(') ++depth;
    if (source[at] == ')' && --depth == 0) return at;
  }
  return std::string_view::npos;
}

// A head's result type that a macro chooses by a condition, every argument
// in parentheses and the type last (`RAPIDJSON_DISABLEIF_RETURN((
// internal::IsPointer<T>), (GenericValue&)) operator=(T value)`, a
// library's stand-in for `enable_if`): the grammar reads the macro as a
// declarator of its own, and its recovery closes the class early and
// loses the methods after it. Only the type in the last parenthesis stays.
void blank_conditional_result_macros(std::string_view source, const CodeBytes& code,
                                     std::optional<std::string>& out) {
  for (std::size_t at = 0; at < source.size(); ++at) {
    if (!code[at] || !(source[at] >= 'A' && source[at] <= 'Z') || (at > 0 && is_identifier_byte(source[at - 1])))
      continue;
    std::size_t end = at;
    while (end < source.size() && is_identifier_byte(source[end])) ++end;
    const std::string_view name = source.substr(at, end - at);
    std::size_t open = end;
    while (open < source.size() && (source[open] == ' ' || source[open] == '\t')) ++open;
    std::size_t inner = open + 1;
    while (inner < source.size() && is_space(source[inner])) ++inner;
    if (!is_macro_word(name) || open >= source.size() || source[open] != '(' || inner >= source.size() ||
        source[inner] != '(' || on_directive_line(source, at)) {
      at = end;
      continue;
    }
    const std::size_t close = closing_parenthesis(source, open);
    if (close == std::string_view::npos) return;
    // Every argument a parenthesis of its own; the last one's span.
    std::size_t last_open = std::string_view::npos, last_close = std::string_view::npos;
    bool grouped = true;
    for (std::size_t arg = inner; arg < close;) {
      if (is_space(source[arg]) || source[arg] == ',') {
        ++arg;
        continue;
      }
      if (source[arg] != '(') {
        grouped = false;
        break;
      }
      last_open = arg;
      last_close = closing_parenthesis(source, arg);
      if (last_close == std::string_view::npos || last_close >= close) {
        grouped = false;
        break;
      }
      arg = last_close + 1;
    }
    std::size_t next = close + 1;
    while (next < source.size() && is_space(source[next])) ++next;
    const bool declarator_follows = next < source.size() && (is_identifier_byte(source[next]) || source[next] == '~') &&
                                    !(source[next] >= '0' && source[next] <= '9');
    if (grouped && last_open != inner && last_open != std::string_view::npos && declarator_follows) {
      blank(out, source, at, last_open + 1);
      blank(out, source, last_close, close + 1);
    }
    at = close;
  }
}

// An export mark before the type an alias names (c4core's `using substr =
// C4CORE_EXPORT basic_substring<char>;`): the grammar takes the macro for
// the type and the alias names nothing, so calls on objects of the alias
// find no class.
void blank_alias_marks(std::string_view source, const CodeBytes& code, std::optional<std::string>& out) {
  for (std::size_t at = source.find("using"); at != std::string_view::npos; at = source.find("using", at + 5)) {
    if (!code[at] || (at > 0 && is_identifier_byte(source[at - 1])) ||
        (at + 5 < source.size() && is_identifier_byte(source[at + 5])))
      continue;
    std::size_t name = at + 5;
    while (name < source.size() && (source[name] == ' ' || source[name] == '\t')) ++name;
    std::size_t name_end = name;
    while (name_end < source.size() && is_identifier_byte(source[name_end])) ++name_end;
    std::size_t equals = name_end;
    while (equals < source.size() && (source[equals] == ' ' || source[equals] == '\t')) ++equals;
    if (name_end == name || equals >= source.size() || source[equals] != '=') continue;
    std::size_t mark = equals + 1;
    while (mark < source.size() && (source[mark] == ' ' || source[mark] == '\t')) ++mark;
    std::size_t mark_end = mark;
    while (mark_end < source.size() && is_identifier_byte(source[mark_end])) ++mark_end;
    std::size_t type = mark_end;
    while (type < source.size() && (source[type] == ' ' || source[type] == '\t')) ++type;
    if (mark_end == mark || type == mark_end || type >= source.size() || !is_identifier_byte(source[type]) ||
        !is_macro_word(source.substr(mark, mark_end - mark)))
      continue;
    // (`using word = DWORD const;`: the capitals are the type there.)
    std::size_t type_end = type;
    while (type_end < source.size() && is_identifier_byte(source[type_end])) ++type_end;
    const std::string_view next_word = source.substr(type, type_end - type);
    if (next_word == "const" || next_word == "volatile") continue;
    blank(out, source, mark, mark_end);
  }
}

// A macro standing for a parameter's type by its one argument (c4core's
// `assign(C4_NC2C(U) *s_, size_t len_)`, a const-qualified `U` where the
// class's characters are const): the grammar cannot read a call as a
// type, and its recovery closes the class at the first such parameter.
// The name and parentheses go; the argument stays as the type.
// In C (`file_level_only`), a parameter list stands outside every brace
// and no declarator begins with `&`: inside a function's body `if
// (RREG32(reg) & mask)` and `(FOO(x) * y)` are a macro's call in an
// expression, and blanking the name lost the call.
void blank_parameter_type_macros(std::string_view source, const CodeBytes& code, bool file_level_only,
                                 std::optional<std::string>& out) {
  int braces = 0;
  for (std::size_t at = 0; at < source.size(); ++at) {
    if (file_level_only && code[at] && (source[at] == '{' || source[at] == '}') && !on_directive_line(source, at)) {
      braces = source[at] == '{' ? braces + 1 : std::max(braces - 1, 0);
      continue;
    }
    if (!code[at] || (source[at] != '(' && source[at] != ',') || braces > 0) continue;
    std::size_t word = at + 1;
    while (word < source.size() && is_space(source[word])) ++word;
    std::size_t word_end = word;
    while (word_end < source.size() && is_identifier_byte(source[word_end])) ++word_end;
    if (word_end == word || word_end >= source.size() || source[word_end] != '(' ||
        !is_macro_word(source.substr(word, word_end - word)))
      continue;
    const std::size_t close = source.find(')', word_end);
    if (close == std::string_view::npos) continue;
    const std::string_view argument = source.substr(word_end + 1, close - word_end - 1);
    if (base_trimmed_empty(argument) ||
        !std::ranges::all_of(argument, [](char c) { return is_identifier_byte(c) || c == ' ' || c == ':'; }))
      continue;
    // A declarator after it: a pointer, a reference or a name, then the
    // list goes on or ends.
    std::size_t next = close + 1;
    while (next < source.size() && (source[next] == ' ' || source[next] == '\t')) ++next;
    // (Or a reference to an array, `C4_NC2C(U) (&s_)[N]`.)
    const bool array_reference = next + 1 < source.size() && source[next] == '(' && source[next + 1] == '&';
    if (next >= source.size() ||
        !(source[next] == '*' || (source[next] == '&' && !file_level_only) || is_identifier_byte(source[next]) ||
          (array_reference && !file_level_only)))
      continue;
    if (on_directive_line(source, at)) continue;
    blank(out, source, word, word_end + 1);
    blank(out, source, close, close + 1);
  }
}

// A line of the source: where it starts and ends, and the directive it
// holds ("if", "ifdef", "else", "endif", ...; "" for none).
struct SourceLine {
  std::size_t start = 0, end = 0;
  std::string_view directive;
};

std::vector<SourceLine> source_lines(std::string_view source, const CodeBytes& code) {
  std::vector<SourceLine> lines;
  for (std::size_t start = 0; start < source.size();) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    SourceLine line{start, end, {}};
    std::size_t at = start;
    while (at < end && (source[at] == ' ' || source[at] == '\t')) ++at;
    if (at < end && source[at] == '#' && code[at]) {
      std::size_t word = at + 1;
      while (word < end && (source[word] == ' ' || source[word] == '\t')) ++word;
      std::size_t word_end = word;
      while (word_end < end && is_identifier_byte(source[word_end])) ++word_end;
      line.directive = source.substr(word, word_end - word);
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The last code byte of lines [from, to), blanks and comments aside; 0
// when they hold none.
char last_code_byte(std::string_view source, const CodeBytes& code, const std::vector<SourceLine>& lines,
                    std::size_t from, std::size_t to) {
  for (std::size_t i = to; i > from; --i)
    for (std::size_t at = lines[i - 1].end; at > lines[i - 1].start; --at)
      if (code[at - 1] && !is_space(source[at - 1])) return source[at - 1];
  return 0;
}

// A function's head written twice under `#if`, one body after both
// (RapidJSON's `#ifndef RAPIDJSON_DOXYGEN_RUNNING` template head with its
// SFINAE parameter, `#else` the plain one, `#endif`, then `: data_() {`):
// neither branch is a declaration the grammar can close, its recovery
// takes the `#endif` for a stray one, and the header's guard, so every
// class of the file, goes with it. The first branch is kept as the head;
// the directives and the `#else` branch are read blank.
void blank_head_twins(std::string_view source, const CodeBytes& code, std::optional<std::string>& out) {
  const std::vector<SourceLine> lines = source_lines(source, code);
  for (std::size_t open = 0; open < lines.size(); ++open) {
    const std::string_view opening = lines[open].directive;
    if (opening != "if" && opening != "ifdef" && opening != "ifndef") continue;
    // Its `#else` and `#endif`, with no directive between but those.
    std::size_t other = 0, close = 0;
    for (std::size_t i = open + 1; i < lines.size() && close == 0; ++i) {
      const std::string_view directive = lines[i].directive;
      if (directive.empty()) continue;
      if (directive == "else" && other == 0) other = i;
      else if (directive == "endif" && other != 0) close = i;
      else break;
    }
    if (close == 0) continue;
    const char first_end = last_code_byte(source, code, lines, open + 1, other);
    const char other_end = last_code_byte(source, code, lines, other + 1, close);
    auto unfinished = [](char c) { return c != 0 && c != ';' && c != '{' && c != '}' && c != ','; };
    if (!unfinished(first_end) || !unfinished(other_end)) continue;
    // A body or a constructor's initialisers after the `#endif`.
    std::size_t next = lines[close].end;
    while (next < source.size() && (is_space(source[next]) || !code[next])) ++next;
    const bool body_follows = next < source.size() && (source[next] == '{' ||
                              (source[next] == ':' && (next + 1 >= source.size() || source[next + 1] != ':')));
    if (!body_follows) continue;
    blank(out, source, lines[open].start, lines[open].end);
    for (std::size_t i = other; i <= close; ++i) blank(out, source, lines[i].start, lines[i].end);
    open = close;
  }
}

}  // namespace

std::optional<std::string> blank_head_macro_words(std::string_view source, bool indented_definitions) {
  // Cheap way out: no word of capitals and underscores, no work.
  if (source.find('_') == std::string_view::npos) return std::nullopt;
  const CodeBytes code = code_bytes(source);
  std::optional<std::string> out;
  blank_leading_words(source, code, indented_definitions, out);
  blank_trailing_words(out ? std::string_view(*out) : source, code, out);
  blank_namespace_lines(out ? std::string_view(*out) : source, code, out);
  blank_conditional_result_macros(out ? std::string_view(*out) : source, code, out);
  if (source.find("#else") != std::string_view::npos) blank_head_twins(out ? std::string_view(*out) : source, code, out);
  if (source.find("using") != std::string_view::npos) blank_alias_marks(out ? std::string_view(*out) : source, code, out);
  blank_parameter_type_macros(out ? std::string_view(*out) : source, code, !indented_definitions, out);
  return out;
}

}  // namespace parser
