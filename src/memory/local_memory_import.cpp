/*
 * Copies notes between namespaces and knows earlier copies by the "src-id:" tag they carry.
 * import_entries() collects those tags from the destination, then appends a retagged copy of each
 * entry whose id is not among them, all under one lock.
 */
#include "memory/local_memory_import.h"

#include <algorithm>

namespace local_memory {
namespace {

// The prefix is 7 characters long, so "src-id:mem_1_ab" yields "mem_1_ab". An entry with several
// such tags adds each id.
std::set<std::string> source_ids_of(const std::vector<LocalMemoryEntry>& entries) {
  std::set<std::string> ids;
  for (const auto& entry : entries)
    for (const auto& tag : entry.tags)
      if (tag.starts_with("src-id:")) ids.insert(tag.substr(7));
  return ids;
}

// An entry that was itself imported already has "imported"; the search keeps it from appearing
// twice.
void add_tag(std::vector<std::string>& tags, std::string tag) {
  if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
}

}  // namespace

std::set<std::string> existing_source_ids(std::string_view name) {
  auto entries = load_entries(name);
  if (!entries) return {};
  return source_ids_of(*entries);
}

base::Result<ImportCounts> import_entries(std::string_view source, std::string_view destination,
                                          const std::vector<LocalMemoryEntry>& entries) {
  auto held = lock_namespace(destination);
  if (!held) return base::fail(held.error());
  auto present = load_entries(destination);
  std::set<std::string> already = present ? source_ids_of(*present) : std::set<std::string>{};
  ImportCounts counts;
  for (const auto& entry : entries) {
    if (already.contains(entry.id)) {
      ++counts.skipped;
      continue;
    }
    LocalMemoryEntry copy = entry;
    copy.id = new_memory_id();
    copy.project = std::string(destination);
    add_tag(copy.tags, "imported");
    add_tag(copy.tags, "from:" + std::string(source));
    // The tag needs the original's id, as copy.id was replaced above.
    add_tag(copy.tags, "src-id:" + entry.id);
    // The overload taking the held lock is required: the other would wait for the lock this
    // function holds.
    if (auto ok = append_entry(*held, destination, copy); !ok) return base::fail(ok.error());
    // The same original listed twice is copied once.
    already.insert(entry.id);
    ++counts.imported;
  }
  return counts;
}

}  // namespace local_memory
