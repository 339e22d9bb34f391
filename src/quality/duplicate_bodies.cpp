// See duplicate_bodies.h.
#include "quality/duplicate_bodies.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_map>

#include <blake3.h>

#include <fmt/format.h>

#include "base/collection_text.h"
#include "base/freed_memory.h"
#include "base/parallel_for.h"
#include "base/text.h"
#include "mcp/declaration_extraction.h"
#include "parse/language.h"
#include "quality/quality_arguments.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/kept_tables.h"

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
    // ASCII, most of any body, needs no decoding: a byte below 0x80 is a
    // sequence of its own.
    if (const auto byte = static_cast<unsigned char>(line[i]); byte < 0x80) {
      if ((byte >= 0x09 && byte <= 0x0D) || byte == 0x20) {
        in_token = false;
      } else {
        if (!in_token && !out.empty()) out += ' ';
        in_token = true;
        out += byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte);
      }
      ++i;
      continue;
    }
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

// A normalised body stands for itself in the grouping by 128 bits of its
// BLAKE3 digest: holding every body's text until the last file was read
// kept gigabytes on a large tree (with every file's lines beside them),
// where the digests take 16 bytes a function. Two different bodies
// sharing a digest is beyond any tree's reach.
using BodyDigest = std::array<std::uint8_t, 16>;

struct BodyDigestHash {
  std::size_t operator()(const BodyDigest& digest) const {
    std::size_t value = 0;
    std::memcpy(&value, digest.data(), sizeof value);
    return value;
  }
};

BodyDigest digest_of(std::string_view text) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, text.data(), text.size());
  BodyDigest digest;
  blake3_hasher_finalize(&hasher, digest.data(), digest.size());
  return digest;
}

// A file's lines as lines_owned splits them (a "\r" before each "\n" set
// aside), viewed in its text: copying every line of every file was much of
// the grouping's work on a large tree.
class FileLines {
 public:
  explicit FileLines(std::string_view text)
      : carriage_returns_(text.find('\r') != text.npos), lines_(handlers_quality::lines_viewed(text)) {}
  std::size_t size() const { return lines_.size(); }
  // Lines first..last joined by "\n": a view of the text itself unless a
  // "\r" was set aside, when they are joined in `joined`.
  std::string_view joined(std::size_t first, std::size_t last, std::string& joined) const {
    if (!carriage_returns_) {
      const char* begin = lines_[first].data();
      return {begin, static_cast<std::size_t>(lines_[last].data() + lines_[last].size() - begin)};
    }
    for (std::size_t i = first; i <= last; ++i) {
      if (i > first) joined += '\n';
      joined += lines_[i];
    }
    return joined;
  }

 private:
  bool carriage_returns_;
  std::vector<std::string_view> lines_;
};

}  // namespace

std::expected<ListedFunctions, std::string> listed_functions(mcp::McpServerState& state) {
  ListedFunctions listed;
  auto tables = handlers_core::kept_tables_with_edges(state);
  if (!tables) return std::unexpected(std::move(tables.error()));
  // The store lists them by id: a list in another order (a patched one
  // laid out otherwise) leaves the rows to answer.
  if (*tables && (*tables)->nodes().ids_ascend()) {
    listed.tables = std::move(*tables);
    const mcp::SnapshotNodes& list = listed.tables->nodes();
    for (std::size_t index = 0; index < list.size(); ++index) {
      const mcp::KeptNode node = list.node(index);
      if (node.node_type == "FUNCTION" || node.node_type == "METHOD")
        listed.functions.push_back({node.name, node.file_path, node.start_line, node.end_line});
    }
    return listed;
  }
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    auto rows = access->backend->list_functions();
    if (!rows) return std::unexpected(rows.error().message());
    listed.rows = std::move(*rows);
  }
  listed.functions.reserve(listed.rows.size());
  for (const backend::FunctionRow& row : listed.rows)
    listed.functions.push_back({row.name, row.file_path, row.start_line, row.end_line});
  return listed;
}

std::vector<std::vector<DuplicateMember>> duplicate_groups(const std::filesystem::path& root,
                                                           const std::vector<FunctionLines>& functions,
                                                           std::uint64_t min_lines) {
  // The rows long enough to count, by file: each file is read once, on one
  // of several threads, and let go of once its rows are digested.
  std::unordered_map<std::string_view, std::size_t> file_slot;
  std::vector<std::vector<std::size_t>> rows_of_file;
  for (std::size_t index = 0; index < functions.size(); ++index) {
    const auto& row = functions[index];
    if (row.start_line < 0 || row.start_line > row.end_line) continue;
    if (static_cast<std::uint64_t>(row.end_line - row.start_line) + 1 < min_lines) continue;
    auto [slot, added] = file_slot.try_emplace(row.file_path, rows_of_file.size());
    if (added) rows_of_file.emplace_back();
    rows_of_file[slot->second].push_back(index);
  }
  std::vector<std::optional<BodyDigest>> digests(functions.size());  // none: takes no part
  base::for_each_index(rows_of_file.size(), 16, [&](std::size_t file) {
    const std::string_view path = functions[rows_of_file[file].front()].file_path;
    auto text = handlers_core::read_project_file(root, path);  // unreadable files stay out
    if (!text || !base::is_valid_utf8(*text)) return;
    const FileLines lines(*text);
    const std::size_t dot = path.rfind('.');
    const bool python = dot != std::string::npos &&
                        parser::language_from_extension(std::string_view(path).substr(dot + 1)) ==
                            parser::Language::Python;
    for (std::size_t index : rows_of_file[file]) {
      const auto start = static_cast<std::uint64_t>(functions[index].start_line);
      const auto end = static_cast<std::uint64_t>(functions[index].end_line);
      if (end >= lines.size()) continue;
      std::string joined;
      const std::string normalised = mcp::normalize_body_for_duplicates(
          lines.joined(start, end, joined), python ? parser::CommentStyle::Python : parser::CommentStyle::CFamily);
      if (token_count(normalised) < 6) continue;
      digests[index] = digest_of(normalised);
    }
  });
  // Grouped in the rows' order, so that ties keep it.
  std::unordered_map<BodyDigest, std::size_t, BodyDigestHash> group_of;
  std::vector<std::vector<DuplicateMember>> groups;
  for (std::size_t index = 0; index < functions.size(); ++index) {
    if (!digests[index]) continue;
    const auto& row = functions[index];
    const auto start = static_cast<std::uint64_t>(row.start_line);
    const auto end = static_cast<std::uint64_t>(row.end_line);
    auto [slot, added] = group_of.try_emplace(*digests[index], groups.size());
    if (added) groups.emplace_back();
    groups[slot->second].push_back({std::string(row.name), std::string(row.file_path), start, end, end - start + 1});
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
  auto listed = listed_functions(state);
  if (!listed) return std::unexpected(std::move(listed.error()));
  const std::vector<FunctionLines>& functions = listed->functions;
  std::string text = render_duplicates(duplicate_groups(state.root, functions, min_lines), functions.size(),
                                       min_lines, max_groups);
  // Every function of the graph was listed: their pages go back once
  // they are freed, not at some later call's end.
  *listed = {};
  base::give_back_freed_memory_soon();
  return text;
}

}  // namespace handlers_quality
