// Copying notes from one namespace into another with their provenance
// ("imported", "from:<source>", "src-id:<original id>"), so that a repeated
// import skips what was copied before. Shared by `cvn recall import`, its
// picker and the squad dashboard.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "memory/local_memory.h"

namespace local_memory {

struct ImportCounts {
  std::size_t imported = 0;
  std::size_t skipped = 0;  // already imported into the destination
  bool operator==(const ImportCounts&) const = default;
};

// The original ids named by the "src-id:" tags of a namespace's entries;
// an unreadable namespace gives none.
std::set<std::string> existing_source_ids(std::string_view name);

// Appends a copy of every entry not yet imported into `destination` (a new
// id, `project` the destination, the provenance tags added when missing).
// Holds the destination's lock throughout, so two imports at once copy an
// entry once. An append error stops the import; copies made stay.
base::Result<ImportCounts> import_entries(std::string_view source, std::string_view destination,
                                          const std::vector<LocalMemoryEntry>& entries);

}  // namespace local_memory
