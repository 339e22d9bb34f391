// See duplicate_bodies.h.
#include "quality/duplicate_bodies.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "base/collection_text.h"
#include "base/text.h"
#include "mcp/declaration_extraction.h"
#include "parse/language.h"
#include "quality/quality_arguments.h"
#include "tools/navigation/conventions.h"

namespace mcp {
namespace {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Appends the tokens of one line to `out`, each preceded by a space when
// `out` already holds one.
void append_tokens(std::string_view line, std::string& out) {
  bool in_token = false;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t length = base::utf8_sequence_length(line, i);
    const bool valid = length != 0;
    if (!valid) length = 1;  // a stray byte is part of a token
    if (valid && is_unicode_space(base::decode_utf8(line, i, length))) {
      in_token = false;
    } else {
      if (!in_token && !out.empty()) out += ' ';
      in_token = true;
      for (std::size_t k = 0; k < length; ++k) {
        char byte = line[i + k];
        out += byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
      }
    }
    i += length;
  }
}

}  // namespace

std::string normalize_body_for_duplicates(std::string_view body, parser::CommentStyle style) {
  const std::string stripped = parser::blank_comments(body, style);
  std::string out;
  for (std::string_view line : base::split_lines(stripped)) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    append_tokens(line, out);
  }
  return out;
}

}  // namespace mcp

namespace handlers_quality {
namespace {

std::size_t token_count(std::string_view normalised) {
  if (normalised.empty()) return 0;
  return static_cast<std::size_t>(std::count(normalised.begin(), normalised.end(), ' ')) + 1;
}

}  // namespace

std::vector<std::vector<DuplicateMember>> duplicate_groups(const std::filesystem::path& root,
                                                           const std::vector<backend::FunctionRow>& functions,
                                                           std::uint64_t min_lines) {
  std::unordered_map<std::string, std::vector<std::string>> files;  // unreadable files stay out
  std::unordered_map<std::string, std::size_t> group_of;           // normalised body -> group index
  std::vector<std::vector<DuplicateMember>> groups;
  for (const auto& row : functions) {
    if (row.start_line < 0 || row.start_line > row.end_line) continue;
    const auto start = static_cast<std::uint64_t>(row.start_line);
    const auto end = static_cast<std::uint64_t>(row.end_line);
    const std::uint64_t line_count = end - start + 1;
    if (line_count < min_lines) continue;
    auto cached = files.find(row.file_path);
    if (cached == files.end()) {
      auto text = handlers_core::read_project_file(root, row.file_path);
      if (!text || !base::is_valid_utf8(*text)) continue;
      cached = files.emplace(row.file_path, handlers_quality::lines_owned(*text)).first;
    }
    const std::vector<std::string>& lines = cached->second;
    if (end >= lines.size()) continue;
    std::string body;
    for (std::uint64_t i = start; i <= end; ++i) {
      if (i > start) body += '\n';
      body += lines[i];
    }
    const std::size_t dot = row.file_path.rfind('.');
    const bool python = dot != std::string::npos &&
                        parser::language_from_extension(std::string_view(row.file_path).substr(dot + 1)) ==
                            parser::Language::Python;
    std::string normalised = mcp::normalize_body_for_duplicates(
        body, python ? parser::CommentStyle::Python : parser::CommentStyle::CFamily);
    if (token_count(normalised) < 6) continue;
    auto [slot, added] = group_of.try_emplace(std::move(normalised), groups.size());
    if (added) groups.emplace_back();
    groups[slot->second].push_back({row.name, row.file_path, start, end, line_count});
  }
  std::erase_if(groups, [](const auto& group) { return group.size() < 2; });
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return a.front().line_count > b.front().line_count;
  });
  return groups;
}

std::string render_duplicates(const std::vector<std::vector<DuplicateMember>>& groups, std::uint64_t scanned,
                              std::uint64_t min_lines, std::uint64_t max_groups) {
  const std::uint64_t shown = std::min<std::uint64_t>(groups.size(), max_groups);
  if (shown == 0)
    return fmt::format("No duplicate function bodies found (min_lines={}). Scanned {} functions.", min_lines, scanned);
  std::string text = fmt::format("Found {} duplicate group{} across {} functions (showing {} largest):\n",
                                 groups.size(), groups.size() == 1 ? "" : "s", scanned, shown);
  for (std::uint64_t i = 0; i < shown; ++i) {
    const auto& group = groups[i];
    text += fmt::format("\n\u2014 Group {} ({}\u00D7 duplicates, ~{} lines each):\n", i + 1, group.size(),
                        group.front().line_count);
    for (const DuplicateMember& member : group)
      text += fmt::format("  - {} ({}:{})\n", member.name, member.file_path, member.start_line + 1);
  }
  return text;
}

mcp::ToolResult code_duplicates(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const std::uint64_t min_lines = count_or(arguments, "min_lines", 4);
  const std::uint64_t max_groups = count_or(arguments, "max_groups", 30);
  std::vector<backend::FunctionRow> functions;
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    auto listed = access->backend->list_functions();
    if (!listed) return std::unexpected(listed.error().message());
    functions = std::move(*listed);
  }
  return render_duplicates(duplicate_groups(state.root, functions, min_lines), functions.size(), min_lines,
                           max_groups);
}

}  // namespace handlers_quality
