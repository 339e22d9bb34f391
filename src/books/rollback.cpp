// See rollback.h.
#include "books/rollback.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "backend/graph_location.h"
#include "base/atomic_file.h"
#include "base/confine_path.h"
#include "books/book_services.h"
#include "books/book_store.h"
#include "books/line_edit.h"
#include "index/index_state.h"
#include "index/stored_path.h"
#include "store/quoting.h"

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
                               const std::vector<books::Corvelle>& all_books) {
  std::map<std::string, std::string> owners;
  for (const auto& b : all_books)
    for (const auto& s : b.symbols) owners[s] = b.id;
  std::map<std::string, std::vector<CallerSite>> callers;
  for (const auto& symbol : book.symbols) {
    auto& list = callers[symbol];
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

struct Span {
  std::int64_t start = 0, end = 0;
};

std::int64_t int_or_zero(const datalog::Value& v) { return v.is_int() ? v.as_int() : 0; }

struct FileBackup {
  std::string stored;  // the graph's path form
  fs::path path;       // confined under the root
  std::string content;
};

// Removes the spans (latest start first) from one file's lines; the count
// of spans cut.
size_t cut_spans(std::vector<SourceLine>& lines, std::vector<Span> spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start > b.start; });
  size_t removed = 0;
  std::optional<std::int64_t> last_start;
  for (const auto& span : spans) {
    if (last_start && span.end >= *last_start) continue;
    const auto count = static_cast<std::int64_t>(lines.size());
    const std::int64_t hi = std::min(count, span.end + 1);
    if (span.start < hi) {
      lines.erase(lines.begin() + span.start, lines.begin() + hi);
      ++removed;
      last_start = span.start;
    }
  }
  return removed;
}

base::Result<size_t> remove_safe_set(const fs::path& root, datalog_store::DatalogStore& store,
                                     const std::vector<std::string>& safe) {
  std::map<std::string, std::vector<Span>> by_file;
  for (const auto& symbol : safe) {
    auto result = store.run_script(
        fmt::format("?[fp, sl, el] := *code_node{{id, file_path: fp, start_line: sl, end_line: el}}, id = \"{}\"",
                    datalog_store::quote_string(symbol).view()),
        datalog::Mode::ReadOnly);
    if (!result || result->rows.empty() || result->rows[0].size() < 3) continue;
    const auto& row = result->rows[0];
    if (!row[0].is_string() || row[0].as_string().empty()) continue;
    Span span{int_or_zero(row[1]), int_or_zero(row[2])};
    if (span.end < span.start || span.start < 0) continue;
    by_file[row[0].as_string()].push_back(span);
  }
  if (by_file.empty()) return size_t{0};
  // The graph's lines are only trusted for files that have not changed
  // since they were indexed.
  const auto state = indexing::load_index_state(indexing::index_state_file_path(backend::graph_db_path(root), root), root);
  std::vector<FileBackup> backups;
  for (const auto& [stored, spans] : by_file) {
    auto path = base::confine_to_root(root, fs::path(stored));
    if (!path) return base::fail("cannot read {} for rollback safety: {}", stored, path.error().message());
    auto content = base::read_file(*path);
    if (!content) return base::fail("cannot read {} for rollback safety: {}", stored, content.error().message());
    auto indexed = state.file_hashes.find(indexing::stored_path_form(stored, root));
    auto now = indexing::index_file_hash(*path);
    if (indexed == state.file_hashes.end() || !now || *now != indexed->second)
      return base::fail("{} changed since it was indexed; re-index before rolling back (nothing changed)", stored);
    backups.push_back({stored, *path, std::move(*content)});
  }
  size_t removed = 0;
  for (const auto& backup : backups) {
    auto current = base::read_file(backup.path);
    if (!current) continue;
    auto lines = split_source_lines(*current);
    const std::string terminator = dominant_terminator(lines);
    removed += cut_spans(lines, by_file[backup.stored]);
    if (!lines.empty() && lines.back().terminator.empty()) lines.back().terminator = terminator;
    if (auto written = base::write_file_atomically(backup.path, join_source_lines(lines), {.links_within = root});
        !written) {
      for (const auto& b : backups) (void)base::write_file_atomically(b.path, b.content, {.links_within = root});
      return base::fail("rollback write failed \u2014 restored, nothing changed");
    }
  }
  return removed;
}

}  // namespace

base::Result<std::string> rollback_book(const fs::path& root, std::string_view name, bool apply) {
  auto all = books::load_books(root);
  auto target = find_exact(all, name);
  if (!target) return base::fail("no Corvelle named `{}` (see: cvn qv log)", name);
  auto graph = open_graph(root);
  if (!graph) return std::unexpected(graph.error());
  if (graph->is_graph_service() || graph->embedded_store() == nullptr)
    return base::fail("Corvelle requires the datalog backend");
  auto& store = *graph->embedded_store();
  const auto impact = rollback_impact(store, *target, all);
  std::string out = render_impact(target->name, impact);
  if (!apply) {
    out += "\nDry run \u2014 nothing changed. Re-run with --apply to remove the safe set.\n";
    if (!impact.breaks.empty() || !impact.cascade.empty())
      out += "Conflicts present: --apply removes only the safe symbols and leaves the rest.\n";
    return out;
  }
  auto removed = remove_safe_set(root, store, impact.safe);
  if (!removed) return std::unexpected(removed.error());
  target->state = books::State::RolledBack;
  if (auto saved = books::save_book(root, *target); !saved) return std::unexpected(saved.error());
  out += fmt::format(
      "\nApplied \u2014 removed {} safe symbol(s); {} caller-break(s) + {} cascade left in place (see above).\nRun "
      "code_build / code_test to verify.\n",
      *removed, impact.breaks.size(), impact.cascade.size());
  return out;
}

}  // namespace ops
