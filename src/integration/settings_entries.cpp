// See settings_entries.h.
#include "integration/settings_entries.h"

namespace hooks {

using nlohmann::json;

bool is_marked_entry(const json& entry, std::string_view marker) {
  if (!entry.is_object()) return false;
  auto handlers = entry.find("hooks");
  if (handlers == entry.end() || !handlers->is_array()) return false;
  for (const auto& handler : *handlers) {
    if (!handler.is_object()) continue;
    auto command = handler.find("command");
    if (command != handler.end() && command->is_string() &&
        command->get_ref<const std::string&>().find(marker) != std::string::npos)
      return true;
  }
  return false;
}

bool remove_marked_entries(json& entries, std::initializer_list<std::string_view> markers) {
  if (!entries.is_array()) return false;
  json kept = json::array();
  bool removed = false;
  for (auto& entry : entries) {
    bool marked = false;
    for (std::string_view marker : markers) marked = marked || is_marked_entry(entry, marker);
    if (marked)
      removed = true;
    else
      kept.push_back(std::move(entry));
  }
  entries = std::move(kept);
  return removed;
}

json command_entry(const std::string& command, const std::string* matcher) {
  json entry{{"hooks", json::array({json{{"command", command}, {"type", "command"}}})}};
  if (matcher) entry["matcher"] = *matcher;
  return entry;
}

base::Result<json*> hook_event_entries(json& settings, std::string_view event) {
  if (!settings.is_object()) return base::fail("settings must be an object");
  json& section = settings["hooks"];
  if (section.is_null()) section = json::object();
  if (!section.is_object()) return base::fail("hooks must be an object");
  json& entries = section[std::string(event)];
  if (entries.is_null()) entries = json::array();
  if (!entries.is_array()) return base::fail("hooks.{} must be an array", event);
  return &entries;
}

}  // namespace hooks
