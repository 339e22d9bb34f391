// See book_hooks.h.
#include "books/book_hooks.h"

#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/home_folder.h"
#include "base/json_text.h"
#include "base/output.h"
#include "base/text.h"
#include "workspace/agent_settings.h"

namespace hook {

namespace fs = std::filesystem;

// One handler whose command contains kHookMarker makes the whole entry count as a book hook.
// Unexpected shapes answer false, so add_book_hook and remove_book_hooks keep them.
bool is_book_hook(const nlohmann::json& entry) {
  if (!entry.is_object()) return false;
  auto hooks = entry.find("hooks");
  if (hooks == entry.end() || !hooks->is_array()) return false;
  for (const auto& handler : *hooks) {
    if (!handler.is_object()) continue;
    auto command = handler.find("command");
    if (command != handler.end() && command->is_string() &&
        command->get<std::string>().find(kHookMarker) != std::string::npos)
      return true;
  }
  return false;
}

// Drops earlier book hooks of the event before appending the new one, so installing twice leaves
// one entry, with the latest command. Other entries keep their order. A failure can come after
// settings has been changed in memory; install_book_hooks then returns before writing.
base::Status add_book_hook(nlohmann::json& settings, const std::string& event, const std::string& command) {
  if (!settings.is_object()) return base::fail("settings root must be object");
  if (!settings.contains("hooks")) settings["hooks"] = nlohmann::json::object();
  auto& hooks = settings["hooks"];
  if (!hooks.is_object()) return base::fail("hooks must be object");
  if (!hooks.contains(event)) hooks[event] = nlohmann::json::array();
  auto& entries = hooks[event];
  if (!entries.is_array()) return base::fail("event entry must be array");
  nlohmann::json kept = nlohmann::json::array();
  for (auto& e : entries)
    if (!is_book_hook(e)) kept.push_back(std::move(e));
  // Builds {"hooks": [{"type": "command", "command": command}]}, the shape is_book_hook searches.
  // json::array states that the inner level is a list, which braces alone leave to the library to
  // infer.
  kept.push_back({{"hooks", nlohmann::json::array({{{"type", "command"}, {"command", command}}})}});
  entries = std::move(kept);
  return {};
}

bool remove_book_hooks(nlohmann::json& settings, const std::string& event) {
  if (!settings.is_object()) return false;
  auto hooks = settings.find("hooks");
  if (hooks == settings.end() || !hooks->is_object()) return false;
  auto entries = hooks->find(event);
  if (entries == hooks->end() || !entries->is_array()) return false;
  nlohmann::json kept = nlohmann::json::array();
  bool removed = false;
  for (auto& e : *entries) {
    if (is_book_hook(e))
      removed = true;
    else
      kept.push_back(std::move(e));
  }
  // The event's key also goes when its list was empty from the start; the return value speaks of
  // book hooks alone.
  if (kept.empty())
    hooks->erase(event);
  else
    *entries = std::move(kept);
  return removed;
}

namespace {

// The folder a settings file's symbolic link may lead into.
std::optional<fs::path> link_folder(std::string_view scope) {
  if (intent::is_home_scope(scope)) return base::home_folder();
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  if (ec) return std::nullopt;
  return cwd;
}

}  // namespace

base::Status install_book_hooks(std::string_view scope) {
  auto path = intent::settings_path(scope);
  if (!path) return std::unexpected(path.error());
  auto settings = intent::read_settings_json(*path, link_folder(scope));
  if (!settings) return std::unexpected(settings.error());
  // Both entries are added in memory before the one write, so a refusal of either leaves the file
  // as it was.
  if (auto ok = add_book_hook(*settings, "Stop", "cvn qv auto-capture # corvelle-book-hook"); !ok) return ok;
  if (auto ok = add_book_hook(*settings, "UserPromptSubmit", "cvn qv session-pointer # corvelle-book-hook"); !ok)
    return ok;
  if (auto ok = intent::write_settings_json(*path, *settings, link_folder(scope)); !ok) return ok;
  base::write_stderr(fmt::format("Installed Corvelle book hooks (Stop + UserPromptSubmit) into {}\n", path->string()));
  return {};
}

base::Result<bool> uninstall_book_hooks(std::string_view scope) {
  auto path = intent::settings_path(scope);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  // symlink_status does not follow the link, so a link whose target is missing still goes on to
  // read_settings_json. No file at all means there is nothing to remove.
  if (!fs::exists(fs::symlink_status(*path, ec))) return false;
  auto settings = intent::read_settings_json(*path, link_folder(scope));
  if (!settings) return std::unexpected(settings.error());
  bool removed = remove_book_hooks(*settings, "Stop");
  // The call stands left of the || so that it runs even when a Stop hook was removed; the other
  // way round it would be skipped.
  removed = remove_book_hooks(*settings, "UserPromptSubmit") || removed;
  if (settings->is_object()) {
    auto hooks = settings->find("hooks");
    // Takes away the hooks object that add_book_hook may have created, once nothing is left in it.
    if (hooks != settings->end() && hooks->is_object() && hooks->empty()) settings->erase("hooks");
  }
  if (auto ok = intent::write_settings_json(*path, *settings, link_folder(scope)); !ok) return std::unexpected(ok.error());
  return removed;
}

}  // namespace hook

namespace transcript {

std::vector<std::string> text_blocks(const nlohmann::json& blocks) {
  std::vector<std::string> texts;
  if (!blocks.is_array()) return texts;
  for (const auto& block : blocks) {
    if (!block.is_object()) continue;
    auto type = block.find("type");
    auto text = block.find("text");
    // Comparing the JSON value itself with "text" is false for a type that is no string, so type
    // needs no is_string check.
    if (type != block.end() && *type == "text" && text != block.end() && text->is_string())
      texts.push_back(text->get<std::string>());
  }
  return texts;
}

std::string read_transcript(const std::string& path, size_t limit) {
  auto content = base::read_file(path);
  if (!content) return "";
  std::string joined;
  for (auto raw : base::split_lines(*content)) {
    std::string_view line = base::trim_white_space(raw);
    if (line.empty()) continue;
    nlohmann::json value = base::parse_json_or_discarded(line);
    // A line that is not a JSON object is skipped, so a half-written last line does not cost the
    // rest.
    if (value.is_discarded() || !value.is_object()) continue;
    auto message = value.find("message");
    if (message == value.end() || !message->is_object()) continue;
    auto role = message->find("role");
    if (role == message->end() || !role->is_string()) continue;
    const std::string who = role->get<std::string>();
    if (who != "assistant" && who != "user") continue;
    std::string text;
    auto body = message->find("content");
    if (body != message->end()) {
      if (body->is_array()) {
        auto parts = text_blocks(*body);
        for (size_t i = 0; i < parts.size(); ++i) text += (i ? "\n" : "") + parts[i];
      } else if (body->is_string()) {
        text = body->get<std::string>();
      }
    }
    std::string_view kept = base::trim_white_space(text);
    if (kept.empty()) continue;
    if (!joined.empty()) joined += "\n\n";
    joined += fmt::format("{}: {}", who, kept);
  }
  if (joined.size() > limit) {
    // Cutting at a byte count can land inside a UTF-8 character, so start moves past continuation
    // bytes (10xxxxxx) and the result may be shorter than limit. With 14 bytes and a limit of 10,
    // start is 4; if byte 4 is the second byte of é, start becomes 5 and 9 bytes stay.
    size_t start = joined.size() - limit;
    while (start < joined.size() && (static_cast<unsigned char>(joined[start]) & 0xC0) == 0x80) ++start;
    joined.erase(0, start);
  }
  return joined;
}

}  // namespace transcript
