// Matching a written qualifier against a C++ class's scope; see cpp_class_scope.h.
#include "parse/cpp_class_scope.h"

#include <algorithm>
#include <vector>

#include "base/text.h"

namespace parser {
namespace {

// Empty pieces are dropped, so "::a::b" and "a::b" both give a, b, and an empty path gives
// nothing. The pieces are views into `path`, whose bytes must outlive them.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    const std::size_t cut = path.find("::");
    const std::string_view part = path.substr(0, cut);
    if (!part.empty()) out.push_back(part);
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 2);
  }
  return out;
}

// Where a function's entry starts in its stored text; npos where none.
std::size_t function_scope_start(std::string_view stored) {
  // An entry without a result before it starts at 0. Otherwise the last ";:: " marks it, and the
  // offset returned is past the semicolon: 4 for "int;:: a::b".
  if (stored.starts_with(":: ")) return 0;
  const std::size_t at = stored.rfind(";:: ");
  return at == std::string_view::npos ? at : at + 1;
}

}  // namespace

// Writes the form function_scope_start looks for. The semicolon is left out after an empty result,
// so that the entry then begins the text.
std::string with_function_scope(std::string_view result, std::string_view scope) {
  std::string out(result);
  if (!out.empty()) out += ';';
  out += class_scope_key();
  out += ' ';
  out += scope;
  return out;
}

std::optional<std::string_view> function_scope(std::string_view stored) {
  const std::size_t at = function_scope_start(stored);
  if (at == std::string_view::npos) return std::nullopt;
  // Skips the key and the one space after it: in "int;:: a::b" the entry starts at 4 and the scope
  // at 7. The view points into `stored`.
  return stored.substr(at + class_scope_key().size() + 1);
}

std::string_view function_result(std::string_view stored) {
  const std::size_t at = function_scope_start(stored);
  if (at == std::string_view::npos) return stored;
  // Also drops the semicolon before the entry: with the entry at 4, the first 3 bytes, "int",
  // remain.
  return stored.substr(0, at == 0 ? 0 : at - 1);
}

bool qualifier_names_scope(std::string_view qualifier, std::string_view scope) {
  const std::vector<std::string_view> written = segments(qualifier);
  if (written.empty() || scope.empty()) return true;
  const std::vector<std::string_view> held = segments(scope);
  std::size_t at = 0;
  // One pass suffices, since taking the earliest match of a name never spoils a later one. For
  // "a::c" against "a::v1::c", a matches, v1 is passed over and c matches, so both written names
  // are used up; "c::a" would stop at one.
  for (std::string_view part : held)
    if (at < written.size() && part == written[at]) ++at;
  return at == written.size();
}

int enclosing_depth(std::string_view scope, std::string_view context) {
  const std::vector<std::string_view> held = segments(scope);
  const std::vector<std::string_view> around = segments(context);
  // A scope longer than the context cannot be around it, and the check keeps the index below in
  // range. "a" in "a::b" gives 1, "a::c" in "a::b" gives -1, an empty scope 0.
  if (held.size() > around.size()) return -1;
  for (std::size_t i = 0; i < held.size(); ++i)
    if (held[i] != around[i]) return -1;
  return static_cast<int>(held.size());
}

std::string_view qualifier_before(std::string_view type, std::string_view cls) {
  const auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
  if (cls.empty()) return {};
  // Candidates are tried from the right. A match at 0 has to end the search, because `at - 1`
  // would wrap around and start it again from the end of the text.
  for (std::size_t at = type.rfind(cls); at != std::string_view::npos; at = at == 0 ? std::string_view::npos : type.rfind(cls, at - 1)) {
    const std::size_t end = at + cls.size();
    // The class name must end here: `gen::Methods` does not name Method.
    if (end < type.size() && word(type[end])) continue;
    if (at < 2 || type.substr(at - 2, 2) != "::") continue;
    // Walks back over name bytes and colons. In `std::unique_ptr<const gen::Method>` the name is
    // at 27, the walk goes from 25 to 22, where the blank stops it, and "gen" is cut out.
    std::size_t start = at - 2;
    while (start > 0 && (word(type[start - 1]) || type[start - 1] == ':')) --start;
    std::string_view qualifier = type.substr(start, at - 2 - start);
    while (qualifier.starts_with("::")) qualifier.remove_prefix(2);
    return qualifier;
  }
  return {};
}

void read_using_lines(std::string_view source, std::vector<std::string>& namespaces,
                      std::vector<std::string>& names) {
  const auto add = [](std::vector<std::string>& to, std::string text) {
    // What the caller's vectors already hold counts as seen too, and first-seen order is kept.
    for (const std::string& each : to)
      if (each == text) return;
    to.push_back(std::move(text));
  };
  while (!source.empty()) {
    const std::size_t end = source.find('\n');
    std::string_view line = base::trim(source.substr(0, end));
    // A last line without a line break takes the whole rest, which ends the loop.
    source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
    if (!line.starts_with("using ")) continue;
    line.remove_prefix(6);
    line = base::trim(line);
    const bool space = line.starts_with("namespace ");
    if (space) line = base::trim(line.substr(10));
    const std::size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos) continue;
    std::string name;
    // Blanks inside the name go, so `using a :: T;` is kept as "a::T". In an alias the '=' stays
    // and fails the plain-name test below.
    for (char c : line.substr(0, semicolon))
      if (c != ' ' && c != '\t') name += c;
    while (name.starts_with("::")) name.erase(0, 2);
    // (`using Base::Base;`, `using T = U;` and the standard library's are none.)
    const bool plain = !name.empty() && name.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_:") ==
                                            std::string::npos;
    if (!plain || name == "std" || name.starts_with("std::")) continue;
    if (space) add(namespaces, std::move(name));
    else if (name.find("::") != std::string::npos) add(names, std::move(name));
  }
}

// The caller's scope is the first piece even when empty, and each later piece starts with '='.
// Scope "x", an opened namespace "a::b" and a using line "c::T" give "x,=a::b,=c" for T; for
// another type the last piece is absent. lookup_depth depends on this layout.
std::string owner_lookup_text(std::string_view caller_scope, const std::vector<std::string>& namespaces,
                              const std::vector<std::string>& names, std::string_view type) {
  std::string out(caller_scope);
  for (const std::string& space : namespaces) {
    out += ",=";
    out += space;
  }
  for (const std::string& name : names) {
    const std::size_t cut = name.rfind("::");
    if (cut == std::string::npos || std::string_view(name).substr(cut + 2) != type) continue;
    out += ",=";
    out += name.substr(0, cut);
  }
  return out == std::string_view(caller_scope) && caller_scope.empty() ? std::string() : out;
}

std::string base_lookup_text(std::string_view heir_scope, const std::vector<std::string>& namespaces,
                             const std::vector<std::string>& names, std::string_view base) {
  std::string lookup = owner_lookup_text(heir_scope, namespaces, names, base);
  return lookup.empty() ? std::string() : ">" + lookup;
}

std::optional<std::string_view> stored_base_lookup(std::string_view stored) {
  // A lone ">" holds no lookup and counts as none, matching base_lookup_text, which never writes
  // one.
  if (!stored.starts_with('>') || stored.size() < 2) return std::nullopt;
  return stored.substr(1);
}

int lookup_depth(std::string_view scope, std::string_view lookup) {
  if (scope.empty()) return 0;
  // (Unnamed namespaces are seen from the namespace around them.)
  std::string named;
  // "a::(unnamed)" is compared as "a"; a scope of unnamed segments alone becomes empty and reaches
  // depth 0.
  for (std::string_view part : segments(scope)) {
    if (part == kUnnamedNamespace) continue;
    if (!named.empty()) named += "::";
    named += part;
  }
  int best = -1;
  bool first = true;
  while (true) {
    const std::size_t comma = lookup.find(',');
    std::string_view context = lookup.substr(0, comma);
    // The caller's own scope counts by how `named` begins it, whereas a using piece must equal
    // `named` in full. Scope "a::b" with lookup "a::x,=a::b" gets -1 from the first piece and 2
    // from the second, so 2 is returned.
    if (first) best = std::max(best, enclosing_depth(named, context));
    else if (context.starts_with('=') && segments(context.substr(1)) == segments(named))
      best = std::max(best, static_cast<int>(segments(named).size()));
    first = false;
    if (comma == std::string_view::npos) break;
    lookup.remove_prefix(comma + 1);
  }
  return best;
}

std::string_view written_qualifier(std::string_view type) {
  type = base::trim(type);
  while (!type.empty() && (type.back() == '&' || type.back() == '*' || type.back() == ' ')) type.remove_suffix(1);
  // Marks at the end are gone by now, so `a::T const&` has become "a::T const" and loses its const
  // here.
  if (type.starts_with("const ")) type.remove_prefix(6);
  if (type.ends_with(" const")) type.remove_suffix(6);
  // A blank or '<' still left means template arguments or a type of several words, where the last
  // "::" need not belong to the class's own name.
  if (type.find_first_of("< \t") != std::string_view::npos) return {};
  const std::size_t last = type.rfind("::");
  if (last == std::string_view::npos) return {};
  std::string_view qualifier = type.substr(0, last);
  while (qualifier.starts_with("::")) qualifier.remove_prefix(2);
  return qualifier;
}

}  // namespace parser
