// What a tool call gets while the server's start-up index still runs over
// a graph that was empty when the server opened it: tools that need no
// more than the part of the graph already written (symbol lookups answered
// from the store, text search, git, memory, plans) answer from it with a
// notice saying how far the index is; tools that read the whole graph
// (listings, analyses, refactorings, quality reports) answer with that
// progress alone and no error, so that the client never meets a time-out.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_progress.h"
#include "index/watch/changes_at_start.h"

namespace mcp {

// How long after the start-up work began a call waits for the index of an
// empty graph before it answers from what is written (well inside the
// clients' request limits).
inline constexpr auto kStartupAnswerWait = std::chrono::seconds(3);
// A restarted server's stored graph is answered at once after this: a small
// project's change detection and re-index of what changed while no server
// ran are done within it, so the first answers show those files; a large
// tree's first answers do not wait for its minutes of detection, nor for
// this second (see StartupGate::wait_unless_outlasting).
inline constexpr auto kStoredGraphAnswerWait = std::chrono::seconds(1);

// Whether the tool can answer from a partial graph.
bool answers_from_partial_graph(std::string_view tool);

// The lookups that read the part of the graph written (a whole list, or by
// name through the store) for their answer, and the bound on a call of one
// from its arrival: past it the call answers with the progress and
// lookup_still_reading_text, and its read goes on for the calls after it.
bool reads_written_graph(std::string_view tool);
inline constexpr auto kStartupLookupBound = std::chrono::seconds(4);
// A call waits at least this long for its own read, however late the gate
// let it through.
inline constexpr auto kStartupLookupLeast = std::chrono::milliseconds(500);

// The answer of such a call past its bound; `goes_on`: its read goes on
// (otherwise other lookups' reads held it back).
std::string lookup_still_reading_text(std::string_view tool, const indexing::IndexProgress::Reading& reading,
                                      bool goes_on);

// The notice a partial answer carries.
std::string partial_graph_notice(const indexing::IndexProgress::Reading& reading);

// Whether the tool answers from the code graph (navigation, analysis,
// refactoring and quality tools), and the notice its answers carry after
// the start-up index failed.
bool reads_code_graph(std::string_view tool);
std::string failed_index_notice(std::string_view reason);
// The notice those answers carry while the graph of a server started with
// --no-watch is still empty.
std::string unindexed_graph_notice(const std::filesystem::path& root);

// The answer of a tool that needs the whole graph, while the index runs.
std::string startup_progress_text(std::string_view tool, const indexing::IndexProgress::Reading& reading);

// The answer of a lookup that found nothing by name while the run links
// with no node list read (see defers_whole_node_read): what a whole list
// would add (names containing `what`) comes once the index is done. The
// partial answers' notice says how far the index is.
std::string deferred_lookup_text(std::string_view what);
// The same on a restarted server still reading its node list from the
// store (for `seconds` so far): no symbol bears the name there, and the
// names containing it come once the list is read.
std::string loading_lookup_text(std::string_view what, long long seconds);
// Why an answer that reads every node did not, while the read ahead builds
// the copies of the graph (for `seconds` so far) and the list it has is
// none, or too far behind the store to patch (see
// CopiesBuild::holds_back_whole_reads). Begins with kCopiesBuildingText.
std::string copies_building_text(long long seconds);
inline constexpr std::string_view kCopiesBuildingText = "The graph is still loading";

// Why a path that reads the whole node list did not, while the run links
// with no list read: the server answers such a call with the progress text,
// never as an error.
inline constexpr std::string_view kDeferredNodeListText = "the node list is read once the start-up index is done";

// While the server hands over from the part written to the whole graph,
// once the start-up index of an empty graph is done (see
// StartupGate::hand_over): a lookup is bounded as during the index, and
// past its bound answers with this (`goes_on` as above); a tool that reads
// the whole graph waits for the hand-over as long and then answers with
// hand_over_progress_text, without running.
std::string hand_over_lookup_text(std::string_view tool, const indexing::IndexProgress::Reading& reading,
                                  bool goes_on);
std::string hand_over_progress_text(std::string_view tool, const indexing::IndexProgress::Reading& reading);

// The notice of an answer from the stored graph while the start-up work
// runs: while it checks the graph against the tree (how far, from `pace`
// when the step counts), and while it rewrites changed files; none once it
// is done.
std::optional<std::string> stored_graph_notice(const indexing::IndexProgress::Reading& reading,
                                               const std::optional<indexing::IndexProgress::Pace>& pace);

// What an answer says while the watcher still takes in files that changed
// while no server ran (see watcher::ChangesAtStart), none once it has
// taken all in and linked their calls: an answer that names such files
// (`named`) says that what it shows of them is from before the change; any
// other says how many are left, since what they hold now may be what it
// looked for (a name "not found" there may be one such a file defines
// now); once all are in but not linked, that their callers and callees
// may not all show yet.
std::optional<std::string> changes_at_start_notice(const std::vector<std::string>& named,
                                                   const watcher::ChangesAtStart::Reading& reading);

}  // namespace mcp
