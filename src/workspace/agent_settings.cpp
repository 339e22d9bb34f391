// See agent_settings.h.
#include "workspace/agent_settings.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/folders.h"
#include "base/home_folder.h"
#include "base/json_layout_edit.h"
#include "base/json_text.h"
#include "base/text.h"
#include "records/json_fault.h"

namespace intent {

namespace fs = std::filesystem;

bool is_home_scope(std::string_view scope) { return scope == "user" || scope == "home" || scope == "global"; }

base::Result<fs::path> settings_path(std::string_view scope) {
  if (is_home_scope(scope)) {
    auto home = base::home_folder();
    if (!home) return base::fail("cannot determine home directory");
    return *home / ".claude" / "settings.json";
  }
  if (scope == "local" || scope == "scoped" || scope == "project") {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return base::fail("cannot read the current directory: {}", ec.message());
    return cwd / ".claude" / "settings.json";
  }
  return base::fail("unknown scope '{}' \u2014 expected 'project' or 'global'", scope);
}

base::Result<nlohmann::json> read_settings_json(const fs::path& path, const std::optional<fs::path>& links_within) {
  std::error_code ec;
  (void)fs::status(path, ec);
  if (ec) return nlohmann::json::object();
  auto text = base::read_file_within(path, links_within);
  if (!text) return base::fail(text.error().context(fmt::format("cannot read {}", path.string())));
  if (base::trim_white_space(*text).empty()) return nlohmann::json::object();
  try {
    return base::parse_json_or_throw(*text);
  } catch (const nlohmann::json::exception& e) {
    return base::fail(base::Error(records::json_fault(*text, e)).context(fmt::format("invalid JSON in {}", path.string())));
  }
}

base::Status write_settings_json(const fs::path& path, const nlohmann::json& document,
                                 const std::optional<fs::path>& links_within) {
  if (path.has_parent_path()) {
    std::error_code ec;
    base::make_folders(path.parent_path(), base::kPrivateFolderMode, ec);
    if (ec)
      return base::fail(
          base::Error(ec.message()).context(fmt::format("cannot create {}", path.parent_path().string())));
  }
  // The file is the user's (or the client's): what did not change keeps its
  // layout, as the user wrote it.
  const auto current = base::read_file_within(path, links_within);
  const std::string text = current && !base::trim_white_space(*current).empty()
                               ? base::json_text_keeping_layout(*current, document)
                               : document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  auto written = base::write_file_atomically(path, text, {.links_within = links_within});
  if (!written) return base::fail(written.error().context(fmt::format("cannot write {}", path.string())));
  return {};
}

}  // namespace intent
