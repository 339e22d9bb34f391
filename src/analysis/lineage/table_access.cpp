// Table accesses in a text; see table_access.h.
#include "analysis/lineage/table_access.h"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>

#include "analysis/lineage/sql_patterns.h"
#include "base/text.h"

namespace db_lineage {
namespace {

// Plain names that are never tables (lower-cased; quoted names skip this).
constexpr std::array<std::string_view, 26> kKeywords{
    "on",     "as",    "or",    "set",   "and",   "not",    "into",   "join",   "left",
    "full",   "where", "order", "group", "limit", "using",  "inner",  "right",  "outer",
    "cross",  "union", "table", "select", "having", "offset", "values", "natural",
};

bool is_keyword(std::string_view cleaned) {
  std::string head(cleaned.substr(0, cleaned.find('.')));
  for (char& c : head)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return std::find(kKeywords.begin(), kKeywords.end(), head) != kKeywords.end();
}

std::string cleaned_name(std::string_view captured) {
  std::string kept;
  for (char c : captured)
    if (c != '"' && c != '`' && c != '[' && c != ']') kept.push_back(c);
  return std::string(base::trim(kept));
}

struct Found {
  std::size_t pos;
  std::string table;
  std::string_view kind;
};

// The access a match yields, or nothing for an empty or keyword name.
bool to_access(std::string_view captured, std::string_view kind, std::size_t pos, std::vector<Found>& out) {
  std::string table = cleaned_name(captured);
  if (table.empty()) return false;
  bool quoted = captured.starts_with('"') || captured.starts_with('`') || captured.starts_with('[');
  if (!quoted && is_keyword(table)) return false;
  out.push_back({pos, std::move(table), kind});
  return true;
}

std::size_t capture_offset(std::string_view text, std::string_view group) {
  return static_cast<std::size_t>(group.data() - text.data());
}

bool keyword_in(std::string_view text, const SqlPattern& pattern) {
  return text.find(pattern.keyword) != std::string_view::npos;
}

}  // namespace

std::vector<TableAccess> extract_tables(std::string_view text) {
  const SqlPatterns& patterns = sql_patterns();
  // Most texts hold no statement keyword at all. The keywords are ASCII,
  // which the lossy copy below keeps byte for byte, so looking for them in
  // the text as given answers for the copy too.
  auto in_text = [text](const SqlPattern& pattern) { return keyword_in(text, pattern); };
  if (std::none_of(patterns.writes.begin(), patterns.writes.end(), in_text) &&
      std::none_of(patterns.reads.begin(), patterns.reads.end(), in_text))
    return {};
  // The expressions need UTF-8; a lossy copy keeps every line break where
  // it was, so lines stay right.
  std::string lossy_copy;
  if (!base::is_valid_utf8(text)) {
    lossy_copy = base::lossy_utf8(text);
    text = lossy_copy;
  }
  std::unordered_set<std::size_t> claimed;
  std::vector<Found> found;
  for (const SqlPattern& write : patterns.writes) {
    if (!keyword_in(text, write)) continue;
    for (const base::RegexMatch& match : write.pattern.find_all(text)) {
      std::size_t pos = capture_offset(text, match.group(1));
      claimed.insert(pos);
      to_access(match.group(1), write.kind, pos, found);
    }
  }
  for (const SqlPattern& read : patterns.reads) {
    if (!keyword_in(text, read)) continue;
    for (const base::RegexMatch& match : read.pattern.find_all(text)) {
      std::size_t pos = capture_offset(text, match.group(1));
      if (!claimed.contains(pos)) to_access(match.group(1), read.kind, pos, found);
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.pos < b.pos; });

  std::vector<TableAccess> accesses;
  std::set<std::tuple<std::string_view, std::string_view, std::uint64_t>> seen;
  std::uint64_t line = 1;
  std::size_t counted_up_to = 0;
  for (const Found& f : found) {
    line += static_cast<std::uint64_t>(std::count(text.begin() + counted_up_to, text.begin() + f.pos, '\n'));
    counted_up_to = f.pos;
    // A name over several lines is a quoted text the patterns read as SQL
    // (a docstring's "from ... import"), never a table.
    if (f.table.find_first_of("\r\n") != std::string_view::npos) continue;
    if (seen.emplace(f.table, f.kind, line).second) accesses.push_back({f.table, f.kind, line});
  }
  return accesses;
}

std::map<std::string, std::vector<TableSite>> unique_tables(
    const std::vector<std::pair<std::string, std::vector<TableAccess>>>& files) {
  std::map<std::string, std::vector<TableSite>> tables;
  for (const auto& [file_path, accesses] : files)
    for (const TableAccess& access : accesses)
      tables[access.table].emplace_back(file_path, std::string(access.kind), access.line);
  for (auto& [table, sites] : tables) {
    std::sort(sites.begin(), sites.end());
    sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
  }
  return tables;
}

}  // namespace db_lineage
