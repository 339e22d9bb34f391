// See feature_code.h.
#include "books/feature_code.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "analysis/diff/git_path_map.h"
#include "base/parallel_for.h"
#include "base/text.h"
#include "books/book_git.h"
#include "conductor/git_blobs.h"
#include "parse/code_records.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"

namespace ops {

namespace fs = std::filesystem;

// Compares two commits through git and yields, for the changed files, both texts, their
// definitions and a row map between them. read_feature_files drives it: it checks the commits,
// runs a raw diff and a zero-context patch, loads the blobs, then parses files in parallel with
// definitions_in. The raw list and the patch parts are joined by position, so both diffs must list
// the same files in the same order. Rows are 0-based, while git's hunk headers and the parser's
// call lines count from 1. FeatureFile::changed later compares versions by key and text.
std::vector<bool> blank_rows(std::string_view text) {
  std::vector<bool> rows;
  size_t at = 0;
  // The `<=` gives a row to the empty text after a final line break: "a\n" yields {false, true},
  // and "" yields {true}.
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

// Selects by node kind which parsed entities count as definitions; a kind not listed here is left
// out of capture keys and of call ownership.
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
  // The separator that ends furthest right wins: in "self.store->load" the dot gives cut 5 and the
  // arrow cut 12, which leaves "load". Text from an opening parenthesis on is dropped afterwards.
  for (std::string_view separator : {".", "::", "->"}) {
    size_t at = callee.rfind(separator);
    if (at != std::string_view::npos) cut = std::max(cut, at + separator.size());
  }
  std::string_view rest = callee.substr(cut);
  size_t paren = rest.find('(');
  return std::string(base::trim_white_space(rest.substr(0, paren)));
}


std::optional<size_t> decimal(std::string_view digits) {
  // Eighteen digits at most fit a 64-bit size_t, so the sum below cannot overflow. Empty text,
  // signs and blanks are refused too.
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
  // "12,3" gives {12, 3}. Git leaves out a count of one, so "12" gives {12, 1}; with no comma,
  // substr takes the whole text as the first number.
  size_t comma = text.find(',');
  auto first = decimal(text.substr(0, comma));
  auto count = comma == std::string_view::npos ? std::optional<size_t>(1) : decimal(text.substr(comma + 1));
  if (!first || !count) return std::nullopt;
  return std::pair{*first, *count};
}

// Each head row's unchanged base row, from the hunk headers of one file's
// part of `git diff -U0`; empty when they do not read.
std::vector<std::optional<std::uint64_t>> head_to_base_rows(std::string_view patch, size_t head_rows) {
  // Walks both versions in step. For "@@ -3,2 +3,1 @@", rows 0 and 1 map to themselves, head row 2
  // stays none as added, and the walk resumes with head 3 at base 4, since two rows went and one
  // came.
  std::vector<std::optional<std::uint64_t>> map(head_rows);
  size_t base_at = 0, head_at = 0;
  for (auto line : base::split_lines(patch)) {
    // Content lines of a patch begin with "+", "-" or a backslash, so source text that itself
    // holds "@@ -" is not taken for a header.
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
    // For "-5,0 +6,2" both starts are 5: the base side has no rows and keeps its number, the head
    // side turns 6 into row 5. Rows 5 and 6 are added, and head row 7 maps to base row 5.
    const size_t head_start = added->second == 0 ? added->first : added->first - 1;
    // Hunks must ascend without overlap. Otherwise the whole map is given up, and an empty map
    // means "not known" instead of marking rows as added.
    if (head_start < head_at || base_start < base_at) return {};
    for (; head_at < head_start && head_at < head_rows; ++head_at, ++base_at) map[head_at] = base_at;
    head_at = head_start + added->second;
    base_at = base_start + removed->second;
  }
  // Rows after the last hunk are unchanged and keep the final offset; with no hunks at all, each
  // row maps to itself.
  for (; head_at < head_rows; ++head_at, ++base_at) map[head_at] = base_at;
  return map;
}

// One record of the raw diff, its ids reduced to the sides whose text can be read as a blob.
struct RawChange {
  std::string base_oid, head_oid;  // empty for a side without a regular file
  std::string path;
};

// Git's modes for a plain and an executable file. Symbolic links and submodules have other modes,
// so their side gets an empty id and is not parsed.
bool regular_mode(std::string_view mode) { return mode == "100644" || mode == "100755"; }

// `git diff --raw -z` records: ":m1 m2 o1 o2 S\0path\0".
std::vector<RawChange> raw_changes(std::string_view raw) {
  std::vector<RawChange> out;
  while (!raw.empty()) {
    size_t end = raw.find('\0');
    if (end == std::string_view::npos) break;
    std::string_view meta = raw.substr(0, end);
    raw.remove_prefix(end + 1);
    end = raw.find('\0');
    std::string_view path = raw.substr(0, end);
    raw = end == std::string_view::npos ? std::string_view() : raw.substr(end + 1);
    // A malformed record ends the reading but keeps those before it. The caller then sees a list
    // that may no longer match the patch parts in number.
    if (!meta.starts_with(':')) break;
    auto fields = base::split_white_space(meta.substr(1));
    if (fields.size() < 5) break;
    // Git writes an id of zeros for a side that does not exist, as with the base of an added file.
    const bool zero_base = fields[2].find_first_not_of('0') == std::string_view::npos;
    const bool zero_head = fields[3].find_first_not_of('0') == std::string_view::npos;
    out.push_back({regular_mode(fields[0]) && !zero_base ? std::string(fields[2]) : std::string(),
                   regular_mode(fields[1]) && !zero_head ? std::string(fields[3]) : std::string(), std::string(path)});
  }
  return out;
}

// The patch split into its files' parts, in the diff's own order.
std::vector<std::string_view> patch_parts(std::string_view patch) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (at < patch.size()) {
    // File headers are the lines that start with "diff --git "; content lines carry a prefix
    // character and cannot match. The line break before the next header stays with the earlier
    // part. The parts are views, so the patch text must outlive them.
    size_t next = patch.find("\ndiff --git ", at);
    size_t end = next == std::string_view::npos ? patch.size() : next + 1;
    if (patch.substr(at).starts_with("diff --git ")) parts.push_back(patch.substr(at, end - at));
    at = end;
  }
  return parts;
}

}  // namespace

std::vector<Definition> definitions_in(std::string_view stored_path, std::string_view text) {
  std::vector<Definition> out;
  auto parsed = parser::parse_source_file(fs::path(std::string(stored_path)), text);
  if (!parsed) return out;
  const auto& entities = parsed->entities;
  // ids runs parallel to entities, so it is computed over the full list before the filter below
  // skips any.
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
    // The number counts earlier definitions with the same kind, parent and name, in the parser's
    // order: two `load` functions in one scope end in #0 and #1. Adding an equal one before them
    // shifts the numbers.
    d.key = fmt::format("{}#{}", stem, seen[stem]++);
    d.first_row = entity.start_line;
    // Decorators sit above the definition's own line; including them makes an edit to a decorator
    // count as a change.
    for (const auto& decorator : entity.decorators) d.first_row = std::min(d.first_row, decorator.start_line);
    d.last_row = std::max(d.first_row, entity.end_line);
    // A node that took the line break after it ends on a row of its own.
    while (d.last_row > d.first_row && d.last_row < blank.size() && blank[d.last_row]) --d.last_row;
    out.push_back(std::move(d));
  }
  // Each call belongs to the innermost definition around its line.
  for (const auto& call : parsed->calls) {
    // Call lines are 1-based; a line of 0 would wrap round to a huge row when 1 is subtracted.
    if (call.line == 0) continue;
    const std::uint64_t row = call.line - 1;
    // Innermost means the latest start among the definitions that contain the row; `>=` gives
    // equal starts to the one parsed later. With a class on rows 0 to 20 and a method on 5 to 9, a
    // call on row 7 goes to the method, one on row 12 to the class.
    Definition* inner = nullptr;
    for (auto& d : out)
      if (d.first_row <= row && row <= d.last_row && (!inner || d.first_row >= inner->first_row)) inner = &d;
    if (!inner) continue;
    std::string callee = last_segment(call.callee);
    // Keeps callees unique, in the order of their first call.
    if (!callee.empty() && std::find(inner->callees.begin(), inner->callees.end(), callee) == inner->callees.end())
      inner->callees.push_back(std::move(callee));
  }
  // Stable, so definitions that start on the same row keep the parser's order.
  std::stable_sort(out.begin(), out.end(), [](const Definition& a, const Definition& b) { return a.first_row < b.first_row; });
  return out;
}

// Counts rows by line feeds and stops after last_row. "a\r\nb" for rows 0 to 1 gives "a\nb\n".
// Rows beyond the end add nothing, so a range that reaches too far yields a shorter text.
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

// The result points into the given vector: it is null when no key matches and dangles once the
// vector is changed or destroyed.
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

// Compares text, not position, so a definition that merely moved is unchanged. Without a base
// counterpart or either text there is nothing to compare, and it counts as changed.
bool FeatureFile::changed(const Definition& head_definition) const {
  const Definition* before = find_by_key(base, head_definition.key);
  if (!before || !base_text || !head_text) return true;
  return rows_text(*base_text, before->first_row, before->last_row) !=
         rows_text(*head_text, head_definition.first_row, head_definition.last_row);
}

base::Status check_commit(const fs::path& root, std::string_view commit) {
  if (!is_commit_id(commit)) return base::fail("`{}` is not a commit id", commit);
  // "^{commit}" makes git resolve the id to a commit, so the id of a blob or tree fails although
  // the object exists. A run that could not take place is reported apart from one that exits with
  // failure.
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
  // Tested after both checks, so an unknown commit still fails even when the two ids are equal.
  if (base == head) return files;
  // Three git runs whatever the size of the feature: the changed files with
  // their blob ids, the line diff of them all, the blobs.
  const std::vector<std::string> range = {std::string(base), std::string(head), "--"};
  // Without rename detection a moved file is a deletion plus an addition, which keeps one path per
  // record, as raw_changes expects. Full ids are needed to look the blobs up later.
  std::vector<std::string> raw_args = {"diff", "--raw", "-z", "--no-renames", "--no-abbrev"};
  raw_args.insert(raw_args.end(), range.begin(), range.end());
  auto raw = run_git(root, GitCall{.args = raw_args});
  if (!raw) return std::unexpected(raw.error());
  if (!raw->success())
    return base::fail("git diff {} {} failed: {}", base, head, base::trim_white_space(base::lossy_utf8(raw->stderr_text)));
  const auto changes = raw_changes(raw->stdout_text);
  std::vector<std::string> patch_args = {"diff", "-U0", "--no-color", "--no-ext-diff", "--no-textconv", "--no-renames"};
  patch_args.insert(patch_args.end(), range.begin(), range.end());
  // A failed patch is not an error: parts stays empty, existing files get no row map, and
  // added_row answers false for them.
  auto patch = run_git(root, GitCall{.args = patch_args});
  std::vector<std::string_view> parts;
  if (patch && patch->success()) parts = patch_parts(patch->stdout_text);
  // Each file of the raw list has its part of the patch, in the same order;
  // when they do not pair up, no row mapping is trusted.
  if (parts.size() != changes.size()) parts.clear();

  const analyze::GitPathMap paths(root, git_top_level(root).value_or(root));
  // Holds indexes into changes, not copies, because parts is indexed by the unfiltered list.
  std::vector<size_t> kept;
  std::vector<std::string> oids;
  for (size_t i = 0; i < changes.size(); ++i) {
    const auto& change = changes[i];
    if (!only.empty() && std::find(only.begin(), only.end(), change.path) == only.end()) continue;
    // Neither side is a regular file, for instance a submodule that moved to another commit.
    if (change.base_oid.empty() && change.head_oid.empty()) continue;
    if (!paths.project_path(change.path)) continue;  // outside the project
    kept.push_back(i);
    for (const auto* oid : {&change.base_oid, &change.head_oid})
      if (!oid->empty()) oids.push_back(*oid);
  }
  auto blobs = conductor::read_blobs(root, oids);
  if (!blobs) return std::unexpected(blobs.error());
  // One slot per kept file: parallel calls write to different slots and need no lock, and git's
  // order survives. A slot left empty marks a file that is not UTF-8.
  std::vector<std::optional<FeatureFile>> read(kept.size());
  // Parsing both versions is most of a large feature's time.
  base::for_each_index(kept.size(), 4, [&](size_t k) {
    const size_t i = kept[k];
    const auto& change = changes[i];
    FeatureFile file;
    file.stored_path = "./" + *paths.project_path(change.path);
    file.git_path = change.path;
    auto text_of = [&](const std::string& oid) -> std::optional<std::string> {
      if (oid.empty()) return std::nullopt;
      auto found = blobs->find(oid);
      if (found == blobs->end() || !found->second) return std::nullopt;
      return *found->second;
    };
    file.base_text = text_of(change.base_oid);
    file.head_text = text_of(change.head_oid);
    if ((file.base_text && !base::is_valid_utf8(*file.base_text)) ||
        (file.head_text && !base::is_valid_utf8(*file.head_text)))
      return;
    if (file.base_text) file.base = definitions_in(file.stored_path, *file.base_text);
    if (file.head_text) {
      file.head = definitions_in(file.stored_path, *file.head_text);
      // The extra row is the one after the last line break, the same count that blank_rows gives.
      const size_t rows = static_cast<size_t>(std::count(file.head_text->begin(), file.head_text->end(), '\n')) + 1;
      // In a new file each row is known to be added, so the map is filled with none; an empty map
      // would mean unknown.
      if (!file.base_text)
        file.head_to_base.assign(rows, std::nullopt);
      else if (!parts.empty())
        file.head_to_base = head_to_base_rows(parts[i], rows);
    }
    read[k] = std::move(file);
  });
  for (auto& file : read)
    if (file) files.push_back(std::move(*file));
  return files;
}

}  // namespace ops
