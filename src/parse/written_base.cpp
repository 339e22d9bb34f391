#include "parse/written_base.h"

#include <algorithm>

#include "parse/cpp_class_scope.h"
#include "parse/import_bindings.h"

namespace parser {

std::optional<MarkedBase> marked_base(std::string_view marker) {
  const std::size_t at = marker.find("::extends::");
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  MarkedBase out;
  out.heir = marker.substr(0, at);
  out.written = marker.substr(at + 11);
  const std::size_t last = out.written.rfind("::");
  if (last == std::string_view::npos) {
    out.name = out.written;
  } else {
    out.name = out.written.substr(last + 2);
    out.qualifier = last == 0 ? out.written.substr(0, 2) : out.written.substr(0, last);
  }
  if (out.name.empty()) return std::nullopt;
  return out;
}

std::string_view qualifier_last_name(std::string_view qualifier) {
  const std::size_t last = qualifier.rfind("::");
  return last == std::string_view::npos ? qualifier : qualifier.substr(last + 2);
}

std::string php_full_base_name(std::string_view qualifier, std::string_view name) {
  if (!qualifier.starts_with("::")) return {};
  std::string full;
  for (std::size_t at = 2; at < qualifier.size();) {
    const std::size_t next = qualifier.find("::", at);
    full.append(qualifier.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    full += '\\';
    if (next == std::string_view::npos) break;
    at = next + 2;
  }
  return full.append(name);
}

bool keeps_base_qualifier(Language language) {
  return language == Language::Cpp || language == Language::C || language == Language::Ruby;
}

BareBaseChoice bare_base_choice(std::string_view lookup, const std::vector<std::string_view>& scopes) {
  BareBaseChoice out;
  int deepest = -1;
  bool every_known = !scopes.empty();
  std::vector<int> depths;
  for (std::string_view scope : scopes) {
    depths.push_back(lookup_depth(scope, lookup));
    if (scope.empty()) every_known = false;
    deepest = std::max(deepest, depths.back());
  }
  if (deepest > 0) {
    out.decided = true;
    for (std::size_t i = 0; i < depths.size(); ++i)
      if (depths[i] == deepest) out.meant.push_back(i);
    return out;
  }
  // (A using line's namespace is kept as ",=name" after the heir's scope.)
  if (deepest >= 0 || !every_known || lookup.find(",=") == std::string_view::npos) return out;
  // A class in a namespace inside one the lookup opens may be reached
  // through inline namespaces (`using namespace fmt;` of `fmt::v9::
  // formatter`): no sign of a library's base.
  for (std::string_view scope : scopes)
    for (std::string_view rest = lookup; !rest.empty();) {
      const std::size_t comma = rest.find(',');
      std::string_view context = rest.substr(0, comma);
      if (context.starts_with('=')) context.remove_prefix(1);
      if (!context.empty() && scope.size() > context.size() + 2 && scope.starts_with(context) &&
          scope.substr(context.size(), 2) == "::")
        return out;
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  out.decided = true;
  return out;
}

bool qualified_base_may_be(Language language, std::string_view qualifier, const BaseCandidate& candidate) {
  // `::Base` names a class of no namespace, which a class of no known
  // scope may be.
  if (qualifier.empty() || qualifier == "::") return true;
  if (language == Language::Ruby) {
    // `class Rx::Subject` declared by its path, or `class Subject` inside
    // `module Rx` (the module then stands in the class's file).
    const std::size_t cut = candidate.name.rfind("::");
    if (cut != std::string_view::npos) {
      std::string_view path = candidate.name.substr(0, cut);
      std::string_view wanted = qualifier.starts_with("::") ? qualifier.substr(2) : qualifier;
      return path == wanted || path.ends_with(std::string("::").append(wanted)) ||
             std::string(wanted).ends_with(std::string("::").append(path)) || candidate.file_declares_qualifier;
    }
    return candidate.file_declares_qualifier;
  }
  if (language == Language::Php) {
    // (`\Lib\Rx\Subject`: the class of that namespace and name only.)
    const std::string full = php_full_base_name(qualifier, candidate.name);
    return full.empty() || php_full_name_is(full, candidate.scope, candidate.name);
  }
  if (language == Language::Cpp || language == Language::C) {
    if (candidate.scope.empty()) return true;
    return qualifier_names_scope(qualifier, candidate.scope);
  }
  return true;
}

namespace {
constexpr std::string_view kLibraryBasePrefix = "library_";
}  // namespace

std::string library_base_id(std::string_view library_name) {
  return std::string(kLibraryBasePrefix) + std::string(library_name);
}

std::optional<std::string_view> library_base_name(std::string_view id) {
  if (!id.starts_with(kLibraryBasePrefix) || id.size() == kLibraryBasePrefix.size()) return std::nullopt;
  return id.substr(kLibraryBasePrefix.size());
}

}  // namespace parser
