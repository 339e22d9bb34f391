// See codex_config.h.
#include "integration/codex_config.h"

#include <sstream>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "base/atomic_file.h"
#include "base/folders.h"
#include "base/free_name.h"

namespace install::codex {

namespace fs = std::filesystem;

namespace {

// toml++ may be built to throw; nothing escapes this file.
std::expected<toml::table, std::string> parse_toml(std::string_view text) {
  auto describe = [](const toml::parse_error& e) {
    const auto& begin = e.source().begin;
    if (begin.line == 0) return std::string(e.description());
    return fmt::format("{} at line {} column {}", e.description(), begin.line, begin.column);
  };
#if TOML_EXCEPTIONS
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    return std::unexpected(describe(e));
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
#else
  toml::parse_result result = toml::parse(text);
  if (!result) return std::unexpected(describe(result.error()));
  return std::move(result).table();
#endif
}

// The entry as it is to be: the table the file holds with our command and
// args. The keys the user added to it (an "env" table, a
// "startup_timeout_sec") stay; replacing the table whole lost them on the
// next `cvn init` in any project.
toml::table entry_table(const toml::node* held) {
  toml::table entry = held && held->is_table() ? *held->as_table() : toml::table{};
  entry.insert_or_assign("command", "cvn");
  entry.insert_or_assign("args", toml::array{"mcp"});
  return entry;
}

// Our command and args; other keys are the user's.
bool is_our_entry(const toml::node* node) {
  const toml::table* table = node ? node->as_table() : nullptr;
  if (!table) return false;
  const auto* command = table->get_as<std::string>("command");
  const auto* args = table->get_as<toml::array>("args");
  if (!command || command->get() != "cvn" || !args || args->size() != 1) return false;
  const auto* first = args->get_as<std::string>(0);
  return first && first->get() == "mcp";
}

// The document with the entry in place, as the edited text must read.
toml::table with_entry(toml::table document) {
  toml::node* servers = document.get("mcp_servers");
  if (!servers) {
    document.insert_or_assign("mcp_servers", toml::table{});
    servers = document.get("mcp_servers");
  }
  toml::table entry = entry_table(servers->as_table()->get("corvane"));
  servers->as_table()->insert_or_assign("corvane", std::move(entry));
  return document;
}

// The block that replaces the entry's sections: ours alone as
// `entry_block` has it, or with the user's keys the TOML writer's way.
std::string block_for(const toml::node* held) {
  const toml::table entry = entry_table(held);
  if (entry.size() == 2) return entry_block();
  toml::table servers;
  servers.insert_or_assign("corvane", entry);
  toml::table root;
  root.insert_or_assign("mcp_servers", std::move(servers));
  std::ostringstream out;
  out << toml::toml_formatter(root, toml::format_flags::none);
  std::string block = out.str();
  if (block.empty() || block.back() != '\n') block += '\n';
  return block;
}

std::string_view trim(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

bool blank_or_comment(std::string_view line) {
  std::string_view t = trim(line);
  return t.empty() || t.front() == '#';
}

// The dotted key of a header's name, quotes removed ("a"."b c" → a, b c).
std::vector<std::string> header_keys(std::string_view name) {
  std::vector<std::string> keys;
  std::string current;
  char quote = 0;
  for (char c : name) {
    if (quote) {
      if (c == quote) quote = 0;
      else current += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '.') {
      keys.emplace_back(trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  keys.emplace_back(trim(current));
  return keys;
}

struct Line {
  std::string_view text;  // with its line end
  bool header = false;
  std::vector<std::string> keys;
};

// Splits the text into lines and marks table headers: a "[" that starts a
// line outside multi-line strings and outside an open array or inline
// table (a nested array on its own line is not a header).
std::vector<Line> scan_lines(std::string_view text) {
  std::vector<Line> lines;
  enum class In { Nothing, BasicBlock, LiteralBlock } in = In::Nothing;
  int depth = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    Line line{text.substr(at, end - at)};
    at = end;
    std::string_view body = line.text;
    std::string_view trimmed = trim(body);
    if (in == In::Nothing && depth == 0 && !trimmed.empty() && trimmed.front() == '[') {
      const bool array_header = trimmed.starts_with("[[");
      const size_t open = array_header ? 2 : 1;
      const size_t close = trimmed.find(array_header ? "]]" : "]", open);
      if (close != std::string_view::npos) {
        line.header = true;
        line.keys = header_keys(trimmed.substr(open, close - open));
        lines.push_back(std::move(line));
        continue;
      }
    }
    for (size_t i = 0; i < body.size(); ++i) {
      const std::string_view rest = body.substr(i);
      if (in == In::BasicBlock) {
        if (body[i] == '\\') ++i;
        else if (rest.starts_with("\"\"\"")) { in = In::Nothing; i += 2; }
        continue;
      }
      if (in == In::LiteralBlock) {
        if (rest.starts_with("'''")) { in = In::Nothing; i += 2; }
        continue;
      }
      const char c = body[i];
      if (c == '#') break;
      if (rest.starts_with("\"\"\"")) { in = In::BasicBlock; i += 2; continue; }
      if (rest.starts_with("'''")) { in = In::LiteralBlock; i += 2; continue; }
      if (c == '"') {
        for (++i; i < body.size() && body[i] != '"'; ++i)
          if (body[i] == '\\') ++i;
      } else if (c == '\'') {
        for (++i; i < body.size() && body[i] != '\''; ++i) {
        }
      } else if (c == '[' || c == '{') {
        ++depth;
      } else if ((c == ']' || c == '}') && depth > 0) {
        --depth;
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

bool under_corvane(const std::vector<std::string>& keys) {
  return keys.size() >= 2 && keys[0] == "mcp_servers" && keys[1] == "corvane";
}

// The end (one past) of the entry's section whose header is at `header`:
// sub-tables that follow directly belong to it, and the blank lines and
// comments before the next table introduce that table and stay with it.
size_t entry_section_end(const std::vector<Line>& lines, size_t header) {
  size_t end = header + 1;
  while (end < lines.size() && (!lines[end].header || under_corvane(lines[end].keys))) ++end;
  while (end > header + 1 && blank_or_comment(lines[end - 1].text)) --end;
  return end;
}

}  // namespace

std::string entry_block() { return "[mcp_servers.corvane]\nargs = [\"mcp\"]\ncommand = \"cvn\"\n"; }

std::optional<std::string> edit_config_text(std::string_view text) {
  auto before = parse_toml(text);
  if (!before) return std::nullopt;
  const toml::node* held = before->at_path("mcp_servers.corvane").node();
  const bool had_entry = held != nullptr;

  std::vector<Line> lines = scan_lines(text);
  std::vector<bool> dropped(lines.size(), false);
  std::optional<size_t> first_section;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].header || !under_corvane(lines[i].keys)) continue;
    const size_t end = entry_section_end(lines, i);
    for (size_t j = i; j < end; ++j) dropped[j] = true;
    if (!first_section) first_section = i;
    i = end - 1;
  }

  std::string edited;
  if (first_section) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i == *first_section) {
        edited += block_for(held);
        // A last line without its line end, now followed by more text.
      }
      if (dropped[i]) continue;
      edited += lines[i].text;
    }
  } else {
    // An entry written as an inline table or as dotted keys has no section
    // of its own to replace.
    if (had_entry) return std::nullopt;
    edited = std::string(text);
    if (!edited.empty()) {
      if (edited.back() != '\n') edited += '\n';
      edited += '\n';
    }
    edited += entry_block();
  }
  auto after = parse_toml(edited);
  if (!after || !(*after == with_entry(std::move(*before)))) return std::nullopt;
  return edited;
}

InstallOutcome install_codex_entry(const fs::path& path) {
  const bool existed = exists_any(path);
  if (!existed) {
    std::error_code ec;
    base::make_folders(path.parent_path(), base::kPrivateFolderMode, ec);
    if (ec) return InstallOutcome::failed("mkdir: " + ec.message());
    if (auto written = write_client_file(path, entry_block()); !written)
      return InstallOutcome::failed("write: " + written.error().one_line());
    return InstallOutcome::created();
  }
  auto text = read_text(path);
  if (!text) return InstallOutcome::failed("read: " + text.error());
  auto document = parse_toml(*text);
  if (!document)
    return InstallOutcome::failed(fmt::format("parse: {} in {}; left unchanged", document.error(), path.string()));
  const toml::node* servers = document->get("mcp_servers");
  if (servers && !servers->is_table())
    return InstallOutcome::failed(fmt::format("\"mcp_servers\" is not a TOML table in {}; left unchanged", path.string()));
  if (servers && is_our_entry(servers->as_table()->get("corvane"))) return InstallOutcome::already_configured();

  if (auto edited = edit_config_text(*text)) {
    if (auto written = write_client_file(path, *edited); !written)
      return InstallOutcome::failed("write: " + written.error().one_line());
    return InstallOutcome::added();
  }
  // The whole rewrite loses comments and layout: keep the original beside
  // it, under a name no earlier copy (or backup of the user's) holds.
  fs::path wanted = path;
  wanted += ".bak";
  auto backup = base::first_free_name(wanted);
  if (!backup) return InstallOutcome::failed(fmt::format("no free name for a copy of {}; left unchanged", path.string()));
  if (auto saved = write_client_file(*backup, *text); !saved)
    return InstallOutcome::failed("write: " + saved.error().one_line());
  std::string rewritten;
  try {
    std::ostringstream out;
    out << with_entry(std::move(*document));
    rewritten = out.str();
    if (!rewritten.empty() && rewritten.back() != '\n') rewritten += '\n';
  } catch (const std::exception& e) {
    return InstallOutcome::failed(std::string("serialize: ") + e.what());
  }
  if (auto written = write_client_file(path, rewritten); !written)
    return InstallOutcome::failed("write: " + written.error().one_line());
  return InstallOutcome::added();
}

std::optional<std::string> remove_entry_text(std::string_view text) {
  auto before = parse_toml(text);
  if (!before) return std::nullopt;
  toml::table* servers = before->get_as<toml::table>("mcp_servers");
  if (!servers || !servers->contains("corvane")) return std::nullopt;

  const std::vector<Line> lines = scan_lines(text);
  std::vector<bool> dropped(lines.size(), false);
  bool found = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].header || !under_corvane(lines[i].keys)) continue;
    const size_t end = entry_section_end(lines, i);
    for (size_t j = i; j < end; ++j) dropped[j] = true;
    found = true;
    // The blank line that parted the entry from the table before it goes
    // with it (the install put one before an appended entry), unless
    // nothing else would part the tables around it.
    if (i > 0 && trim(lines[i - 1].text).empty() && (end == lines.size() || trim(lines[end].text).empty()))
      dropped[i - 1] = true;
    i = end - 1;
  }
  if (!found) return std::nullopt;
  std::string edited;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!dropped[i]) edited += lines[i].text;

  servers->erase("corvane");
  auto after = parse_toml(edited);
  if (!after) return std::nullopt;
  // A table named only by the entry's own header is gone with it.
  if (servers->empty() && !after->contains("mcp_servers")) before->erase("mcp_servers");
  if (!(*after == *before)) return std::nullopt;
  return edited;
}

RemoveOutcome remove_codex_entry(const fs::path& path) {
  if (!exists_any(path)) return RemoveOutcome::not_present();
  auto text = read_text(path);
  if (!text) return RemoveOutcome::failed("read: " + text.error());
  auto document = parse_toml(*text);
  if (!document)
    return RemoveOutcome::failed(fmt::format("parse: {} in {}; left unchanged", document.error(), path.string()));
  const toml::table* servers = document->get_as<toml::table>("mcp_servers");
  if (!servers || !servers->contains("corvane")) return RemoveOutcome::not_present();
  auto edited = remove_entry_text(*text);
  if (!edited)
    return RemoveOutcome::failed(fmt::format(
        "the corvane entry in {} is not a [mcp_servers.corvane] table; take it out by hand (left unchanged)",
        path.string()));
  const base::Status written = trim(*edited).empty() ? remove_or_empty_client_file(path, *edited)
                                                      : write_client_file(path, *edited);
  if (!written) return RemoveOutcome::failed("write: " + written.error().one_line());
  return RemoveOutcome::removed();
}

ConfigState codex_entry_state(const fs::path& path) {
  if (!exists_any(path)) return ConfigState::no_file();
  auto text = read_text(path);
  if (!text) return ConfigState::unreadable(text.error());
  auto document = parse_toml(*text);
  if (!document) return ConfigState::unreadable("invalid TOML: " + document.error());
  const toml::table* servers = document->get_as<toml::table>("mcp_servers");
  return servers && servers->contains("corvane") ? ConfigState::present() : ConfigState::absent();
}

}  // namespace install::codex
