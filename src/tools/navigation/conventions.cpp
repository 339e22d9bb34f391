// The navigation tools' shared conventions; see conventions.h.
#include "tools/navigation/conventions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

#include <fmt/format.h>

#include "base/confine_path.h"
#include "base/text.h"
#include "mcp/tool_call.h"
#include "parse/call_rules.h"

namespace handlers_core {

std::string missing_argument(std::string_view key) { return fmt::format("Missing '{}' argument", key); }

std::string missing_parameter(std::string_view key) { return fmt::format("Missing '{}' parameter", key); }

// The text starts with a line break because it's appended to an answer already written.
std::string unknown_symbol_note(std::string_view name) {
  return fmt::format("\n(no symbol named '{}' is in the graph: find the exact name with code_search(query=\"{}\"))",
                     name, name);
}

// A `file` that is absent, empty or not a string counts as no hint, so the note then speaks of the
// whole graph.
std::string unknown_symbol_note(std::string_view name, const nlohmann::json& arguments) {
  const std::string hint = text_or(arguments, "file", "");
  if (hint.empty()) return unknown_symbol_note(name);
  return fmt::format(
      "\n(no definition of '{}' is in a file matching '{}': find where it is defined with "
      "code_search(query=\"{}\"))",
      name, hint, name);
}

// The pointer leads into `arguments` and is valid only as long as that object is unchanged. A key
// holding JSON null gives a non-null pointer, so readers that treat null as absent must test for
// it themselves.
const nlohmann::json* argument_value(const nlohmann::json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  auto found = arguments.find(key);
  return found == arguments.end() ? nullptr : &*found;
}

std::optional<std::string> optional_text(const nlohmann::json& arguments, std::string_view key) {
  const nlohmann::json* value = argument_value(arguments, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

namespace {

// Missing, or there with the wrong type: which one the caller is told.
std::string absent_or_wrong(const nlohmann::json& arguments, std::string_view key, std::string_view expected) {
  const nlohmann::json* value = argument_value(arguments, key);
  // A string can get here when a string was expected only if required_name turned it down as
  // empty, so it counts as missing: {"name": ""} gives "Missing 'name' argument", while {"name":
  // 5} gets the wrong-type text.
  if (value == nullptr || value->is_null() || (value->is_string() && expected == "a string")) return missing_argument(key);
  return mcp::wrong_argument_type_text(key, expected, *value);
}

}  // namespace

std::expected<std::string, std::string> required_text(const nlohmann::json& arguments, std::string_view key) {
  if (auto text = optional_text(arguments, key)) return *text;
  return std::unexpected(absent_or_wrong(arguments, key, "a string"));
}

std::expected<std::string, std::string> required_name(const nlohmann::json& arguments, std::string_view key) {
  if (auto text = optional_text(arguments, key); text && !text->empty()) return *text;
  return std::unexpected(absent_or_wrong(arguments, key, "a string"));
}

// Unlike required_name, this gives the missing text for a value of the wrong type as well:
// {"name": 5} yields "Missing 'name' parameter".
std::expected<std::string, std::string> required_name_parameter(const nlohmann::json& arguments,
                                                                std::string_view key) {
  if (auto text = optional_text(arguments, key); text && !text->empty()) return *text;
  return std::unexpected(missing_parameter(key));
}

std::expected<std::string, std::string> required_text_parameter(const nlohmann::json& arguments,
                                                                std::string_view key) {
  if (auto text = optional_text(arguments, key)) return *text;
  return std::unexpected(missing_parameter(key));
}

std::string text_or(const nlohmann::json& arguments, std::string_view key, std::string_view fallback) {
  if (auto text = optional_text(arguments, key)) return *text;
  return std::string(fallback);
}

namespace {

// The text under `key` as a project path, or the refusal naming `what` the
// argument stands for when it leads out of the project; see
// file_hint_argument.
std::expected<std::string, std::string> confined_path_text(const std::filesystem::path& root,
                                                           const nlohmann::json& arguments, std::string_view key,
                                                           std::string_view what) {
  // A value that isn't a string reads as no hint here, not as an error.
  std::string hint = text_or(arguments, key, "");
  if (hint.empty()) return hint;
  // Backslashes read as slashes, as the hint's matching takes them.
  std::string slashed = hint;
  std::ranges::replace(slashed, '\\', '/');
  // The check runs on the slashed copy, so "..\x" is judged as "../x"; the messages and the result
  // for a relative path keep the user's own spelling.
  auto confined = base::confine_to_root(root, slashed);
  if (!confined) {
    const std::string title = base::ascii_upper(key.substr(0, 1)) + std::string(key.substr(1));
    if (slashed.find('\0') != std::string::npos)
      return std::unexpected(fmt::format("{} '{}' holds a NUL byte: `{}` names {} of the project.", title, hint, key, what));
    // A path that reads as the project's yet resolves out of it goes through
    // a link the project holds: saying so tells the user why their file is
    // "outside".
    const std::filesystem::path written = std::filesystem::path(slashed).lexically_normal();
    // Normalizing folds the inner steps first: "src/../../x" becomes "../x", which climbs out by
    // its own text, so no link is blamed. Looking at the unfolded first part, "src", would blame
    // one.
    const bool through_link = !written.is_absolute() && !written.empty() && *written.begin() != "..";
    return std::unexpected(fmt::format(
        "{} '{}' is outside the project {}{}: `{}` names {} of the project, by a path relative to its root or a part "
        "of one.",
        title, hint, root.string(), through_link ? " (a symbolic link of the project leads it out)" : "", key, what));
  }
  // A relative hint may be just a fragment of a path, such as "nav/context", so it's returned as
  // written and not resolved into a full one.
  if (!std::filesystem::path(slashed).is_absolute()) return hint;
  // lexically_relative compares text only, so the root goes through the same confinement as the
  // path. Otherwise a root reached by a link could differ in spelling and give a result full of
  // ".." steps.
  auto real_root = base::confine_to_root(root, root);
  if (!real_root) return hint;
  const std::string relative = confined->lexically_relative(*real_root).generic_string();
  // With the root /work/app, "/work/app/src/a.cpp" becomes "src/a.cpp". The root itself gives ".",
  // which would match as a literal dot, so it turns into the empty text that means no restriction.
  return relative == "." ? std::string() : relative;
}

}  // namespace

std::expected<std::string, std::string> file_hint_argument(const std::filesystem::path& root,
                                                           const nlohmann::json& arguments) {
  return confined_path_text(root, arguments, "file", "a file");
}

std::expected<std::optional<std::string>, std::string> path_filter_argument(const std::filesystem::path& root,
                                                                            const nlohmann::json& arguments) {
  auto text = confined_path_text(root, arguments, "path", "a file or folder");
  if (!text) return std::unexpected(std::move(text.error()));
  // Absent, empty and root all arrive as the empty text and leave as one "no filter" value, so a
  // listing has a single case to test.
  if (text->empty()) return std::nullopt;
  return std::move(*text);
}

std::optional<std::int64_t> optional_integer(const nlohmann::json& arguments, std::string_view key) {
  const nlohmann::json* value = argument_value(arguments, key);
  if (value == nullptr) return std::nullopt;
  // The unsigned test must come first: is_number_integer is true for unsigned values too, and
  // reading 9223372036854775808 as signed would turn it into a negative number.
  if (value->is_number_unsigned()) {
    auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

// An integer beyond the signed range also gives the fallback, without an error; required_integer
// is the reader that reports it.
std::int64_t integer_or(const nlohmann::json& arguments, std::string_view key, std::int64_t fallback) {
  return optional_integer(arguments, key).value_or(fallback);
}

std::expected<std::int64_t, std::string> required_integer(const nlohmann::json& arguments, std::string_view key) {
  if (auto number = optional_integer(arguments, key)) return *number;
  return std::unexpected(absent_or_wrong(arguments, key, "an integer"));
}

std::expected<std::uint64_t, std::string> depth_argument(const nlohmann::json& arguments, std::string_view key,
                                                         std::uint64_t fallback) {
  const nlohmann::json* value = argument_value(arguments, key);
  if (value == nullptr || value->is_null()) return fallback;
  // Taken at full unsigned width, without the signed cap of optional_integer.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer()) {
    const std::int64_t number = value->get<std::int64_t>();
    // Parsed JSON stores non-negative integers as unsigned, but a value built in C++ from an int
    // is stored as signed, so 0 and above must be accepted here as well. A -1 is refused with
    // "expected 0 or more, got -1".
    if (number >= 0) return static_cast<std::uint64_t>(number);
    return std::unexpected(fmt::format("Invalid '{}' argument: expected 0 or more, got {}", key, number));
  }
  return std::unexpected(mcp::wrong_argument_type_text(key, "an integer", *value));
}

bool boolean_or(const nlohmann::json& arguments, std::string_view key, bool fallback) {
  const nlohmann::json* value = argument_value(arguments, key);
  if (value == nullptr || !value->is_boolean()) return fallback;
  return value->get<bool>();
}

std::expected<BackendAccess, std::string> lock_backend(mcp::McpServerState& state) {
  // The lock is taken before the pointer is copied, so a thread replacing the backend under the
  // exclusive side can't do so halfway through the copy. As `lock` is declared before `backend`,
  // the reference is dropped first and the lock released last.
  BackendAccess access{std::shared_lock(state.backend_lock), nullptr};
  access.backend = state.backend;
  if (!access.backend) return std::unexpected(std::string(kNoBackendText));
  return access;
}

std::unexpected<std::string> backend_failure(const base::Error& error) { return std::unexpected(error.message()); }

std::optional<std::string> second_name_target(const backend::Backend& backend, std::string_view id,
                                              std::string_view name) {
  auto meta = backend.symbol_meta(id);
  // Two layers are tested: the lookup may fail, or succeed without finding a record.
  if (!meta || !*meta) return std::nullopt;
  const std::string_view target = parser::alias_target(name, (*meta)->signature);
  if (target.empty()) return std::nullopt;
  // Returned as a string of its own, since a view into the signature would dangle once `meta` is
  // gone.
  return std::string(target);
}

// Each pass scans the whole list before a looser one starts, so a later exact match beats an
// earlier partial one. For "open" among "reopen_all", "File::open" and "open", the third row wins;
// without it, "File::open" does. An empty name is contained in every row, so callers should refuse
// it beforehand, as required_name does.
std::optional<NodeRow> find_node_by_name(const std::vector<NodeRow>& rows, std::string_view name) {
  for (const NodeRow& row : rows)
    if (row.name == name) return row;
  const std::string suffix = "::" + std::string(name);
  for (const NodeRow& row : rows)
    if (row.name.ends_with(suffix)) return row;
  for (const NodeRow& row : rows)
    if (row.name.find(name) != std::string::npos) return row;
  return std::nullopt;
}

// Numbers are right-aligned to four places: 7 gives "   7 | text". A number of five digits widens
// the column and isn't cut.
std::string numbered_line(std::uint64_t number, std::string_view text) { return fmt::format("{:4} | {}", number, text); }

std::string_view numbered_source_text(std::string_view numbered) {
  // The number part holds no bar, so the first one found is the separator: "  12 | a | b" gives "a
  // | b". The result is a view into `numbered` and lives no longer than its text.
  const size_t bar = numbered.find("| ");
  return bar == std::string_view::npos ? numbered : numbered.substr(bar + 2);
}

// This only joins text, with no check that the file exists or lies in the project;
// read_project_file does the confining.
std::string resolved_file_text(const std::filesystem::path& root, std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  return root.string() + "/" + std::string(path);
}

namespace {

std::string os_error_text(int number) { return fmt::format("{} (os error {})", std::strerror(number), number); }

// The whole file, or the system's reason it cannot be read.
std::expected<std::string, std::string> read_whole(const std::filesystem::path& path) {
  // O_CLOEXEC keeps the descriptor from leaking into programs the server starts. A directory can
  // be opened this way on Linux, and its error then comes from the first read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  std::string content;
  char buffer[65536];
  for (;;) {
    // One read may return less than the buffer holds, so only a result of 0 marks the end of the
    // file.
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      // A signal interrupted the call before any data came; the same read is tried again.
      if (errno == EINTR) continue;
      // Saved before the close, which may overwrite errno and so change the reason reported.
      const int number = errno;
      ::close(fd);
      return std::unexpected(os_error_text(number));
    }
    content.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return content;
}

}  // namespace

std::expected<std::string, std::string> read_project_file(const std::filesystem::path& root, std::string_view path) {
  // Error texts show this unresolved path, which the user can recognise, while the file opened is
  // the confined one.
  const std::string shown = resolved_file_text(root, path);
  auto confined = base::confine_to_root(root, shown);
  if (!confined) return std::unexpected(fmt::format("Failed to read {}: {}", shown, confined.error().message()));
  auto content = read_whole(*confined);
  if (!content) return std::unexpected(fmt::format("Failed to read {}: {}", shown, content.error()));
  // One invalid sequence refuses the whole file, even when the lines wanted from it are valid.
  if (!base::is_valid_utf8(*content))
    return std::unexpected(fmt::format("Failed to read {}: stream did not contain valid UTF-8", shown));
  return content;
}

std::string number_lines(std::string_view text, std::uint64_t first, std::uint64_t last) {
  const std::vector<std::string_view> lines = base::split_lines(text);
  const std::uint64_t from = first == 0 ? 1 : first;
  const std::uint64_t to = std::min<std::uint64_t>(last, lines.size());
  std::string out;
  for (std::uint64_t number = from; number <= to; ++number) {
    // The break goes before each line but the first, so the result has no trailing newline.
    if (number > from) out += '\n';
    out += numbered_line(number, lines[number - 1]);
  }
  return out;
}

ToolResult read_numbered_lines(const std::filesystem::path& root, std::string_view path, std::uint64_t first,
                               std::uint64_t last) {
  auto content = read_project_file(root, path);
  // Only reading can fail; a range outside the file is a success with empty text.
  if (!content) return std::unexpected(content.error());
  return number_lines(*content, first, last);
}

}  // namespace handlers_core
