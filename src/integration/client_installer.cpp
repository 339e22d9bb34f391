// See client_installer.h.
#include "integration/client_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "records/json_fault.h"
#include "base/folders.h"
#include "base/json_layout_edit.h"
#include "base/json_text.h"
#include "base/text.h"

namespace install {

namespace fs = std::filesystem;
using nlohmann::json;

// The two ways to have nothing to look up part here. A client without a pointer answers NotPresent
// before any file is touched, while a missing path goes on to remove_json_entry, which turns it
// into the "HOME not set" failure.
RemoveOutcome ClientInstaller::uninstall() const {
  auto pointer = json_pointer();
  if (!pointer) return RemoveOutcome::not_present();
  return remove_json_entry(config_path(), *pointer);
}

// Unlike uninstall, this has no failure to report for a missing home folder: no path and no
// pointer both read as NoFile.
ConfigState ClientInstaller::is_configured() const {
  auto path = config_path();
  auto pointer = json_pointer();
  if (!path || !pointer) return ConfigState::no_file();
  return check_json_pointer(*path, *pointer);
}

std::optional<fs::path> home_dir() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset, because an empty path joined with ".cursor/mcp.json" would be a
  // relative path and the client files would be looked up in the working directory.
  if (home == nullptr || *home == '\0') return std::nullopt;
  std::string_view text(home);
  if (!base::is_valid_utf8(text)) return std::nullopt;
  return fs::path(text);
}

bool is_folder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// stat follows links, so a link whose target is gone counts as missing, as does a path the process
// may not reach.
bool exists_any(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The empty "env" matters on a second install: put_our_fields walks into two objects and, finding
// no key of ours to set, leaves the user's variables alone. On a fresh entry it is still written
// as an empty object.
json standard_entry() {
  return json{{"command", "cvn"}, {"args", json::array({"mcp"})}, {"env", json::object()}};
}

json continue_entry() { return json{{"name", "corvane"}, {"command", "cvn"}, {"args", json::array({"mcp"})}}; }

// Here "command" is the whole command line as one list, which is why entry_program takes the first
// element of an array. The "enabled" field would overwrite the user's own switch, so
// merge_opencode_entry adjusts it before the merge.
json opencode_entry() {
  return json{{"type", "local"}, {"command", json::array({"cvn", "mcp"})}, {"enabled", true}};
}

namespace {

// Our fields over the entry the file holds: an object of ours merges key
// by key into the object there, anything else replaces what is there. The
// fields the user added to the entry (an "env" variable, a "timeout", a
// "disabled" switch) stay: a second `cvn init` in another project wiped
// them, as the entry was replaced whole.
void put_our_fields(json& held, const json& ours) {
  // This also ends the recursion for keys the entry lacks: held[key] below inserts a null, which
  // is no object, so our value is assigned whole. Arrays are replaced, not joined. Holding
  // {"command":"old","timeout":5} and given {"command":"cvn","args":["mcp"]}, the result has
  // "cvn", ["mcp"] and the timeout of 5.
  if (!held.is_object() || !ours.is_object()) {
    held = ours;
    return;
  }
  for (const auto& [key, value] : ours.items()) put_our_fields(held[key], value);
}

}  // namespace

MergeResult merge_entry(json& document, std::string_view container_key, const json& entry) {
  if (!document.is_object()) return std::unexpected(std::string("the top level is not a JSON object"));
  const std::string key(container_key);
  auto found = document.find(key);
  if (found != document.end() && !found->is_object())
    return std::unexpected(fmt::format("\"{}\" is not a JSON object", key));
  json& container = document[key];
  // The null is the one operator[] has just inserted for an absent key. A null that stood in the
  // file itself was refused by the check above.
  if (container.is_null()) container = json::object();
  auto current = container.find("corvane");
  // The merge runs on a copy so that the entry as held stays available for the comparison below.
  // With no entry yet, the copy starts as null and put_our_fields replaces it with ours entirely.
  json wanted = current != container.end() ? *current : json();
  put_our_fields(wanted, entry);
  // Returning false is what lets write_json_entry report AlreadyConfigured and skip the write, so
  // a repeated install does not touch the file.
  if (current != container.end() && base::json_strictly_equal(*current, wanted)) return false;
  container["corvane"] = std::move(wanted);
  return true;
}

MergeResult merge_standard_entry(json& document) { return merge_entry(document, "mcpServers", standard_entry()); }
MergeResult merge_continue_entry(json& document) { return merge_entry(document, "mcpServers", continue_entry()); }
MergeResult merge_opencode_entry(json& document) {
  // OpenCode's entry carries its on/off switch among the fields we write;
  // a user who turned cvn off there keeps it off.
  json entry = opencode_entry();
  // This is only a look ahead: a document or container of the wrong kind is passed over here, and
  // merge_entry below gives the refusal.
  const auto servers = document.is_object() ? document.find("mcp") : document.end();
  if (servers != document.end() && servers->is_object()) {
    const auto held = servers->find("corvane");
    // is_object has to come first, since value() throws on anything else. A missing "enabled"
    // yields null, which differs from false, so only a literal false keeps the entry off.
    if (held != servers->end() && held->is_object() && held->value("enabled", json()) == json(false))
      entry["enabled"] = false;
  }
  return merge_entry(document, "mcp", entry);
}

std::string pretty_json(const json& document) { return document.dump(2); }

// Parent folders are not created here, so a caller writing a new file has to make them first, as
// write_json_entry does.
base::Status write_client_file(const fs::path& path, std::string_view text) {
  // The atomic write flushes and renames; a link is followed only into the
  // home folder, where the user keeps dotfiles that point at each other.
  return base::write_file_atomically(path, text, {.create_parents = false, .links_within = home_dir()});
}

InstallOutcome write_json_entry(const std::optional<fs::path>& path, const MergeOperation& merge) {
  if (!path) return InstallOutcome::failed("HOME not set");
  // Asked once and kept, because the answer decides three things that must agree: whether to make
  // the folder or read the text, whether a layout has to be preserved, and whether the outcome is
  // Added or Created.
  const bool existed = exists_any(*path);
  json document = json::object();
  std::string original;
  if (!existed) {
    std::error_code ec;
    const fs::path parent = path->parent_path();
    if (!parent.empty()) base::make_folders(parent, base::kPrivateFolderMode, ec);
    if (ec) return InstallOutcome::failed(fmt::format("mkdir {}: {}", parent.string(), ec.message()));
  } else {
    auto text = read_text(*path);
    if (!text) return InstallOutcome::failed(fmt::format("read {}: {}", path->string(), text.error()));
    try {
      document = base::parse_json_or_throw(*text);
    } catch (const json::exception& e) {
      return InstallOutcome::failed(
          fmt::format("invalid JSON: {} in {}; left unchanged", records::json_fault(*text, e), path->string()));
    }
    // Moved only after the parse, since the handler above still needs the text to describe the
    // fault.
    original = std::move(*text);
  }
  // The result has two layers: no value means the merge refused the document, a value of false
  // means it had nothing to change. Both return before anything is written.
  auto changed = merge(document);
  if (!changed) return InstallOutcome::failed(fmt::format("{} in {}; left unchanged", changed.error(), path->string()));
  if (!*changed) return InstallOutcome::already_configured();
  std::string text;
  try {
    // The user's file keeps its layout; only our entry is new in it.
    text = existed ? base::json_text_keeping_layout(original, document) : pretty_json(document);
  } catch (const json::exception& e) {
    return InstallOutcome::failed(fmt::format("serialize: {}", e.what()));
  }
  if (auto written = write_client_file(*path, text); !written)
    return InstallOutcome::failed(fmt::format("write {}: {}", path->string(), written.error().one_line()));
  return existed ? InstallOutcome::added() : InstallOutcome::created();
}

base::Status remove_or_empty_client_file(const fs::path& path, std::string_view empty_text) {
  struct stat st {};
  // lstat looks at the link itself. With stat, a link to a regular file would pass this test and
  // unlink would take away the user's link instead of emptying its target.
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (::unlink(path.c_str()) == 0) return {};
    return base::fail("remove {}: {}", path.string(), std::strerror(errno));
  }
  return write_client_file(path, empty_text);
}

RemoveOutcome remove_json_entry(const std::optional<fs::path>& path, std::string_view pointer) {
  if (!path) return RemoveOutcome::failed("HOME not set");
  if (!exists_any(*path)) return RemoveOutcome::not_present();
  auto text = read_text(*path);
  if (!text) return RemoveOutcome::failed(fmt::format("read {}: {}", path->string(), text.error()));
  json document;
  try {
    document = base::parse_json_or_throw(*text);
  } catch (const json::exception& e) {
    return RemoveOutcome::failed(
        fmt::format("invalid JSON: {} in {}; left unchanged", records::json_fault(*text, e), path->string()));
  }
  json::json_pointer at;
  try {
    at = json::json_pointer(std::string(pointer));
  } catch (const json::exception&) {
    return RemoveOutcome::failed(fmt::format("bad entry pointer {}", pointer));
  }
  // An empty pointer names the whole document, which has no parent container and no last key to
  // erase.
  if (at.empty() || !document.is_object()) return RemoveOutcome::not_present();
  const json::json_pointer container_at = at.parent_pointer();
  // A container of another kind on the way holds no entry of ours.
  for (json::json_pointer step = container_at; !step.empty(); step = step.parent_pointer())
    if (document.contains(step) && !document.at(step).is_object()) return RemoveOutcome::not_present();
  if (!document.contains(at)) return RemoveOutcome::not_present();
  json& container = container_at.empty() ? document : document.at(container_at);
  // Erasing by key needs an object and throws on an array; the walk above has already turned away
  // containers of any other kind.
  container.erase(at.back());
  // Only the containers the entry alone kept alive go; the top level stays.
  for (json::json_pointer step = container_at; !step.empty(); step = step.parent_pointer()) {
    // The walk goes from the inmost container outwards and stops at the first one that still holds
    // something. For /mcpServers/corvane, a file with only our entry loses "mcpServers" too and
    // ends as an empty document, handled below; with a second server listed, "mcpServers" stays.
    if (!document.at(step).empty()) break;
    const json::json_pointer parent = step.parent_pointer();
    (parent.empty() ? document : document.at(parent)).erase(step.back());
  }
  if (document.empty()) {
    if (auto gone = remove_or_empty_client_file(*path, "{}"); !gone)
      return RemoveOutcome::failed(gone.error().one_line());
    return RemoveOutcome::removed();
  }
  std::string edited;
  try {
    edited = base::json_text_keeping_layout(*text, document);
  } catch (const json::exception& e) {
    return RemoveOutcome::failed(fmt::format("serialize: {}", e.what()));
  }
  if (auto written = write_client_file(*path, edited); !written)
    return RemoveOutcome::failed(fmt::format("write {}: {}", path->string(), written.error().one_line()));
  return RemoveOutcome::removed();
}

ConfigState check_json_pointer(const fs::path& path, std::string_view pointer) {
  if (!exists_any(path)) return ConfigState::no_file();
  auto text = read_text(path);
  if (!text) return ConfigState::unreadable(text.error());
  json document;
  try {
    document = base::parse_json_or_throw(*text);
  } catch (const json::exception& e) {
    return ConfigState::unreadable(fmt::format("invalid JSON: {}", records::json_fault(*text, e)));
  }
  try {
    const json::json_pointer at{std::string(pointer)};
    // Only the key has to exist: an entry whose value is null or a plain text also counts as
    // present.
    if (document.contains(at)) return ConfigState::present();
    // A container of the wrong kind on the way is one registration refuses
    // to touch: "absent, run cvn register" would send the user round.
    if (!document.is_object()) return ConfigState::unreadable("the top level is not a JSON object");
    // Starts at the entry's parent and moves outwards, naming the container that blocks the way.
    // For the one-level containers merge_entry writes, the text matches that function's own
    // refusal.
    for (json::json_pointer step = at.parent_pointer(); !step.empty(); step = step.parent_pointer()) {
      if (document.contains(step) && !document.at(step).is_object()) return ConfigState::unreadable(fmt::format("\"{}\" is not a JSON object", step.back()));
    }
    return ConfigState::absent();
  } catch (const json::exception&) {
    // A malformed pointer reads as Absent here, whereas remove_json_entry reports it as a failure.
    return ConfigState::absent();
  }
}

// Answers false whenever the switch cannot be read: no file, broken JSON, no entry. Only the
// literal booleans count, so a text such as "true" under "disabled" does not switch the entry off.
bool entry_switched_off(const fs::path& path, std::string_view pointer) {
  auto text = read_text(path);
  if (!text) return false;
  const json document = base::parse_json_or_discarded(*text);
  try {
    const json::json_pointer at{std::string(pointer)};
    if (document.is_discarded() || !document.contains(at)) return false;
    const json& entry = document.at(at);
    return entry.is_object() &&
           (entry.value("enabled", json()) == json(false) || entry.value("disabled", json()) == json(true));
  } catch (const json::exception&) {
    return false;
  }
}

std::optional<std::string> entry_program(const fs::path& path, std::string_view pointer) {
  auto text = read_text(path);
  if (!text) return std::nullopt;
  const json document = base::parse_json_or_discarded(*text);
  try {
    const json::json_pointer at{std::string(pointer)};
    if (document.is_discarded() || !document.contains(at)) return std::nullopt;
    const json& entry = document.at(at);
    if (!entry.is_object() || !entry.contains("command")) return std::nullopt;
    const json& command = entry.at("command");
    // ["cvn","mcp"] gives "cvn" and a plain "cvn" gives itself. An empty list stays the list and
    // fails the text test below, as does an object such as the "command" of zed_entry, so both
    // yield none.
    const json& program = command.is_array() && !command.empty() ? command.front() : command;
    if (!program.is_string() || program.get_ref<const std::string&>().empty()) return std::nullopt;
    return program.get<std::string>();
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// A folder can be opened read-only, so for one the failure comes from the first read and not from
// open. The bytes are returned as they are, without an encoding check.
std::expected<std::string, std::string> read_text(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::string text;
  char chunk[65536];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may set errno itself and hide the reason the read failed.
      const int error = errno;
      ::close(fd);
      return std::unexpected(std::string(std::strerror(error)));
    }
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

bool found_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || !base::is_valid_utf8(path)) return false;
  std::string_view rest(path);
  while (true) {
    const size_t colon = rest.find(':');
    // With no colon left, find gives npos and substr takes the whole rest, so the last folder is
    // tested before the loop ends. "/usr/bin:/bin" gives "/usr/bin", then "/bin". An empty piece
    // makes the path just the name, looked up in the working directory, which is how POSIX reads
    // an empty PATH element.
    const std::string_view piece = rest.substr(0, colon);
    if (exists_any(fs::path(piece) / name)) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace install
