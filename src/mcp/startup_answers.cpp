// Answers during the start-up index; see startup_answers.h.
#include "mcp/startup_answers.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "mcp/tool_dispatcher.h"

namespace mcp {
namespace {

// The navigation tools that read no more of the graph than what they look
// up (or no graph at all).
constexpr std::array<std::string_view, 9> kPartialNavigation = {
    "code_get",      "code_search",    "code_callers",        "code_callees",   "code_signature",
    "code_grep",     "code_projects",  "intent_classify",     "code_switch_project"};

// The clause ends without a full stop, so that callers can go on with ". " in an answer of its own
// or ": " inside a bracketed notice.
std::string index_running_clause(const indexing::IndexProgress::Reading& reading) {
  return fmt::format("The start-up index is still running ({})", indexing::progress_clause(reading));
}

// The count is left out while it is zero: 0 written gives "is done and the server is reading",
// 1200 gives "is done (1200 files indexed) and the server is reading".
std::string hand_over_clause(const indexing::IndexProgress::Reading& reading) {
  const std::string counted = reading.written > 0 ? fmt::format(" ({} files indexed)", reading.written) : "";
  return fmt::format("The start-up index is done{} and the server is reading the whole graph once", counted);
}

}  // namespace

// The tool's row in the table decides by its subsystem; only Navigation is split further, by name.
// A navigation tool added to the table but not to kPartialNavigation is therefore held to need the
// whole graph.
bool answers_from_partial_graph(std::string_view tool) {
  const auto rows = tool_table_rows();
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const ToolTableRow& r) { return r.name == tool; });
  // Names outside the table (the script tool) run other tools, each of
  // which is answered as it is.
  if (row == rows.end()) return true;
  // There is no default label, so a compiler that checks switches over enums can report a
  // subsystem that has no case here.
  switch (row->subsystem) {
    case ToolSubsystem::Navigation:
      return std::find(kPartialNavigation.begin(), kPartialNavigation.end(), tool) != kPartialNavigation.end();
    case ToolSubsystem::Analysis:
    case ToolSubsystem::Refactoring:
    case ToolSubsystem::Quality: return false;
    case ToolSubsystem::SourceHistory:
    case ToolSubsystem::Memory:
    case ToolSubsystem::Workflow:
    case ToolSubsystem::Agenda: return true;
  }
  return true;
}

// Narrower than answers_from_partial_graph: code_grep or code_projects may answer during the index
// too, but is not a lookup whose read is bounded. The five names here are also in
// kPartialNavigation, and a name added here belongs there as well.
bool reads_written_graph(std::string_view tool) {
  static constexpr std::array<std::string_view, 5> kLookups = {"code_get", "code_signature", "code_search",
                                                               "code_callers", "code_callees"};
  return std::find(kLookups.begin(), kLookups.end(), tool) != kLookups.end();
}

// With `goes_on` the text asks for the same call again, since that read is the one whose result
// will be there; without it the tool's own read was held back, so the text promises nothing about
// it.
std::string lookup_still_reading_text(std::string_view tool, const indexing::IndexProgress::Reading& reading,
                                      bool goes_on) {
  if (!goes_on)
    return fmt::format("{}. Other lookups are still reading the part of the graph written so far; call {} again in "
                       "a few seconds.",
                       index_running_clause(reading), tool);
  return fmt::format("{}. {} is still reading the part of the graph written so far; the read goes on, and the same "
                     "call asked again in a few seconds answers from it.",
                     index_running_clause(reading), tool);
}

// A name outside the table gives false here but true in answers_from_partial_graph, so the two are
// not opposites and neither can be derived from the other. Navigation counts as a whole here,
// including tools that kPartialNavigation leaves out.
bool reads_code_graph(std::string_view tool) {
  const auto rows = tool_table_rows();
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const ToolTableRow& r) { return r.name == tool; });
  if (row == rows.end()) return false;
  switch (row->subsystem) {
    case ToolSubsystem::Navigation:
    case ToolSubsystem::Analysis:
    case ToolSubsystem::Refactoring:
    case ToolSubsystem::Quality: return true;
    case ToolSubsystem::SourceHistory:
    case ToolSubsystem::Memory:
    case ToolSubsystem::Workflow:
    case ToolSubsystem::Agenda: return false;
  }
  return false;
}

// The reason is passed as an argument, not joined to the format string, so braces in an error
// message come out as they are.
std::string failed_index_notice(std::string_view reason) {
  return fmt::format("[The start-up index failed ({}): the graph holds only what an earlier index wrote, if "
                     "anything, so an answer may miss code that is in the project.]",
                     reason);
}

std::string unindexed_graph_notice(const std::filesystem::path& root) {
  return fmt::format("[The graph is empty: this project has not been indexed, and a server started with --no-watch "
                     "does not index it. Run `cvn watch {}` to index it, or start the server without --no-watch.]",
                     root.string());
}

// Every phase but Linking gets the shorter notice at the end.
std::string partial_graph_notice(const indexing::IndexProgress::Reading& reading) {
  // While calls across files are linked, every file is written but most of
  // their links to other files are not: "no external callers" then says
  // nothing about the code, and an agent must not take it as an answer.
  if (reading.phase == indexing::IndexProgress::Phase::Linking)
    return fmt::format("[{}: this answer comes from the part of the graph written so far, in which calls from one "
                       "file to another are not all linked yet; callers and callees in other files may be missing.]",
                       index_running_clause(reading));
  return fmt::format("[{}: this answer comes from the part of the graph written so far.]",
                     index_running_clause(reading));
}

// No brackets here: this text is the whole answer, while the bracketed notices go with an answer
// that has content of its own.
std::string startup_progress_text(std::string_view tool, const indexing::IndexProgress::Reading& reading) {
  return fmt::format("{}. {} reads the whole graph and answers once the index is done; call it again in a little "
                     "while.",
                     index_running_clause(reading), tool);
}

// This rules out only a symbol with exactly this name; whether longer names contain it stays open,
// so it must not be read as "not found".
std::string deferred_lookup_text(std::string_view what) {
  return fmt::format("No symbol is named '{}' in the part of the graph written so far. A lookup of the names "
                     "containing it reads every symbol and answers once the index is done: call again in a little "
                     "while.",
                     what);
}

std::string loading_lookup_text(std::string_view what, long long seconds) {
  return fmt::format("No symbol is named '{}' in the stored graph. A lookup of the names containing it reads every "
                     "symbol, which the server is still loading ({} s so far): call again in a little while.",
                     what, seconds);
}

// The opening words come from the constant, so a change to it changes this text as well.
std::string copies_building_text(long long seconds) {
  return fmt::format("{}: the server is reading every stored node for its copies of the graph ({} s so far), and "
                     "this answer needs them. Call again shortly; symbol lookups, code_callers and code_callees "
                     "answer meanwhile.",
                     kCopiesBuildingText, seconds);
}

// "It" in both texts is the whole graph that hand_over_clause names last; rewording the end of
// that clause changes what they say.
std::string hand_over_lookup_text(std::string_view tool, const indexing::IndexProgress::Reading& reading,
                                  bool goes_on) {
  if (!goes_on)
    return fmt::format("{}. Other lookups are still reading it; call {} again in a few seconds.",
                       hand_over_clause(reading), tool);
  return fmt::format("{}. {} is still reading it; the read goes on, and the same call asked again in a few seconds "
                     "answers from it.",
                     hand_over_clause(reading), tool);
}

std::string hand_over_progress_text(std::string_view tool, const indexing::IndexProgress::Reading& reading) {
  return fmt::format("{}. {} reads the whole graph and answers once it is read; call it again in a little while.",
                     hand_over_clause(reading), tool);
}

// Each path returns a text; the phase decides which. In the two writing phases `pace` is not used,
// as progress_clause tells how far the run is.
std::optional<std::string> stored_graph_notice(const indexing::IndexProgress::Reading& reading,
                                               const std::optional<indexing::IndexProgress::Pace>& pace) {
  using Phase = indexing::IndexProgress::Phase;
  if (reading.phase == Phase::Writing || reading.phase == Phase::Linking)
    return fmt::format("[The start-up index is updating the graph ({}): files changed while no server ran may not "
                       "show yet.]",
                       indexing::progress_clause(reading));
  // Until the check has said whether the graph is current, an answer may
  // be of files that changed while no server ran. The walk's count may
  // pass its estimate (the last index's file count): then only the files
  // looked at are told.
  std::string how_far;
  // 300 of an estimated 1000 gives "(300 of 1000 files looked at)", 1200 gives "(1200 files looked
  // at)", and with no pace, or zero for both numbers, nothing is added.
  if (pace && pace->total > 0 && pace->done <= pace->total)
    how_far = fmt::format(" ({} of {} files looked at)", pace->done, pace->total);
  else if (pace && pace->done > 0)
    how_far = fmt::format(" ({} files looked at)", pace->done);
  // `how_far` brings its own leading space, so an empty one leaves no gap before the colon.
  return fmt::format("[The graph is being checked against the tree{}: files changed while no server ran may not "
                     "show yet.]",
                     how_far);
}

std::optional<std::string> changes_at_start_notice(const std::vector<std::string>& named,
                                                   const watcher::ChangesAtStart::Reading& reading) {
  if (reading.left == 0 && !reading.linking) return std::nullopt;
  // Linking is certain here, since the test above has returned otherwise. `named` plays no part
  // once no file is left.
  if (reading.left == 0)
    return fmt::format("[All {} files that changed while no server ran are taken in; their calls across files are "
                       "still being linked: callers and callees of what they define may not all show yet.]",
                       reading.total);
  // The counts are unsigned, so this relies on `left` not exceeding `total`: 12 in total with 5
  // left gives 7 taken in.
  const std::size_t done = reading.total - reading.left;
  if (named.empty())
    return fmt::format("[{} of {} files that changed while no server ran are still being re-indexed ({} taken in so "
                       "far): what they hold now may not show yet.]",
                       reading.left, reading.total, done);
  std::string files;
  // The separator goes before each key but the first, so two keys give "a.cpp, b.cpp" with nothing
  // trailing.
  for (const auto& key : named) files += (files.empty() ? "" : ", ") + key;
  const bool one = named.size() == 1;
  // The counts cover all the changed files, not just the named ones: an answer naming 2 files can
  // say "7 of 12".
  return fmt::format("[Being re-indexed: {} changed while no server ran and {} not taken in yet ({} of {} such files "
                     "taken in so far): what this answer shows of {} is from before the change.]",
                     files, one ? "is" : "are", done, reading.total, one ? "it" : "them");
}

}  // namespace mcp
