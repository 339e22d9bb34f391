// Matching a written qualifier against a C++ class's scope; see cpp_class_scope.h.
#include "parse/cpp_class_scope.h"

#include <vector>

#include "base/text.h"

namespace parser {
namespace {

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

}  // namespace

bool qualifier_names_scope(std::string_view qualifier, std::string_view scope) {
  const std::vector<std::string_view> written = segments(qualifier);
  if (written.empty() || scope.empty()) return true;
  const std::vector<std::string_view> held = segments(scope);
  std::size_t at = 0;
  for (std::string_view part : held)
    if (at < written.size() && part == written[at]) ++at;
  return at == written.size();
}

int enclosing_depth(std::string_view scope, std::string_view context) {
  const std::vector<std::string_view> held = segments(scope);
  const std::vector<std::string_view> around = segments(context);
  if (held.size() > around.size()) return -1;
  for (std::size_t i = 0; i < held.size(); ++i)
    if (held[i] != around[i]) return -1;
  return static_cast<int>(held.size());
}

std::string_view qualifier_before(std::string_view type, std::string_view cls) {
  const auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
  if (cls.empty()) return {};
  for (std::size_t at = type.rfind(cls); at != std::string_view::npos; at = at == 0 ? std::string_view::npos : type.rfind(cls, at - 1)) {
    const std::size_t end = at + cls.size();
    if (end < type.size() && word(type[end])) continue;
    if (at < 2 || type.substr(at - 2, 2) != "::") continue;
    std::size_t start = at - 2;
    while (start > 0 && (word(type[start - 1]) || type[start - 1] == ':')) --start;
    std::string_view qualifier = type.substr(start, at - 2 - start);
    while (qualifier.starts_with("::")) qualifier.remove_prefix(2);
    return qualifier;
  }
  return {};
}

std::string_view written_qualifier(std::string_view type) {
  type = base::trim(type);
  while (!type.empty() && (type.back() == '&' || type.back() == '*' || type.back() == ' ')) type.remove_suffix(1);
  if (type.starts_with("const ")) type.remove_prefix(6);
  if (type.ends_with(" const")) type.remove_suffix(6);
  if (type.find_first_of("< \t") != std::string_view::npos) return {};
  const std::size_t last = type.rfind("::");
  if (last == std::string_view::npos) return {};
  std::string_view qualifier = type.substr(0, last);
  while (qualifier.starts_with("::")) qualifier.remove_prefix(2);
  return qualifier;
}

}  // namespace parser
