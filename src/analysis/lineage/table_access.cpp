// Table accesses in a text; see table_access.h.
#include "analysis/lineage/table_access.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <functional>
#include <optional>
#include <array>
#include <set>
#include <unordered_set>

#include "analysis/lineage/sql_patterns.h"
#include "base/text.h"

namespace db_lineage {
namespace {

// Plain names that are never tables (lower-cased; quoted names skip this).
constexpr std::array<std::string_view, 29> kKeywords{
    "on",     "as",    "or",    "set",   "and",   "not",    "into",   "join",   "left",
    "full",   "where", "order", "group", "limit", "using",  "inner",  "right",  "outer",
    "cross",  "union", "table", "select", "having", "offset", "values", "natural", "if",
    "exists", "only",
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

// Every dot-separated part is an identifier: letters (any non-ASCII byte
// counts as one), digits, `_` and `$`, not opening with a digit. A quoted
// placeholder (`%s`) or a quoted phrase is no table name.
bool is_identifier_path(std::string_view name) {
  std::size_t part_start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '.') {
      if (i == part_start || (name[part_start] >= '0' && name[part_start] <= '9')) return false;
      part_start = i + 1;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool word = c >= 0x80 || c == '_' || c == '$' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      (c >= '0' && c <= '9');
    if (!word) return false;
  }
  return true;
}

// The access a match yields, or nothing for an empty, keyword or
// non-identifier name.
bool to_access(std::string_view captured, std::string_view kind, std::size_t pos, std::vector<Found>& out) {
  std::string table = cleaned_name(captured);
  if (table.empty() || !is_identifier_path(table)) return false;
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

// Whether a match may count: its whole span [begin, end), where its table
// name starts (`pos`), and the statement expression that found it.
using MatchAllowed =
    std::function<bool(std::size_t begin, std::size_t pos, std::size_t end, const SqlPattern& pattern)>;

std::vector<TableAccess> scan_tables(std::string_view text, const MatchAllowed& allowed);

bool is_word_at(std::string_view text, std::size_t at, std::size_t length) {
  auto word = [&](std::size_t i) {
    const char c = text[i];
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  };
  return (at == 0 || !word(at - 1)) && (at + length >= text.size() || !word(at + length));
}

// Whether one of the words stands in `text` as a word of its own.
bool has_word(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view verb : words)
    for (std::size_t at = text.find(verb); at != std::string_view::npos; at = text.find(verb, at + 1))
      if (is_word_at(text, at, verb.size())) return true;
  return false;
}

bool starts_with_word(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words)
    if (text.starts_with(word) && is_word_at(text, 0, word.size())) return true;
  return false;
}

std::string_view skip_blanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  return text.substr(i);
}

// Whether a match reads as SQL in the statement's own keyword order, from
// what stands before it in its text (`before`) and after its table name up
// to the text's end (`after`). Prose in strings holds the keywords too:
// "FOR UPDATE OF is not supported", "an UPDATE SQL query", "during a CREATE
// TABLE statement", "references in FROM clause".
bool in_statement_order(std::string_view keyword, std::string_view before, std::string_view after) {
  const std::string_view next = skip_blanks(after);
  // A name a template goes on filling (`idx_%(table)s`, `t_{n}`) is not the
  // table's whole name.
  if (after.starts_with('%') || after.starts_with('{')) return false;
  // INSERT INTO name and DELETE FROM name are orders prose hardly takes.
  if (keyword == "INSERT" || keyword == "DELETE") return true;
  if (keyword == "UPDATE") {
    // UPDATE name [[AS] alias] SET
    if (starts_with_word(next, {"SET"})) return true;
    std::string_view alias = starts_with_word(next, {"AS"}) ? skip_blanks(next.substr(2)) : next;
    std::size_t length = 0;
    while (length < alias.size() && (alias[length] == '_' || std::isalnum(static_cast<unsigned char>(alias[length]))))
      ++length;
    return length > 0 && starts_with_word(skip_blanks(alias.substr(length)), {"SET"});
  }
  if (keyword == "CREATE") return next.starts_with('(') || starts_with_word(next, {"AS", "LIKE"});
  if (keyword == "ALTER")
    return starts_with_word(next, {"ADD", "DROP", "ALTER", "RENAME", "MODIFY", "CHANGE", "OWNER", "SET", "ENABLE",
                                   "DISABLE", "VALIDATE", "ATTACH", "DETACH", "INHERIT", "NO", "REPLICA", "RESET",
                                   "ENGINE", "CONVERT", "DEFAULT", "COMMENT", "AUTO_INCREMENT", "CLUSTER"});
  if (keyword == "DROP" || keyword == "TRUNCATE")
    return next.empty() || next.starts_with(';') || next.starts_with(',') || next.starts_with(')') ||
           starts_with_word(next, {"CASCADE", "RESTRICT", "PURGE", "RESTART", "CONTINUE"});
  // A name right before "(" after FROM or JOIN is a function the query
  // reads rows of (`FROM unnest(...)`), no table.
  if (next.starts_with('(')) return false;
  // FROM follows SELECT, DELETE or UPDATE ... SET; JOIN follows a FROM of those.
  const bool reading_statement =
      has_word(before, {"SELECT", "DELETE"}) || (has_word(before, {"UPDATE"}) && has_word(before, {"SET"}));
  if (keyword == "FROM") return reading_statement;
  if (keyword == "JOIN") return reading_statement && has_word(before, {"FROM"});
  return true;
}

const base::Regex& common_table_expression() {
  static const base::Regex expression =
      *base::Regex::compile(R"((?:\bWITH\s+(?:RECURSIVE\s+)?|,\s*)([A-Za-z_][A-Za-z0-9_]*)\s+AS\s*\()");
  return expression;
}

// The names a statement's WITH clause defines: reads of them read no table.
bool names_common_table(std::string_view text, std::string_view name) {
  if (!has_word(text, {"WITH"})) return false;
  for (const base::RegexMatch& match : common_table_expression().find_all(text))
    if (match.group(1) == name) return true;
  return false;
}

enum class CommentStyle { c_like, hash, sql };

CommentStyle comment_style(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string ext = dot == std::string_view::npos ? std::string() : base::ascii_lower(path.substr(dot + 1));
  if (ext == "py" || ext == "rb" || ext == "sh" || ext == "bash" || ext == "pl" || ext == "r" || ext == "jl" ||
      ext == "ex" || ext == "exs" || ext == "yml" || ext == "yaml" || ext == "toml")
    return CommentStyle::hash;
  if (ext == "sql") return CommentStyle::sql;
  return CommentStyle::c_like;
}

struct Masked {
  std::string text;  // the regions kept, every other byte a blank (line breaks kept)
  std::vector<std::pair<std::size_t, std::size_t>> regions;
};

// The string literals of a source text (comments skipped), or, for SQL,
// the text without its comments.
Masked sql_regions(std::string_view text, CommentStyle style) {
  Masked out{std::string(text.size(), ' '), {}};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') out.text[i] = '\n';
  auto keep = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < text.size(); ++i) out.text[i] = text[i];
    if (to > from) out.regions.emplace_back(from, to);
  };
  auto skip_to = [&](std::size_t i, std::string_view end) {
    const std::size_t at = text.find(end, i);
    return at == std::string_view::npos ? text.size() : at + end.size();
  };
  std::size_t region_start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const std::string_view rest = text.substr(i);
    if (style == CommentStyle::sql) {
      if (rest.starts_with("--") || rest.starts_with("/*")) {
        keep(region_start, i);
        i = rest.starts_with("--") ? skip_to(i, "\n") : skip_to(i + 2, "*/");
        region_start = i;
        continue;
      }
      ++i;
      continue;
    }
    if ((style == CommentStyle::hash && c == '#') || (style == CommentStyle::c_like && rest.starts_with("//"))) {
      i = skip_to(i, "\n");
      continue;
    }
    if (style == CommentStyle::c_like && rest.starts_with("/*")) {
      i = skip_to(i + 2, "*/");
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      const std::string triple(3, c);
      if (rest.starts_with(triple)) {
        const std::size_t end = skip_to(i + 3, triple);
        keep(i + 3, end - 3 >= i + 3 ? end - 3 : i + 3);
        i = end;
        continue;
      }
      std::size_t j = i + 1;
      for (; j < text.size() && text[j] != c; ++j) {
        if (text[j] == '\\') ++j;
        else if (text[j] == '\n' && c != '`') break;  // an unclosed quote ends with its line
      }
      keep(i + 1, j);
      i = j + 1;
      continue;
    }
    ++i;
  }
  if (style == CommentStyle::sql) keep(region_start, text.size());
  return out;
}

}  // namespace

std::vector<TableAccess> extract_tables(std::string_view text, std::string_view path) {
  const CommentStyle style = comment_style(path);
  const Masked masked = sql_regions(text, style);
  auto region_of = [&](std::size_t pos) -> std::optional<std::pair<std::size_t, std::size_t>> {
    for (const auto& region : masked.regions)
      if (region.first <= pos && pos < region.second) return region;
    return std::nullopt;
  };
  // Outside a .sql file a statement lies in one literal, or in literals
  // the language joins (C's "UPDATE " "t", "UPDATE " + "t"): the keyword of
  // one literal and a name in another with code between them ("UPDATE")
  // then EM(x, "ALLOC") in a table of trace names) are no statement.
  auto joined = [&](std::size_t begin, std::size_t end) {
    if (style == CommentStyle::sql) return true;
    for (std::size_t i = begin; i < end; ++i) {
      if (auto region = region_of(i)) {
        i = region->second - 1;
        continue;
      }
      const char c = text[i];
      if (c != '"' && c != '\'' && c != '`' && c != '+' && c != '\\' && !base::is_white_space(static_cast<unsigned char>(c))) return false;
    }
    return true;
  };
  // A .sql file holds nothing but SQL; in any other file a string may be
  // prose that holds the keywords, so its statements keep SQL's word order.
  return scan_tables(masked.text, [&](std::size_t begin, std::size_t pos, std::size_t end, const SqlPattern& pattern) {
    if (!joined(begin, end)) return false;
    if (style == CommentStyle::sql) return true;
    auto region = region_of(pos);
    if (!region) return false;
    const std::string_view kept(masked.text);
    const std::string_view statement = kept.substr(region->first, region->second - region->first);
    return in_statement_order(pattern.keyword, kept.substr(region->first, begin - std::min(begin, region->first)),
                              kept.substr(end, region->second - std::min(end, region->second))) &&
           !(pattern.kind == "read" && names_common_table(statement, kept.substr(pos, end - pos)));
  });
}

std::vector<TableAccess> extract_tables(std::string_view text) { return scan_tables(text, nullptr); }

namespace {

std::vector<TableAccess> scan_tables(std::string_view text, const MatchAllowed& allowed) {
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
      if (allowed && !allowed(match.begin(), pos, pos + match.group(1).size(), write)) continue;
      claimed.insert(pos);
      to_access(match.group(1), write.kind, pos, found);
    }
  }
  for (const SqlPattern& read : patterns.reads) {
    if (!keyword_in(text, read)) continue;
    for (const base::RegexMatch& match : read.pattern.find_all(text)) {
      std::size_t pos = capture_offset(text, match.group(1));
      if (!claimed.contains(pos) && (!allowed || allowed(match.begin(), pos, pos + match.group(1).size(), read)))
        to_access(match.group(1), read.kind, pos, found);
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

}  // namespace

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
