// See json_file.h.
#include "records/json_file.h"

#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/state_files.h"

namespace records {
namespace {

// A failed read and a failed parse look the same to callers.
std::optional<nlohmann::json> parsed_or_nothing(const base::Result<std::string>& text) {
  if (!text) return std::nullopt;
  auto parsed = base::parse_json_or_discarded(*text);
  // Must come before the return: a discarded value is still a json object and would fill the
  // optional, so callers would take it for file content.
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace

std::optional<nlohmann::json> read_json_file(const std::filesystem::path& path) {
  return parsed_or_nothing(base::read_file(path));
}

std::optional<nlohmann::json> read_owned_json_file(const std::filesystem::path& root, std::string_view folder,
                                                   const std::filesystem::path& rel) {
  return parsed_or_nothing(base::read_owned_file(root, folder, rel));
}

}  // namespace records
