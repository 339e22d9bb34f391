// The common face of the coding-agent clients cvn registers itself with:
// each client is one `ClientInstaller` that knows its user-level
// configuration file, whether the client looks installed, how to write the
// "corvane" MCP server entry and how to read it back.
//
// The configuration files belong to other programs. A file that does not
// parse, or whose top level or server container is not an object, is never
// rewritten: losing the user's other servers is worse than a failed
// install. Writes replace the file through a temporary sibling (mode kept;
// a symbolic link inside the home folder is written through, the link
// kept), so a crash or a full disk never leaves half a file.
//
// Everything runs synchronously on the calling thread; installers hold no
// state, so a list of them can be built and thrown away freely.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace install {

struct InstallOutcome {
  enum class Kind { Created, Added, AlreadyConfigured, Skipped, Failed };
  Kind kind = Kind::Failed;
  std::string message;  // Failed only
  // Said beside a success: what cvn left as the user set it (an entry they
  // switched off stays off).
  std::string note;

  static InstallOutcome created() { return {Kind::Created, {}}; }
  static InstallOutcome added() { return {Kind::Added, {}}; }
  static InstallOutcome already_configured() { return {Kind::AlreadyConfigured, {}}; }
  static InstallOutcome skipped() { return {Kind::Skipped, {}}; }
  static InstallOutcome failed(std::string message) { return {Kind::Failed, std::move(message)}; }
  friend bool operator==(const InstallOutcome&, const InstallOutcome&) = default;
};

struct ConfigState {
  enum class Kind { Present, Absent, NoFile, Unreadable };
  Kind kind = Kind::NoFile;
  std::string message;  // Unreadable only

  static ConfigState present() { return {Kind::Present, {}}; }
  static ConfigState absent() { return {Kind::Absent, {}}; }
  static ConfigState no_file() { return {Kind::NoFile, {}}; }
  static ConfigState unreadable(std::string message) { return {Kind::Unreadable, std::move(message)}; }
  friend bool operator==(const ConfigState&, const ConfigState&) = default;
};

// What taking the "corvane" entry out of one client's file did. A file
// that does not hold the entry is never written.
struct RemoveOutcome {
  enum class Kind { Removed, NotPresent, Failed };
  Kind kind = Kind::Failed;
  std::string message;  // Failed only

  static RemoveOutcome removed() { return {Kind::Removed, {}}; }
  static RemoveOutcome not_present() { return {Kind::NotPresent, {}}; }
  static RemoveOutcome failed(std::string message) { return {Kind::Failed, std::move(message)}; }
  friend bool operator==(const RemoveOutcome&, const RemoveOutcome&) = default;
};

class ClientInstaller {
 public:
  virtual ~ClientInstaller() = default;
  virtual std::string_view name() const = 0;
  // None without a home folder.
  virtual std::optional<std::filesystem::path> config_path() const = 0;
  virtual bool detected() const = 0;
  virtual InstallOutcome install() const = 0;
  // RFC 6901 pointer of the entry in the file; none for a client with its
  // own check (Codex CLI).
  virtual std::optional<std::string> json_pointer() const = 0;
  // Default: `check_json_pointer` of `config_path` and `json_pointer`.
  virtual ConfigState is_configured() const;
  // What the user must add by hand when `install` cannot write the entry
  // into the file as it now is (a file it leaves alone on purpose); none
  // when `cvn register` can.
  virtual std::optional<std::string> entry_to_add_by_hand() const { return std::nullopt; }
  // Takes out what `install` wrote. Default: `remove_json_entry` of
  // `config_path` at `json_pointer`.
  virtual RemoveOutcome uninstall() const;
  // False for a client whose registration cvn removes through the client's
  // own command (Claude Code's `claude mcp remove`).
  virtual bool removed_through_file() const { return true; }
};

// $HOME when set, not empty and valid UTF-8; the client files live there
// whatever the password database says.
std::optional<std::filesystem::path> home_dir();

// Exists as a directory (links followed).
bool is_folder(const std::filesystem::path& path);
// Can be stat'ed (links followed), whatever kind of file it is.
bool exists_any(const std::filesystem::path& path);

nlohmann::json standard_entry();
nlohmann::json continue_entry();
nlohmann::json opencode_entry();

// A merge puts one entry into a parsed document: true when it changed it.
// A top level or container that is not an object is refused with a short
// reason, and the caller leaves the file alone.
using MergeResult = std::expected<bool, std::string>;
using MergeOperation = std::function<MergeResult(nlohmann::json& document)>;

MergeResult merge_standard_entry(nlohmann::json& document);
MergeResult merge_continue_entry(nlohmann::json& document);
MergeResult merge_opencode_entry(nlohmann::json& document);
// The step the three share: `entry` under `container` → "corvane". An
// entry already there keeps the fields the user added to it; ours are set
// (an object of ours, "env", merged key by key).
MergeResult merge_entry(nlohmann::json& document, std::string_view container, const nlohmann::json& entry);

// Read, merge, write back (keys sorted, two-space indentation, no final
// line feed). Failure texts name the file: "HOME not set", "mkdir {}: {}",
// "read {}: {}", "invalid JSON: {}", "serialize: {}", "write {}: {}", and
// "{reason} in {path}; left unchanged" for a refused merge.
InstallOutcome write_json_entry(const std::optional<std::filesystem::path>& path, const MergeOperation& merge);

// Takes the member named by `pointer` (a container, then "corvane") out of
// the file, keeping every other byte: a container left empty goes too (the
// install made it), and a regular file left holding an empty object is
// deleted (the install created it), so install then uninstall gives the
// file back as it was. A missing file or entry is NotPresent and nothing is
// written; a file that is not plain JSON (comments included) is refused
// with "invalid JSON: {} in {}; left unchanged".
RemoveOutcome remove_json_entry(const std::optional<std::filesystem::path>& path, std::string_view pointer);

// Deletes a client file that holds nothing of the user's any more. A link
// is kept (it is the user's, into a dotfile folder) and the emptied text
// written through it instead.
base::Status remove_or_empty_client_file(const std::filesystem::path& path, std::string_view empty_text);

ConfigState check_json_pointer(const std::filesystem::path& path, std::string_view pointer);

// Whether the user switched the entry at `pointer` off (OpenCode's
// "enabled": false, the "disabled": true of Cursor's and Cline's files).
bool entry_switched_off(const std::filesystem::path& path, std::string_view pointer);

// The program the entry at `pointer` starts: its "command" (a text, or the
// first word of a list as OpenCode writes it); none when the file, the
// entry or a usable command is missing.
std::optional<std::string> entry_program(const std::filesystem::path& path, std::string_view pointer);

// The whole file, or the system's reason ("Permission denied").
std::expected<std::string, std::string> read_text(const std::filesystem::path& path);

// True when some PATH folder holds `name` (any kind of file).
bool found_on_path(std::string_view name);

// Pretty JSON as the clients' files are written: sorted keys, two spaces,
// no final line feed. Throws nlohmann's type_error on text that is not UTF-8.
std::string pretty_json(const nlohmann::json& document);

// Writes another program's file through a temporary sibling; a link is
// followed only when its target lies in the home folder.
base::Status write_client_file(const std::filesystem::path& path, std::string_view text);

}  // namespace install
