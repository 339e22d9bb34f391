// See header_language.h.
#include "parse/header_language.h"

namespace parser {
namespace {

bool is_word_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_word_byte(char c) { return is_word_start(c) || (c >= '0' && c <= '9'); }

std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// The text after `word` when `text` starts with it as a whole word.
bool take_word(std::string_view& text, std::string_view word) {
  if (!text.starts_with(word)) return false;
  if (text.size() > word.size() && is_word_byte(text[word.size()])) return false;
  text.remove_prefix(word.size());
  return true;
}

// An identifier at the front, taken; empty when there is none.
std::string_view take_name(std::string_view& text) {
  std::size_t length = 0;
  if (text.empty() || !is_word_start(text.front())) return {};
  while (length < text.size() && is_word_byte(text[length])) ++length;
  std::string_view name = text.substr(0, length);
  text.remove_prefix(length);
  return name;
}

// A type's name, qualified or not (`btVector3`, `ns::Node`), taken.
bool take_type_name(std::string_view& text) {
  if (take_name(text).empty()) return false;
  while (text.starts_with("::")) {
    text.remove_prefix(2);
    if (take_name(text).empty()) return false;
  }
  return true;
}

// `Type& name` or `const Type& name` at the front, a reference C has no
// form of (`a& b` there is an expression, never followed by a name).
bool declares_reference(std::string_view text) {
  text = skip_blanks(text);
  if (take_word(text, "const")) text = skip_blanks(text);
  if (!take_type_name(text)) return false;
  text = skip_blanks(text);
  if (!text.starts_with('&') || text.starts_with("&&")) return false;
  text = skip_blanks(text.substr(1));
  return !take_name(text).empty();
}

bool opens_cpp(std::string_view line) {
  line = skip_blanks(line);
  std::string_view rest = line;
  if (take_word(rest, "namespace")) {
    // `namespace a::b {` or `namespace {`; a C declaration has no such form.
    rest = skip_blanks(rest);
    while (!rest.empty() && (is_word_byte(rest.front()) || rest.front() == ':')) rest.remove_prefix(1);
    return skip_blanks(rest).starts_with('{');
  }
  if (take_word(rest, "class")) {
    // `class Name;`, `class Name {`, `class Name : base`, `class Name final`,
    // or the name alone ending the line; a comment's prose "class Device
    // class to match" is none of them.
    rest = skip_blanks(rest);
    if (take_name(rest).empty()) return false;
    rest = skip_blanks(rest);
    // `class EXPORT_MACRO Name {`: the name after the macro.
    std::string_view after = rest;
    if (const std::string_view second = take_name(after); !second.empty() && second != "final") {
      after = skip_blanks(after);
      if (!after.empty() && (after.front() == '{' || after.front() == ':')) return true;
    }
    if (take_word(rest, "final")) rest = skip_blanks(rest);
    return rest.empty() || rest.front() == ';' || rest.front() == '{' || rest.front() == ':';
  }
  if (take_word(rest, "struct")) {
    // `struct Name : public Base {`, `struct Name final`: no C struct has
    // bases.
    rest = skip_blanks(rest);
    if (take_name(rest).empty()) return false;
    rest = skip_blanks(rest);
    return take_word(rest, "final") || (rest.starts_with(':') && !rest.starts_with("::"));
  }
  rest = line;
  if (take_word(rest, "template")) return skip_blanks(rest).starts_with('<');
  for (std::string_view label : {"public", "private", "protected"}) {
    rest = line;
    if (take_word(rest, label) && skip_blanks(rest).starts_with(':') && !skip_blanks(rest).starts_with("::"))
      return true;
  }
  rest = line;
  if (take_word(rest, "using")) {
    rest = skip_blanks(rest);
    if (take_word(rest, "namespace")) return true;
    if (take_name(rest).empty()) return false;
    return skip_blanks(rest).starts_with('=');
  }
  rest = line;
  if (take_word(rest, "extern")) return skip_blanks(rest).starts_with("\"C++\"");
  // `ATTRIBUTE_ALIGNED16(class)`, `B3_ATTRIBUTE_ALIGNED16(struct)`: a
  // macro given a class's keyword alone, which C code has no use for (it
  // writes the attribute after the keyword); and the head's rest below it,
  // `b3Contact4 : public b3Contact4Data`, bases being C++'s.
  rest = line;
  if (!take_name(rest).empty()) {
    if (rest.starts_with('(')) {
      rest = skip_blanks(rest.substr(1));
      if ((take_word(rest, "class") || take_word(rest, "struct")) && skip_blanks(rest).starts_with(')')) return true;
    } else {
      rest = skip_blanks(rest);
      if (rest.starts_with(':') && !rest.starts_with("::")) {
        rest = skip_blanks(rest.substr(1));
        for (std::string_view access : {"public", "private", "protected"})
          if (std::string_view base = rest; take_word(base, access) && base.starts_with(' ')) {
            base = skip_blanks(base);
            if (!take_name(base).empty()) return true;
          }
      }
    }
  }
  // `btQuaternion& cachedRot = m_rot;` in a struct's inline method, and a
  // parameter taken by reference, `void setValue(const btScalar& x)`: a
  // header of structs with methods and nothing else C++ shows.
  if (!line.starts_with('#')) {
    if (declares_reference(line)) {
      rest = skip_blanks(line);
      if (take_word(rest, "const")) rest = skip_blanks(rest);
      (void)take_type_name(rest);
      rest = skip_blanks(skip_blanks(rest).substr(1));
      (void)take_name(rest);
      rest = skip_blanks(rest);
      // (Given a value: `flags & mask;` is a C expression too.)
      if (rest.starts_with('=') && !rest.starts_with("==")) return true;
    }
    for (std::size_t at = line.find("const"); at != std::string_view::npos; at = line.find("const", at + 5)) {
      std::size_t before = at;
      while (before > 0 && (line[before - 1] == ' ' || line[before - 1] == '\t')) --before;
      if (before == 0 || (line[before - 1] != '(' && line[before - 1] != ',')) continue;
      if (std::string_view after = line.substr(at); take_word(after, "const") && declares_reference(after)) return true;
    }
  }
  rest = line;
  if (rest.starts_with('#')) {
    rest = skip_blanks(rest.substr(1));
    if (!take_word(rest, "include")) return false;
    rest = skip_blanks(rest);
    if (!rest.starts_with('<')) return false;
    rest.remove_prefix(1);
    // <string>, <vector>, <cstdint>: standard C++ headers have no ".h".
    std::size_t length = 0;
    while (length < rest.size() && ((rest[length] >= 'a' && rest[length] <= 'z') || rest[length] == '_')) ++length;
    return length > 0 && length < rest.size() && rest[length] == '>';
  }
  return false;
}

}  // namespace

bool reads_as_cpp(std::string_view source) {
  // Line by line without a list of lines: a C header of the kernel's
  // generated register tables runs to several megabytes and holds none.
  while (!source.empty()) {
    const std::size_t end = source.find('\n');
    if (opens_cpp(source.substr(0, end))) return true;
    if (end == std::string_view::npos) break;
    source.remove_prefix(end + 1);
  }
  return false;
}

Language language_of_source(std::string_view extension, std::string_view source) {
  if (extension.empty()) return language_from_shebang(source);
  const Language language = language_from_extension(extension);
  if (language != Language::C) return language;
  const bool header = extension.size() == 1 && (extension.front() == 'h' || extension.front() == 'H');
  return header && reads_as_cpp(source) ? Language::Cpp : language;
}

}  // namespace parser
