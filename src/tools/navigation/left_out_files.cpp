// The note on files the index left out; see left_out_files.h.
#include "tools/navigation/left_out_files.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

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

}  // namespace

std::string left_out_files_note(const mcp::McpServerState& state, std::string_view name) {
  if (!state.structure_cache || name.empty()) return {};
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

}  // namespace handlers_core
