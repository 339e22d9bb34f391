// See json_file.h.
#include "records/json_file.h"

#include "base/atomic_file.h"
#include "base/json_text.h"

namespace records {

std::optional<nlohmann::json> read_json_file(const std::filesystem::path& path) {
  auto text = base::read_file(path);
  if (!text) return std::nullopt;
  auto parsed = base::parse_json_or_discarded(*text);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace records
