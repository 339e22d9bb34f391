// The symbol tools' node list for one call; see symbol_nodes.h.
#include "tools/navigation/symbol_nodes.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "base/unicode_lower.h"
#include "mcp/copies_build.h"
#include "mcp/graph_snapshot.h"
#include "mcp/kept_copies.h"
#include "mcp/name_slice.h"
#include "mcp/path_matching.h"
#include "mcp/startup_answers.h"
#include "parse/call_rules.h"
#include "parse/code_records.h"
#include "parse/object_literal_holders.h"
#include "parse/rust_impl_owner.h"
#include "parse/value_use.h"
#include "tools/navigation/conventions.h"

namespace handlers_core {

std::expected<SymbolNodes, std::string> symbol_nodes(mcp::McpServerState& state) {
  bool embedded = false;
  {
    auto access = lock_backend(state);
    if (!access) return std::unexpected(access.error());
    embedded = !(*access)->is_graph_service();
  }
  // A whole list built beside the run's linking is what the answers by
  // name avoid; a call that needs every symbol then waits for the index.
  if (embedded && mcp::defers_whole_node_read(state))
    return std::unexpected(std::string(
        "The start-up index is linking the graph: this answer reads every symbol and comes once the index is done; "
        "call again in a little while."));
  // Lock order: the snapshot before the Backend, so the Backend lock above
  // is released before the snapshot is loaded.
  if (embedded) {
    if (auto failure = mcp::load_snapshot_nodes(state)) {
      // Held back beside the read ahead's build: the dump below is the
      // same whole read.
      if (failure->starts_with(mcp::kCopiesBuildingText)) return std::unexpected(std::move(*failure));
    } else {
      std::shared_lock snapshot_lock(state.graph_snapshot_lock);
      // A project switch may have emptied it meanwhile; then dump below.
      if (state.graph_snapshot && state.graph_snapshot->nodes) {
        std::shared_ptr<const mcp::SnapshotNodes> nodes = state.graph_snapshot->nodes;
        return SymbolNodes(std::move(snapshot_lock), std::nullopt, std::move(nodes));
      }
    }
  }
  auto access = lock_backend(state);
  if (!access) return std::unexpected(access.error());
  auto rows = (*access)->all_nodes();
  if (!rows) return backend_failure(rows.error());
  return SymbolNodes({}, std::move(*access), mcp::SnapshotNodes::build(*rows));
}

std::optional<KeptDefinitions> kept_definitions(mcp::McpServerState& state) {
  auto listed = symbol_nodes(state);
  if (!listed) return std::nullopt;
  const std::shared_ptr<const mcp::SnapshotNodes> list = listed->shared();
  return definitions_of(list->in_dump_order(list));
}

KeptDefinitions definitions_of(std::shared_ptr<const mcp::SnapshotNodes> list) {
  KeptDefinitions kept;
  kept.list = std::move(list);
  for (std::size_t index = 0; index < kept.list->size(); ++index) {
    const mcp::KeptNode node = kept.list->node(index);
    if (!mcp::is_pass_node_type(node.node_type))
      kept.nodes.push_back({node.id, node.name, node.node_type, node.file_path, node.start_line, node.end_line});
  }
  return kept;
}

std::optional<StoreNode> node_from_store(mcp::McpServerState& state, std::string_view name, NameLookup lookup) {
  // A kept copy file is taken first, unless the read ahead is taking it in:
  // the name's rows in the store answer sooner than that load.
  (void)mcp::take_current_kept_copies_unless_read_ahead(state);
  // A list that would be read whole again is read beside the call; one
  // whose lookup by name the read ahead is still making is waited for by
  // no lookup (an edit's first code_get waited 4.4 s for it).
  if (!mcp::node_list_is_cold(state) && !mcp::node_list_needs_whole_read(state) && !mcp::node_lookups_pending(state))
    return std::nullopt;
  std::shared_ptr<const mcp::SnapshotNodes> nodes = mcp::name_nodes(state, name);
  if (!nodes) return std::nullopt;
  std::optional<mcp::KeptNode> found = lookup(*nodes, name);
  if (!found) return std::nullopt;
  return StoreNode{std::move(nodes), *found};
}

namespace {

std::optional<mcp::KeptNode> hinted_node(const mcp::SnapshotNodes& nodes, std::string_view name,
                                         std::string_view file_hint) {
  std::optional<std::size_t> definition;
  std::optional<std::size_t> any;
  nodes.for_each_named(name, [&](std::size_t index) {
    if (!mcp::file_matches_hint(nodes.node(index).file_path, file_hint)) return;
    if (!any) any = index;
    if (!definition && !nodes.is_pass_node(index)) definition = index;
  });
  if (definition) return nodes.node(*definition);
  // A C++ or Rust member is stored qualified ("Registry::find"): in the
  // hinted file, the name's qualified node is the one asked for, not the
  // first qualified one of the whole project, and not a local variable of
  // the bare name that some other function holds (`CallLink link;`).
  const std::string qualified = "::" + std::string(name);
  for (std::size_t file = 0; file < nodes.file_count(); ++file) {
    if (nodes.file_path(file).empty() || !mcp::file_matches_hint(nodes.file_path(file), file_hint)) continue;
    for (std::uint32_t index : nodes.nodes_of_file(file)) {
      if (!nodes.node(index).name.ends_with(qualified)) continue;
      if (!any) any = index;
      if (!definition && !nodes.is_pass_node(index)) definition = index;
    }
  }
  if (definition) return nodes.node(*definition);
  if (any) return nodes.node(*any);
  return std::nullopt;
}

// The name an owner is asked by: a class node written qualified (Ruby's
// `class Gem::StreamUI`) is asked for as `StreamUI.say` or `Gem::StreamUI.say`.
// A record of a class's base ("Lexer::extends::RegexLexer", a Rust impl)
// is no owner of that base's name.
std::string_view owner_name(std::string_view node_name) {
  if (parser::is_inheritance_marker(node_name)) return node_name;
  if (const std::size_t cut = node_name.find_last_of(".:"); cut != std::string_view::npos)
    node_name.remove_prefix(cut + 1);
  return node_name;
}

// JavaScript and TypeScript, whose object literals bound to a name hold
// functions no class-like node holds.
bool is_script_path(std::string_view path) {
  const parser::Language language = parser::language_of_path(path);
  return language == parser::Language::JavaScript || language == parser::Language::TypeScript ||
         language == parser::Language::Tsx;
}

// Types that hold members an agent names as "Owner.member".
bool holds_members(std::string_view node_type) {
  return node_type != "FUNCTION" && node_type != "METHOD" && node_type != "FILE" && node_type != "IMPORT" &&
         node_type != "VARIABLE" && node_type != "ROUTE";
}

}  // namespace

namespace {

// "Outer" of "Outer::" or "Outer.": a qualifier without the separator
// before the name it qualifies.
std::string_view without_trailing_separators(std::string_view qualifier) {
  while (!qualifier.empty() && (qualifier.back() == ':' || qualifier.back() == '.')) qualifier.remove_suffix(1);
  return qualifier;
}

}  // namespace

std::optional<OwnerMemberName> split_owner_member(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t colons = name.rfind("::");
  // Ruby writes an instance method `Gem::StreamUI#say`; a `#` after a dot
  // is JavaScript's private member (`Store.#items`), part of the name.
  const std::size_t hash = name.rfind('#');
  std::size_t cut = std::string_view::npos;
  std::size_t width = 0;
  if (dot != std::string_view::npos) cut = dot, width = 1;
  if (colons != std::string_view::npos && (cut == std::string_view::npos || colons > cut)) cut = colons, width = 2;
  if (hash != std::string_view::npos && hash > 0 && name[hash - 1] != '.' && (cut == std::string_view::npos || hash > cut))
    cut = hash, width = 1;
  if (cut == std::string_view::npos || cut == 0 || cut + width >= name.size()) return std::nullopt;
  OwnerMemberName parts{name.substr(0, cut), name.substr(cut + width), {}};
  if (const std::size_t inner = parts.owner.find_last_of(".:"); inner != std::string_view::npos) {
    parts.qualifier = without_trailing_separators(parts.owner.substr(0, inner));
    parts.owner = parts.owner.substr(inner + 1);
  }
  if (parts.owner.empty()) return std::nullopt;
  return parts;
}

namespace {

// The innermost class-like node of `index`'s file whose lines hold its
// lines and more; none at a file's top level.
std::optional<std::uint32_t> enclosing_class(const mcp::SnapshotNodes& nodes, std::size_t index) {
  const mcp::KeptNode inner = nodes.node(index);
  std::optional<std::uint32_t> found;
  for (std::uint32_t other : nodes.nodes_of_file(nodes.file_index_of(index))) {
    const mcp::KeptNode around = nodes.node(other);
    if (other == index || nodes.is_pass_node(other) || !holds_members(around.node_type)) continue;
    if (parser::is_inheritance_marker(around.name)) continue;
    if (around.start_line > inner.start_line || inner.end_line > around.end_line) continue;
    if (around.start_line == inner.start_line && around.end_line == inner.end_line) continue;
    if (found) {
      const mcp::KeptNode held = nodes.node(*found);
      if (around.start_line < held.start_line || held.end_line < around.end_line) continue;
    }
    found = other;
  }
  return found;
}

// Whether the classes around `owner` bear the names `qualifier` writes,
// innermost last ("Outer" of "Outer.Nested"). A qualifier longer than the
// nesting names packages or modules as well, which the classes do not
// show: the classes there are enough.
bool nested_as_written(const mcp::SnapshotNodes& nodes, std::size_t owner, std::string_view qualifier) {
  std::optional<std::uint32_t> around = enclosing_class(nodes, owner);
  while (around && !qualifier.empty()) {
    std::string_view segment = qualifier;
    qualifier = {};
    if (const std::size_t cut = segment.find_last_of(".:"); cut != std::string_view::npos) {
      qualifier = without_trailing_separators(segment.substr(0, cut));
      segment = segment.substr(cut + 1);
    }
    if (owner_name(nodes.node(*around).name) != segment) return false;
    around = enclosing_class(nodes, *around);
  }
  return true;
}

std::vector<OwnedMember> members_held_by_owner(const mcp::SnapshotNodes& nodes, std::string_view name,
                                               std::string_view file_hint, const ReceiverOf& receiver_of);

}  // namespace

namespace {

// Whether the text holds `word` at `at` as a whole name.
bool whole_name_at(std::string_view text, std::size_t at, std::size_t size) {
  const auto name_char = [](char c) { return parser::is_identifier_char(c) || c == '.'; };
  return (at == 0 || !name_char(text[at - 1])) && (at + size >= text.size() || !name_char(text[at + size]));
}

// The bases a class of this name is recorded with ("Flask::extends::
// Scaffold" over the class's lines gives "Scaffold"; "models.Model" gives
// "Model", as an owner is asked by its last part), in the order its header
// writes them when `text_of` reads the file (the records carry no column),
// else in list order.
std::vector<std::string> recorded_bases(const mcp::SnapshotNodes& nodes, std::string_view owner,
                                        const TextOf& text_of) {
  std::vector<std::pair<std::size_t, std::string>> bases;  // where the header writes it, name
  const std::string prefix = std::string(owner) + "::extends::";
  nodes.for_each_named(owner, [&](std::size_t index) {
    const mcp::KeptNode owner_node = nodes.node(index);
    if (!holds_members(owner_node.node_type)) return;
    std::vector<std::string_view> written;
    for (std::uint32_t other : nodes.nodes_of_file(nodes.file_index_of(index))) {
      const mcp::KeptNode marker = nodes.node(other);
      if (marker.name.starts_with(prefix) && marker.start_line == owner_node.start_line)
        written.push_back(marker.name.substr(prefix.size()));
    }
    std::optional<std::string> text;
    if (written.size() > 1 && text_of) text = text_of(owner_node.file_path);
    std::string_view header;
    if (text) {
      std::size_t at = 0;
      for (std::int64_t row = 0; row < owner_node.start_line && at != std::string::npos; ++row)
        at = text->find('\n', at) == std::string::npos ? std::string::npos : text->find('\n', at) + 1;
      if (at != std::string::npos) header = std::string_view(*text).substr(at, 2000);
    }
    for (std::string_view base : written) {
      std::size_t where = std::string_view::npos;
      for (std::size_t at = header.find(base); at != std::string_view::npos; at = header.find(base, at + 1))
        if (whole_name_at(header, at, base.size())) {
          where = at;
          break;
        }
      if (const std::size_t cut = base.find_last_of(".:"); cut != std::string_view::npos) base.remove_prefix(cut + 1);
      // (A generic base, `Base<T>` or `Generic[T]`, is asked by its name.)
      base = base.substr(0, base.find_first_of("<[("));
      if (base.empty() || base == owner ||
          std::ranges::any_of(bases, [&](const auto& known) { return known.second == base; }))
        continue;
      bases.emplace_back(where, std::string(base));
    }
  });
  std::stable_sort(bases.begin(), bases.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (auto& base : bases) names.push_back(std::move(base.second));
  return names;
}

// The classes a member is looked up in after the class itself, nearest
// first: Python's C3 order over the recorded bases (a diamond's shared base
// after every class deriving from it), else, where the bases admit no such
// order, breadth first. At most 64 classes.
std::vector<std::string> lookup_order(const mcp::SnapshotNodes& nodes, std::string_view owner, const TextOf& text_of) {
  std::map<std::string, std::vector<std::string>, std::less<>> bases_of;
  std::vector<std::string> pending = {std::string(owner)};
  for (std::size_t next = 0; next < pending.size() && bases_of.size() < 64; ++next) {
    if (bases_of.contains(pending[next])) continue;
    auto bases = recorded_bases(nodes, pending[next], text_of);
    for (const std::string& base : bases) pending.push_back(base);
    bases_of.emplace(pending[next], std::move(bases));
  }
  std::map<std::string, std::vector<std::string>, std::less<>> linear;
  bool consistent = true;
  std::set<std::string, std::less<>> visiting;
  const std::function<const std::vector<std::string>&(const std::string&)> linearize =
      [&](const std::string& cls) -> const std::vector<std::string>& {
    if (auto known = linear.find(cls); known != linear.end()) return known->second;
    std::vector<std::string> result = {cls};
    const auto bases = bases_of.find(cls);
    if (bases == bases_of.end() || !visiting.insert(cls).second) {
      if (bases != bases_of.end()) consistent = false;  // a cycle of bases
      return linear.emplace(cls, std::move(result)).first->second;
    }
    std::vector<std::vector<std::string>> lists;
    for (const std::string& base : bases->second) lists.push_back(linearize(base));
    lists.push_back(bases->second);
    for (;;) {
      std::erase_if(lists, [](const auto& list) { return list.empty(); });
      if (lists.empty()) break;
      const std::string* head = nullptr;
      for (const auto& list : lists) {
        const bool in_a_tail = std::ranges::any_of(lists, [&](const auto& other) {
          return std::find(other.begin() + 1, other.end(), list.front()) != other.end();
        });
        if (!in_a_tail) {
          head = &list.front();
          break;
        }
      }
      if (head == nullptr) {
        consistent = false;
        break;
      }
      const std::string chosen = *head;
      result.push_back(chosen);
      for (auto& list : lists)
        if (!list.empty() && list.front() == chosen) list.erase(list.begin());
    }
    visiting.erase(cls);
    return linear.emplace(cls, std::move(result)).first->second;
  };
  std::vector<std::string> order = linearize(std::string(owner));
  if (!consistent) order = pending;
  std::vector<std::string> unique;
  for (std::string& cls : order)
    if (cls != owner && std::ranges::find(unique, cls) == unique.end()) unique.push_back(std::move(cls));
  return unique;
}

}  // namespace

std::vector<OwnedMember> members_of_owner(const mcp::SnapshotNodes& nodes, std::string_view name,
                                          std::string_view file_hint, const ReceiverOf& receiver_of,
                                          const TextOf& text_of) {
  std::vector<OwnedMember> found = members_held_by_owner(nodes, name, file_hint, receiver_of);
  const std::optional<OwnerMemberName> parts = split_owner_member(name);
  // A member the class does not define itself is its bases' (`Flask.route`
  // is Scaffold's), nearest base first, as a lookup on the class finds it.
  if (found.empty() && parts && file_hint.empty()) {
    for (const std::string& base : lookup_order(nodes, parts->owner, text_of)) {
      found = members_held_by_owner(nodes, base + "." + std::string(parts->member), {}, receiver_of);
      if (!found.empty()) break;
    }
    return found;
  }
  if (found.empty() || !parts || parts->qualifier.empty()) return found;
  const bool one_owner = std::all_of(found.begin(), found.end(),
                                     [&](const OwnedMember& member) { return member.owner == found.front().owner; });
  if (one_owner) return found;
  // Two outer classes may each nest a class of the owner's name: the path
  // written picks the one nested as it says.
  std::vector<OwnedMember> nested;
  for (const OwnedMember& member : found)
    if (member.owner != member.member && nested_as_written(nodes, member.owner, parts->qualifier))
      nested.push_back(member);
  return nested.empty() ? found : nested;
}

namespace {

std::vector<OwnedMember> members_held_by_owner(const mcp::SnapshotNodes& nodes, std::string_view name,
                                               std::string_view file_hint, const ReceiverOf& receiver_of) {
  std::vector<OwnedMember> found;
  const std::optional<OwnerMemberName> parts = split_owner_member(name);
  if (!parts) return found;
  nodes.for_each_named(parts->member, [&](std::size_t index) {
    if (nodes.is_pass_node(index)) return;
    const mcp::KeptNode candidate = nodes.node(index);
    if (!file_hint.empty() && !mcp::file_matches_hint(candidate.file_path, file_hint)) return;
    // A Go method is declared beside its type, which only its receiver
    // names.
    if (candidate.node_type == "METHOD" && parser::language_of_path(candidate.file_path) == parser::Language::Go) {
      if (receiver_of && receiver_of(candidate, parts->owner) == parts->owner) found.push_back({index, index});
      return;
    }
    // The innermost class-like node around the member holds it; a function
    // nested in a method of the class is no member of the class.
    std::optional<std::uint32_t> holder;
    for (std::uint32_t other : nodes.nodes_of_file(nodes.file_index_of(index))) {
      const mcp::KeptNode around = nodes.node(other);
      const bool callable = around.node_type == "FUNCTION" || around.node_type == "METHOD";
      if (other == index || nodes.is_pass_node(other) || (!callable && !holds_members(around.node_type))) continue;
      if (around.start_line > candidate.start_line || candidate.end_line > around.end_line) continue;
      if (around.start_line == candidate.start_line && around.end_line == candidate.end_line) continue;
      if (holder) {
        const mcp::KeptNode held = nodes.node(*holder);
        if (around.start_line < held.start_line || held.end_line < around.end_line) continue;
        // Of two nodes over the same lines (a class and the record of its
        // base, "Lexer::extends::RegexLexer"), the one named as the owner.
        const bool same_lines = around.start_line == held.start_line && around.end_line == held.end_line;
        if (same_lines && (owner_name(held.name) == parts->owner || owner_name(around.name) != parts->owner)) continue;
      }
      holder = other;
    }
    const bool rust_method =
        candidate.node_type == "METHOD" && parser::language_of_path(candidate.file_path) == parser::Language::Rust;
    const bool held_by_owner =
        holder && owner_name(nodes.node(*holder).name) == parts->owner && holds_members(nodes.node(*holder).node_type);
    if (held_by_owner) {
      found.push_back({index, *holder});
      return;
    }
    // A Rust method of an inherent impl, or of a trait's impl (whose node
    // is named "IndexMap<K, V>::impl::Clone"), is the impl's type's.
    if (rust_method && receiver_of && receiver_of(candidate, parts->owner) == parts->owner) {
      found.push_back({index, index});
      return;
    }
    // A script's function an object literal bound to the owner's name
    // holds (`const touchEvents = { moveHandler: (e) => .. }`): no node
    // stands for the variable, whose name the receiver reading gives.
    if (!held_by_owner && receiver_of && is_script_path(candidate.file_path) &&
        (candidate.node_type == "METHOD" || candidate.node_type == "FUNCTION") &&
        receiver_of(candidate, parts->owner) == parts->owner)
      found.push_back({index, index});
  });
  return found;
}

}  // namespace

ReceiverOf stored_receiver_of(mcp::McpServerState& state, const backend::Backend* held) {
  // One parse per script file a lookup asks about, however many of its
  // functions bear the member's name.
  auto literal_holders = std::make_shared<std::map<std::string, std::map<std::uint64_t, std::string>, std::less<>>>();
  return [&state, held, literal_holders](const mcp::KeptNode& method, std::string_view owner) -> std::string {
    const parser::Language language = parser::language_of_path(method.file_path);
    if (language == parser::Language::Rust) {
      auto text = read_project_file(state.root, method.file_path);
      return text ? parser::rust_impl_type_at(*text, method.start_line) : std::string();
    }
    if (is_script_path(method.file_path)) {
      auto kept = literal_holders->find(method.file_path);
      if (kept == literal_holders->end()) {
        auto text = read_project_file(state.root, method.file_path);
        // (A file that never writes the owner's name binds no literal to
        // it: no parse.)
        if (text && text->find(owner) == std::string::npos) return {};
        kept = literal_holders
                   ->emplace(std::string(method.file_path),
                             text ? parser::object_literal_holders(language, *text)
                                  : std::map<std::uint64_t, std::string>{})
                   .first;
      }
      if (method.start_line < 0) return {};
      auto holder = kept->second.find(static_cast<std::uint64_t>(method.start_line));
      return holder == kept->second.end() ? std::string() : holder->second;
    }
    auto read = [&](const backend::Backend& graph) -> std::string {
      auto meta = graph.symbol_meta(method.id);
      return meta && *meta ? parser::go_receiver_type((*meta)->signature) : std::string();
    };
    if (held != nullptr) return read(*held);
    auto access = lock_backend(state);
    return access ? read(**access) : std::string();
  };
}

namespace {

// Whether the script member at `node` is written as an object literal's
// property (`onClose: () => null`), by its first line: a value of a field
// of the class (`configuration = { onClose: () => null }`), not the
// class's own member, though it lies in the class's rows.
bool literal_property(mcp::McpServerState& state, const mcp::KeptNode& node) {
  const parser::Language language = parser::language_of_path(node.file_path);
  if (language != parser::Language::JavaScript && language != parser::Language::TypeScript &&
      language != parser::Language::Tsx)
    return false;
  auto text = handlers_core::read_project_file(state.root, node.file_path);
  if (!text) return false;
  std::string_view rest = *text;
  for (std::int64_t row = 0; row < node.start_line && !rest.empty(); ++row) {
    const std::size_t end = rest.find('\n');
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  rest = rest.substr(0, rest.find('\n'));
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (!rest.starts_with(node.name)) return false;
  rest.remove_prefix(node.name.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return rest.starts_with(':');
}

}  // namespace

TextOf project_text_of(mcp::McpServerState& state) {
  return [&state](std::string_view file) -> std::optional<std::string> {
    auto text = handlers_core::read_project_file(state.root, file);
    if (!text) return std::nullopt;
    return std::move(*text);
  };
}

std::size_t preferred_member(mcp::McpServerState& state, const mcp::SnapshotNodes& nodes,
                             const std::vector<OwnedMember>& members) {
  if (members.size() > 1)
    for (const OwnedMember& member : members)
      if (!literal_property(state, nodes.node(member.member))) return member.member;
  return members.front().member;
}

std::optional<std::string> owned_member_id(mcp::McpServerState& state, std::string_view name) {
  if (!split_owner_member(name)) return std::nullopt;
  auto listed = symbol_nodes(state);
  if (!listed) return std::nullopt;
  const mcp::SnapshotNodes& nodes = **listed;
  if (nodes.first_named(name) || nodes.first_qualified_by(name)) return std::nullopt;
  const std::vector<OwnedMember> members =
      members_of_owner(nodes, name, {}, stored_receiver_of(state, listed->held_backend()), project_text_of(state));
  if (members.empty()) return std::nullopt;
  return std::string(nodes.node(preferred_member(state, nodes, members)).id);
}

std::optional<std::string> qualified_node_id(mcp::McpServerState& state, std::string_view name) {
  if (name.empty() || name.find("::") != std::string_view::npos) return std::nullopt;
  auto listed = symbol_nodes(state);
  if (!listed) return std::nullopt;
  const mcp::SnapshotNodes& nodes = **listed;
  if (nodes.first_named(name)) return std::nullopt;
  std::optional<std::size_t> found = nodes.first_definition_qualified_by(name);
  if (!found) return std::nullopt;
  return std::string(nodes.node(*found).id);
}

std::expected<PickedNode, std::string> picked_node(mcp::McpServerState& state, std::string_view name,
                                                   NameLookup lookup, std::string_view file_hint) {
  PickedNode picked;
  picked.from_store = node_from_store(state, name, lookup);
  if (picked.from_store) {
    picked.node = picked.from_store->node;
    // The store's slice holds every node of the name; a hinted file
    // holding none of them may hold the member named through its owner
    // (`Backend::Backend` defined in its class, beside another one in a
    // source): the whole list answers that below.
    if (file_hint.empty()) return picked;
    if (auto hinted = hinted_node(*picked.from_store->nodes, name, file_hint)) {
      picked.node = hinted;
      return picked;
    }
    if (!split_owner_member(name)) return picked;
  }
  if (mcp::defers_whole_node_read(state)) {
    if (picked.from_store) return picked;
    // Nothing bears or qualifies the name in the store: the names merely
    // containing it come from the whole list, after the index.
    picked.deferred = mcp::deferred_lookup_text(name);
    return picked;
  }
  // A restarted server whose node list is still being read from the store
  // (no kept copy file for the store as it now is, as after a branch
  // switch): a name the store holds under no name like it (a function the
  // switch adds, not written yet) is answered at once, saying why, instead
  // of after that read (tens of seconds on the Linux tree). The names
  // merely containing it, and a member named through its owner, come once
  // the list is read.
  if (!picked.from_store && mcp::node_list_is_cold(state)) {
    mcp::CopiesBuild& build = state.copies_build;
    mcp::CopiesBuild::Clock::duration running_for{};
    if (!build.wait_until_ready(build.call_wait, [&] { return !mcp::node_list_is_cold(state); }, running_for) &&
        mcp::node_list_is_cold(state)) {
      picked.deferred = mcp::loading_lookup_text(
          name, std::chrono::duration_cast<std::chrono::seconds>(running_for).count());
      return picked;
    }
  }
  auto listed = symbol_nodes(state);
  if (!listed) return std::unexpected(listed.error());
  picked.listed.emplace(std::move(*listed));
  const mcp::SnapshotNodes& listed_nodes = **picked.listed;
  // A member named through its owner comes before a name that merely
  // contains the text, which is all the lookup would find then; so it does
  // in a hinted file that holds no node of the name itself.
  std::optional<mcp::KeptNode> hinted;
  if (!file_hint.empty()) hinted = hinted_node(listed_nodes, name, file_hint);
  if ((!listed_nodes.first_named(name) && !listed_nodes.first_qualified_by(name)) || (!file_hint.empty() && !hinted))
    if (const std::vector<OwnedMember> members =
            members_of_owner(listed_nodes, name, file_hint, stored_receiver_of(state, picked.listed->held_backend()),
                             project_text_of(state));
        !members.empty()) {
      picked.node = listed_nodes.node(preferred_member(state, listed_nodes, members));
      return picked;
    }
  if (picked.from_store) return picked;
  picked.node = lookup(listed_nodes, name);
  if (hinted) picked.node = hinted;
  return picked;
}

std::size_t function_over_c_tag(const mcp::SnapshotNodes& nodes, std::size_t found) {
  const mcp::KeptNode tag = nodes.node(found);
  if (tag.node_type != "STRUCT" && tag.node_type != "ENUM" && tag.node_type != "UNION") return found;
  auto c_family = [](std::string_view path) {
    const parser::Language language = parser::language_of_path(path);
    return language == parser::Language::C || language == parser::Language::Cpp;
  };
  if (!c_family(tag.file_path)) return found;
  std::optional<std::size_t> function;
  nodes.for_each_named(tag.name, [&](std::size_t index) {
    if (function) return;
    const mcp::KeptNode other = nodes.node(index);
    if (other.node_type != "FUNCTION" || !c_family(other.file_path)) return;
    if (other.file_path == tag.file_path && other.start_line >= tag.start_line && other.start_line <= tag.end_line)
      return;
    function = index;
  });
  return function.value_or(found);
}

std::optional<mcp::KeptNode> resolve_name(const mcp::SnapshotNodes& nodes, std::string_view name) {
  // A definition of the name comes before a block or variable of a pass
  // that bears it (a parameter named like the function it shadows).
  std::optional<std::size_t> found = nodes.first_definition_named(name);
  if (found) found = function_over_c_tag(nodes, *found);
  if (!found) found = nodes.first_definition_qualified_by(name);
  if (!found) found = nodes.first_named(name);
  if (!found) found = nodes.first_qualified_by(name);
  if (!found) found = closest_containing(nodes, name);
  if (!found) return std::nullopt;
  return nodes.node(*found);
}

namespace {

bool is_word_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Whether some place of `text` in `name` is a whole part of it, between
// underscores or the name's ends (`dma_map_sg` in `dma_map_sg_attrs`,
// not in `dma_map_sgtable`).
bool holds_as_whole_part(std::string_view name, std::string_view text) {
  for (std::size_t at = name.find(text); at != std::string_view::npos; at = name.find(text, at + 1)) {
    const std::size_t end = at + text.size();
    const bool starts = at == 0 || !is_word_character(name[at - 1]) || !is_word_character(text.front());
    const bool ends = end == name.size() || !is_word_character(name[end]) || !is_word_character(text.back());
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

std::optional<std::size_t> closest_containing(const mcp::SnapshotNodes& nodes, std::string_view text) {
  if (text.empty()) return nodes.first_containing(text);
  std::optional<std::size_t> closest;
  std::tuple<bool, bool, std::size_t> closest_rank;
  nodes.for_each_searchable_containing(base::to_lower_unicode(text), [&](std::size_t index, std::string_view) {
    const mcp::KeptNode node = nodes.node(index);
    if (node.node_type == "IMPORT" || node.name.find(text) == std::string_view::npos) return;
    const std::tuple<bool, bool, std::size_t> rank{nodes.is_pass_node(index), !holds_as_whole_part(node.name, text),
                                                   node.name.size()};
    if (!closest || rank < closest_rank) {
      closest = index;
      closest_rank = rank;
    }
  });
  return closest ? closest : nodes.first_containing(text);
}

}  // namespace handlers_core
