// GRAPH_GENERATION: a process-wide counter of stored file graphs.
//
// The per-file pass of the watcher raises it after every successful write
// (and a file's removal too); readers that keep a copy of the graph in
// memory (the tools' call-graph snapshot) compare it with the value they
// built from and rebuild when it moved. A second counter moves only when
// nodes may have changed, so that linking calls across files, which adds
// edges alone, does not throw away a kept node list. Lock-free to read; 0
// at process start.
//
// Beside the counters a short journal says what each move was about (the
// file written, the callers whose calls were linked again), so that a kept
// copy can be brought up to date by reading back only those rows instead
// of the whole graph. A move that names nothing makes the copies made
// before it unpatchable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

std::uint64_t graph_generation();
std::uint64_t node_generation();
// Any number of files' graphs were written or removed: both counters move.
// Returns the new graph generation.
std::uint64_t bump_graph_generation();
// The graph of this one file (stored form) was written or removed: the
// same, with the file noted in the journal.
std::uint64_t bump_graph_generation_for_file(std::string_view file_path);
// The nodes of these files (stored forms; "" stands for the nodes no file
// holds, such as a pass's own) were written or removed, in one move. Past
// kMostNamedFiles the move names nothing, as bump_graph_generation: a
// kept copy reads that many files' rows no faster than the whole list,
// and the journal keeps thousands of moves.
inline constexpr std::size_t kMostNamedFiles = 512;
std::uint64_t bump_graph_generation_for_files(const std::set<std::string>& file_paths);
// Only edges were added or removed: the graph generation moves, the node
// generation stays.
std::uint64_t bump_edge_generation();
// The same, where exactly the CALLS edges going out of these source ids
// were replaced (none: a relinking wrote every link again as it was).
std::uint64_t bump_edge_generation_for_callers(const std::set<std::string>& source_ids);
// Edges of other relations than CALLS (bases, data flow) were added or
// removed, their ends unnamed: a kept call graph stays as it is, a kept
// copy of every edge is read again.
std::uint64_t bump_edge_generation_for_other_relations();

// What was written after a moment, as the journal tells it.
struct WrittenSince {
  std::set<std::string> files;    // whose nodes and edges were written or removed
  std::set<std::string> callers;  // whose outgoing CALLS edges were replaced
  // Edges of other relations (bases, data flow) were added or removed
  // without naming their ends (bump_edge_generation_for_other_relations):
  // a copy of every edge cannot be patched from the files and callers
  // alone.
  bool unnamed_edges = false;
};

// The files written after the node generation `since`, when every node
// write since then named its file and the journal reaches back that far;
// none otherwise (then the whole node list must be read again).
std::optional<std::set<std::string>> files_written_since(std::uint64_t since);
// Every write after the graph generation `since`, on the same terms.
std::optional<WrittenSince> written_since_generation(std::uint64_t since);
// The writes after `since` up to and including the generation `until`: a
// copy brought to `until` leaves the later ones to the copy after it (on a
// branch switch the workers go on writing while it is made).
std::optional<WrittenSince> written_between_generations(std::uint64_t since, std::uint64_t until);

// One move of the counters as the journal keeps it, for a process that
// tells another what it wrote (see graph_write_record.h): the other
// process makes the same move on its own counters.
struct GenerationMove {
  std::uint64_t generation = 0;
  bool nodes = false;                             // a node write (else edges only)
  std::optional<std::set<std::string>> files;     // nodes: the files written; none: any
  std::optional<std::set<std::string>> callers;   // edges: the callers relinked; none: any
  bool other_relations = false;                   // edges of other relations moved too
};

// The latest moves, oldest first, at most `most`: `reach` is the graph
// generation before the first of them, `generation` the newest one.
struct JournalTail {
  std::uint64_t generation = 0;
  std::uint64_t reach = 0;
  std::vector<GenerationMove> moves;
};
JournalTail journal_tail(std::size_t most);

// Makes on this process's counters the move another process made.
std::uint64_t repeat_generation_move(const GenerationMove& move);

// Called after every move of the counters from then on, on the thread that
// moved them and outside the journal's lock: it must be quick (a recorder
// wakes its own thread). One listener per process; none to stop.
void on_generation_moved(std::function<void()> listener);

}  // namespace backend
