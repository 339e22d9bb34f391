// written_type_names; see type_names.h.
#include "parse/type_names.h"

#include <algorithm>
#include <unordered_set>

#include "base/text.h"
#include "parse/go_platform.h"
#include "parse/ts_types.h"

namespace parser {
namespace {

using Words = std::unordered_set<std::string_view>;

// The words of a type text that name no type of the project: keywords,
// qualifiers and the primitive types of each language.
const Words& keywords(Language language) {
  // Each set is built once, on the first call, and its views point at string literals, so the
  // returned reference stays valid. written_type_names looks up both a whole name and its first
  // segment here.
  static const Words c = {"struct", "union", "enum", "const", "volatile", "restrict", "unsigned", "signed",
                          "short", "long", "int", "char", "void", "float", "double", "_Bool", "bool",
                          "__restrict", "__restrict__", "__const", "__volatile__", "register", "static",
                          "extern", "inline", "__inline", "__inline__", "_Atomic", "__attribute__",
                          "__user", "__iomem", "__percpu", "__rcu", "__force", "__bitwise", "__must_check",
                          "__always_inline", "noinline", "typename", "class", "auto", "wchar_t", "char8_t",
                          "char16_t", "char32_t", "constexpr", "mutable", "virtual", "explicit", "friend",
                          "template", "operator", "decltype", "noexcept", "override", "final", "__int128"};
  static const Words ts = {"string", "number", "boolean", "bigint", "symbol", "any", "unknown", "never",
                           "void", "null", "undefined", "object", "keyof", "typeof", "readonly", "infer",
                           "extends", "is", "asserts", "unique", "new", "this", "true", "false", "in", "out",
                           "const", "as", "satisfies", "function"};
  static const Words python = {"None", "True", "False", "not", "and", "or", "is", "in", "lambda"};
  static const Words go = {"map", "chan", "func", "interface", "struct", "string", "bool", "byte", "rune",
                           "int", "int8", "int16", "int32", "int64", "uint", "uint8", "uint16", "uint32",
                           "uint64", "uintptr", "float32", "float64", "complex64", "complex128", "error",
                           "any", "comparable", "nil"};
  // `crate`, `self` and `super` matter here only when they stand alone, since written_type_names
  // strips them from the front of a longer path first.
  static const Words rust = {"mut", "dyn", "impl", "const", "fn", "Self", "self", "crate", "super", "where",
                             "for", "unsafe", "extern", "bool", "char", "str", "u8", "u16", "u32", "u64",
                             "u128", "usize", "i8", "i16", "i32", "i64", "i128", "isize", "f32", "f64",
                             "as", "static"};
  static const Words java = {"final", "int", "long", "short", "byte", "char", "boolean", "float", "double",
                             "void", "extends", "super", "var", "String", "Object", "Integer", "Long",
                             "Short", "Byte", "Character", "Boolean", "Float", "Double", "Void"};
  static const Words csharp = {"int", "long", "short", "byte", "sbyte", "uint", "ulong", "ushort", "char",
                               "bool", "float", "double", "decimal", "void", "string", "object", "dynamic",
                               "var", "ref", "out", "in", "params", "this", "readonly", "scoped", "nint",
                               "nuint", "unmanaged", "notnull", "class", "struct", "where", "new"};
  // written_type_names turns away languages outside declares_types before asking for a set. A
  // language added there but not to this switch would get this empty set, and its primitive types
  // would be reported as names.
  static const Words none;
  switch (language) {
    case Language::C:
    case Language::Cpp:
      return c;
    case Language::TypeScript:
    case Language::Tsx:
      return ts;
    case Language::Python:
      return python;
    case Language::Go:
      return go;
    case Language::Rust:
      return rust;
    case Language::Java:
      return java;
    case Language::CSharp:
      return csharp;
    default:
      return none;
  }
}

// Bytes from 0x80 up count as letters, so a UTF-8 name stays in one piece. Callers cast to
// unsigned char first, because a plain char may be negative and would fail that test.
bool starts_name(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}
bool continues_name(unsigned char c) { return starts_name(c) || (c >= '0' && c <= '9'); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The separator of a qualified name at `at` ("." or "::"), its length, 0
// when there is none.
std::size_t qualifier_at(std::string_view text, std::size_t at, Language language) {
  const bool colons = language == Language::Cpp || language == Language::C || language == Language::Rust;
  if (colons && text.substr(at, 2) == "::") return 2;
  // The first dot of "..." is no qualifier, so the name in Java's `Foo... rest` ends at `Foo`.
  if (!colons && at < text.size() && text[at] == '.' && text.substr(at, 3) != "...") return 1;
  return 0;
}

// The index just past the group `text` opens at `at` with `open` (its
// matching `close`), or npos when it does not close.
std::size_t past_group(std::string_view text, std::size_t at, char open, char close) {
  // Expects `open` at `at`. For `(a, (b))` the depth goes 1, 2, 1, 0 and the result is 8, one past
  // the last parenthesis.
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == open) ++depth;
    else if (text[i] == close && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

// The types of a Go parameter or result list (inside its parentheses):
// `a, b int` names the type once, `int, error` are all types.
void add_go_list(std::string_view list, std::vector<std::string>& out) {
  const std::vector<std::string_view> items = ts_top_level_items(list);
  const auto named = [](std::string_view item) {
    item = base::trim(item);
    const std::size_t blank = item.find(' ');
    // An item is named when its first blank comes before any type punctuation: `m map[string]int`
    // has the blank at 1 and "[" at 5, while `func(a int) error` has "(" at 4 before the blank at
    // 6. When there is no punctuation, npos is larger than any index, so `b int` counts as named
    // too.
    return blank != std::string_view::npos && item.find_first_of("([{*.") > blank;
  };
  // Go names either all parameters of a list or none, so one named item decides how the lone words
  // are read. In `a, b int`, `b int` makes `a` a name; in `int, error` nothing is named and both
  // are types.
  const bool any_named = std::ranges::any_of(items, named);
  for (std::string_view item : items) {
    item = base::trim(item);
    if (item.empty()) continue;
    if (any_named) {
      if (!named(item)) continue;  // a name that shares the next item's type
      item = base::trim(item.substr(item.find(' ') + 1));
    }
    out.emplace_back(item);
  }
}

}  // namespace

// Walks the declaration from left to right: receiver, name, type parameters, parameters, results.
// `func (s *Store) Get(key Key) (*Item, error)` gives `Key`, `*Item` and `error`: type texts as
// written, with duplicates kept and the receiver's type left out. A bracket that doesn't close
// before the results ends the walk with an empty list.
std::vector<std::string> go_signature_types(std::string_view signature) {
  std::vector<std::string> out;
  std::string_view text = base::trim(go_declaration(signature));
  if (!text.starts_with("func")) return out;
  std::size_t at = 4;
  auto skip_blanks = [&] {
    while (at < text.size() && is_blank(text[at])) ++at;
  };
  skip_blanks();
  if (at < text.size() && text[at] == '(') {  // the receiver
    at = past_group(text, at, '(', ')');
    if (at == std::string_view::npos) return out;
    skip_blanks();
  }
  while (at < text.size() && continues_name(static_cast<unsigned char>(text[at]))) ++at;
  if (at < text.size() && text[at] == '[') {  // type parameters
    at = past_group(text, at, '[', ']');
    if (at == std::string_view::npos) return out;
  }
  if (at >= text.size() || text[at] != '(') return out;
  const std::size_t end = past_group(text, at, '(', ')');
  if (end == std::string_view::npos) return out;
  // `end` is one past the ")", so the text inside is two shorter than the group: for `(k Key)`, 7
  // bytes long, 5 are passed on.
  add_go_list(text.substr(at + 1, end - at - 2), out);
  std::string_view results = base::trim(text.substr(end));
  // Results are a list in parentheses or one bare type. A list that doesn't close adds nothing,
  // but the parameters already found are kept.
  if (results.starts_with('(')) {
    const std::size_t close = past_group(results, 0, '(', ')');
    if (close != std::string_view::npos) add_go_list(results.substr(1, close - 2), out);
  } else if (!results.empty()) {
    out.emplace_back(results);
  }
  return out;
}

bool declares_types(Language language) {
  switch (language) {
    case Language::C:
    case Language::Cpp:
    case Language::TypeScript:
    case Language::Tsx:
    case Language::Python:
    case Language::Go:
    case Language::Rust:
    case Language::Java:
    case Language::CSharp:
      return true;
    default:
      return false;
  }
}

// Scans the text once and returns the names in the order they first appear, each once and with its
// qualifier: `Map<string, ns.Foo>` in TypeScript gives `Map` and `ns.Foo`. Every branch of the
// loop must move `i` forward, or the scan would not end.
std::vector<std::string> written_type_names(Language language, std::string_view text) {
  std::vector<std::string> out;
  if (!declares_types(language)) return out;
  const Words& skipped = keywords(language);
  const bool python = language == Language::Python;
  bool after_typeof = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\'' || c == '`') {
      // A Rust lifetime (`'a`) or char; a string literal's content is no
      // type, but for Python's forward references, which are read as types.
      if (language == Language::Rust && c == '\'') {
        ++i;
        while (i < text.size() && continues_name(static_cast<unsigned char>(text[i]))) ++i;
        continue;
      }
      if (python) {
        // Steps over the quote alone, so the `Foo` in `"Foo"` is then read like any other name.
        ++i;
        continue;
      }
      const std::size_t close = text.find(static_cast<char>(c), i + 1);
      // A quote that never closes ends the scan, and the names found so far are returned.
      i = close == std::string_view::npos ? text.size() : close + 1;
      continue;
    }
    if ((c == '@' || c == '#') && (language == Language::Java || language == Language::CSharp ||
                                   language == Language::Rust)) {
      // An annotation or attribute names no type of the declaration.
      ++i;
      while (i < text.size() && (continues_name(static_cast<unsigned char>(text[i])) || text[i] == '.')) ++i;
      continue;
    }
    // Takes the letters of a number along with its digits, so `0x1F` doesn't leave `x1F` behind as
    // a name.
    if (c >= '0' && c <= '9') {
      while (i < text.size() && continues_name(static_cast<unsigned char>(text[i]))) ++i;
      continue;
    }
    if (!starts_name(c)) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    std::size_t first_end = std::string_view::npos;
    while (true) {
      while (i < text.size() && continues_name(static_cast<unsigned char>(text[i]))) ++i;
      if (first_end == std::string_view::npos) first_end = i;
      const std::size_t separator = qualifier_at(text, i, language);
      // A separator is taken only when another name starts right after it, so in C++ `Foo::*`
      // gives `Foo`, and the loop above steps over the rest.
      if (separator == 0 || i + separator >= text.size() ||
          !starts_name(static_cast<unsigned char>(text[i + separator])))
        break;
      i += separator;
    }
    std::string_view name = text.substr(start, i - start);
    std::string_view root = text.substr(start, first_end - start);
    // A Rust path from the crate or module itself names what follows.
    while (language == Language::Rust && (root == "crate" || root == "self" || root == "super") &&
           name.size() > root.size() + 2) {
      // The 2 is the length of "::". `super::super::Foo` loses one segment a round and ends as
      // `Foo`, and `crate::a::Foo` becomes `a::Foo` with `a` as its root.
      name.remove_prefix(root.size() + 2);
      root = name.substr(0, std::min(name.find("::"), name.size()));
    }
    // A name followed by ":" (not "::") or "?:" is a parameter's or a
    // property's, inside a function or object type.
    std::size_t next = i;
    while (next < text.size() && is_blank(text[next])) ++next;
    const bool labels = next < text.size() &&
                        ((text[next] == ':' && text.substr(next, 2) != "::") || text.substr(next, 2) == "?:");
    const bool was_typeof = after_typeof;
    // Set before any of the checks below can skip the name, so the flag covers exactly the next
    // name. In `typeof config | Foo`, `config` is dropped and clears it, and `Foo` is kept.
    after_typeof = name == "typeof";
    if (labels && !python) continue;
    if (was_typeof) continue;  // `typeof x` names a value
    // The root is checked as well, so Rust's `Self::Item` is dropped although only `Self` is in
    // the set.
    if (skipped.contains(name) || skipped.contains(root)) continue;
    if ((language == Language::Cpp || language == Language::C) && root == "std") continue;
    if (language == Language::Rust && (root == "std" || root == "core" || root == "alloc")) continue;
    // Drops one-byte names, such as the `T` of `Box<T>`.
    if (name.size() < 2) continue;
    // The linear search keeps the order of first appearance. The views point into `text`, so each
    // new name is copied and the result can outlive it.
    if (std::find(out.begin(), out.end(), name) == out.end()) out.emplace_back(name);
  }
  return out;
}

}  // namespace parser
