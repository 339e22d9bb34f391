// The snapshot's node list and its lookups; see graph_snapshot_nodes.h.
#include "mcp/graph_snapshot_nodes.h"

#include <algorithm>
#include <cstring>

#include "base/unicode_lower.h"

namespace mcp {
namespace {

// Distinct texts and their indexes. Rows come grouped by file, so the
// text of the row before is tried first.
template <typename Entry>
class Interner {
 public:
  template <typename MakeEntry>
  std::uint32_t index_of(std::vector<Entry>& table, std::string_view text, MakeEntry make_entry) {
    if (last_ != nullptr && *last_ == text) return last_index_;
    auto [it, added] = seen_.try_emplace(std::string(text), static_cast<std::uint32_t>(table.size()));
    if (added) table.push_back(make_entry(it->first));
    last_ = &it->first;
    last_index_ = it->second;
    return last_index_;
  }

 private:
  std::unordered_map<std::string, std::uint32_t> seen_;
  const std::string* last_ = nullptr;  // keys of an unordered_map stay put
  std::uint32_t last_index_ = 0;
};

std::optional<std::size_t> found_in(const std::unordered_map<std::string_view, std::size_t>& map,
                                    std::string_view key) {
  if (auto it = map.find(key); it != map.end()) return it->second;
  return std::nullopt;
}

}  // namespace

bool is_pass_node_type(std::string_view node_type) {
  return std::find(kPassNodeTypes.begin(), kPassNodeTypes.end(), node_type) != kPassNodeTypes.end();
}

void SnapshotNodes::NameBuffer::append(std::string_view name, std::size_t node) {
  text.append(name);
  starts.push_back(text.size());
  node_of.push_back(node);
}

std::string_view SnapshotNodes::NameBuffer::entry(std::size_t entry) const {
  return std::string_view(text).substr(starts[entry], starts[entry + 1] - starts[entry]);
}

void SnapshotNodes::NameBuffer::for_each_containing(std::string_view needle,
                                                    const std::function<bool(std::size_t)>& visit) const {
  const std::size_t entries = node_of.size();
  if (needle.empty()) {
    for (std::size_t entry = 0; entry < entries; ++entry)
      if (!visit(entry)) return;
    return;
  }
  // One search over the whole buffer; a hit that runs past the end of its
  // entry is no match, and neither is any later start in that entry, so
  // the search goes on from the next entry either way.
  std::size_t from = 0;
  while (from < text.size()) {
    const void* hit = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    if (hit == nullptr) return;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    const std::size_t entry =
        static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
    if (at + needle.size() <= starts[entry + 1] && !visit(entry)) return;
    from = starts[entry + 1];
  }
}

base::Result<std::shared_ptr<const SnapshotNodes>> SnapshotNodes::build_from(const NodeScan& scan) {
  std::shared_ptr<SnapshotNodes> kept(new SnapshotNodes());
  Interner<NodeType> type_index;
  Interner<std::string> file_index;
  base::Status scanned = scan([&](const backend::NodeView& row) {
    const std::size_t index = kept->nodes_.size();
    const std::uint32_t type = type_index.index_of(kept->types_, row.node_type, [](const std::string& stored) {
      return NodeType{stored, base::to_lower_unicode(stored), is_pass_node_type(stored)};
    });
    const std::uint32_t file =
        file_index.index_of(kept->files_, row.file_path, [](const std::string& path) { return path; });
    kept->nodes_.push_back({type, file, row.start_line, row.end_line});
    if (file == kept->nodes_of_file_.size()) {
      kept->nodes_of_file_.emplace_back();
      if (row.file_path.empty()) kept->has_empty_path_ = true;
    }
    kept->nodes_of_file_[file].push_back(static_cast<std::uint32_t>(index));
    kept->ids_.append(row.id, index);
    kept->names_.append(row.name, index);
  });
  if (!scanned) return std::unexpected(scanned.error());
  return kept;
}

std::shared_ptr<const SnapshotNodes> SnapshotNodes::build(const std::vector<backend::NodeRow>& rows) {
  auto built = build_from([&](const std::function<void(const backend::NodeView&)>& visit) -> base::Status {
    for (const backend::NodeRow& row : rows)
      visit({row.id, row.name, row.node_type, row.file_path, row.start_line, row.end_line});
    return {};
  });
  return *built;  // a scan of rows in hand cannot fail
}

void SnapshotNodes::ensure_lowered_names() const {
  std::call_once(lowered_once_, [this] {
    for (std::size_t index = 0; index < nodes_.size(); ++index) {
      const std::string_view type = types_[nodes_[index].type].stored;
      if (type != "FILE" && type != "IMPORT") lowered_names_.append(base::to_lower_unicode(names_.entry(index)), index);
    }
  });
}

void SnapshotNodes::ensure_name_lookups() const {
  std::call_once(lookups_once_, [this] {
    // The name buffer is complete: views into it stay valid for the life
    // of this object, which never moves.
    for (std::size_t index = 0; index < nodes_.size(); ++index) {
      const std::string_view name = names_.entry(index);
      // The definition lookups hold only the names whose first node is a
      // pass's: for every other name the first node is the definition.
      const bool definition = !is_pass_node(index);
      auto [named, added] = first_named_.try_emplace(name, index);
      if (!added && definition && is_pass_node(named->second)) first_definition_named_.try_emplace(name, index);
      // Every text that follows a "::" of the name is a name it qualifies
      // ("a::b::c" qualifies "b::c" and "c").
      for (std::size_t at = name.find("::"); at != std::string_view::npos; at = name.find("::", at + 1)) {
        auto [qualified, first] = first_qualified_by_.try_emplace(name.substr(at + 2), index);
        if (!first && definition && is_pass_node(qualified->second))
          first_definition_qualified_by_.try_emplace(name.substr(at + 2), index);
      }
    }
  });
}

KeptNode SnapshotNodes::node(std::size_t index) const {
  const Node& node = nodes_[index];
  const NodeType& type = types_[node.type];
  return {ids_.entry(index), names_.entry(index), type.stored, type.lowered, files_[node.file], node.start_line, node.end_line};
}

std::optional<std::size_t> SnapshotNodes::first_named(std::string_view name) const {
  ensure_name_lookups();
  return found_in(first_named_, name);
}

std::optional<std::size_t> SnapshotNodes::first_qualified_by(std::string_view name) const {
  ensure_name_lookups();
  return found_in(first_qualified_by_, name);
}

void SnapshotNodes::for_each_named(std::string_view name, const std::function<void(std::size_t)>& visit) const {
  if (!first_named(name)) return;
  names_.for_each_containing(name, [&](std::size_t entry) {
    if (names_.entry(entry) == name) visit(names_.node_of[entry]);
    return true;
  });
}

std::optional<std::size_t> SnapshotNodes::first_definition_named(std::string_view name) const {
  const std::optional<std::size_t> first = first_named(name);
  if (!first || !is_pass_node(*first)) return first;
  return found_in(first_definition_named_, name);
}

std::optional<std::size_t> SnapshotNodes::first_definition_qualified_by(std::string_view name) const {
  const std::optional<std::size_t> first = first_qualified_by(name);
  if (!first || !is_pass_node(*first)) return first;
  return found_in(first_definition_qualified_by_, name);
}

std::optional<std::size_t> SnapshotNodes::first_containing(std::string_view text) const {
  std::optional<std::size_t> first;
  names_.for_each_containing(text, [&](std::size_t entry) {
    first = names_.node_of[entry];
    return false;
  });
  return first;
}

void SnapshotNodes::for_each_searchable_containing(
    std::string_view lowered_text, const std::function<void(std::size_t, std::string_view)>& visit) const {
  ensure_lowered_names();
  lowered_names_.for_each_containing(lowered_text, [&](std::size_t entry) {
    visit(lowered_names_.node_of[entry], lowered_names_.entry(entry));
    return true;
  });
}

}  // namespace mcp
