// The memory server's store: engrams (stored memories), synapses (subject,
// predicate, object links read from engram texts), numbered reinforcements
// of a memory and skill recommendations per technology stack, every one
// scoped by a nucleus, the caller's namespace (never empty).
//
// Two stores stand behind the interface: JsonlGraphStore (JSON-lines files
// in the local memory folder, no graph) and FalkorGraphStore (a FalkorDB
// graph). One is opened when `cvn memory-server` starts and shared by every
// request thread; the operations block until their file or network work is
// done and are safe to call from any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "memory/local_memory_records.h"

namespace graph_store {

using memory::Reinforcement;
using memory::SkillRec;

struct Engram {
  std::string id;
  std::string corvelle;
  std::string text;
  std::vector<std::string> tags;
  std::string created_at;
  std::vector<float> embedding;  // empty when there is none
  std::string embedding_model;
  bool operator==(const Engram&) const = default;
};

struct Synapse {
  std::string subject;
  std::string predicate;
  std::string object;
  std::string from_engram;
  float salience = 0.0F;
  bool operator==(const Synapse&) const = default;
};

struct ScoredEngram {
  Engram engram;
  float score = 0.0F;
};

struct EngramPage {
  std::vector<Engram> engrams;
  std::size_t total = 0;  // before skip and limit
};

class GraphStore {
 public:
  virtual ~GraphStore() = default;

  // True when stored; false when the store already holds the id (nothing
  // changes).
  virtual base::Result<bool> upsert_engram(const std::string& nucleus, const Engram& engram) const = 0;
  virtual base::Result<std::optional<Engram>> get_engram(const std::string& nucleus, const std::string& id) const = 0;
  // Newest first.
  virtual base::Result<EngramPage> list_engrams(const std::string& nucleus, const std::optional<std::string>& corvelle,
                                                std::size_t skip, std::size_t limit) const = 0;
  virtual base::Result<std::size_t> delete_engrams(const std::string& nucleus,
                                                   const std::vector<std::string>& ids) const = 0;
  // Best first.
  virtual base::Result<std::vector<ScoredEngram>> search_engrams(const std::string& nucleus,
                                                                 const std::optional<std::string>& corvelle,
                                                                 const std::string& query,
                                                                 const std::vector<float>& query_embedding,
                                                                 std::size_t top_k) const = 0;
  virtual base::Result<std::size_t> add_synapse(const std::string& nucleus, const std::string& engram_id,
                                                const std::vector<Synapse>& synapses) const = 0;
  virtual base::Result<std::vector<Synapse>> neighbors(const std::string& nucleus, const std::string& neuron,
                                                       std::uint8_t depth) const = 0;
  virtual base::Result<std::optional<std::vector<Synapse>>> path(const std::string& nucleus, const std::string& from,
                                                                 const std::string& to) const = 0;
  // The seq given to the new reinforcement.
  virtual base::Result<std::uint32_t> add_reinforcement(const std::string& nucleus, const std::string& memory_id,
                                                        const std::string& action, const std::string& text) const = 0;
  // Seq ascending.
  virtual base::Result<std::vector<Reinforcement>> list_reinforcements(const std::string& nucleus,
                                                                       const std::string& memory_id) const = 0;
  // The number of records given.
  virtual base::Result<std::size_t> upsert_skill_rec(const std::string& nucleus,
                                                     const std::vector<SkillRec>& records) const = 0;
  // Weight descending.
  virtual base::Result<std::vector<SkillRec>> recommend_skills(const std::string& nucleus, const std::string& stack,
                                                               std::size_t top_k) const = 0;
  // "jsonl" or "falkor".
  virtual std::string name() const = 0;
};

using SharedGraphStore = std::shared_ptr<const GraphStore>;

struct JsonlSpec {
  bool operator==(const JsonlSpec&) const = default;
};
struct FalkorSpec {
  std::string url;
  bool operator==(const FalkorSpec&) const = default;
};
using StorageSpec = std::variant<JsonlSpec, FalkorSpec>;

// The value of `--backend`: "jsonl", "local" or empty; "falkor" or "cortex"
// (the loopback endpoint on port 6381); "falkor:<url>". Trimmed and
// lower-cased first.
base::Result<StorageSpec> parse_storage_spec(std::string_view text);
base::Result<SharedGraphStore> open_graph_store(const StorageSpec& spec);

// The share of the query's words (3 bytes or more) found in the text, both
// lower-cased; 0 without words.
float text_score(std::string_view text, std::string_view query);
// Cosine similarity of two vectors of one length; 0 when either is zero.
float cosine_score(const std::vector<float>& query, const std::vector<float>& entry);

// Scores engrams (by vector when the query has one and any engram has one,
// else by words), sorts them best first keeping ties in order, and keeps
// the first top_k (clamped to 1..200). Both stores search this way.
std::vector<ScoredEngram> rank_engrams(std::vector<Engram> engrams, const std::string& query,
                                       const std::vector<float>& query_embedding, std::size_t top_k);

// The current UTC time as RFC 3339 text with the offset "+00:00".
std::string now_text();

}  // namespace graph_store
