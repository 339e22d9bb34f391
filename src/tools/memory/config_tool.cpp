// `code_config`; see config_tool.h.
#include "tools/memory/config_tool.h"

#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/folders.h"
#include "base/free_name.h"
#include "base/home_folder.h"
#include "base/output.h"
#include "base/text.h"
#include "mcp/enum_argument.h"
#include "memory/project_namespace.h"
#include "tools/memory/cloud_client.h"
#include "tools/memory/instruction_file_writer.h"

namespace handlers_memory {
namespace {

namespace fs = std::filesystem;

// Reads, lists, overwrites and extends the CLAUDE.md file of the project or of the home folder.
// code_config checks the arguments, resolves the scope to a target and hands it to one action.
// Both changing actions hold the file's lock from their first look at the file to the write, and
// an overwrite first keeps the earlier text in a backup. Once the lock is released they post a
// short note to cloud memory, whose failure does not undo or fail the change.
constexpr std::string_view kSavedNote = "\nAuto-saved change note to memory.";

// Pairs the file with the folder its links must stay in. The two travel together so that reads,
// backups and writes all apply the same limit.
struct Target {
  fs::path file;
  fs::path links_within;  // where a symbolic link may lead
};

std::expected<Target, std::string> target_of(const mcp::McpServerState& state, std::string_view scope) {
  if (scope == "global") {
    // Only the global scope needs a home folder, so the project's file stays usable without one.
    // Other values than "global" fall through to the project, which is why code_config checks the
    // scope first.
    auto home = base::home_folder();
    if (!home) return std::unexpected("HOME not set");
    return Target{*home / ".claude" / "CLAUDE.md", *home};
  }
  return Target{state.root / "CLAUDE.md", state.root};
}

bool present(const fs::path& file) {
  std::error_code ec;
  // Looks at the entry itself without following a link, so a dangling link counts as present.
  // Callers ask this after a failed read, to tell a file that cannot be read from one that is not
  // there.
  return fs::symlink_status(file, ec).type() != fs::file_type::not_found && !ec;
}

// Reads are confined like writes: a link whose target lies outside the
// file's folder of trust (the project, or the home folder) is refused.
std::optional<std::string> read_text(const Target& target, std::string& error) {
  auto text = base::read_file_within(target.file, target.links_within);
  if (!text) {
    error = text.error().one_line();
    return std::nullopt;
  }
  // The text ends up in JSON results, which must be valid UTF-8. Refusing it here also keeps
  // append from rewriting a file in another encoding.
  if (!base::is_valid_utf8(*text)) {
    error = "stream did not contain valid UTF-8";
    return std::nullopt;
  }
  return *text;
}

std::size_t line_count(std::string_view text) { return base::split_lines(text).size(); }

// "## Setup" gives 2 and "Setup" gives 0.
std::size_t heading_level(std::string_view section) {
  std::size_t level = 0;
  while (level < section.size() && section[level] == '#') ++level;
  return level;
}

// Returns a view into content, which must outlive it. The section includes its heading and any
// deeper headings below it.
std::string_view section_text(std::string_view content, std::size_t at, std::string_view section) {
  const std::size_t level = heading_level(section);
  const std::string_view rest = content.substr(at + section.size());
  std::size_t end = std::string_view::npos;
  if (level == 0) {
    end = rest.find("\n ");
  } else {
    // Looks for a following heading of the same level first and for one with fewer markers only
    // when none is found. The space after the markers keeps "### x" from ending a "##" section.
    // For "## A\nx\n## B" and "## A" the match is at 2 in the rest, so 4 + 2 bytes are returned:
    // "## A\nx".
    for (std::size_t markers = level; markers >= 1 && end == std::string_view::npos; --markers)
      end = rest.find("\n" + std::string(markers, '#') + " ");
  }
  if (end == std::string_view::npos) return content.substr(at);
  return content.substr(at, section.size() + end);
}

// An empty text becomes a single line end, so an append to a missing file starts with a blank
// line.
std::string with_line_end(std::string text) {
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

mcp::ToolResult read_action(const Target& target, std::string_view scope, const nlohmann::json& arguments) {
  std::string error;
  auto content = read_text(target, error);
  // A file that exists but cannot be read is an error, while a missing one is an ordinary answer,
  // since having no such file is a normal state.
  if (!content && present(target.file))
    return std::unexpected(fmt::format("Cannot read {} CLAUDE.md: {}", scope, error));
  if (!content) return fmt::format("No CLAUDE.md found at {} scope ({}).", scope, error);
  if (!arguments.contains("section") || !arguments["section"].is_string())
    return fmt::format("CLAUDE.md ({}, {} lines, {} bytes):\n\n{}", scope, line_count(*content), content->size(),
                       *content);
  const std::string section = arguments["section"].get<std::string>();
  // A plain text search in which the first occurrence wins, so the heading must be given with its
  // markers and in the same case.
  const std::size_t at = content->find(section);
  if (at == std::string::npos)
    return fmt::format("Section '{}' not found in {} CLAUDE.md.\nUse action='sections' to list available sections.",
                       section, scope);
  const std::string_view text = section_text(*content, at, section);
  return fmt::format("CLAUDE.md ({}, section '{}', {} lines, {} bytes):\n\n{}", scope, section, line_count(text),
                     text.size(), text);
}

mcp::ToolResult sections_action(const Target& target, std::string_view scope) {
  std::string error;
  auto content = read_text(target, error);
  if (!content && present(target.file))
    return std::unexpected(fmt::format("Cannot read {} CLAUDE.md: {}", scope, error));
  if (!content) return fmt::format("No CLAUDE.md found at {} scope.", scope);
  std::vector<std::string> entries;
  for (std::string_view line : base::split_lines(*content)) {
    // Leading white space is ignored, so an indented line that starts with "#" is listed too.
    const std::string_view trimmed = base::trim_white_space(line);
    if (!trimmed.starts_with('#')) continue;
    const std::size_t level = heading_level(trimmed);
    std::string entry;
    // Two spaces for each level below the first: "### Build" is listed as "    Build".
    for (std::size_t i = 1; i < level; ++i) entry += "  ";
    entry += base::trim_white_space(trimmed.substr(level));
    entries.push_back(std::move(entry));
  }
  std::string out = fmt::format("CLAUDE.md ({}, {} lines, {} bytes, {} sections):\n\n", scope, line_count(*content),
                                content->size(), entries.size());
  for (const auto& entry : entries) out += entry + "\n";
  out += "\nUse action='read', section='## Section Name' to read a specific section.";
  return out;
}

base::Status write_target(const Target& target, std::string_view text) {
  return write_instruction_file(target.file, text, target.links_within);
}

// Keeps the file's current text before a write replaces it, and answers the
// note for the result. Each write's copy takes the first free name
// (CLAUDE.md.bak, then .bak.2, ...), so a second write never replaces the
// copy of the user's own first text; a text already kept under one of those
// names is not copied again.
std::expected<std::string, std::string> keep_earlier_text(const Target& target) {
  // Called with the file's lock held by write_action, so the text read here is the one that the
  // write replaces, as far as holders of that lock are concerned.
  auto previous = base::read_file_within(target.file, target.links_within);
  if (!previous) return std::unexpected(previous.error().one_line());
  fs::path wanted = target.file;
  // The leading dot is added by replace_extension, so CLAUDE.md becomes CLAUDE.md.bak.
  wanted.replace_extension("md.bak");
  for (int n = 1; n <= 100; ++n) {
    fs::path earlier = wanted;
    if (n > 1) earlier += fmt::format(".{}", n);
    std::error_code ignored;
    // Goes on instead of stopping, because an earlier copy may have been removed and left a gap in
    // the numbers. Links are skipped, as the status is taken without following them.
    if (!fs::is_regular_file(fs::symlink_status(earlier, ignored))) continue;
    if (auto text = base::read_file(earlier); text && *text == *previous)
      return fmt::format("\nEarlier text already kept in {}", earlier.string());
  }
  const auto backup = base::first_free_name(wanted);
  if (!backup)
    return std::unexpected(fmt::format("{} and its numbered siblings up to .100 are all taken; remove the ones "
                                       "no longer needed",
                                       wanted.string()));
  if (auto copied = base::write_file_atomically(*backup, *previous, {.links_within = target.links_within}); !copied)
    return std::unexpected(copied.error().one_line());
  return fmt::format("\nBackup saved to {}", backup->string());
}

mcp::ToolResult write_action(mcp::McpServerState& state, const Target& target, std::string_view scope,
                             const nlohmann::json& arguments) {
  if (!arguments.contains("content") || !arguments["content"].is_string())
    return std::unexpected("Missing content for write");
  const std::string content = arguments["content"].get<std::string>();
  std::string backup_note;
  {
    // Covers the checks, the backup and the write as one step. It is released at the end of the
    // block, before the note is posted, so a slow memory service does not hold up other writers of
    // the file.
    auto lock = lock_instruction_file(target.file);
    // A target the write would refuse is refused before anything else, so
    // no text of a file outside is copied aside as the backup.
    if (auto made = base::make_folders(target.file.parent_path(), base::kPrivateFolderMode); !made)
      return std::unexpected(fmt::format("Failed to write {}: {}", target.file.string(), made.error().one_line()));
    if (auto refused = base::resolve_write_target(target.file, target.links_within); !refused)
      return std::unexpected(fmt::format("Failed to write {}: {}", target.file.string(), refused.error().one_line()));
    std::error_code ignored;
    // Follows links, so for a link whose target does not exist there is no text to keep and no
    // backup is made.
    if (fs::exists(target.file, ignored)) {
      auto kept = keep_earlier_text(target);
      if (!kept)
        return std::unexpected(fmt::format("Failed to write {}: its current text could not be kept aside ({}), so it "
                                           "is left as it is",
                                           target.file.string(), kept.error()));
      // Reached only when the earlier text is kept, either by a new copy or by an equal older one.
      // The note says which.
      backup_note = *kept;
    }
    if (auto written = write_target(target, content); !written)
      return std::unexpected(fmt::format("Failed to write {}: {}", target.file.string(), written.error().one_line()));
  }
  const bool noted =
      post_config_change(state, fmt::format("Overwrote {} CLAUDE.md: {}", scope, cut_text(content, 200)));
  return fmt::format("Written {} CLAUDE.md ({} bytes).{}{}", scope, content.size(), backup_note,
                     noted ? kSavedNote : "");
}

mcp::ToolResult append_action(mcp::McpServerState& state, const Target& target, std::string_view scope,
                              const nlohmann::json& arguments) {
  if (!arguments.contains("content") || !arguments["content"].is_string())
    return std::unexpected("Missing content for append");
  const std::string content = arguments["content"].get<std::string>();
  std::optional<std::string> section;
  if (arguments.contains("section") && arguments["section"].is_string())
    section = arguments["section"].get<std::string>();
  {
    // The read and the write share one lock, otherwise two appends could start from the same text
    // and the later one would drop the other's lines.
    auto lock = lock_instruction_file(target.file);
    std::string error;
    const std::optional<std::string> read = read_text(target, error);
    // An existing file that cannot be read is not replaced by the appended
    // text alone.
    if (!read && present(target.file))
      return std::unexpected(fmt::format("Failed to write {}: {}", target.file.string(), error));
    const std::string existing = read.value_or("");
    std::string updated;
    // No section given and a section not found both lead to npos, and so to the end of the file.
    const std::size_t at = section ? existing.find(*section) : std::string::npos;
    if (at != std::string::npos) {
      // The new text goes directly below the heading line, ahead of what the section already
      // holds. With "## A\nx\n", section "## A" and content "y", the line ends at 4, the insert is
      // at 5 and the result is "## A\ny\nx\n".
      const std::size_t line_end = existing.find('\n', at + section->size());
      const std::size_t insert = line_end == std::string::npos ? existing.size() : line_end + 1;
      updated = existing.substr(0, insert) + with_line_end(content) + existing.substr(insert);
    } else {
      updated = with_line_end(existing);
      // A section that was not found is created at the end, after a blank line: "x" with section
      // "## A" and content "y" becomes "x\n\n## A\ny\n".
      if (section) updated += "\n" + *section + "\n";
      updated += with_line_end(content);
    }
    if (auto written = write_target(target, updated); !written)
      return std::unexpected(fmt::format("Failed to write {}: {}", target.file.string(), written.error().one_line()));
  }
  const std::string under = section ? fmt::format(" under '{}'", *section) : "";
  const bool noted =
      post_config_change(state, fmt::format("Appended to {} CLAUDE.md{}: {}", scope, under, cut_text(content, 150)));
  return fmt::format("Appended to {} CLAUDE.md{}.{}", scope, under, noted ? kSavedNote : "");
}

}  // namespace

bool post_config_change(mcp::McpServerState& state, std::string_view note) {
  // Asks for a key even when the service is self-hosted, although cloud_available would accept
  // that without one. The dereference of the key below depends on this test.
  if (!state.memory.key || !cloud_available(state)) return false;
  nlohmann::json body{{"conversation_id", local_memory::path_namespace(state.root)},
                      {"messages", nlohmann::json::array({{{"content", note}, {"role", "user"}}})},
                      {"tags", nlohmann::json::array({"config-change"})},
                      {"user_id", kCloudUserId}};
  if (auto kb = project_kb_id(state)) body["allow_knowledgebase_ids"] = nlohmann::json::array({*kb});
  auto reply = memos_request(state, "/add/message", *state.memory.key, body);
  // True only when the request succeeded and the service accepted the message, so the saved note
  // is never shown for a failed post.
  return reply && reply_ok(*reply);
}

mcp::ToolResult code_config(mcp::McpServerState& state, const nlohmann::json& arguments) {
  if (!arguments.is_object() || !arguments.contains("action") || !arguments["action"].is_string())
    return std::unexpected("Missing action (read|write|append|sections)");
  const std::string action = arguments["action"].get<std::string>();
  const std::string scope =
      arguments.contains("scope") && arguments["scope"].is_string() ? arguments["scope"].get<std::string>() : "local";
  // Tested before the scope and the target, so an unknown action is reported as such even when the
  // home folder is missing.
  if (action != "read" && action != "write" && action != "append" && action != "sections")
    return std::unexpected(fmt::format("Unknown action: {}. Use: read|write|append|sections", action));
  if (auto checked = mcp::enum_argument(arguments, "scope", {"global", "local"}); !checked)
    return std::unexpected(checked.error());
  auto target = target_of(state, scope);
  if (!target) return std::unexpected(target.error());
  if (action == "read") return read_action(*target, scope, arguments);
  if (action == "sections") return sections_action(*target, scope);
  if (action == "write") return write_action(state, *target, scope, arguments);
  return append_action(state, *target, scope, arguments);
}

}  // namespace handlers_memory
