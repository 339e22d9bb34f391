// The session memory graph: what a coding agent touched and noted during
// one run of the MCP server, as nodes (`sm_node`: id => kind, text, ts,
// weight) and labelled edges (`sm_edge`: src, rel, dst) in a private
// in-memory Datalog instance, lost when the process ends. Consolidation
// merges near-duplicate ids and keeps the 512 best-scored nodes.
//
// Values reach the scripts as named parameters, never as script text, so
// quotes, backslashes and line feeds in ids and notes round-trip.
//
// Not thread-safe: the server state guards its one SessionMemory with a
// mutex held for each caller's whole sequence of calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "datalog/database.h"

namespace session_memory {

inline constexpr std::size_t kMaxNodes = 512;

// kind weight + weight + degree / 2 + 2 × 2^(−age / 3600), age = now − ts
// (0 when negative); kind weights: decision 3, question 2.5, fact and
// gotcha 2, entity 1, anything else 1.5.
double relevance_score(std::string_view kind, std::int64_t ts, std::int64_t weight, std::uint64_t degree,
                       std::uint64_t now);

// The text of a result cell: empty when absent, a string's text, else the
// engine's display form (a number's decimal digits).
std::string cell_text(const datalog::Value* cell);

// The integer of a result cell: an integer, a float without fraction, else 0.
std::int64_t cell_integer(const datalog::Value* cell);

class SessionMemory {
 public:
  // "session graph init failed: {}" when the engine cannot start.
  static base::Result<SessionMemory> open();

  // Any script with its parameters; "session graph query failed: {}".
  base::Result<datalog::QueryResult> query(std::string_view script, const datalog::Params& params = {});

  base::Status add_edge(const std::string& src, const std::string& rel, const std::string& dst);
  base::Status remove_edge(const std::string& src, const std::string& rel, const std::string& dst);
  // Creates the node with weight 1 or adds 1; kind, text and ts replaced.
  base::Result<std::string> bump_node(const std::string& id, const std::string& kind, const std::string& text,
                                      std::int64_t ts);
  // The id a note of `text` is kept under when its id was derived from a
  // text: `base` unless a note of another text holds it, else the first of
  // base-2, base-3, … that is free or holds this text. Captured entities
  // are met, not passed over: a note about "Foo_Bar" joins the node of the
  // calls on it. Two notes whose first 48 id characters agree (one path,
  // two decisions) would otherwise keep only the later text.
  base::Result<std::string> note_id_for(const std::string& base, const std::string& text);
  // Edge ends per node id (pairs linked under several labels count once).
  base::Result<std::map<std::string, std::uint64_t>> degrees();

  // "[kind] text  (#id, score 6.0)" per line for the `limit` best nodes, or
  // "Session memory is empty.".
  base::Result<std::string> dump(std::uint64_t now, std::size_t limit);
  // The nodes whose text or id holds the query (any case), heaviest first,
  // with their neighbours.
  base::Result<std::string> search(const std::string& query, std::size_t limit);
  // Merges ids equal but for their non-alphanumeric characters, then keeps
  // the 512 best-scored nodes. Stops at the first failing script.
  base::Status consolidate(std::uint64_t now);

 private:
  explicit SessionMemory(std::unique_ptr<datalog::Database> db) : db_(std::move(db)) {}
  base::Status put_node(const std::string& id, const std::string& kind, const std::string& text, std::int64_t ts,
                        std::int64_t weight);
  base::Status remove_node(const std::string& id);
  base::Status merge_into(const std::string& member, const std::string& survivor);
  base::Status prune(std::uint64_t now);

  std::unique_ptr<datalog::Database> db_;
};

}  // namespace session_memory
