// See rollback.h.
#include "books/rollback.h"

#include <algorithm>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/confine_path.h"
#include "base/output.h"
#include "base/parallel_for.h"
#include "base/regex.h"
#include "base/text.h"
#include "books/book_services.h"
#include "books/book_store.h"
#include "books/feature_code.h"
#include "books/line_edit.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/syntax_errors.h"

namespace ops {

namespace fs = std::filesystem;

RollbackImpact classify_callers(const std::vector<std::string>& symbols,
                                const std::map<std::string, std::vector<CallerSite>>& callers,
                                const std::map<std::string, std::string>& owners, std::string_view book_id) {
  RollbackImpact impact;
  std::map<std::string, std::vector<CallerSite>> cascade;
  for (const auto& symbol : symbols) {
    auto it = callers.find(symbol);
    std::vector<CallerSite> kept;
    if (it != callers.end()) {
      for (const auto& site : it->second) {
        if (std::find(symbols.begin(), symbols.end(), site.id) != symbols.end()) continue;
        auto owner = owners.find(site.id);
        if (owner != owners.end() && owner->second == book_id) continue;
        kept.push_back(site);
      }
    }
    if (kept.empty()) {
      impact.safe.push_back(symbol);
      continue;
    }
    std::vector<CallerSite> breaks;
    for (auto& site : kept) {
      auto owner = owners.find(site.id);
      if (owner != owners.end())
        cascade[owner->second].push_back(site);
      else
        breaks.push_back(site);
    }
    if (!breaks.empty()) impact.breaks.emplace_back(symbol, std::move(breaks));
  }
  for (auto& [id, sites] : cascade) impact.cascade.emplace_back(id, std::move(sites));
  return impact;
}

RollbackImpact rollback_impact(datalog_store::DatalogStore& store, const books::Corvelle& book,
                               const std::vector<books::Corvelle>& all_books, const std::set<std::string>& restored) {
  std::map<std::string, std::string> owners;
  for (const auto& b : all_books)
    for (const auto& s : b.symbols) owners[s] = b.id;
  std::map<std::string, std::vector<CallerSite>> callers;
  for (const auto& symbol : book.symbols) {
    auto& list = callers[symbol];
    // A definition that gets its earlier text back keeps its name: its
    // callers still find it.
    if (restored.contains(symbol)) continue;
    auto rows = store.callers_with_sites(symbol_leaf_name(symbol));
    if (!rows) continue;
    for (const auto& row : *rows)
      list.push_back({resolve_node_id(store, row.name, row.file_path), row.file_path, row.call_line});
  }
  return classify_callers(book.symbols, callers, owners, book.id);
}

std::string render_impact(std::string_view name, const RollbackImpact& impact) {
  std::string out = fmt::format("Rollback impact for `{}`:\n", name);
  out += fmt::format("  safe to remove: {} symbol(s)\n", impact.safe.size());
  if (!impact.breaks.empty()) {
    out += fmt::format("  ! breaks {} caller-site group(s):\n", impact.breaks.size());
    for (const auto& [symbol, sites] : impact.breaks) out += fmt::format("    {}: {} callsite(s)\n", symbol, sites.size());
  }
  if (!impact.cascade.empty()) {
    out += "  ! cascade \u2014 these features depend on it (roll them back too, or keep this):\n";
    for (const auto& [id, sites] : impact.cascade) out += fmt::format("    {}: {} callsite(s)\n", id, sites.size());
  }
  return out;
}

namespace {

namespace fs = std::filesystem;

bool blank(const SourceLine& line) { return base::trim_white_space(line.text).empty(); }

// One definition of the book as it stands in the feature's files.
struct BookDefinition {
  size_t file = 0;                       // index into the feature's files
  const Definition* head = nullptr;      // its text when the book was saved
  const Definition* before = nullptr;    // its text before the feature; none when the feature added it
};

struct FeatureCode {
  std::vector<FeatureFile> files;
  std::map<std::string, BookDefinition> by_id;
};

base::Result<FeatureCode> read_book_code(const fs::path& root, const books::Corvelle& book) {
  auto files = read_feature_files(root, book.base_ref, book.head_ref, book.include_files);
  if (!files)
    return base::fail(files.error().context(fmt::format(
        "cannot roll back `{}`: without the commits it was saved between, its code cannot be told from what was "
        "there before (nothing changed)",
        book.name)));
  FeatureCode code{std::move(*files), {}};
  const std::set<std::string> wanted(book.symbols.begin(), book.symbols.end());
  for (size_t i = 0; i < code.files.size(); ++i) {
    const auto& file = code.files[i];
    for (const auto& definition : file.head)
      if (wanted.contains(definition.id))
        code.by_id.try_emplace(definition.id, BookDefinition{i, &definition, find_by_key(file.base, definition.key)});
  }
  return code;
}

// An edit of one file: rows [first, last] of its current text become the
// definition's text before the feature, or go.
struct Edit {
  std::string symbol;
  std::uint64_t first = 0, last = 0;
  std::optional<std::string> before;  // the earlier text; none: remove
  std::uint64_t before_first = 0, before_last = 0;
  bool separated = false;  // the blank lines the feature added with it are in [first, last]
  // Lines of the definition's current span that were there before the
  // feature outside its earlier text (a blank line that separated it from
  // the next definition, say): they stay around the earlier text.
  std::vector<std::string> keep_before, keep_after;
  // A line the feature added to import names it defined, all of them
  // going: not a definition of the book (not counted as one).
  bool import_line = false;
};

// The current span's rows that git's diff ties to base rows outside the
// definition's base span go around the restored text, so nothing that was
// there before the feature is lost with it.
void keep_unchanged_neighbours(const FeatureFile& file, const Definition& head, const Definition& before,
                               const std::string& current, const Definition& now, Edit& edit) {
  if (file.head_to_base.empty()) return;
  const auto lines = split_source_lines(current);
  for (std::uint64_t row = head.first_row; row <= head.last_row && row < file.head_to_base.size(); ++row) {
    const auto& base_row = file.head_to_base[row];
    if (!base_row || (*base_row >= before.first_row && *base_row <= before.last_row)) continue;
    const std::uint64_t at = now.first_row + (row - head.first_row);
    if (at >= lines.size()) continue;
    (*base_row < before.first_row ? edit.keep_before : edit.keep_after).push_back(lines[at].text);
  }
}

// The blank lines next to a definition that the feature added with it, by
// git's diff, taken along with it while the current text has them too, and
// none at or above `floor` (the rows an earlier edit took): the file comes
// back as it was.
void take_added_blank_lines(const FeatureFile& file, const Definition& head, const std::vector<bool>& current_blank,
                            std::uint64_t floor, Edit& edit) {
  if (file.head_to_base.empty() || !file.head_text) return;
  const auto head_blank = blank_rows(*file.head_text);
  auto added_blank = [&](std::uint64_t head_row, std::uint64_t current_row) {
    return file.added_row(head_row) && head_row < head_blank.size() && head_blank[head_row] &&
           current_row < current_blank.size() && current_blank[current_row];
  };
  std::uint64_t up = 0, down = 0;
  while (head.first_row > up && edit.first > floor + up && added_blank(head.first_row - 1 - up, edit.first - 1 - up))
    ++up;
  while (added_blank(head.last_row + 1 + down, edit.last + 1 + down)) ++down;
  edit.first -= up;
  edit.last += down;
  edit.separated = true;
}

// The names a one-line Python or JavaScript import binds from another
// module (`from m import a, b as c`, `import { a, b as c } from "./m"`),
// as the module names them; none for any other line (a parenthesised or
// continued import, a whole-module import, a star).
std::optional<std::vector<std::string>> imported_names(std::string_view stored_path, std::string_view line) {
  static const base::Result<base::Regex> python = base::Regex::compile(R"(^\s*from\s+[\w.]+\s+import\s+([\w\s,]+?)\s*(#.*)?$)");
  static const base::Result<base::Regex> script =
      base::Regex::compile(R"(^\s*import\s*\{([\w\s,$]+)\}\s*from\s*['"][^'"]+['"]\s*;?\s*$)");
  const std::string extension = fs::path(stored_path).extension().string();
  const bool is_python = extension == ".py";
  const bool is_script = extension == ".js" || extension == ".mjs" || extension == ".ts" || extension == ".tsx" ||
                         extension == ".jsx";
  const base::Result<base::Regex>& pattern = is_python ? python : script;
  if ((!is_python && !is_script) || !pattern) return std::nullopt;
  const auto match = pattern->find(line);
  if (!match || !match->has_group(1)) return std::nullopt;
  std::vector<std::string> names;
  for (std::string_view piece : base::split_outside_brackets(match->group(1), ',')) {
    const std::vector<std::string_view> words = base::split_white_space(piece);
    if (words.empty()) continue;
    if (words.size() != 1 && !(words.size() == 3 && words[1] == "as")) return std::nullopt;
    names.emplace_back(words[0]);
  }
  if (names.empty()) return std::nullopt;
  return names;
}

struct FilePlan {
  std::string stored;
  fs::path path;
  std::string current;
  std::vector<Edit> edits;
};

// The lines the feature added to import only names whose definitions this
// rollback removes: they go too, or the file would import what no longer
// exists. Only while the file reads as when the book was saved (its rows
// are then the head's).
void plan_dead_imports(const FeatureFile& file, FilePlan& out, const std::set<std::string>& removed_names) {
  if (removed_names.empty() || !file.head_text || out.current != *file.head_text || file.head_to_base.empty()) return;
  const auto lines = split_source_lines(out.current);
  for (std::uint64_t row = 0; row < lines.size(); ++row) {
    if (!file.added_row(row)) continue;
    const auto names = imported_names(file.stored_path, lines[row].text);
    if (!names || !std::all_of(names->begin(), names->end(), [&](const std::string& n) { return removed_names.contains(n); }))
      continue;
    const bool taken = std::any_of(out.edits.begin(), out.edits.end(),
                                   [&](const Edit& e) { return e.first <= row && row <= e.last; });
    if (taken) continue;
    Edit edit{"", row, row, std::nullopt, 0, 0, true, {}, {}};
    edit.import_line = true;
    out.edits.push_back(std::move(edit));
  }
}



bool inside(const Definition& inner, const Definition& outer) {
  return outer.first_row <= inner.first_row && inner.last_row <= outer.last_row;
}

// The definition that `edit`'s rows would take lines of without being part
// of it: a neighbour on a shared row, or an enclosing one whose header sits
// on the edit's first row.
const Definition* shares_rows(const std::vector<Definition>& current, size_t at) {
  const Definition& mine = current[at];
  for (size_t i = 0; i < current.size(); ++i) {
    if (i == at) continue;
    const Definition& other = current[i];
    if (other.last_row < mine.first_row || other.first_row > mine.last_row) continue;
    const bool descendant = i > at && inside(other, mine);
    const bool ancestor = i < at && inside(mine, other) && other.first_row < mine.first_row;
    if (!descendant && !ancestor) return &other;
  }
  return nullptr;
}

// The edits of one file, outermost definition first; definitions inside one
// that is edited go with it, and none is cut out of a definition that stays.
void plan_file(const FeatureFile& file, FilePlan& out, const std::vector<std::string>& safe_here,
               const std::vector<std::string>& kept_here, const std::map<std::string, BookDefinition>& by_id,
               std::vector<std::pair<std::string, std::string>>& kept) {
  const auto current = definitions_in(file.stored_path, out.current);
  struct Candidate {
    std::string symbol;
    size_t at;  // index into current
    const BookDefinition* book;
  };
  std::vector<Candidate> candidates;
  std::vector<size_t> staying;  // book definitions that keep their lines
  for (const auto& symbol : kept_here) {
    const auto& info = by_id.at(symbol);
    if (const Definition* now = find_by_key(current, info.head->key)) staying.push_back(static_cast<size_t>(now - current.data()));
  }
  for (const auto& symbol : safe_here) {
    const auto& info = by_id.at(symbol);
    const Definition* now = find_by_key(current, info.head->key);
    if (!now) {
      if (info.before) kept.emplace_back(symbol, "no longer in " + file.stored_path);
      continue;  // an added definition already gone: nothing to do
    }
    const std::string text = rows_text(out.current, now->first_row, now->last_row);
    if (info.before && file.base_text &&
        text == rows_text(*file.base_text, info.before->first_row, info.before->last_row))
      continue;  // already as it was before the feature
    if (!file.head_text || text != rows_text(*file.head_text, info.head->first_row, info.head->last_row)) {
      kept.emplace_back(symbol, "changed since the book was saved");
      staying.push_back(static_cast<size_t>(now - current.data()));
      continue;
    }
    candidates.push_back({symbol, static_cast<size_t>(now - current.data()), &info});
  }
  std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
    const auto &x = current[a.at], &y = current[b.at];
    return x.first_row != y.first_row ? x.first_row < y.first_row : x.last_row > y.last_row;
  });
  std::vector<size_t> taken;
  const auto current_blank = blank_rows(out.current);
  std::uint64_t floor = 0;  // rows below this belong to an earlier edit
  for (const auto& c : candidates) {
    const Definition& now = current[c.at];
    if (std::any_of(taken.begin(), taken.end(), [&](size_t t) { return inside(now, current[t]); })) continue;
    auto stays = std::find_if(staying.begin(), staying.end(),
                              [&](size_t s) { return s != c.at && inside(now, current[s]); });
    if (stays != staying.end()) {
      kept.emplace_back(c.symbol, fmt::format("inside {}, which stays", current[*stays].name));
      continue;
    }
    if (const Definition* other = shares_rows(current, c.at)) {
      kept.emplace_back(c.symbol, fmt::format("shares lines with {}", other->name));
      continue;
    }
    Edit edit{c.symbol, now.first_row, now.last_row, std::nullopt, 0, 0, false, {}, {}};
    if (c.book->before) {
      edit.before = file.base_text;
      edit.before_first = c.book->before->first_row;
      edit.before_last = c.book->before->last_row;
      keep_unchanged_neighbours(file, *c.book->head, *c.book->before, out.current, now, edit);
    }
    take_added_blank_lines(file, *c.book->head, current_blank, floor, edit);
    floor = edit.last + 1;
    out.edits.push_back(std::move(edit));
    taken.push_back(c.at);
  }
}

// The file's text with its edits made, the lowest first so that rows above
// keep their numbers. A removed definition takes the blank lines the
// feature added with it; when git's diff is not known, those that
// separated it from the next one (at the end of the file, those before it).
std::string apply_edits(const std::string& current, std::vector<Edit> edits) {
  auto lines = split_source_lines(current);
  const std::string terminator = dominant_terminator(lines);
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.first > b.first; });
  for (const auto& edit : edits) {
    const size_t first = static_cast<size_t>(edit.first);
    const size_t end = std::min(lines.size(), static_cast<size_t>(edit.last) + 1);
    if (first >= end) continue;
    const std::string last_terminator = lines[end - 1].terminator;
    if (edit.before) {
      auto earlier = split_source_lines(*edit.before);
      std::vector<SourceLine> put;
      for (const auto& text : edit.keep_before) put.push_back({text, terminator});
      for (size_t r = edit.before_first; r <= edit.before_last && r < earlier.size(); ++r)
        put.push_back({earlier[r].text, terminator});
      for (const auto& text : edit.keep_after) put.push_back({text, terminator});
      if (!put.empty()) put.back().terminator = last_terminator.empty() ? std::string() : terminator;
      lines.erase(lines.begin() + first, lines.begin() + end);
      lines.insert(lines.begin() + first, put.begin(), put.end());
      continue;
    }
    const bool blank_before = first == 0 || blank(lines[first - 1]);
    lines.erase(lines.begin() + first, lines.begin() + end);
    if (edit.separated || !blank_before) continue;
    size_t after = first;
    while (after < lines.size() && blank(lines[after])) ++after;
    if (after < lines.size() || first == 0) {
      lines.erase(lines.begin() + first, lines.begin() + after);
    } else {
      size_t from = first;
      while (from > 0 && blank(lines[from - 1])) --from;
      lines.erase(lines.begin() + from, lines.end());
    }
  }
  if (!lines.empty() && lines.back().terminator.empty() && !current.empty() &&
      (current.back() == '\n'))
    lines.back().terminator = terminator;
  return join_source_lines(lines);
}

std::uint64_t errors_in(const std::string& stored, const std::string& text) {
  return parser::count_syntax_errors(cfg::pass_language(stored, text), text).value_or(0);
}

struct Applied {
  size_t edits = 0;
  size_t restored = 0;
  size_t imports = 0;  // import lines of removed names taken with them
};

// One file's share of the rollback, planned and checked on its own.
struct FileWork {
  size_t index = 0;
  std::vector<std::string> safe, staying;
  std::optional<base::Error> error;
  std::vector<std::pair<std::string, std::string>> kept;
  std::optional<FilePlan> plan;
  std::string rewritten;
  std::uint64_t errors_after = 0, errors_before = 0;
};

// Whether the file gets its text from before the feature back whole: it
// still reads as the feature left it, and every definition the feature
// added or changed in it is rolled back. The feature's lines outside its
// definitions (an entry in a table of handlers, an import, a constant)
// then go with them, where removing the definitions alone would leave them
// naming what is gone; nothing of anyone else's is in the file to lose.
bool whole_file_goes_back(const FeatureFile& file, std::string_view current, const FileWork& work) {
  if (!file.base_text || !file.head_text || current != *file.head_text || !work.staying.empty()) return false;
  const std::set<std::string> safe(work.safe.begin(), work.safe.end());
  return std::all_of(file.head.begin(), file.head.end(),
                     [&](const Definition& d) { return !file.changed(d) || safe.contains(d.id); });
}

void plan_and_check(const fs::path& root, const FeatureCode& code, const std::set<std::string>& removed_names,
                    FileWork& work) {
  const auto& file = code.files[work.index];
  auto path = base::confine_to_root(root, fs::path(file.stored_path));
  if (!path) {
    work.error = base::Error(fmt::format("cannot read {} for rollback safety: {}", file.stored_path, path.error().message()));
    return;
  }
  std::error_code ec;
  if (!fs::exists(*path, ec)) {
    for (const auto& symbol : work.safe)
      if (code.by_id.at(symbol).before) work.kept.emplace_back(symbol, file.stored_path + " is gone");
    return;
  }
  auto content = base::read_file(*path);
  if (!content) {
    work.error =
        base::Error(fmt::format("cannot read {} for rollback safety: {}", file.stored_path, content.error().message()));
    return;
  }
  FilePlan plan{file.stored_path, *path, std::move(*content), {}};
  const size_t kept_before = work.kept.size();
  plan_file(file, plan, work.safe, work.staying, code.by_id, work.kept);
  if (plan.edits.empty()) return;
  plan_dead_imports(file, plan, removed_names);
  work.rewritten = whole_file_goes_back(file, plan.current, work) && work.kept.size() == kept_before
                       ? *file.base_text
                       : apply_edits(plan.current, plan.edits);
  work.errors_after = errors_in(plan.stored, work.rewritten);
  work.errors_before = work.errors_after > 0 ? errors_in(plan.stored, plan.current) : 0;
  work.plan = std::move(plan);
}

// Plans the removal of the safe set and, with `write`, makes it. Without
// `write` (the dry run) the same plan is made and checked, so the preview
// names every definition --apply would keep and every refusal it would
// meet, and nothing is written.
base::Result<Applied> remove_safe_set(const fs::path& root, const FeatureCode& code, const RollbackImpact& impact,
                                      const books::Corvelle& book,
                                      std::vector<std::pair<std::string, std::string>>& kept, bool write) {
  std::map<size_t, FileWork> per_file;
  const std::set<std::string> safe(impact.safe.begin(), impact.safe.end());
  for (const auto& symbol : book.symbols) {
    auto it = code.by_id.find(symbol);
    if (it == code.by_id.end()) continue;
    auto& work = per_file[it->second.file];
    work.index = it->second.file;
    (safe.contains(symbol) ? work.safe : work.staying).push_back(symbol);
  }
  std::vector<FileWork*> works;
  for (auto& [index, work] : per_file)
    if (!work.safe.empty()) works.push_back(&work);
  // The names of what goes for good (an added definition; one that existed
  // before comes back under its name).
  std::set<std::string> removed_names;
  for (const auto& symbol : impact.safe)
    if (auto it = code.by_id.find(symbol); it != code.by_id.end() && !it->second.before)
      removed_names.insert(it->second.head->name);
  // A name some definition that stays still bears is no dead import.
  for (const auto& symbol : book.symbols)
    if (!safe.contains(symbol))
      if (auto it = code.by_id.find(symbol); it != code.by_id.end()) removed_names.erase(it->second.head->name);
  // Every new text is made and checked before any file is written; files
  // are parsed on a few threads.
  base::for_each_index(works.size(), 4, [&](size_t i) { plan_and_check(root, code, removed_names, *works[i]); });
  Applied applied;
  std::vector<const FileWork*> to_write;
  for (const auto* work : works) {
    if (work->error) return std::unexpected(*work->error);
    kept.insert(kept.end(), work->kept.begin(), work->kept.end());
    if (!work->plan) continue;
    if (work->errors_after > work->errors_before)
      return base::fail("rolling back would leave {} with {} syntax error(s) (it has {} now); nothing changed",
                        work->plan->stored, work->errors_after, work->errors_before);
    for (const auto& edit : work->plan->edits) {
      applied.edits += !edit.import_line;
      applied.imports += edit.import_line;
      applied.restored += edit.before.has_value();
    }
    to_write.push_back(work);
  }
  if (write && !impact.safe.empty() && applied.edits == 0 && !kept.empty()) {
    std::string why;
    for (const auto& [symbol, reason] : kept) why += fmt::format("\n  kept {}: {}", symbol, reason);
    return base::fail("nothing rolled back; every definition to remove stays:{}", why);
  }
  if (!write) return applied;
  for (size_t i = 0; i < to_write.size(); ++i) {
    if (auto written = base::write_file_atomically(to_write[i]->plan->path, to_write[i]->rewritten, {.links_within = root});
        !written) {
      for (size_t j = 0; j < i; ++j)
        (void)base::write_file_atomically(to_write[j]->plan->path, to_write[j]->plan->current, {.links_within = root});
      return base::fail("rollback write failed \u2014 restored, nothing changed");
    }
  }
  return applied;
}

std::set<std::string> restored_symbols(const FeatureCode& code) {
  std::set<std::string> out;
  for (const auto& [id, info] : code.by_id)
    if (info.before) out.insert(id);
  return out;
}

}  // namespace

base::Result<std::string> rollback_book(const fs::path& root, std::string_view name, bool apply) {
  auto all = books::load_books(root);
  auto found = find_exact(timeline(all), name);
  if (!found)
    return base::fail("no Corvelle named `{}` (see: cvn qv log){}", name, books::unreadable_books_note(root));
  base::write_stderr(same_name_note(*found));
  std::optional<books::Corvelle> target = std::move(found->book);
  auto graph = open_graph(root);
  if (!graph) return std::unexpected(graph.error());
  if (graph->is_graph_service() || graph->embedded_store() == nullptr)
    return base::fail("Corvelle requires the datalog backend");
  auto code = read_book_code(root, *target);
  if (!code) return std::unexpected(code.error());
  auto& store = *graph->embedded_store();
  const auto restored = restored_symbols(*code);
  // Only definitions of the feature's files are rolled back: a record made
  // before books held definitions alone also lists statement-level nodes.
  books::Corvelle defined = *target;
  std::erase_if(defined.symbols, [&](const std::string& s) { return !code->by_id.contains(s); });
  const size_t left_alone = target->symbols.size() - defined.symbols.size();
  const auto impact = rollback_impact(store, defined, all, restored);
  std::string out = render_impact(target->name, impact);
  if (left_alone > 0)
    out += fmt::format("  {} recorded symbol(s) are no definitions of the feature's files: left alone\n", left_alone);
  const size_t coming_back = std::count_if(impact.safe.begin(), impact.safe.end(),
                                           [&](const std::string& s) { return restored.contains(s); });
  if (coming_back > 0)
    out += fmt::format("  {} of them existed before the feature: their earlier text comes back\n", coming_back);
  std::vector<std::pair<std::string, std::string>> kept;
  if (!apply) {
    // The plan --apply would make, without writing: "safe" counts what the
    // graph allows, the plan what the files as they are now allow (a
    // definition edited since the save stays).
    auto preview = remove_safe_set(root, *code, impact, defined, kept, false);
    for (const auto& [symbol, reason] : kept) out += fmt::format("  would keep {}: {}\n", symbol, reason);
    if (!preview)
      out += fmt::format("  ! --apply would refuse: {}\n", preview.error().message());
    else if (!impact.safe.empty() && preview->edits == 0 && !kept.empty())
      out += "  ! --apply would remove nothing: every definition to remove stays\n";
    out += "\nDry run \u2014 nothing changed. Re-run with --apply to remove the safe set.\n";
    if (!impact.breaks.empty() || !impact.cascade.empty())
      out += "Conflicts present: --apply removes only the safe symbols and leaves the rest.\n";
    return out;
  }
  auto applied = remove_safe_set(root, *code, impact, defined, kept, true);
  if (!applied) return std::unexpected(applied.error());
  target->state = books::State::RolledBack;
  if (auto saved = books::save_book(root, *target); !saved) return std::unexpected(saved.error());
  out += fmt::format(
      "\nApplied \u2014 removed {} safe symbol(s); {} caller-break(s) + {} cascade left in place (see above).\n",
      applied->edits, impact.breaks.size(), impact.cascade.size());
  if (applied->imports > 0)
    out += fmt::format("  and {} import line(s) the feature added for them\n", applied->imports);
  for (const auto& [symbol, reason] : kept) out += fmt::format("  kept {}: {}\n", symbol, reason);
  out += "Run code_build / code_test to verify.\n";
  return out;
}

}  // namespace ops
