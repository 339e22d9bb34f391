// Cross-file call resolution: a file's calls can only be linked within the
// file when it is written; calls to functions of other files are kept as
// pending calls and linked here after a batch of files has been written
// (the index run, the watcher's idle work, the conductor's scratch graphs).
//
// Both stores choose targets with the one resolver (store/call_targets.h).
// The embedded store keeps its pending list inside the store and resolves
// it itself (`DatalogStore::resolve_calls`). A graph-service store offers
// its list and its reads through `PendingCallLinks`; resolution takes the
// list, drops the commonest method names of calls that no evidence
// carries and repeated calls, reads what the resolver asks in Cypher, and
// sends one MERGE per link. Calls whose MERGE fails go back on the list for
// the next resolution, and a failed read puts every taken call back, so a
// failed service loses no pending work.
//
// Threads: the list is taken and given back under the store's own lock;
// nothing is held while statements run.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "base/error.h"
#include "store/graph_rows.h"

namespace backend {

// One call the edge writer could not link: the calling node's id
// (`source`), the callee as recorded (`callee`: short or "Type::method"),
// its one-based line. The same record both stores keep.
using PendingCall = datalog_store::PendingCall;

// What a graph-service store offers to resolution.
class PendingCallLinks {
 public:
  virtual ~PendingCallLinks() = default;
  // The whole pending list, leaving it empty.
  virtual base::Result<std::vector<PendingCall>> take_pending_calls() = 0;
  // Puts calls back in front of the list (their statements failed).
  virtual void restore_pending_calls(std::vector<PendingCall> calls) = 0;
  // Runs one writing statement under the service's time-out.
  virtual base::Status execute_statement(std::string_view statement) = 0;
  // Runs one reading statement; its rows, each cell as text.
  virtual base::Result<std::vector<std::vector<std::string>>> query_rows(std::string_view statement) = 0;
};

// Names so common that a match by name would tie unrelated code together.
bool is_common_call_name(std::string_view name);

// The calls that pass the stop list (a call with evidence always does),
// each (caller, name, base, evidence) once, first occurrence kept, in list
// order.
std::vector<PendingCall> unique_pending_calls(const std::vector<PendingCall>& calls);

// The statement that links a call to the target the resolver chose; every
// text is quoted.
std::string call_link_statement(const PendingCall& call, std::string_view target_id);

// What a linking run did to the graph's links across files, summed over
// its groups: links the graph did not hold (`created`), links it made
// again as the graph held them (`already_linked`), old links gone for good
// (`removed`), and whether any caller was due at all (`ran`). On the graph
// service every statement that ran counts as created.
struct CallLinkCounts {
  std::uint64_t created = 0;
  std::uint64_t already_linked = 0;
  std::uint64_t removed = 0;
  bool ran = false;

  CallLinkCounts& operator+=(const CallLinkCounts& other);
};

// The number of links made (on the graph service: statements that ran), or
// the embedded store's error. The graph-service store takes part through
// `PendingCallLinks` (an adapter over GraphServiceStore is built in). The
// embedded store resolves in groups: `stop_requested`, asked between them,
// ends the run early with the rest still due. `counts`, when given, gets
// what the groups that landed did (also when a later group failed).
// `give_way` and `wait_for_way` as for link_calls_of_files (the embedded
// store's groups of callers; not a run of every caller, which is one).
base::Result<std::uint64_t> resolve_cross_file_calls(const Backend& backend,
                                                     std::function<bool()> stop_requested = {},
                                                     CallLinkCounts* counts = nullptr,
                                                     std::function<bool()> give_way = {},
                                                     std::function<void()> wait_for_way = {});

// The cross-file calls of the callers in files just written, linked
// at once instead of at the next whole run (embedded store; the graph
// service's pending list waits for that run): what the files' own
// functions call elsewhere shows with the edit. The callers of other files
// that their names concern stay due for the whole run. The links made, or
// the store's error (the callers then stay due). `stop_requested`, asked
// between groups, ends the run early with the rest still due.
// `counts` as for resolve_cross_file_calls. The heirs in those files are
// tied to their bases too (the count is the calls' alone). `give_way`, asked inside each
// group's write, has the group rolled back and written again once
// `wait_for_way` returns (see DatalogStore::CallResolutionHooks): a write
// an edit waits for goes first.
base::Result<std::uint64_t> link_calls_of_files(const Backend& backend, const std::set<std::string>& file_paths,
                                                std::function<bool()> stop_requested = {},
                                                CallLinkCounts* counts = nullptr, std::function<bool()> give_way = {},
                                                std::function<void()> wait_for_way = {});

// Reads which C macros reach each name (the embedded store's, once per
// process; see DatalogStore::read_macro_callers): a watcher does it as it
// starts, so that no edit's first commit makes that read of every C file's
// node while it holds the store's writer.
void read_c_macro_callers(const Backend& backend);

}  // namespace backend
