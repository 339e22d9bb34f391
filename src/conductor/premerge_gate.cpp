#include "conductor/premerge_gate.h"

#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "backend/graph_location.h"
#include "base/text.h"
#include "conductor/git_helpers.h"

namespace conductor {
namespace {

base::Result<std::vector<ChangedContract>> list_contracts(const ContractLister& lister,
                                                          const std::filesystem::path& folder, std::string_view from,
                                                          std::string_view to) {
  auto listed = lister(folder, from, to);
  if (!listed) return base::fail(listed.error());
  if (listed->size() > kMaxContractChanges) listed->resize(kMaxContractChanges);
  return listed;
}

std::set<std::string, std::less<>> names_of(const std::vector<ChangedContract>& changes) {
  std::set<std::string, std::less<>> names;
  for (const auto& change : changes) names.insert(change.name);
  return names;
}

ConflictSeverity severity_for(std::uint64_t callers) {
  return callers < 3 ? ConflictSeverity::Med : ConflictSeverity::High;
}

std::string conflict_lines(const std::vector<SemanticConflict>& conflicts) {
  std::string out;
  for (const auto& conflict : conflicts) {
    out += fmt::format("  [{}] {} \u2014 {}\n", records::Codec<ConflictSeverity>::text_of(conflict.severity),
                       conflict.symbol, conflict.reason);
  }
  return out;
}

// Runs `first` on a thread of its own beside `second` on this one, and
// returns once both are done; without a thread to spare, one after the
// other.
template <typename First, typename Second>
void side_by_side(First&& first, Second&& second) {
  std::optional<std::thread> helper;
  try {
    helper.emplace(std::forward<First>(first));
  } catch (const std::system_error&) {
    first();
  }
  second();
  if (helper) helper->join();
}

// The gate's two checkouts. Each `git worktree add` and `git worktree
// remove` writes or deletes the whole tree, and the two share only the
// repository's worktree list, which git locks itself: both are made at once
// and removed at once, on every way out (each removal also takes the
// checkout's graph folder).
struct ScratchPair {
  std::optional<base::Result<ScratchWorktree>> base;
  std::optional<base::Result<ScratchWorktree>> head;

  ScratchPair(const std::filesystem::path& repository, std::string_view base_revision,
              std::string_view head_revision) {
    side_by_side([&] { base.emplace(ScratchWorktree::create(repository, base_revision)); },
                 [&] { head.emplace(ScratchWorktree::create(repository, head_revision)); });
  }
  ScratchPair(const ScratchPair&) = delete;
  ScratchPair& operator=(const ScratchPair&) = delete;
  ~ScratchPair() {
    side_by_side([this] { base.reset(); }, [this] { head.reset(); });
  }
};

// Both sides' graphs start as copies of the repository's own graph when it
// has one; either way the two are indexed side by side (two fresh indexes
// at once beat a fresh one then an incremental one from its copy). An
// index from a copy rewrites only the files whose content differs from
// what the copy's index state records, and drops the files the checkout
// lacks, which leaves the graph a full index would make. A failed copy
// only costs the full index.
bool seed_from(const std::filesystem::path& source_root, const std::filesystem::path& scratch_root) {
  auto seeded = backend::seed_worktree_graph(source_root, scratch_root);
  return seeded && *seeded;
}

}  // namespace

std::optional<std::string> symbol_text(const std::filesystem::path& root, const SymbolLocations& locations,
                                       std::string_view name) {
  auto it = locations.find(name);
  if (it == locations.end()) return std::nullopt;
  const SymbolLocation& at = it->second;
  std::int64_t start = std::max<std::int64_t>(at.start_line, 0);
  if (at.end_line < start) return std::nullopt;
  return read_file_lines(root, at.file, start, static_cast<std::uint64_t>(at.end_line - start + 1));
}

bool same_symbol_text(const WorktreeGraph& a, const SymbolLocations& la, const WorktreeGraph& h,
                      const SymbolLocations& lh, std::string_view name) {
  auto text_a = symbol_text(a.path, la, name);
  auto text_h = symbol_text(h.path, lh, name);
  return text_a && text_h && base::trim_white_space(*text_a) == base::trim_white_space(*text_h);
}

void dedup_conflicts(std::vector<SemanticConflict>& conflicts) {
  std::set<std::pair<std::string, ConflictKind>> seen;
  std::vector<SemanticConflict> kept;
  for (auto& conflict : conflicts) {
    if (seen.emplace(conflict.symbol, conflict.kind).second) kept.push_back(std::move(conflict));
  }
  conflicts = std::move(kept);
}

base::Result<std::vector<SemanticConflict>> changed_contracts(const WorktreeGraph& a, const WorktreeGraph& h,
                                                              const ContractLister& lister) {
  if (a.head == h.head) return std::vector<SemanticConflict>{};
  auto merge = merge_base(a.path, a.head, h.head);
  if (!merge) return base::fail(merge.error());
  auto ca = list_contracts(lister, a.path, *merge, a.head);
  if (!ca) return base::fail(ca.error());
  auto ch = list_contracts(lister, h.path, *merge, h.head);
  if (!ch) return base::fail(ch.error());
  auto la = symbol_locations(a.backend);
  if (!la) return base::fail(la.error());
  auto lh = symbol_locations(h.backend);
  if (!lh) return base::fail(lh.error());
  auto sa = names_of(*ca);
  auto sh = names_of(*ch);
  auto differs = [&](const std::string& name) { return !same_symbol_text(a, *la, h, *lh, name); };

  std::vector<SemanticConflict> found;
  for (const auto& change : *ca) {
    if (sh.contains(change.name) && differs(change.name)) {
      found.push_back({change.name, ConflictKind::DivergentContract, ConflictSeverity::High,
                       divergent_contract_reason(a.ref_name, h.ref_name, change.name)});
    }
  }
  // One side's changes against the other side's callers of the prior form.
  auto weigh = [&](const std::vector<ChangedContract>& changes, const std::set<std::string, std::less<>>& other_names,
                   const WorktreeGraph& changed_side, const WorktreeGraph& caller_side) -> base::Status {
    for (const auto& change : changes) {
      if (other_names.contains(change.name) || !differs(change.name)) continue;
      auto callers = direct_dependent_count(caller_side.backend, change.name);
      if (!callers) return base::fail(callers.error());
      if (*callers == 0) continue;
      found.push_back({change.name, ConflictKind::BrokenCaller, severity_for(*callers),
                       broken_caller_reason(change.name, changed_side.ref_name, caller_side.ref_name, *callers)});
    }
    return {};
  };
  if (auto ok = weigh(*ca, sh, a, h); !ok) return base::fail(ok.error());
  if (auto ok = weigh(*ch, sa, h, a); !ok) return base::fail(ok.error());
  dedup_conflicts(found);
  return found;
}

base::Result<SemanticConflictReport> semantic_conflicts(const std::filesystem::path& repository, std::string_view base,
                                                        std::string_view head, const ContractLister& lister) {
  // Refused before any checkout: a revision must never read as an option.
  if (auto ok = check_revision(base, fmt::format("git rev-parse {} failed in {}", base, repository.string())); !ok)
    return base::fail(ok.error());
  if (auto ok = check_revision(head, fmt::format("git rev-parse {} failed in {}", head, repository.string())); !ok)
    return base::fail(ok.error());
  ScratchPair trees(repository, base, head);
  if (!*trees.base) return base::fail(trees.base->error());
  if (!*trees.head) return base::fail(trees.head->error());
  const std::filesystem::path base_path = (*trees.base)->path();
  const std::filesystem::path head_path = (*trees.head)->path();
  auto base_id = rev_parse(repository, base);
  if (!base_id) return base::fail(base_id.error());
  auto head_id = rev_parse(repository, head);
  if (!head_id) return base::fail(head_id.error());

  SemanticConflictReport report;
  {
    // The graphs are released here, before the checkouts and their graph
    // folders are removed.
    const WorktreeTarget base_target{std::string(base), base_path, *base_id, true};
    const WorktreeTarget head_target{std::string(head), head_path, *head_id, true};
    std::optional<base::Result<WorktreeGraph>> graph_a, graph_h;
    if (seed_from(repository, base_path)) seed_from(repository, head_path);
    side_by_side([&] { graph_a.emplace(open_worktree_graph(base_target)); },
                 [&] { graph_h.emplace(open_worktree_graph(head_target)); });
    if (!*graph_a) return base::fail(graph_a->error());
    if (!*graph_h) return base::fail(graph_h->error());
    auto conflicts = changed_contracts(**graph_a, **graph_h, lister);
    if (!conflicts) return base::fail(conflicts.error());
    report.conflicts = std::move(*conflicts);
  }
  auto merge = merge_base(repository, *base_id, *head_id);
  if (!merge) return base::fail(merge.error());
  report.base = std::move(*merge);
  return report;
}

std::vector<const SemanticConflict*> conflicts_at_least(const std::vector<SemanticConflict>& conflicts,
                                                        ConflictSeverity threshold) {
  std::vector<const SemanticConflict*> kept;
  for (const auto& conflict : conflicts) {
    if (at_or_above(conflict.severity, threshold)) kept.push_back(&conflict);
  }
  return kept;
}

std::string format_worktree_conflicts(const std::vector<WorktreeConflictReport>& reports) {
  std::size_t total = 0;
  for (const auto& report : reports) total += report.conflicts.size();
  if (total == 0) return "No semantic conflicts with other worktrees.";
  std::string out = fmt::format("{} semantic conflict(s) across {} comparison(s):\n", total, reports.size());
  for (const auto& report : reports) {
    if (report.conflicts.empty()) continue;
    out += fmt::format("vs {} (base {}):\n", report.other, short_base(report.base));
    out += conflict_lines(report.conflicts);
  }
  return out;
}

}  // namespace conductor
