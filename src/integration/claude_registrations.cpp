// See claude_registrations.h.
#include "integration/claude_registrations.h"

#include <fmt/format.h>

#include "base/json_text.h"
#include "integration/client_installer.h"

namespace install {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

std::vector<std::string> entry_keys(const std::string& name, bool user_scope, const fs::path& project) {
  if (user_scope) return {"mcpServers", name};
  return {"projects", project.string(), "mcpServers", name};
}

// The value at `keys`, or none when a step is missing or not an object.
const ordered_json* find_at(const ordered_json& document, const std::vector<std::string>& keys) {
  const ordered_json* at = &document;
  for (const std::string& key : keys) {
    if (!at->is_object()) return nullptr;
    auto found = at->find(key);
    if (found == at->end()) return nullptr;
    at = &*found;
  }
  return at;
}

}  // namespace

SavedRegistrations save_claude_registrations(const std::vector<std::string>& names, bool user_scope,
                                             const fs::path& project) {
  SavedRegistrations saved;
  auto home = home_dir();
  if (!home) return saved;
  saved.file = *home / ".claude.json";
  auto text = read_text(saved.file);
  if (!text) return saved;
  const ordered_json document = base::parse_ordered_json_or_discarded(*text);
  if (document.is_discarded()) return saved;
  for (const std::string& name : names) {
    auto keys = entry_keys(name, user_scope, project);
    if (const ordered_json* entry = find_at(document, keys)) saved.entries.push_back({std::move(keys), *entry});
  }
  return saved;
}

base::Result<size_t> restore_claude_registrations(const SavedRegistrations& saved) {
  if (saved.entries.empty()) return size_t{0};
  const std::string shown = saved.file.string();
  ordered_json document = ordered_json::object();
  if (exists_any(saved.file)) {
    auto text = read_text(saved.file);
    if (!text) return base::fail("read {}: {}", shown, text.error());
    document = base::parse_ordered_json_or_discarded(*text);
    if (document.is_discarded()) return base::fail("{} does not parse as JSON now; left unchanged", shown);
  }
  if (!document.is_object()) return base::fail("the top level of {} is not a JSON object; left unchanged", shown);
  size_t put_back = 0;
  for (const SavedRegistration& registration : saved.entries) {
    ordered_json* at = &document;
    bool blocked = false;
    for (size_t step = 0; step + 1 < registration.keys.size() && !blocked; ++step) {
      ordered_json& next = (*at)[registration.keys[step]];
      if (next.is_null()) next = ordered_json::object();
      blocked = !next.is_object();
      at = &next;
    }
    if (blocked) return base::fail("\"{}\" in {} is not a JSON object; left unchanged", registration.keys.front(), shown);
    if (at->contains(registration.keys.back())) continue;
    (*at)[registration.keys.back()] = registration.entry;
    ++put_back;
  }
  if (put_back == 0) return put_back;
  std::string text;
  try {
    text = document.dump(2);
  } catch (const nlohmann::json::exception& e) {
    return base::fail("serialize {}: {}", shown, e.what());
  }
  if (auto written = write_client_file(saved.file, text); !written)
    return base::fail("write {}: {}", shown, written.error().one_line());
  return put_back;
}

}  // namespace install
