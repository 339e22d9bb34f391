// See profile_layers.h.
#include "workspace/profile_layers.h"

#include "base/atomic_file.h"
#include "base/state_files.h"
#include "records/codec.h"

namespace handlers_build {

std::vector<nlohmann::json> profile_layers_from_text(std::string_view text) {
  auto parsed = records::parse_dynamic(text);
  // The array test matters because iterating an object would yield its values: {"a": {}} would
  // otherwise pass for a list with one layer.
  if (!parsed || !parsed->is_array()) return {};
  return std::vector<nlohmann::json>(parsed->begin(), parsed->end());
}

std::vector<nlohmann::json> load_profile_layers(const std::filesystem::path& root) {
  auto text = base::read_state_file(root, "profile.json");
  if (!text) return {};
  return profile_layers_from_text(*text);
}

std::optional<std::string> profile_problem(const std::filesystem::path& root) {
  std::error_code ec;
  // Checked first so that an absent file is no problem to report; a failed check counts as absent
  // too.
  if (!std::filesystem::exists(base::state_folder(root) / "profile.json", ec)) return std::nullopt;
  auto text = base::read_state_file(root, "profile.json");
  if (!text) return "it cannot be read: " + text.error().one_line();
  auto parsed = records::parse_dynamic(*text);
  if (!parsed) return "it is not valid JSON: " + parsed.error().one_line();
  if (!parsed->is_array()) return std::string("it is not a JSON array of layers");
  return std::nullopt;
}

// A layer {"type": "danger_zone", "config": {"patterns": ["gen/", 3]}} yields just "gen/": the
// number is skipped, not an error.
std::vector<std::string> danger_zone_patterns(const std::vector<nlohmann::json>& layers) {
  std::vector<std::string> patterns;
  for (const auto& layer : layers) {
    if (!layer.is_object()) continue;
    auto type = layer.find("type");
    // The order of these tests counts: get_ref throws on a value that is not a string, so
    // is_string must come before it.
    if (type == layer.end() || !type->is_string() || type->get_ref<const std::string&>() != "danger_zone") continue;
    auto config = layer.find("config");
    if (config == layer.end() || !config->is_object()) continue;
    auto list = config->find("patterns");
    if (list == config->end() || !list->is_array()) continue;
    for (const auto& pattern : *list)
      if (pattern.is_string()) patterns.push_back(pattern.get<std::string>());
  }
  return patterns;
}

}  // namespace handlers_build
