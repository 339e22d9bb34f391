#include "memory/local_memory_records.h"

#include <cmath>

#include "records/file_name_id.h"

namespace memory {

base::Result<std::string> to_json_line(const LocalMemoryEntry& entry) {
  for (float value : entry.embedding)
    if (!std::isfinite(value)) return base::fail("memory {}: embedding holds a value that is not finite", entry.id);
  return records::to_compact(entry);
}

base::Result<std::string> to_json_line(const SkillRec& rec) {
  if (!std::isfinite(rec.weight))
    return base::fail("skill recommendation {} for {}: weight is not finite", rec.skill, rec.stack);
  return records::to_compact(rec);
}

std::string to_json_line(const Reinforcement& reinforcement) { return records::to_compact(reinforcement); }

base::Result<std::string> namespace_file_name(std::string_view namespace_name) {
  if (auto ok = records::validate_file_name_id(namespace_name, "memory namespace"); !ok)
    return std::unexpected(ok.error());
  return std::string(namespace_name) + ".jsonl";
}

}  // namespace memory
