// The `code_deadgame` tool, its scan rules and the core's reminder; see
// dead_game_tool.h.
#include "mcp/dead_game_tool.h"

#include <algorithm>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "base/unicode_lower.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace mcp {
namespace {

// A JSON integer that is not negative, else none (fractions, strings and
// negative numbers count as absent).
std::optional<std::uint64_t> count_argument(const nlohmann::json& arguments, std::string_view key) {
  if (!arguments.is_object()) return std::nullopt;
  auto found = arguments.find(key);
  if (found == arguments.end()) return std::nullopt;
  // The JSON parser stores non-negative integers as unsigned, while a value built in code may be
  // signed. So 7 is accepted in either form, and -7 and 7.0 give none.
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(found->get<std::int64_t>());
  return std::nullopt;
}

std::uint64_t unreviewed(const DeadGame& review) {
  return static_cast<std::uint64_t>(
      std::count_if(review.findings.begin(), review.findings.end(), [](const Finding& f) { return !f.dismissed; }));
}

// The review writes its file after every change. A failure leaves the
// change in memory only, so the answer says so: the agent would otherwise
// believe a dismissal survives a restart.
std::string save_note(const DeadGame& review, const std::filesystem::path& root) {
  auto saved = review.save(root);
  // Success gives an empty text, so callers can append the note without a test.
  if (saved) return "";
  return fmt::format("\n\n\u26A0 The findings were not saved to .cvn/deadgame.json: {}", saved.error().message());
}

// Decides by name alone which functions the scan passes over, ignoring case: "TestParser",
// "bench_sort", "parse_test" and "net::TestServer" are skipped. "main" must match as a whole, so
// "main_loop" is still scanned.
bool skipped_name(const std::string& name) {
  const std::string lower = base::to_lower_unicode(name);
  return lower == "main" || lower.starts_with("test") || lower.starts_with("bench") || lower.ends_with("_test") ||
         lower.find("::test") != std::string::npos;
}

// The graph a scan reads when no analysis hands it one: every node and
// every call edge.
std::expected<ScanGraph, std::string> read_whole_graph(McpServerState& state) {
  // One shared lock spans the backend check and both reads, so a writer that takes the lock
  // exclusively cannot change the graph between the nodes and the edges.
  std::shared_lock lock(state.backend_lock);
  if (!state.backend) return std::unexpected(std::string("Graph backend is not open"));
  auto listed = state.backend->all_nodes();
  if (!listed) return std::unexpected(listed.error().message());
  auto calls = state.backend->call_edges();
  if (!calls) return std::unexpected(calls.error().message());
  // runs_without_call stays empty on this path, so the dead-code rule then goes by the call edges
  // alone.
  ScanGraph graph;
  graph.nodes = std::move(*listed);
  graph.edges.reserve(calls->size());
  // The relation has to be "CALLS" here, since scan_dead_game passes over edges with any other.
  for (auto& call : *calls) graph.edges.push_back({std::move(call.source), std::move(call.target), "CALLS", call.call_line});
  return graph;
}

// The scan's findings after its counts: the full report while it is short,
// else the first page of the findings to review and how to read the rest.
std::string scan_findings_text(const DeadGame& review) {
  // The size includes dismissed findings, as the full report lists them too: 50 in all still give
  // the report, 51 give the page.
  if (review.findings.size() <= kScanAnswerFindings) return review.render_deadgame_report();
  // The page shows open findings only, so its count is capped by them: of 60 findings with 25
  // dismissed, the text says the first 35, not 50.
  const std::uint64_t open = unreviewed(review);
  std::string text = review.render_page(0, kScanAnswerFindings);
  text += fmt::format(
      "\n\nThe scan holds {} findings ({} to review); this answer lists the first {} by severity. Read on with "
      "code_deadgame(action=\"show\", offset={}, limit={}).",
      review.findings.size(), open, std::min<std::uint64_t>(open, kScanAnswerFindings), kScanAnswerFindings,
      kScanAnswerFindings);
  return text;
}

std::expected<std::string, std::string> run_scan(McpServerState& state, SharedDeadGame& shared,
                                                 const ReadScanGraph& read_scan_graph) {
  // The graph is read before the review is locked, so other actions on the review need not wait
  // for a long read, and a failed read leaves the old findings as they were.
  auto graph = read_scan_graph ? read_scan_graph(state) : read_whole_graph(state);
  if (!graph) return std::unexpected(graph.error());
  return shared.with_review([&](DeadGame& review) {
    ScanCounts counts = scan_dead_game(review, graph->nodes, graph->edges, unix_now_secs(), graph->runs_without_call);
    // The save runs under the review's lock, so two changes reach the file in the order they were
    // made.
    std::string note = save_note(review, shared.root());
    return fmt::format(
        "DeadGame scan complete.\n\n\U0001F534 Dead code: {} new\n\U0001F7E0 Hotspots: {} new\n\U0001F7E1 Large "
        "functions: {} new\nTotal unreviewed: {}\n\n{}{}",
        counts.dead_code, counts.hotspots, counts.large_functions, unreviewed(review), scan_findings_text(review),
        note);
  });
}

std::expected<std::string, std::string> run_dismiss(SharedDeadGame& shared, const nlohmann::json& arguments) {
  auto id = count_argument(arguments, "id");
  // Ids start at 1, so 0 is refused together with a missing or malformed id.
  if (!id || *id == 0) return std::unexpected(std::string("Provide id=N with action=dismiss"));
  // The result is nested: the outer error means a broken lock, the inner one an unknown id. The
  // lines after the call flatten the two into one.
  auto outcome = shared.with_review([&](DeadGame& review) -> std::expected<std::string, std::string> {
    auto found = std::find_if(review.findings.begin(), review.findings.end(),
                              [&](const Finding& f) { return f.id == *id; });
    if (found == review.findings.end())
      return std::unexpected(fmt::format("No finding with id={}. Use action=show to list.", *id));
    // The finding stays in the list with its flag set, which is what keeps a later scan from
    // reporting it again. Dismissing it twice succeeds both times. Ids hold until the next scan,
    // which renumbers.
    found->dismissed = true;
    std::string note = save_note(review, shared.root());
    return fmt::format("Finding [{}] dismissed. {} unreviewed remaining.{}", *id, unreviewed(review), note);
  });
  if (!outcome) return std::unexpected(outcome.error());
  return *outcome;
}

}  // namespace

// Members are initialised in the order of their declaration, and root_ is declared before review_.
// Swapping them in the class would make load read a path that is not yet constructed.
SharedDeadGame::SharedDeadGame(std::filesystem::path root) : root_(std::move(root)), review_(DeadGame::load(root_)) {}

// Takes a ready review and reads no file; the root then serves the later saves.
SharedDeadGame::SharedDeadGame(std::filesystem::path root, DeadGame review)
    : root_(std::move(root)), review_(std::move(review)) {}

// Works in two steps: it first reduces the review to its dismissed findings, then applies the
// rules to each function and method and adds the hits in one batch. The caller must have sole
// access to the review, which run_scan gets from with_review.
ScanCounts scan_dead_game(DeadGame& review, const std::vector<backend::NodeRow>& nodes,
                          const std::vector<backend::EdgeRow>& edges, std::uint64_t now_secs,
                          const std::unordered_set<std::string>& runs_without_call) {
  // The keys are views into the strings of `edges`, which must stay unchanged while the maps live.
  // Each edge counts by itself, so two rows between the same pair make two callers.
  std::unordered_map<std::string_view, std::uint64_t> callers, callees;
  for (const auto& edge : edges) {
    if (edge.relation != "CALLS") continue;
    ++callers[edge.target];
    ++callees[edge.source];
  }
  // The dismissed findings stay because add_findings refuses a pair of kind and symbol already
  // held; that is how a dismissal outlasts a rescan.
  std::erase_if(review.findings, [](const Finding& f) { return !f.dismissed; });
  std::uint64_t id = 0;
  // With ids 2, 5 and 7 and only 5 dismissed, the one left becomes 1, next_id becomes 1 and the
  // first new finding gets 2. Setting next_id to the last number used keeps the new ids from
  // clashing.
  for (Finding& finding : review.findings) finding.id = ++id;
  review.next_id = id;
  review.scanned_at = now_secs;

  ScanCounts counts;
  std::vector<NewFinding> hits;
  for (const auto& node : nodes) {
    if (node.node_type != "FUNCTION" && node.node_type != "METHOD") continue;
    if (skipped_name(node.name)) continue;
    auto in = callers.find(node.id);
    auto out = callees.find(node.id);
    const std::uint64_t c_in = in == callers.end() ? 0 : in->second;
    const std::uint64_t c_out = out == callees.end() ? 0 : out->second;
    const std::int64_t span = node.end_line - node.start_line;
    const std::uint64_t lines = span < 0 ? 0 : static_cast<std::uint64_t>(span);
    // A function with neither callers nor callees is not reported: at least one call out is
    // required. Five callees give Medium, six give High. This rule and the hotspot rule exclude
    // each other.
    if (c_in == 0 && c_out >= 1 && !runs_without_call.contains(node.id)) {
      hits.push_back({FindingKind::DeadCode, node.name, node.file_path,
                      fmt::format("0 callers, {} callees \u2014 unreachable code", c_out),
                      c_out >= 6 ? FindingSeverity::High : FindingSeverity::Medium});
      ++counts.dead_code;
    } else if (c_in >= 10) {
      // The highest bound is tested first: 10 to 14 callers are Medium, 15 to 24 High, and 25 or
      // more Critical.
      const FindingSeverity severity = c_in >= 25   ? FindingSeverity::Critical
                                       : c_in >= 15 ? FindingSeverity::High
                                                    : FindingSeverity::Medium;
      hits.push_back({FindingKind::Hotspot, node.name, node.file_path,
                      fmt::format("{} callers \u2014 changing this breaks many things", c_in), severity});
      ++counts.hotspots;
    }
    // Size is judged apart from the two rules above, so a hotspot of 250 lines gives two findings,
    // which can coexist because their kinds differ.
    if (lines > 100) {
      // 101 to 200 lines are Low, 201 to 300 Medium, and anything longer High.
      const FindingSeverity severity = lines > 300   ? FindingSeverity::High
                                       : lines > 200 ? FindingSeverity::Medium
                                                     : FindingSeverity::Low;
      hits.push_back({FindingKind::LargeFunction, node.name, node.file_path,
                      fmt::format("{} lines \u2014 consider splitting", lines), severity});
      ++counts.large_functions;
    }
  }
  review.add_findings(std::move(hits));
  return counts;
}

std::expected<std::string, std::string> handle_code_deadgame(McpServerState& state, const nlohmann::json& arguments,
                                                             const ReadScanGraph& read_scan_graph) {
  // A missing action, or one that is not a string, counts as "show", which changes nothing.
  std::string action = "show";
  if (arguments.is_object()) {
    auto found = arguments.find("action");
    if (found != arguments.end() && found->is_string()) action = found->get<std::string>();
  }
  if (action != "scan" && action != "show" && action != "dismiss" && action != "clear")
    return std::unexpected(fmt::format("Unknown action '{}'. Use: scan, show, dismiss, clear", action));
  if (!state.dead_code) return std::unexpected(std::string("DeadGame review is not loaded for this server"));
  SharedDeadGame& shared = *state.dead_code;

  if (action == "scan") return run_scan(state, shared, read_scan_graph);
  if (action == "dismiss") return run_dismiss(shared, arguments);
  if (action == "clear")
    return shared.with_review([&](DeadGame& review) {
      // Clearing drops the dismissals too, so the next scan can report those functions again.
      review.clear();
      return "DeadGame findings cleared. Run action=scan to start fresh." + save_note(review, shared.root());
    });
  const std::uint64_t offset = count_argument(arguments, "offset").value_or(0);
  const std::uint64_t limit = count_argument(arguments, "limit").value_or(0);
  return shared.with_review([&](DeadGame& review) {
    // Without paging arguments, or with both given as 0, the answer is the full report with the
    // dismissed findings. A limit of 20 alone gives the first 20 open ones.
    return offset != 0 || limit != 0 ? review.render_page(offset, limit) : review.render_deadgame_report();
  });
}

std::string dead_code_reminder(McpServerState& state) {
  if (!state.dead_code) return "";
  auto text = state.dead_code->with_review([&](DeadGame& review) -> std::string {
    // The pointers go into the review's own list; they hold because the lock is kept and nothing
    // in here changes the list.
    std::vector<const Finding*> open;
    for (const Finding& finding : review.findings)
      if (!finding.dismissed) open.push_back(&finding);
    // The flag is touched only when something is open, so an empty review does not use up the
    // notice. The exchange returns the old value, so of several calls at once a single one shows
    // it.
    if (!open.empty() && !state.deadgame_notice_shown.exchange(true)) {
      std::string lines;
      for (std::size_t i = 0; i < open.size() && i < 3; ++i) {
        if (i > 0) lines += '\n';
        lines += fmt::format("  {} [{}] {} ({})", severity_marker(open[i]->severity), open[i]->id, open[i]->symbol,
                             finding_kind_label(open[i]->kind));
      }
      // Three findings are listed by name, so four open ones end in "and 1 more" and three get no
      // such line. The bound also keeps the subtraction from wrapping.
      std::string more = open.size() >= 4 ? fmt::format("\n  \u2026 and {} more", open.size() - 3) : "";
      return fmt::format("\n\n---\nDeadGame: {} unreviewed finding(s):\n{}{}\ncode_deadgame(action=\"show\") for details.",
                         open.size(), lines, more);
    }
    // Also reached with findings open once their notice has been given. needs_scan comes first, so
    // a fresh review leaves this flag unused.
    if (review.needs_scan() && !state.deadgame_scan_notice_shown.exchange(true))
      return "\n\n---\nDeadGame: no scan yet \u2014 run code_deadgame(action=\"scan\") to detect dead code and "
             "hotspots.";
    return "";
  });
  // A broken lock gives an empty text here, so the other tool's answer goes out unchanged.
  return text ? *text : "";
}

void register_deadgame_tool(ToolTable& table, ReadScanGraph read_scan_graph) {
  // The handler owns the reader from here on. An empty one is allowed: run_scan then falls back to
  // read_whole_graph.
  table.set_handler("code_deadgame", [read_scan_graph = std::move(read_scan_graph)](
                                         McpServerState& state, const nlohmann::json& arguments, RequestContext&) {
    return handle_code_deadgame(state, arguments, read_scan_graph);
  });
}

}  // namespace mcp
