// The impact report builder; see impact_builder.h.
#include "reports/impact/impact_builder.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "analysis/diff/contract_changes.h"
#include "analysis/diff/git_runner.h"
#include "base/atomic_file.h"
#include "base/text.h"
#include "index/stored_path.h"
#include "parse/code_records.h"
#include "parse/file_graph.h"
#include "parse/line_base.h"
#include "parse/parse_source_file.h"
#include "reports/impact/risk_and_rules.h"
#include "reports/impact/route_traces.h"

namespace analyze {

namespace fs = std::filesystem;

namespace {

std::string_view plural(std::uint64_t n) { return n == 1 ? "" : "s"; }

// The changed-line maps by project path ("src/a.py"), lines sorted for
// range lookups. Entries outside the project are left out.
class LineIndex {
 public:
  LineIndex(const ChangedLineMap& map, const GitPathMap& paths) {
    for (const auto& [git_path, lines] : map) {
      auto path = paths.project_path(git_path);
      if (!path) continue;
      auto& kept = lines_[*path];
      kept.insert(kept.end(), lines.begin(), lines.end());
      std::sort(kept.begin(), kept.end());
    }
  }

  const std::vector<std::uint32_t>* find(const std::string& path) const {
    auto it = lines_.find(path);
    return it == lines_.end() ? nullptr : &it->second;
  }

 private:
  std::unordered_map<std::string, std::vector<std::uint32_t>> lines_;
};

// The callers of one stored node, by the CALLS edges into its id, in file
// and line order: a name like `run` or `index` names many nodes, and the
// callers of all of them made a method with one caller a hot path of a
// hundred. None for a node the store does not hold (a head-only parse) or
// when the edges cannot be read, where the callers of the name stand in.
std::optional<std::vector<backend::CallSite>> callers_of_node(
    const backend::Backend& backend, const backend::NodeRow& node,
    const std::unordered_map<std::string_view, const backend::NodeRow*>& by_id) {
  if (!by_id.contains(node.id)) return std::nullopt;
  auto edges = backend.call_edges_touching({}, {node.id});
  if (!edges) return std::nullopt;
  std::vector<backend::CallSite> sites;
  std::unordered_set<std::string_view> taken;
  for (const backend::CallEdgeRow& edge : *edges) {
    if (edge.target != node.id) continue;
    auto source = by_id.find(edge.source);
    if (source == by_id.end() || !taken.insert(source->second->id).second) continue;
    const backend::NodeRow& caller = *source->second;
    sites.push_back({caller.name, caller.file_path, caller.start_line, edge.call_line, node.file_path});
  }
  std::sort(sites.begin(), sites.end(), [](const backend::CallSite& a, const backend::CallSite& b) {
    return std::tie(a.file_path, a.start_line, a.call_line, a.name) <
           std::tie(b.file_path, b.start_line, b.call_line, b.name);
  });
  return sites;
}

bool any_within(const std::vector<std::uint32_t>& sorted, std::int64_t start, std::int64_t end) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), start,
                             [](std::uint32_t line, std::int64_t value) { return line < value; });
  return it != sorted.end() && *it <= end;
}

bool all_within(const std::vector<std::uint32_t>& sorted, std::int64_t start, std::int64_t end) {
  if (end < start) return true;
  auto it = std::lower_bound(sorted.begin(), sorted.end(), start,
                             [](std::uint32_t line, std::int64_t value) { return line < value; });
  for (std::int64_t want = start; want <= end; ++want) {
    while (it != sorted.end() && *it < want) ++it;
    if (it == sorted.end() || *it != want) return false;
  }
  return true;
}

std::uint32_t line_field(std::int64_t line) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(line, 0, UINT32_MAX));
}

// The node's path in the project form ("src/a.py"); none outside the project.
std::optional<std::string> node_project_path(std::string_view stored, const fs::path& root) {
  const std::string form = indexing::stored_path_form(stored, root);
  if (!form.starts_with("./") || form.size() <= 2) return std::nullopt;
  return form.substr(2);
}

// The tracked nodes of the changed files whose text at the head revision
// is not the text on disk the graph was indexed from: the diff's lines are
// the head's, so a chapter of an older range, or a head with edits not yet
// committed, would match them against lines that have moved since. Those
// files' nodes come from parsing the head's text; every other file's from
// the graph.
struct HeadNodes {
  std::unordered_set<std::string> files;  // stored paths whose graph nodes are replaced
  std::vector<backend::NodeRow> nodes;
};

// `indexed`: the stored paths the graph holds nodes of. A file that reads
// as at the head but was never indexed (a project narrated before its first
// index) is parsed too: its changed symbols would otherwise go uncounted.
HeadNodes nodes_at_head(const ImpactOptions& options, const fs::path& root, const ChangedLineMap& changed,
                        const std::unordered_set<std::string>& indexed) {
  HeadNodes out;
  for (const auto& [git_path, lines] : changed) {
    if (lines.empty()) continue;
    auto project_path = options.path_map.project_path(git_path);
    if (!project_path) continue;
    auto text = file_at_revision(options.project, options.head, git_path);
    if (!text || !*text) continue;
    const std::string stored = "./" + *project_path;
    auto on_disk = base::read_file(root / *project_path);
    if (on_disk && *on_disk == **text && indexed.contains(stored)) continue;
    auto parsed = parser::parse_source_file(fs::path(stored), **text);
    if (!parsed) continue;
    graph::FileGraph graph = graph::build_file_graph(*parsed);
    out.files.insert(stored);
    for (auto& node : graph.nodes)
      out.nodes.push_back(backend::NodeRow{.id = std::move(node.id),
                                           .name = std::move(node.name),
                                           .node_type = std::move(node.node_type),
                                           .file_path = stored,
                                           .start_line = static_cast<std::int64_t>(node.start_line),
                                           .end_line = static_cast<std::int64_t>(node.end_line)});
  }
  return out;
}

// The tracked symbols (kind and name) of each changed file as the base
// revision holds it, by project path. A symbol a change brings is added when
// the base file has none of its kind and name: git aligns a new function
// written where an old one was removed with the old one's lines, so the
// diff's pure additions alone read it as modified. Files the base does not
// hold under the same path (new, renamed) or that do not parse are absent,
// and the diff's lines decide for them.
using SymbolKey = std::pair<std::string, std::string>;
std::unordered_map<std::string, std::set<SymbolKey>> symbols_at_base(const ImpactOptions& options,
                                                                     const ChangedLineMap& changed) {
  std::unordered_map<std::string, std::set<SymbolKey>> out;
  for (const auto& [git_path, lines] : changed) {
    if (lines.empty()) continue;
    auto project_path = options.path_map.project_path(git_path);
    if (!project_path) continue;
    auto text = file_at_revision(options.project, options.base, git_path);
    if (!text || !*text) continue;
    auto parsed = parser::parse_source_file(fs::path("./" + *project_path), **text);
    if (!parsed) continue;
    auto& keys = out[*project_path];
    for (const auto& node : graph::build_file_graph(*parsed).nodes)
      if (is_tracked_kind(node.node_type)) keys.emplace(node.node_type, node.name);
  }
  return out;
}

// The number of files git names between the refs inside the project; the
// files with added lines when git cannot list them.
std::uint64_t changed_file_count(const ImpactOptions& options, const ChangedLineMap& changed) {
  auto files = diff_changed_files(options.project, options.base, options.head);
  if (!files) return changed.size();
  return static_cast<std::uint64_t>(std::count_if(files->begin(), files->end(), [&](const std::string& file) {
    return options.path_map.project_path(file).has_value();
  }));
}

void escalate(RiskAssessment& risk, std::string reason) {
  risk.level = "high";
  risk.reasons.insert(risk.reasons.begin(), std::move(reason));
  if (risk.reasons.size() > 5) risk.reasons.resize(5);
}


}  // namespace

bool is_tracked_kind(std::string_view label) {
  return label == "ENUM" || label == "TYPE" || label == "CLASS" || label == "TRAIT" || label == "METHOD" ||
         label == "STRUCT" || label == "FUNCTION" || label == "INTERFACE";
}

bool is_type_shape_kind(std::string_view label) {
  return label == "ENUM" || label == "TYPE" || label == "CLASS" || label == "STRUCT" || label == "INTERFACE";
}

std::string relative_path(std::string_view path, const fs::path& project_dir) {
  const fs::path p{std::string(path)};
  // Whole components only: "/a/bc" is not under "/a/b".
  auto strip = [](const fs::path& inner, const fs::path& outer) -> std::optional<fs::path> {
    auto in = inner.begin();
    for (auto out = outer.begin(); out != outer.end(); ++out) {
      if (out->empty()) continue;
      if (in == inner.end() || *in != *out) return std::nullopt;
      ++in;
    }
    fs::path rest;
    for (; in != inner.end(); ++in)
      if (!in->empty()) rest /= *in;
    return rest;
  };
  if (!project_dir.empty() && project_dir != ".") {
    if (auto rest = strip(p, project_dir)) return base::lossy_utf8(rest->generic_string());
  }
  if (auto rest = strip(p, ".")) return base::lossy_utf8(rest->generic_string());
  return base::lossy_utf8(std::string(path));
}

std::unordered_set<std::string> test_file_set(const std::vector<backend::NodeRow>& nodes) {
  std::unordered_set<std::string> files;
  for (const auto& node : nodes) {
    if (files.contains(node.file_path)) continue;
    const std::string lower = base::ascii_lower(node.file_path);
    bool test = lower.find("/tests/") != std::string::npos || lower.find("/test/") != std::string::npos ||
                lower.find("__tests__") != std::string::npos || lower.find("test_") != std::string::npos;
    for (std::string_view suffix :
         {".test.ts", ".test.tsx", ".test.js", ".spec.ts", ".spec.tsx", ".spec.js", "_test.go", "_test.py"})
      test = test || lower.ends_with(suffix);
    if (test) files.insert(node.file_path);
  }
  return files;
}

base::Result<ImpactReport> run_analyze(const ImpactOptions& options, const backend::Backend& backend,
                                       const ChangedLineMap& changed, const ChangedLineMap& added) {
  auto nodes = backend.all_nodes();
  if (!nodes)
    return std::unexpected(
        std::move(nodes.error()).context("failed to query graph nodes \u2014 has the project been indexed?"));
  return run_analyze(options, backend, changed, added, *nodes);
}

base::Result<ImpactReport> run_analyze(const ImpactOptions& options, const backend::Backend& backend,
                                       const ChangedLineMap& changed, const ChangedLineMap& added,
                                       const std::vector<backend::NodeRow>& graph_nodes) {
  const auto* nodes = &graph_nodes;
  const auto tests = test_file_set(*nodes);
  std::error_code error;
  fs::path root = fs::absolute(options.project, error);
  if (error) root = options.project;
  root = root.lexically_normal();
  const LineIndex changed_index(changed, options.path_map);
  const LineIndex added_index(added, options.path_map);

  ImpactReport report;
  report.base = options.base;
  report.head = options.head;
  std::uint64_t added_count = 0;
  std::uint64_t modified_count = 0;
  std::unordered_set<std::string> indexed;
  for (const auto& node : *nodes) indexed.insert(indexing::stored_path_form(node.file_path, root));
  const auto at_head = nodes_at_head(options, root, changed, indexed);
  const auto at_base = symbols_at_base(options, changed);
  std::vector<const backend::NodeRow*> examined;
  examined.reserve(nodes->size());
  std::unordered_map<std::string_view, const backend::NodeRow*> by_id;
  by_id.reserve(nodes->size());
  for (const auto& node : *nodes) by_id.emplace(node.id, &node);
  for (const auto& node : *nodes)
    if (at_head.files.empty() || !at_head.files.contains(indexing::stored_path_form(node.file_path, root)))
      examined.push_back(&node);
  for (const auto& node : at_head.nodes) examined.push_back(&node);
  for (const backend::NodeRow* row : examined) {
    const backend::NodeRow& node = *row;
    // A class's records of its bases ("Fake::extends::Embedder") are edges
    // the walkers keep as nodes, not symbols a change touches.
    if (!is_tracked_kind(node.node_type) || parser::is_inheritance_marker(node.name)) continue;
    auto path = node_project_path(node.file_path, root);
    if (!path) continue;
    const std::int64_t start = graph::display_line(node.start_line);
    const std::int64_t end = graph::display_line(node.end_line);
    const auto* lines = changed_index.find(*path);
    if (lines == nullptr || !any_within(*lines, start, end)) continue;
    bool is_added = false;
    if (auto base_file = at_base.find(*path); base_file != at_base.end()) {
      is_added = !base_file->second.contains(SymbolKey(node.node_type, node.name));
    } else {
      const auto* inserted = added_index.find(*path);
      is_added = inserted != nullptr && all_within(*inserted, start, end);
    }
    ++(is_added ? added_count : modified_count);

    TouchedSymbol symbol;
    symbol.name = node.name;
    symbol.kind = node.node_type;
    symbol.file = relative_path(node.file_path, options.project);
    symbol.line = line_field(start);
    symbol.status = is_added ? "added" : "modified";
    std::vector<backend::CallSite> callers;
    if (!options.structural_only) {
      // A node parsed at the head alone is in no store: its name stands in.
      const bool stored = by_id.contains(node.id);
      if (auto of_node = callers_of_node(backend, node, by_id)) callers = std::move(*of_node);
      else if (auto found = backend.callers_with_sites(node.name)) callers = std::move(*found);
      if (auto impact = stored ? backend.impact_of_node(node.id, options.impact_depth)
                               : backend.impact(node.name, options.impact_depth)) {
        std::unordered_set<std::string> files;
        for (const auto& entry : impact->entries) {
          if (entry.distance == 1) ++symbol.impact.direct;
          files.insert(entry.file_path);
        }
        symbol.impact.transitive = impact->entries.size();
        symbol.impact.files_affected = files.size();
      }
    }
    symbol.caller_count = callers.size();
    for (size_t i = 0; i < callers.size() && i < options.max_callers; ++i)
      symbol.callers.push_back(CallerRef{callers[i].name, relative_path(callers[i].file_path, options.project),
                                         line_field(graph::display_line(callers[i].start_line))});
    // Code in a test file is test code: counting a new test as a symbol
    // that lacks tests put every test a change adds in its own test gap.
    symbol.has_tests = tests.contains(node.file_path) ||
                       std::any_of(callers.begin(), callers.end(),
                                   [&](const backend::CallSite& c) { return tests.contains(c.file_path); });
    if (!symbol.has_tests)
      symbol.has_tests = std::any_of(tests.begin(), tests.end(), [&](const std::string& file) {
        return file.find(node.name) != std::string::npos;
      });
    if (symbol.caller_count >= 10) symbol.risk_tags.emplace_back("hot-path");
    if (!symbol.has_tests && is_added) symbol.risk_tags.emplace_back("new-untested");
    if (is_type_shape_kind(node.node_type)) symbol.risk_tags.emplace_back("type-shape-change");
    report.touched_symbols.push_back(std::move(symbol));
  }
  std::stable_sort(report.touched_symbols.begin(), report.touched_symbols.end(),
                   [](const TouchedSymbol& a, const TouchedSymbol& b) {
                     if (a.caller_count != b.caller_count) return a.caller_count > b.caller_count;
                     return a.name < b.name;
                   });

  report.stats.files_changed = changed_file_count(options, changed);
  report.stats.symbols_changed = report.touched_symbols.size();
  report.stats.symbols_added = added_count;
  report.stats.symbols_modified = modified_count;
  report.risk = risk_level(report.touched_symbols);
  report.test_gap = test_gap(report.touched_symbols);
  if (auto breaking = changed_symbols(options.project, options.base, options.head))
    report.breaking_changes = std::move(*breaking);
  if (!options.structural_only)
    report.route_traces = trace_routes(report.touched_symbols, options.project, backend);
  report.rule_violations = check_custom_rules(options.project, report.touched_symbols);

  const auto errors = static_cast<std::uint64_t>(
      std::count_if(report.rule_violations.begin(), report.rule_violations.end(),
                    [](const RuleViolation& v) { return v.level == RuleLevel::Error; }));
  if (errors > 0) escalate(report.risk, fmt::format("{} custom-rule error{} (.corvane/rules.yml)", errors, plural(errors)));
  if (!report.breaking_changes.empty()) {
    const auto count = report.breaking_changes.size();
    std::string names;
    for (size_t i = 0; i < count && i < 3; ++i) {
      if (i > 0) names += ", ";
      names += report.breaking_changes[i].name;
    }
    const std::string more = count > 3 ? fmt::format(" (+{} more)", count - 3) : std::string();
    escalate(report.risk,
             fmt::format("{} breaking change{} to public symbols: {}{}", count, plural(count), names, more));
  }
  report.summary = fmt::format("{} symbol{} changed across {} file{}. Risk: {}.", report.stats.symbols_changed,
                               plural(report.stats.symbols_changed), report.stats.files_changed,
                               plural(report.stats.files_changed), report.risk.level);
  return report;
}

}  // namespace analyze
