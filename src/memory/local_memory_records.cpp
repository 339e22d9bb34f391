#include "memory/local_memory_records.h"

#include "records/file_name_id.h"

namespace memory {

base::Result<std::string> namespace_file_name(std::string_view namespace_name) {
  if (auto ok = records::validate_file_name_id(namespace_name, "memory namespace"); !ok)
    return std::unexpected(ok.error());
  return std::string(namespace_name) + ".jsonl";
}

}  // namespace memory
