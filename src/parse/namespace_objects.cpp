#include "parse/namespace_objects.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "parse/header_macros.h"

namespace parser {

namespace {

constexpr std::string_view kObjects = "#objects ";
constexpr std::string_view kDeclaring = "#declaring ";
constexpr std::string_view kUses = "#objuse ";

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool is_identifier(std::string_view text) {
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front()))) return false;
  return std::ranges::all_of(text, is_word_char);
}

bool is_capitals(std::string_view name) {
  return is_identifier(name) && std::ranges::any_of(name, [](char c) { return c >= 'A' && c <= 'Z'; }) &&
         std::ranges::none_of(name, [](char c) { return c >= 'a' && c <= 'z'; });
}

bool starts_with_word(std::string_view text, std::string_view word) {
  return text.starts_with(word) && (text.size() == word.size() || !is_word_char(text[word.size()]));
}

// The words and marks of a statement, in order: identifiers whole, every
// other character but blanks one by one.
std::vector<std::string_view> tokens_of(std::string_view text) {
  std::vector<std::string_view> tokens;
  for (std::size_t i = 0; i < text.size();) {
    if (is_blank(text[i])) {
      ++i;
    } else if (is_word_char(text[i])) {
      std::size_t end = i;
      while (end < text.size() && is_word_char(text[end])) ++end;
      tokens.push_back(text.substr(i, end - i));
      i = end;
    } else {
      tokens.push_back(text.substr(i++, 1));
    }
  }
  return tokens;
}

// Words a declaration of an object never holds.
bool opens_no_object(std::string_view first) {
  for (std::string_view word : {"using", "typedef", "namespace", "friend", "static_assert", "return", "class", "struct",
                                "union", "enum", "concept", "requires", "operator", "delete", "goto"})
    if (first == word) return true;
  return false;
}

// The name an object declaration without parentheses ends in, before its
// initializer: `inline constexpr T name` or `constexpr auto& name`. A type
// comes first, so at least two tokens.
std::optional<std::string_view> declared_object(std::string_view head) {
  head = trimmed(head);
  if (head.find_first_of("()[];{}") != std::string_view::npos) return std::nullopt;
  const std::vector<std::string_view> tokens = tokens_of(head);
  if (tokens.size() < 2 || !is_identifier(tokens.back()) || std::ranges::any_of(tokens, opens_no_object))
    return std::nullopt;
  // (`template <class T> inline constexpr fn<T> name{}` declares one too;
  // `extern template` and a type's or keyword's name never.)
  const std::string_view name = tokens.back();
  for (std::string_view word : {"const", "constexpr", "inline", "static", "auto", "volatile", "mutable", "typename",
                                "template", "extern", "thread_local", "final", "override"})
    if (name == word) return std::nullopt;
  const std::string_view before = tokens[tokens.size() - 2];
  // (The name follows a type: a word, `>`, `*`, `&` or `::`'s last part.)
  if (!(is_identifier(before) || before == ">" || before == "*" || before == "&")) return std::nullopt;
  return name;
}

// The end of the balanced group that opens at `open` ('(' or '{'), strings
// skipped: the index past its closing mark, or npos.
std::size_t group_end(std::string_view text, std::size_t open) {
  const char opening = text[open];
  const char closing = opening == '(' ? ')' : '}';
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || (c == '\'' && (i == 0 || !is_word_char(text[i - 1])))) {
      for (++i; i < text.size() && text[i] != c; ++i)
        if (text[i] == '\\') ++i;
      continue;
    }
    if (c == opening) ++depth;
    if (c == closing && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

// The arguments of a group `(a, b)` split at its own commas.
std::vector<std::string_view> arguments_of(std::string_view group) {
  std::vector<std::string_view> arguments;
  if (group.size() < 2) return arguments;
  group = group.substr(1, group.size() - 2);
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= group.size(); ++i) {
    const char c = i < group.size() ? group[i] : ',';
    if (c == '(' || c == '<' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == '>' || c == ']' || c == '}') --depth;
    if (c == ',' && depth <= 0) {
      arguments.push_back(trimmed(group.substr(start, i - start)));
      start = i + 1;
    }
  }
  return arguments;
}

// A `#define M(params) body` whose body declares an object named by one of
// its parameters (`inline constexpr type name{};`, `constexpr auto & name =
// ...`): "M/place" for each such place.
void note_declaring_macro(std::string_view directive, std::vector<std::string>& declaring) {
  std::string_view rest = trimmed(directive.substr(1));
  if (!starts_with_word(rest, "define")) return;
  rest = trimmed(rest.substr(6));
  std::size_t name_end = 0;
  while (name_end < rest.size() && is_word_char(rest[name_end])) ++name_end;
  const std::string_view macro = rest.substr(0, name_end);
  if (!is_identifier(macro) || name_end >= rest.size() || rest[name_end] != '(') return;
  const std::size_t close = group_end(rest, name_end);
  if (close == std::string_view::npos) return;
  const std::vector<std::string_view> parameters = arguments_of(rest.substr(name_end, close - name_end));
  const std::string_view body = rest.substr(close);
  // A macro handing a parameter to a declaring macro of the file, at its
  // declaring place, declares too (range-v3's `RANGES_FUNC_END(NAME)`
  // ends in `RANGES_INLINE_VARIABLE(NAME##_fn, NAME)`).
  for (std::size_t at = 0; at < body.size(); ++at) {
    if (!is_word_char(body[at]) || (at > 0 && is_word_char(body[at - 1]))) continue;
    std::size_t end = at;
    while (end < body.size() && is_word_char(body[end])) ++end;
    const std::string_view word = body.substr(at, end - at);
    std::size_t open = end;
    while (open < body.size() && is_blank(body[open])) ++open;
    if (open >= body.size() || body[open] != '(' || word == macro) {
      at = end;
      continue;
    }
    const std::size_t group = group_end(body, open);
    if (group == std::string_view::npos) break;
    const std::vector<std::string_view> handed = arguments_of(body.substr(open, group - open));
    const std::string prefix = std::string(word) + "/";
    for (std::size_t d = 0, known = declaring.size(); d < known; ++d) {
      if (!declaring[d].starts_with(prefix)) continue;
      std::size_t place = 0;
      const std::string_view digits = std::string_view(declaring[d]).substr(prefix.size());
      if (std::from_chars(digits.data(), digits.data() + digits.size(), place).ptr != digits.data() + digits.size() ||
          place >= handed.size())
        continue;
      for (std::size_t p = 0; p < parameters.size(); ++p)
        if (handed[place] == parameters[p]) {
          std::string entry = std::string(macro) + "/" + std::to_string(p);
          if (std::ranges::find(declaring, entry) == declaring.end()) declaring.push_back(std::move(entry));
        }
    }
    at = group;
  }
  if (body.find("constexpr") == std::string_view::npos) return;
  const std::vector<std::string_view> tokens = tokens_of(body);
  for (std::size_t p = 0; p < parameters.size(); ++p) {
    if (!is_identifier(parameters[p])) continue;
    for (std::size_t t = 1; t + 1 < tokens.size(); ++t) {
      if (tokens[t] != parameters[p]) continue;
      const std::string_view before = tokens[t - 1];
      const std::string_view after = tokens[t + 1];
      const bool typed = is_identifier(before) || before == ">" || before == "&" || before == "*";
      const bool initialised = after == "=" || (after == "{" && t + 2 < tokens.size() && tokens[t + 2] == "}");
      if (typed && initialised && before != "return") {
        std::string entry = std::string(macro) + "/" + std::to_string(p);
        if (std::ranges::find(declaring, entry) == declaring.end()) declaring.push_back(std::move(entry));
        break;
      }
    }
  }
}

void add_once(std::vector<std::string>& list, std::string_view name) {
  if (std::ranges::find(list, name) == list.end()) list.emplace_back(name);
}

}  // namespace

NamespaceObjects namespace_objects(std::string_view source) {
  NamespaceObjects found;
  if (source.find("constexpr") == std::string_view::npos && source.find('=') == std::string_view::npos) return found;
  // The namespaces open around the statement read; any other block is
  // skipped whole, so what is read lies at namespace scope.
  std::vector<std::string> namespaces;
  // The object's name with the namespaces written around it ("ranges::
  // begin"; an unnamed or `extern "C"` block adds none).
  auto in_namespace = [&](std::string_view name) {
    std::string whole;
    for (const std::string& part : namespaces)
      if (!part.empty()) whole += part + "::";
    return whole + std::string(name);
  };
  std::size_t statement = 0;  // where the statement read began
  bool line_start = true;
  for (std::size_t i = 0; i < source.size();) {
    const char c = source[i];
    if (c == '\n') {
      line_start = true;
      ++i;
      continue;
    }
    if (is_blank(c)) {
      ++i;
      continue;
    }
    if (line_start && c == '#') {
      std::size_t end = i;
      while (end < source.size() && source[end] != '\n') {
        if (source[end] == '\\' && end + 1 < source.size() && source[end + 1] == '\n') ++end;
        ++end;
      }
      note_declaring_macro(source.substr(i, end - i), found.declaring);
      i = end;
      if (trimmed(source.substr(statement, i - statement)).starts_with('#')) statement = i;
      continue;
    }
    line_start = false;
    if (c == '"' || c == '\'') {
      std::size_t end = i + 1;
      while (end < source.size() && source[end] != c && source[end] != '\n') end += source[end] == '\\' ? 2 : 1;
      i = std::min(end + 1, source.size());
      continue;
    }
    const std::string_view head = trimmed(source.substr(statement, i - statement));
    if (is_word_char(c) && head.empty()) {
      // A macro of capitals opening a statement at namespace scope: its
      // bare name arguments by place.
      std::size_t end = i;
      while (end < source.size() && is_word_char(source[end])) ++end;
      const std::string_view word = source.substr(i, end - i);
      std::size_t open = end;
      while (open < source.size() && (source[open] == ' ' || source[open] == '\t')) ++open;
      if (is_capitals(word) && open < source.size() && source[open] == '(') {
        const std::size_t close = group_end(source, open);
        if (close == std::string_view::npos) break;
        const std::vector<std::string_view> arguments = arguments_of(source.substr(open, close - open));
        for (std::size_t p = 0; p < arguments.size(); ++p)
          if (is_identifier(arguments[p]) && !is_capitals(arguments[p]))
            add_once(found.uses, std::string(word) + "/" + std::to_string(p) + "/" + in_namespace(arguments[p]));
        i = close;
        statement = i;
        continue;
      }
      i = end;
      continue;
    }
    if (c == '{') {
      const std::size_t close = group_end(source, i);
      if (close == std::string_view::npos) break;
      const std::vector<std::string_view> tokens = tokens_of(head);
      std::size_t first = 0;
      while (first < tokens.size() && tokens[first] == "inline") ++first;
      if (first < tokens.size() && (tokens[first] == "namespace" || tokens[first] == "extern")) {
        std::string name;
        if (tokens[first] == "namespace")
          for (std::size_t t = first + 1; t < tokens.size(); ++t) name += tokens[t];
        if (!is_identifier(name) && name.find("::") == std::string::npos) name.clear();
        namespaces.push_back(std::move(name));
        ++i;
        statement = i;
        continue;
      }
      std::size_t after = close;
      while (after < source.size() && is_blank(source[after])) ++after;
      const bool brace_initialised = after < source.size() && (source[after] == ';' || source[after] == ',');
      if (brace_initialised && head.find('=') == std::string_view::npos)
        if (const auto name = declared_object(head)) add_once(found.objects, in_namespace(*name));
      // (A class's, function's or initializer's braces hold nothing of
      // namespace scope; an object's initializer ends its statement at
      // the `;`.)
      i = close;
      if (!brace_initialised) statement = i;
      continue;
    }
    if (c == '}') {
      if (!namespaces.empty()) namespaces.pop_back();
      ++i;
      statement = i;
      continue;
    }
    if (c == '(') {
      // A function's parameters or an object's parenthesised arguments:
      // skipped, the statement goes on (and is no object written so).
      const std::size_t close = group_end(source, i);
      if (close == std::string_view::npos) break;
      i = close;
      continue;
    }
    if (c == ';' || c == ',') {
      // (Written with `=`, only a constant or an `auto` one counts: a
      // plain global's name is too often a function's elsewhere, and what
      // is called so is a constant function object.)
      if (const std::size_t equals = head.find('='); equals != std::string_view::npos && head.find('(') > equals &&
                                                      (equals + 1 >= head.size() || head[equals + 1] != '=')) {
        const std::vector<std::string_view> words = tokens_of(head.substr(0, equals));
        const bool constant = std::ranges::any_of(words, [](std::string_view w) { return w == "constexpr" || w == "auto"; });
        if (const auto name = declared_object(head.substr(0, equals)); name && constant)
          add_once(found.objects, in_namespace(*name));
      }
      ++i;
      // (`T a{}, b{};` declares both; the type is not read again.)
      statement = i;
      continue;
    }
    ++i;
  }
  return found;
}

std::string encode_namespace_objects(const NamespaceObjects& found) {
  std::string out;
  for (std::string part :
       {tagged_part(kObjects, found.objects), tagged_part(kDeclaring, found.declaring), tagged_part(kUses, found.uses)})
    if (!part.empty()) out += (out.empty() ? "" : ";") + part;
  return out;
}

std::vector<std::string_view> decode_namespace_objects(std::string_view text) { return tagged_part_words(text, kObjects); }
std::vector<std::string_view> decode_object_declaring_macros(std::string_view text) {
  return tagged_part_words(text, kDeclaring);
}
std::vector<std::string_view> decode_object_macro_uses(std::string_view text) { return tagged_part_words(text, kUses); }

}  // namespace parser
