// The note on files the index left out; see left_out_files.h.
#include "tools/navigation/left_out_files.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/atomic_file.h"
#include "base/confine_path.h"
#include "index/structure_cache.h"
#include "index/walk_filters.h"
#include "parse/value_use.h"
#include "tools/navigation/call_sites.h"
#include "tools/navigation/conventions.h"

namespace handlers_core {
namespace {

// Left-out files are rare and each is read whole: a bound on what one
// note reads keeps a lookup quick on a tree of bundles.
constexpr std::uint64_t kMostBytesRead = 256ull << 20;
constexpr std::size_t kFilesNamed = 5;

bool holds_word(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool open = at == 0 || !parser::is_identifier_char(text[at - 1]);
    const std::size_t end = at + word.size();
    if (open && (end == text.size() || !parser::is_identifier_char(text[end]))) return true;
  }
  return false;
}

// The files left out as not UTF-8 text that hold `name` as a word, read
// as the bytes they are (a Latin-1 comment does not hide the code around
// it); within the same bound on bytes read.
std::string not_text_note(const mcp::McpServerState& state, std::string_view name) {
  std::vector<std::string> holding;
  std::uint64_t read = 0;
  for (const auto& [key, file] : state.structure_cache->left_out_files()) {
    if (file.reason != indexing::kSkippedNotText || read + file.size > kMostBytesRead) continue;
    read += file.size;
    auto confined = base::confine_to_root(state.root, resolved_file_text(state.root, key));
    if (!confined) continue;
    auto bytes = base::read_file(*confined);
    if (bytes && holds_word(*bytes, name)) holding.push_back(key);
  }
  if (holding.empty()) return {};
  const std::size_t count = holding.size();
  const std::string rest = count > kFilesNamed ? fmt::format(" and {} more", count - kFilesNamed) : std::string();
  holding.resize(std::min(count, kFilesNamed));
  return fmt::format(
      "\n\n'{}' appears in {} file{} the index left out as not valid UTF-8 text: {}{}. The graph holds none of {} "
      "code; code_grep reads {}. To index {}, save {} as UTF-8.",
      name, count, plural_ending(count), fmt::join(holding, ", "), rest, count == 1 ? "its" : "their",
      count == 1 ? "it" : "them", count == 1 ? "it" : "them", count == 1 ? "it" : "them");
}

// The files over the size limit that hold `name` as a word.
std::string over_size_note(const mcp::McpServerState& state, std::string_view name) {
  const std::uint64_t limit = indexing::max_file_bytes();
  std::vector<indexing::FileMeta> left_out;
  state.structure_cache->for_each_file([&](const indexing::FileMeta& meta) {
    if (!meta.is_indexed && meta.size > limit) left_out.push_back(meta);
  });
  if (left_out.empty()) return {};
  std::ranges::sort(left_out, {}, &indexing::FileMeta::path);
  std::vector<std::string> holding;
  std::uint64_t read = 0;
  bool unread = false;
  for (const indexing::FileMeta& meta : left_out) {
    if (read + meta.size > kMostBytesRead) {
      unread = true;
      continue;
    }
    read += meta.size;
    auto text = read_project_file(state.root, meta.path);
    if (text && holds_word(*text, name)) holding.push_back(fmt::format("{} ({} bytes)", meta.path, meta.size));
  }
  if (holding.empty()) return {};
  const std::size_t count = holding.size();
  const std::string rest = count > kFilesNamed ? fmt::format(" and {} more", count - kFilesNamed) : std::string();
  holding.resize(std::min(count, kFilesNamed));
  return fmt::format(
      "\n\n'{}' appears in {} file{} the index left out for {} size (over {} bytes): {}{}{}. The graph holds none "
      "of {} code; code_grep reads {}. To index {}, raise CVN_MAX_FILE_BYTES and index again.",
      name, count, plural_ending(count), count == 1 ? "its" : "their", limit, fmt::join(holding, ", "), rest,
      unread ? " (larger left-out files were not searched)" : "", count == 1 ? "its" : "their",
      count == 1 ? "it" : "them", count == 1 ? "it" : "them");
}

}  // namespace

std::string left_out_files_note(const mcp::McpServerState& state, std::string_view name) {
  if (!state.structure_cache || name.empty()) return {};
  return over_size_note(state, name) + not_text_note(state, name);
}

}  // namespace handlers_core
