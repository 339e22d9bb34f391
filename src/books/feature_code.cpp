// See feature_code.h.
#include "books/feature_code.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "analysis/diff/git_path_map.h"
#include "base/text.h"
#include "books/book_git.h"
#include "parse/code_records.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"

namespace ops {

namespace fs = std::filesystem;

std::vector<bool> blank_rows(std::string_view text) {
  std::vector<bool> rows;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    rows.push_back(base::trim_white_space(line).empty());
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return rows;
}

namespace {

bool is_definition(const parser::ParsedEntity& entity) {
  using parser::NodeKind;
  switch (entity.kind) {
    case NodeKind::Class: case NodeKind::Function: case NodeKind::Method: case NodeKind::Interface:
    case NodeKind::Struct: case NodeKind::Enum: case NodeKind::Controller: case NodeKind::Service:
    case NodeKind::Repository: case NodeKind::Route:
      return true;
    case NodeKind::Type:
      // The walkers' inheritance markers ("A::extends::B") are edges, not code.
      return entity.name.find("::") == std::string::npos;
    default:
      return false;
  }
}

std::string last_segment(std::string_view callee) {
  size_t cut = 0;
  for (std::string_view separator : {".", "::", "->"}) {
    size_t at = callee.rfind(separator);
    if (at != std::string_view::npos) cut = std::max(cut, at + separator.size());
  }
  std::string_view rest = callee.substr(cut);
  size_t paren = rest.find('(');
  return std::string(base::trim_white_space(rest.substr(0, paren)));
}

std::optional<std::string> git_file_at(const fs::path& root, std::string_view commit, const std::string& git_path) {
  auto ran = run_git(root, GitCall{.args = {"cat-file", "blob", std::string(commit) + ":" + git_path}});
  if (!ran || !ran->success()) return std::nullopt;
  return std::move(ran->stdout_text);
}

std::optional<size_t> decimal(std::string_view digits) {
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  size_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<size_t>(c - '0');
  }
  return value;
}

// "a,b" or "a" of a hunk header: first line (1-based) and count.
std::optional<std::pair<size_t, size_t>> hunk_range(std::string_view text) {
  size_t comma = text.find(',');
  auto first = decimal(text.substr(0, comma));
  auto count = comma == std::string_view::npos ? std::optional<size_t>(1) : decimal(text.substr(comma + 1));
  if (!first || !count) return std::nullopt;
  return std::pair{*first, *count};
}

// Each head row's unchanged base row, from the hunks of `git diff -U0`.
std::vector<std::optional<std::uint64_t>> head_to_base_rows(const fs::path& root, std::string_view base,
                                                            std::string_view head, const std::string& git_path,
                                                            size_t head_rows) {
  auto ran = run_git(root, GitCall{.args = {"diff", "-U0", "--no-color", "--no-ext-diff", "--no-textconv",
                                            std::string(base), std::string(head), "--", git_path}});
  if (!ran || !ran->success()) return {};
  std::vector<std::optional<std::uint64_t>> map(head_rows);
  size_t base_at = 0, head_at = 0;
  for (auto line : base::split_lines(ran->stdout_text)) {
    if (!line.starts_with("@@ -")) continue;
    std::string_view rest = line.substr(4);
    size_t space = rest.find(' ');
    if (space == std::string_view::npos || rest.substr(space).size() < 3 || rest[space + 1] != '+') return {};
    auto removed = hunk_range(rest.substr(0, space));
    std::string_view added_text = rest.substr(space + 2);
    auto added = hunk_range(added_text.substr(0, added_text.find(' ')));
    if (!removed || !added) return {};
    // A count of 0 names the line after which the change sits.
    const size_t base_start = removed->second == 0 ? removed->first : removed->first - 1;
    const size_t head_start = added->second == 0 ? added->first : added->first - 1;
    if (head_start < head_at || base_start < base_at) return {};
    for (; head_at < head_start && head_at < head_rows; ++head_at, ++base_at) map[head_at] = base_at;
    head_at = head_start + added->second;
    base_at = base_start + removed->second;
  }
  for (; head_at < head_rows; ++head_at, ++base_at) map[head_at] = base_at;
  return map;
}

}  // namespace

std::vector<Definition> definitions_in(std::string_view stored_path, std::string_view text) {
  std::vector<Definition> out;
  auto parsed = parser::parse_source_file(fs::path(std::string(stored_path)), text);
  if (!parsed) return out;
  const auto& entities = parsed->entities;
  const auto ids = graph::entity_node_ids(parsed->file_path, entities);
  std::map<std::string, int> seen;
  const auto blank = blank_rows(text);
  for (size_t i = 0; i < entities.size(); ++i) {
    const auto& entity = entities[i];
    if (!is_definition(entity)) continue;
    Definition d;
    d.id = ids[i];
    d.name = entity.name;
    std::string stem = fmt::format("{}|{}|{}", parser::node_kind_label(entity.kind), entity.parent.value_or(""), entity.name);
    d.key = fmt::format("{}#{}", stem, seen[stem]++);
    d.first_row = entity.start_line;
    for (const auto& decorator : entity.decorators) d.first_row = std::min(d.first_row, decorator.start_line);
    d.last_row = std::max(d.first_row, entity.end_line);
    // A node that took the line break after it ends on a row of its own.
    while (d.last_row > d.first_row && d.last_row < blank.size() && blank[d.last_row]) --d.last_row;
    out.push_back(std::move(d));
  }
  // Each call belongs to the innermost definition around its line.
  for (const auto& call : parsed->calls) {
    if (call.line == 0) continue;
    const std::uint64_t row = call.line - 1;
    Definition* inner = nullptr;
    for (auto& d : out)
      if (d.first_row <= row && row <= d.last_row && (!inner || d.first_row >= inner->first_row)) inner = &d;
    if (!inner) continue;
    std::string callee = last_segment(call.callee);
    if (!callee.empty() && std::find(inner->callees.begin(), inner->callees.end(), callee) == inner->callees.end())
      inner->callees.push_back(std::move(callee));
  }
  std::stable_sort(out.begin(), out.end(), [](const Definition& a, const Definition& b) { return a.first_row < b.first_row; });
  return out;
}

std::string rows_text(std::string_view text, std::uint64_t first_row, std::uint64_t last_row) {
  std::string out;
  std::uint64_t row = 0;
  size_t at = 0;
  while (at < text.size() && row <= last_row) {
    size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (row >= first_row) {
      out += line;
      out += '\n';
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
    ++row;
  }
  return out;
}

const Definition* find_by_key(const std::vector<Definition>& definitions, std::string_view key) {
  for (const auto& d : definitions)
    if (d.key == key) return &d;
  return nullptr;
}

const Definition* find_by_id(const std::vector<Definition>& definitions, std::string_view id) {
  for (const auto& d : definitions)
    if (d.id == id) return &d;
  return nullptr;
}

bool FeatureFile::changed(const Definition& head_definition) const {
  const Definition* before = find_by_key(base, head_definition.key);
  if (!before || !base_text || !head_text) return true;
  return rows_text(*base_text, before->first_row, before->last_row) !=
         rows_text(*head_text, head_definition.first_row, head_definition.last_row);
}

base::Status check_commit(const fs::path& root, std::string_view commit) {
  if (!is_commit_id(commit)) return base::fail("`{}` is not a commit id", commit);
  auto ran = run_git(root, GitCall{.args = {"cat-file", "-e", std::string(commit) + "^{commit}"}});
  if (!ran) return std::unexpected(ran.error());
  if (!ran->success()) return base::fail("commit {} is not in this repository", commit);
  return {};
}

base::Result<std::vector<FeatureFile>> read_feature_files(const fs::path& root, std::string_view base,
                                                          std::string_view head, const std::vector<std::string>& only) {
  if (auto ok = check_commit(root, base); !ok) return std::unexpected(ok.error());
  if (auto ok = check_commit(root, head); !ok) return std::unexpected(ok.error());
  std::vector<FeatureFile> files;
  if (base == head) return files;
  auto listed = run_git(root, GitCall{.args = {"diff", "--name-only", "--no-renames", "-z", std::string(base),
                                               std::string(head), "--"}});
  if (!listed) return std::unexpected(listed.error());
  if (!listed->success())
    return base::fail("git diff {} {} failed: {}", base, head, base::trim_white_space(base::lossy_utf8(listed->stderr_text)));
  const analyze::GitPathMap paths(root, git_top_level(root).value_or(root));
  std::string_view rest = listed->stdout_text;
  while (!rest.empty()) {
    size_t end = rest.find('\0');
    std::string git_path(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (git_path.empty()) continue;
    if (!only.empty() && std::find(only.begin(), only.end(), git_path) == only.end()) continue;
    auto relative = paths.project_path(git_path);
    if (!relative) continue;  // outside the project
    FeatureFile file;
    file.stored_path = "./" + *relative;
    file.git_path = git_path;
    file.base_text = git_file_at(root, base, git_path);
    file.head_text = git_file_at(root, head, git_path);
    if ((file.base_text && !base::is_valid_utf8(*file.base_text)) ||
        (file.head_text && !base::is_valid_utf8(*file.head_text)))
      continue;
    if (file.base_text) file.base = definitions_in(file.stored_path, *file.base_text);
    if (file.head_text) {
      file.head = definitions_in(file.stored_path, *file.head_text);
      const size_t rows = static_cast<size_t>(std::count(file.head_text->begin(), file.head_text->end(), '\n')) + 1;
      file.head_to_base = file.base_text ? head_to_base_rows(root, base, head, git_path, rows)
                                         : std::vector<std::optional<std::uint64_t>>(rows);
    }
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace ops
