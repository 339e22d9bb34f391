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
  if (saved) return "";
  return fmt::format("\n\n\u26A0 The findings were not saved to .cvn/deadgame.json: {}", saved.error().message());
}

bool skipped_name(const std::string& name) {
  const std::string lower = base::to_lower_unicode(name);
  return lower == "main" || lower.starts_with("test") || lower.starts_with("bench") || lower.ends_with("_test") ||
         lower.find("::test") != std::string::npos;
}

std::expected<std::string, std::string> run_scan(McpServerState& state, SharedDeadGame& shared,
                                                 const RunsWithoutCall& runs_without_call) {
  // Read before the rows below, each under its own read of the lock: a
  // `__init__` or an override has no caller edge and is no dead code.
  std::unordered_set<std::string> running;
  if (runs_without_call) {
    auto found = runs_without_call(state);
    if (!found) return std::unexpected(found.error());
    running = std::move(*found);
  }
  std::vector<backend::NodeRow> nodes;
  std::vector<backend::CallEdgeRow> edges;
  {
    std::shared_lock lock(state.backend_lock);
    if (!state.backend) return std::unexpected(std::string("Graph backend is not open"));
    auto listed = state.backend->all_nodes();
    if (!listed) return std::unexpected(listed.error().message());
    auto calls = state.backend->call_edges();
    if (!calls) return std::unexpected(calls.error().message());
    nodes = std::move(*listed);
    edges = std::move(*calls);
  }
  return shared.with_review([&](DeadGame& review) {
    ScanCounts counts = scan_dead_game(review, nodes, edges, unix_now_secs(), running);
    std::string note = save_note(review, shared.root());
    return fmt::format(
        "DeadGame scan complete.\n\n\U0001F534 Dead code: {} new\n\U0001F7E0 Hotspots: {} new\n\U0001F7E1 Large "
        "functions: {} new\nTotal unreviewed: {}\n\n{}{}",
        counts.dead_code, counts.hotspots, counts.large_functions, unreviewed(review),
        review.render_deadgame_report(), note);
  });
}

std::expected<std::string, std::string> run_dismiss(SharedDeadGame& shared, const nlohmann::json& arguments) {
  auto id = count_argument(arguments, "id");
  if (!id || *id == 0) return std::unexpected(std::string("Provide id=N with action=dismiss"));
  auto outcome = shared.with_review([&](DeadGame& review) -> std::expected<std::string, std::string> {
    auto found = std::find_if(review.findings.begin(), review.findings.end(),
                              [&](const Finding& f) { return f.id == *id; });
    if (found == review.findings.end())
      return std::unexpected(fmt::format("No finding with id={}. Use action=show to list.", *id));
    found->dismissed = true;
    std::string note = save_note(review, shared.root());
    return fmt::format("Finding [{}] dismissed. {} unreviewed remaining.{}", *id, unreviewed(review), note);
  });
  if (!outcome) return std::unexpected(outcome.error());
  return *outcome;
}

}  // namespace

SharedDeadGame::SharedDeadGame(std::filesystem::path root) : root_(std::move(root)), review_(DeadGame::load(root_)) {}

SharedDeadGame::SharedDeadGame(std::filesystem::path root, DeadGame review)
    : root_(std::move(root)), review_(std::move(review)) {}

ScanCounts scan_dead_game(DeadGame& review, const std::vector<backend::NodeRow>& nodes,
                          const std::vector<backend::CallEdgeRow>& call_edges, std::uint64_t now_secs,
                          const std::unordered_set<std::string>& runs_without_call) {
  std::unordered_map<std::string_view, std::uint64_t> callers, callees;
  for (const auto& edge : call_edges) {
    ++callers[edge.target];
    ++callees[edge.source];
  }
  std::erase_if(review.findings, [](const Finding& f) { return !f.dismissed; });
  std::uint64_t id = 0;
  for (Finding& finding : review.findings) finding.id = ++id;
  review.next_id = id;
  review.scanned_at = now_secs;

  ScanCounts counts;
  for (const auto& node : nodes) {
    if (node.node_type != "FUNCTION" && node.node_type != "METHOD") continue;
    if (skipped_name(node.name)) continue;
    auto in = callers.find(node.id);
    auto out = callees.find(node.id);
    const std::uint64_t c_in = in == callers.end() ? 0 : in->second;
    const std::uint64_t c_out = out == callees.end() ? 0 : out->second;
    const std::int64_t span = node.end_line - node.start_line;
    const std::uint64_t lines = span < 0 ? 0 : static_cast<std::uint64_t>(span);
    if (c_in == 0 && c_out >= 1 && !runs_without_call.contains(node.id)) {
      review.add_finding(FindingKind::DeadCode, node.name, node.file_path,
                         fmt::format("0 callers, {} callees \u2014 unreachable code", c_out),
                         c_out >= 6 ? FindingSeverity::High : FindingSeverity::Medium);
      ++counts.dead_code;
    } else if (c_in >= 10) {
      const FindingSeverity severity = c_in >= 25   ? FindingSeverity::Critical
                                       : c_in >= 15 ? FindingSeverity::High
                                                    : FindingSeverity::Medium;
      review.add_finding(FindingKind::Hotspot, node.name, node.file_path,
                         fmt::format("{} callers \u2014 changing this breaks many things", c_in), severity);
      ++counts.hotspots;
    }
    if (lines > 100) {
      const FindingSeverity severity = lines > 300   ? FindingSeverity::High
                                       : lines > 200 ? FindingSeverity::Medium
                                                     : FindingSeverity::Low;
      review.add_finding(FindingKind::LargeFunction, node.name, node.file_path,
                         fmt::format("{} lines \u2014 consider splitting", lines), severity);
      ++counts.large_functions;
    }
  }
  return counts;
}

std::expected<std::string, std::string> handle_code_deadgame(McpServerState& state, const nlohmann::json& arguments,
                                                             const RunsWithoutCall& runs_without_call) {
  std::string action = "show";
  if (arguments.is_object()) {
    auto found = arguments.find("action");
    if (found != arguments.end() && found->is_string()) action = found->get<std::string>();
  }
  if (action != "scan" && action != "show" && action != "dismiss" && action != "clear")
    return std::unexpected(fmt::format("Unknown action '{}'. Use: scan, show, dismiss, clear", action));
  if (!state.dead_code) return std::unexpected(std::string("DeadGame review is not loaded for this server"));
  SharedDeadGame& shared = *state.dead_code;

  if (action == "scan") return run_scan(state, shared, runs_without_call);
  if (action == "dismiss") return run_dismiss(shared, arguments);
  if (action == "clear")
    return shared.with_review([&](DeadGame& review) {
      review.clear();
      return "DeadGame findings cleared. Run action=scan to start fresh." + save_note(review, shared.root());
    });
  const std::uint64_t offset = count_argument(arguments, "offset").value_or(0);
  const std::uint64_t limit = count_argument(arguments, "limit").value_or(0);
  return shared.with_review([&](DeadGame& review) {
    return offset != 0 || limit != 0 ? review.render_page(offset, limit) : review.render_deadgame_report();
  });
}

std::string dead_code_reminder(McpServerState& state) {
  if (!state.dead_code) return "";
  auto text = state.dead_code->with_review([&](DeadGame& review) -> std::string {
    std::vector<const Finding*> open;
    for (const Finding& finding : review.findings)
      if (!finding.dismissed) open.push_back(&finding);
    if (!open.empty() && !state.deadgame_notice_shown.exchange(true)) {
      std::string lines;
      for (std::size_t i = 0; i < open.size() && i < 3; ++i) {
        if (i > 0) lines += '\n';
        lines += fmt::format("  {} [{}] {} ({})", severity_marker(open[i]->severity), open[i]->id, open[i]->symbol,
                             finding_kind_label(open[i]->kind));
      }
      std::string more = open.size() >= 4 ? fmt::format("\n  \u2026 and {} more", open.size() - 3) : "";
      return fmt::format("\n\n---\nDeadGame: {} unreviewed finding(s):\n{}{}\ncode_deadgame(action=\"show\") for details.",
                         open.size(), lines, more);
    }
    if (review.needs_scan() && !state.deadgame_scan_notice_shown.exchange(true))
      return "\n\n---\nDeadGame: no scan yet \u2014 run code_deadgame(action=\"scan\") to detect dead code and "
             "hotspots.";
    return "";
  });
  return text ? *text : "";
}

void register_deadgame_tool(ToolTable& table, RunsWithoutCall runs_without_call) {
  table.set_handler("code_deadgame", [runs_without_call = std::move(runs_without_call)](
                                         McpServerState& state, const nlohmann::json& arguments, RequestContext&) {
    return handle_code_deadgame(state, arguments, runs_without_call);
  });
}

}  // namespace mcp
