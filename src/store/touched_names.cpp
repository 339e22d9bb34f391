// The names a file's change touches; see touched_names.h.
#include "store/touched_names.h"

#include <algorithm>
#include <cctype>
#include <vector>
#include <map>
#include <tuple>

#include "parse/code_records.h"
#include "store/name_folding.h"

namespace datalog_store {

namespace {

using Identity = std::tuple<std::string_view, std::string_view, std::string_view>;
using Pair = std::pair<std::string_view, std::string_view>;

std::set<Identity> identities(std::span<const NodeIdentity> nodes) {
  std::set<Identity> out;
  for (const NodeIdentity& node : nodes) out.emplace(node.id, node.name, node.node_type);
  return out;
}

std::set<Pair> pairs_of(std::span<const EdgeEnds> edges, bool (*wanted)(std::string_view)) {
  std::set<Pair> out;
  for (const EdgeEnds& edge : edges)
    if (wanted(edge.relation)) out.emplace(edge.source, edge.target);
  return out;
}

bool is_has_method(std::string_view relation) { return relation == "HAS_METHOD"; }
bool is_imports(std::string_view relation) { return relation == "IMPORTS"; }
bool is_inheritance(std::string_view relation) { return relation == "EXTENDS" || relation == "IMPLEMENTS"; }

void add_folded(std::set<std::string>& names, std::string_view name) {
  if (name.empty()) return;
  std::string buffer;
  names.emplace(fold_name(name, buffer));
}

}  // namespace

void add_callee_names(std::set<std::string>& names, std::string_view name) {
  add_folded(names, name);
  if (std::size_t at = name.rfind("::"); at != std::string_view::npos && at > 0) add_folded(names, name.substr(at + 2));
}

namespace {

// The names an import's id may hold: its id is the import text lower-cased
// with '.', '/', blanks and quotes made '_', so the names are runs of the
// '_'-separated parts of each word (a stretch of letters, digits, '_' and
// '$'); each run of up to a few parts is taken, which covers names written
// with '_' of their own (read_columns) or led by it (_private).
void add_import_words(std::set<std::string>& names, std::string_view id) {
  if (id.starts_with("import_")) id.remove_prefix(7);
  auto word_byte = [](char c) {
    return c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c));
  };
  constexpr std::size_t kMostParts = 6;
  std::vector<std::string_view> parts;
  for (std::size_t from = 0; from < id.size();) {
    while (from < id.size() && !word_byte(id[from])) ++from;
    std::size_t to = from;
    while (to < id.size() && word_byte(id[to])) ++to;
    const std::string_view word = id.substr(from, to - from);
    from = to;
    parts.clear();
    for (std::size_t at = 0; at <= word.size();) {
      std::size_t end = std::min(word.find('_', at), word.size());
      parts.push_back(word.substr(at, end - at));
      at = end + 1;
    }
    for (std::size_t first = 0; first < parts.size(); ++first) {
      if (parts[first].empty()) continue;
      for (std::size_t last = first; last < parts.size() && last < first + kMostParts; ++last) {
        const char* end = parts[last].data() + parts[last].size();
        // The run alone and with each count of the '_'s before it.
        for (std::size_t lead = first + 1; lead-- > 0;) {
          add_folded(names, std::string_view(parts[lead].data(), end - parts[lead].data()));
          if (lead == 0 || !parts[lead - 1].empty()) break;
        }
      }
    }
  }
}

// The pairs of one set that the other lacks, both ways.
template <typename T>
std::set<T> either_only(const std::set<T>& a, const std::set<T>& b) {
  std::set<T> out;
  for (const T& item : a)
    if (!b.contains(item)) out.insert(item);
  for (const T& item : b)
    if (!a.contains(item)) out.insert(item);
  return out;
}

}  // namespace

bool is_named_type(std::string_view node_type, std::string_view name) {
  return (node_type == "INTERFACE" || node_type == "ENUM" || node_type == "TYPE") && !parser::is_inheritance_marker(name);
}

const std::array<std::string_view, 7>& base_type_labels() {
  static constexpr std::array<std::string_view, 7> kLabels{"CLASS",      "STRUCT",  "INTERFACE", "TRAIT",
                                                           "CONTROLLER", "SERVICE", "REPOSITORY"};
  return kLabels;
}

bool is_base_type(std::string_view node_type) { return std::ranges::find(base_type_labels(), node_type) != base_type_labels().end(); }

TouchedNames touched_names(std::span<const NodeIdentity> before, std::span<const NodeIdentity> after,
                           std::span<const EdgeEnds> edges_before, std::span<const EdgeEnds> edges_after,
                           bool includes_followed_apart) {
  TouchedNames touched;
  // A write of a file's blocks and variables alone brings none of what
  // touches a name (a callable, a named or base type, a method, import or
  // base edge): the sets below are not worth making for its thousands.
  const auto names_nothing = [](std::span<const NodeIdentity> nodes) {
    return std::ranges::none_of(nodes, [](const NodeIdentity& node) {
      return parser::is_call_target_type(node.node_type) || is_named_type(node.node_type, node.name) ||
             is_base_type(node.node_type);
    });
  };
  const auto relates_nothing = [](std::span<const EdgeEnds> edges) {
    return std::ranges::none_of(edges, [](const EdgeEnds& edge) {
      return is_has_method(edge.relation) || is_imports(edge.relation) || is_inheritance(edge.relation);
    });
  };
  if (names_nothing(before) && names_nothing(after) && relates_nothing(edges_before) && relates_nothing(edges_after))
    return touched;
  for (const auto& [id, name, node_type] : either_only(identities(before), identities(after))) {
    if (parser::is_call_target_type(node_type) || is_named_type(node_type, name)) add_callee_names(touched.calls, name);
    if (is_base_type(node_type)) add_folded(touched.types, name);
  }
  // The name of each method, and the methods of each class, before and after.
  std::map<std::string_view, std::string_view> name_of;
  for (const NodeIdentity& node : before) name_of.emplace(node.id, node.name);
  for (const NodeIdentity& node : after) name_of.insert_or_assign(node.id, node.name);
  const std::set<Pair> methods_before = pairs_of(edges_before, is_has_method);
  const std::set<Pair> methods_after = pairs_of(edges_after, is_has_method);
  auto touch_method = [&](std::string_view method) {
    if (auto named = name_of.find(method); named != name_of.end()) add_callee_names(touched.calls, named->second);
  };
  for (const auto& [owner, method] : either_only(methods_before, methods_after)) touch_method(method);
  // An import that comes or goes may move the link of a call elsewhere
  // that follows this file's imports (a re-export through an index file or
  // a package's __init__): the names its text may bind are touched, in
  // any language's form.
  if (!includes_followed_apart)
    for (const auto& [file, import] :
         either_only(pairs_of(edges_before, is_imports), pairs_of(edges_after, is_imports)))
      add_import_words(touched.calls, import);
  for (const auto& [type, base] :
       either_only(pairs_of(edges_before, is_inheritance), pairs_of(edges_after, is_inheritance)))
    for (const std::set<Pair>* methods : {&methods_before, &methods_after})
      for (const auto& [owner, method] : *methods)
        if (owner == type) touch_method(method);
  return touched;
}

}  // namespace datalog_store
