#include "conductor/premerge_gate.h"

#include <functional>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "conductor/commit_graphs.h"
#include "conductor/git_helpers.h"
#include "conductor/prior_form_callers.h"
#include "conductor/side_by_side.h"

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

namespace {

// A side's symbol text: start row through end row of its place in that
// side's graph.
using SideText = std::function<std::optional<std::string>(const SymbolLocations&, std::string_view)>;

SideText checkout_text(const WorktreeGraph& side) {
  return [&side](const SymbolLocations& locations, std::string_view name) {
    return symbol_text(side.path, locations, name);
  };
}

// A side's edits since the merge base, read from git the first time a
// one-sided change needs them.
class LazyEdits {
 public:
  LazyEdits(std::filesystem::path folder, std::string merge_base, std::string commit)
      : folder_(std::move(folder)), merge_base_(std::move(merge_base)), commit_(std::move(commit)) {}
  base::Result<const SideEdits*> get() {
    if (!edits_) {
      auto read = SideEdits::since(folder_, merge_base_, commit_);
      if (!read) return base::fail(read.error());
      edits_ = std::move(*read);
    }
    return &*edits_;
  }

 private:
  std::filesystem::path folder_;
  std::string merge_base_, commit_;
  std::optional<SideEdits> edits_;
};

// The weighing itself, given each side's contract changes (listed since
// their merge base) and where each side's symbol texts come from.
base::Result<std::vector<SemanticConflict>> weigh_contracts(const WorktreeGraph& a, const WorktreeGraph& h,
                                                            const std::vector<ChangedContract>& ca,
                                                            const std::vector<ChangedContract>& ch,
                                                            const SideText& text_a, const SideText& text_h,
                                                            LazyEdits& edits_a, LazyEdits& edits_h,
                                                            const std::function<base::Status(const SymbolLocations&,
                                                                                             const SymbolLocations&)>&
                                                                before = nullptr,
                                                            bool only_changed_names = false) {
  auto sa = names_of(ca);
  auto sh = names_of(ch);
  // Only the changed names' places are ever read, each in the file its
  // change was seen in.
  PreferredFiles changed;
  for (const auto* changes : {&ca, &ch})
    for (const auto& change : *changes) {
      auto [at, added] = changed.try_emplace(change.name, change.file);
      if (!added && at->second.empty()) at->second = change.file;
    }
  base::Result<SymbolLocations> la = SymbolLocations{}, lh = SymbolLocations{};
  if (!changed.empty()) {
    auto locate = [&](const WorktreeGraph& side) {
      return only_changed_names ? symbol_locations_of(side.backend, changed) : symbol_locations(side.backend, changed);
    };
    side_by_side([&] { la = locate(a); }, [&] { lh = locate(h); });
  }
  if (!la) return base::fail(la.error());
  if (!lh) return base::fail(lh.error());
  if (before)
    if (auto ok = before(*la, *lh); !ok) return base::fail(ok.error());
  auto differs = [&](const std::string& name) {
    auto ta = text_a(*la, name);
    auto th = text_h(*lh, name);
    return !(ta && th && base::trim_white_space(*ta) == base::trim_white_space(*th));
  };

  std::vector<SemanticConflict> found;
  for (const auto& change : ca) {
    if (sh.contains(change.name) && differs(change.name)) {
      found.push_back({change.name, ConflictKind::DivergentContract, ConflictSeverity::High,
                       divergent_contract_reason(a.ref_name, h.ref_name, change.name)});
    }
  }
  // One side's changes against the other side's callers that keep the
  // prior form through the merge (a caller the changing side updated and
  // the other side left alone is merged in its updated form).
  auto weigh = [&](const std::vector<ChangedContract>& changes, const std::set<std::string, std::less<>>& other_names,
                   const WorktreeGraph& changed_side, LazyEdits& changed_edits, const WorktreeGraph& caller_side,
                   LazyEdits& caller_edits) -> base::Status {
    for (const auto& change : changes) {
      if (other_names.contains(change.name) || !differs(change.name)) continue;
      auto calling = caller_edits.get();
      if (!calling) return base::fail(calling.error());
      auto changing = changed_edits.get();
      if (!changing) return base::fail(changing.error());
      auto callers = prior_form_caller_count({caller_side.backend, **calling}, {changed_side.backend, **changing},
                                             change.name);
      if (!callers) return base::fail(callers.error());
      if (*callers == 0) continue;
      found.push_back({change.name, ConflictKind::BrokenCaller, severity_for(*callers),
                       broken_caller_reason(change.name, changed_side.ref_name, caller_side.ref_name, *callers)});
    }
    return {};
  };
  if (auto ok = weigh(ca, sh, a, edits_a, h, edits_h); !ok) return base::fail(ok.error());
  if (auto ok = weigh(ch, sa, h, edits_h, a, edits_a); !ok) return base::fail(ok.error());
  dedup_conflicts(found);
  return found;
}

}  // namespace

base::Result<std::vector<SemanticConflict>> changed_contracts(const WorktreeGraph& a, const WorktreeGraph& h,
                                                              const ContractLister& lister) {
  if (a.head == h.head) return std::vector<SemanticConflict>{};
  auto merge = merge_base(a.path, a.head, h.head);
  if (!merge) return base::fail(merge.error());
  auto ca = list_contracts(lister, a.path, *merge, a.head);
  if (!ca) return base::fail(ca.error());
  auto ch = list_contracts(lister, h.path, *merge, h.head);
  if (!ch) return base::fail(ch.error());
  LazyEdits edits_a(a.path, *merge, a.head), edits_h(h.path, *merge, h.head);
  return weigh_contracts(a, h, *ca, *ch, checkout_text(a), checkout_text(h), edits_a, edits_h);
}

base::Result<SemanticConflictReport> semantic_conflicts(const std::filesystem::path& repository, std::string_view base,
                                                        std::string_view head, const ContractLister& lister) {
  // Refused before any git run: a revision must never read as an option.
  if (auto ok = check_revision(base, fmt::format("git rev-parse {} failed in {}", base, repository.string())); !ok)
    return base::fail(ok.error());
  if (auto ok = check_revision(head, fmt::format("git rev-parse {} failed in {}", head, repository.string())); !ok)
    return base::fail(ok.error());
  // The commits are resolved while the repository's graph is copied for
  // both sides; the contract listings read only git's history and run
  // while the graphs are made. No checkout is made; each graph is released
  // before its scratch folder goes.
  SemanticConflictReport report;
  std::string base_id, head_id;
  bool same_commit = false;
  auto resolve = [&]() -> base::Result<std::optional<CommitIds>> {
    base::Result<std::string> a = base::fail("not read"), h = base::fail("not read");
    side_by_side([&] { a = rev_parse(repository, base); }, [&] { h = rev_parse(repository, head); });
    if (!a) return base::fail(a.error());
    if (!h) return base::fail(h.error());
    auto merge = merge_base(repository, *a, *h);
    if (!merge) return base::fail(merge.error());
    report.base = std::move(*merge);
    base_id = *a;
    head_id = *h;
    same_commit = base_id == head_id;
    if (same_commit) return std::optional<CommitIds>{};
    return CommitIds{*a, *h};
  };
  base::Result<std::vector<ChangedContract>> ca = base::fail("not listed"), ch = base::fail("not listed");
  std::optional<std::thread> lister_thread;
  auto list_both = [&] {
    ca = list_contracts(lister, repository, report.base, base_id);
    if (ca) ch = list_contracts(lister, repository, report.base, head_id);
  };
  auto graphs = commit_graphs(repository, base, head, [&]() -> base::Result<std::optional<CommitIds>> {
    auto commits = resolve();
    if (!commits || !*commits) return commits;
    // Started once the merge base is known, beside the rest of the work.
    try {
      lister_thread.emplace(list_both);
    } catch (const std::system_error&) {
      list_both();
    }
    return commits;
  });
  if (lister_thread) lister_thread->join();
  if (!graphs) return base::fail(graphs.error());
  if (same_commit) return report;
  if (!*graphs) return base::fail("no commits to index");
  if (!ca) return base::fail(ca.error());
  if (!ch) return base::fail(ch.error());

  CommitGraph& side_a = (*graphs)->base;
  CommitGraph& side_h = (*graphs)->head;
  auto text_of = [&repository](CommitGraph& side) -> SideText {
    return [&repository, &side](const SymbolLocations& locations, std::string_view name) -> std::optional<std::string> {
      auto it = locations.find(name);
      if (it == locations.end()) return std::nullopt;
      const SymbolLocation& at = it->second;
      std::int64_t start = std::max<std::int64_t>(at.start_line, 0);
      if (at.end_line < start) return std::nullopt;
      return commit_file_lines(repository, side, at.file, start, static_cast<std::uint64_t>(at.end_line - start + 1));
    };
  };
  // The files of the changed names' texts are read in one batch a side.
  auto prefetch = [&](const SymbolLocations& la, const SymbolLocations& lh) -> base::Status {
    std::vector<std::string> files_a, files_h;
    for (const auto* changes : {&*ca, &*ch})
      for (const auto& change : *changes) {
        if (auto it = la.find(change.name); it != la.end()) files_a.push_back(it->second.file);
        if (auto it = lh.find(change.name); it != lh.end()) files_h.push_back(it->second.file);
      }
    if (auto ok = prefetch_commit_files(repository, side_a, files_a); !ok) return ok;
    return prefetch_commit_files(repository, side_h, files_h);
  };
  LazyEdits edits_a(repository, report.base, base_id), edits_h(repository, report.base, head_id);
  auto conflicts = weigh_contracts(side_a.graph, side_h.graph, *ca, *ch, text_of(side_a), text_of(side_h), edits_a,
                                   edits_h, prefetch, true);
  if (!conflicts) return base::fail(conflicts.error());
  report.conflicts = std::move(*conflicts);
  release_side_by_side(std::move(**graphs));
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
