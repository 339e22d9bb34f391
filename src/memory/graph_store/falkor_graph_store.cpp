/*
 * Carries out the store's operations by writing Cypher text, sending it to the graph and reading
 * the rows that come back. Caller strings pass through cypher_quote or cypher_string_list before
 * they enter a statement, and run_query hands the text to send, which owns the turn on the
 * connection. The falkor readers then pick values out of the reply by column position, so a RETURN
 * list and its reader must change together. Statements match on the nucleus as well as on an id or
 * name, which keeps one nucleus's records apart from another's. Where both mutexes are needed,
 * count_then_write_mutex_ is taken first and send takes connection_mutex_ inside it.
 */
#include "memory/graph_store/falkor_graph_store.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "backend/graph_service/graph_service_store.h"
#include "memory/graph_store/falkor_text.h"

namespace graph_store {
namespace {

using falkor::cypher_quote;

// rows_to_engrams reads these seven by index and skips shorter rows, so dropping a column here
// would make every engram vanish from the results without an error.
constexpr std::string_view kEngramColumns =
    "e.id, e.corvelle, e.text, e.tags, e.created_at, e.embedding, e.embedding_model";
// Works only in a statement that binds the relation as `rel`. rows_to_synapses reads by index and
// needs six columns; it does not use the second one, type(rel), but that column still holds its
// place.
constexpr std::string_view kSynapseColumns =
    "startNode(rel).name, type(rel), endNode(rel).name, rel.predicate, rel.salience, rel.from_engram";

// A plain cast would turn -1 into the largest std::size_t, so negative counts become 0 first.
std::size_t non_negative(std::int64_t value) { return value < 0 ? 0 : static_cast<std::size_t>(value); }

}  // namespace

// Opens in stages (address, connection, PING), each adding its own context to the error. The
// caller gets a store only after the server has answered once.
base::Result<std::shared_ptr<FalkorGraphStore>> FalkorGraphStore::connect(const std::string& url) {
  auto settings = backend::parse_redis_address(url);
  if (!settings) return std::unexpected(settings.error().context("invalid FalkorDB URL"));
  auto connection = backend::RedisConnection::open(*settings);
  if (!connection) return std::unexpected(connection.error().context("connect to FalkorDB"));
  auto store = std::make_shared<FalkorGraphStore>(std::move(*connection));
  // Goes to the connection directly because send would report a failure as "GRAPH.QUERY failed".
  // No lock is taken: no other thread can hold this store yet.
  auto pong = store->connection_.request({"PING"}, std::chrono::steady_clock::now() + store->statement_timeout_);
  if (!pong) {
    // A time-out is reported with the length of the wait; other failures keep the connection's own
    // error.
    base::Error cause = pong.error().kind == backend::RequestFailure::Kind::timed_out
                            ? base::Error(backend::timed_out_after_text(store->statement_timeout_))
                            : pong.error().error;
    return std::unexpected(std::move(cause).context("PING FalkorDB"));
  }
  return store;
}

// The lock is held until the reply has been read, so a second command cannot slip in between a
// command and its answer. The deadline is computed after the lock is granted: a caller that queued
// for 8 s still gets the full 10 s for its own statement.
base::Result<backend::ReplyValue> FalkorGraphStore::send(const std::vector<std::string_view>& arguments) const {
  std::lock_guard lock(connection_mutex_);
  auto reply = connection_.request(arguments, std::chrono::steady_clock::now() + statement_timeout_);
  if (reply) return std::move(*reply);
  std::string reason = reply.error().kind == backend::RequestFailure::Kind::timed_out
                           ? backend::timed_out_after_text(statement_timeout_)
                           : reply.error().error.one_line();
  return base::fail("GRAPH.QUERY failed: {}", reason);
}

// The argument list holds views into `cypher`, not copies. That works because send returns only
// when the exchange is over, while the caller's string is still alive.
base::Result<backend::ReplyValue> FalkorGraphStore::run_query(const std::string& cypher) const {
  return send({"GRAPH.QUERY", "corvane", cypher});
}

// Returns true when the engram was written, and false when the id already exists in the nucleus;
// in that case the stored text, tags and embedding stay as they are.
base::Result<bool> FalkorGraphStore::upsert_engram(const std::string& nucleus, const Engram& engram) const {
  std::string id = cypher_quote(engram.id), n = cypher_quote(nucleus);
  // Must be taken before any statement is sent. send locks connection_mutex_ for one statement at
  // a time, so other operations can still run between the count and the write; only the other
  // count-then-write operation has to wait.
  std::lock_guard hold(count_then_write_mutex_);
  auto count = run_query(fmt::format("MATCH (e:Engram {{id: '{}', nucleus: '{}'}}) RETURN count(e)", id, n));
  if (!count) return std::unexpected(count.error());
  if (falkor::scalar(*count) >= 1) return false;
  // Doubled braces are fmt's escape for the literal braces of Cypher. Text values stand inside
  // single quotes written here, while the tags and embedding placeholders have none, since their
  // helpers produce complete lists with brackets.
  std::string merge = fmt::format(
      "MERGE (e:Engram {{id: '{}', nucleus: '{}'}}) SET e.corvelle = '{}', e.text = '{}', e.tags = {}, "
      "e.created_at = '{}', e.embedding = {}, e.embedding_model = '{}'",
      id, n, cypher_quote(engram.corvelle), cypher_quote(engram.text), falkor::cypher_string_list(engram.tags),
      cypher_quote(engram.created_at), falkor::cypher_float_list(engram.embedding),
      cypher_quote(engram.embedding_model));
  // The compact form lays values out differently from what the readers here expect. It is usable
  // in this place because only success or failure of the write is looked at, not the reply's
  // contents.
  if (auto sent = send({"GRAPH.QUERY", "corvane", merge, "--compact"}); !sent) return std::unexpected(sent.error());
  return true;
}

// Has three outcomes: an error when the query or its reply fails, an empty optional when no engram
// matches in this nucleus, and the engram itself.
base::Result<std::optional<Engram>> FalkorGraphStore::get_engram(const std::string& nucleus,
                                                                 const std::string& id) const {
  auto reply = run_query(fmt::format("MATCH (e:Engram {{id: '{}', nucleus: '{}'}}) RETURN {} LIMIT 1",
                                     cypher_quote(id), cypher_quote(nucleus), kEngramColumns));
  if (!reply) return std::unexpected(reply.error());
  auto engrams = falkor::rows_to_engrams(*reply);
  if (!engrams) return std::unexpected(engrams.error());
  if (engrams->empty()) return std::optional<Engram>{};
  return std::optional<Engram>(std::move(engrams->front()));
}

// Runs two statements with the same filter. `total` counts all matches regardless of skip and
// limit, so a caller can work out how many pages there are.
base::Result<EngramPage> FalkorGraphStore::list_engrams(const std::string& nucleus,
                                                        const std::optional<std::string>& corvelle,
                                                        std::size_t skip, std::size_t limit) const {
  // Starts with AND because it is appended to an existing WHERE. No corvelle means no condition,
  // whereas an empty string selects engrams whose corvelle is empty.
  std::string filter = corvelle ? fmt::format(" AND e.corvelle = '{}'", cypher_quote(*corvelle)) : "";
  std::string n = cypher_quote(nucleus);
  auto count = run_query(fmt::format("MATCH (e:Engram) WHERE e.nucleus = '{}'{} RETURN count(e)", n, filter));
  if (!count) return std::unexpected(count.error());
  EngramPage page;
  page.total = non_negative(falkor::scalar(*count));
  // A limit of 0 becomes 1 and 1000 becomes 500. created_at is written as a quoted string, so
  // "newest first" is a text comparison and depends on timestamps that sort in time order as text.
  auto reply = run_query(fmt::format(
      "MATCH (e:Engram) WHERE e.nucleus = '{}'{} RETURN {} ORDER BY e.created_at DESC SKIP {} LIMIT {}", n, filter,
      kEngramColumns, skip, std::clamp<std::size_t>(limit, 1, 500)));
  if (!reply) return std::unexpected(reply.error());
  auto engrams = falkor::rows_to_engrams(*reply);
  if (!engrams) return std::unexpected(engrams.error());
  page.engrams = std::move(*engrams);
  return page;
}

base::Result<std::size_t> FalkorGraphStore::delete_engrams(const std::string& nucleus,
                                                           const std::vector<std::string>& ids) const {
  // An empty list is answered without contacting the server.
  if (ids.empty()) return 0;
  // The id is carried along as `deleted` before the node goes, so there is still a value to count
  // afterwards. DETACH removes the engram's relations with it, as a node that has relations cannot
  // be deleted by plain DELETE. Ids that match nothing are not counted.
  auto reply = run_query(fmt::format(
      "MATCH (e:Engram) WHERE e.nucleus = '{}' AND e.id IN {} WITH e, e.id AS deleted DETACH DELETE e RETURN "
      "count(deleted)",
      cypher_quote(nucleus), falkor::cypher_string_list(ids)));
  if (!reply) return std::unexpected(reply.error());
  return non_negative(falkor::scalar(*reply));
}

base::Result<std::vector<ScoredEngram>> FalkorGraphStore::search_engrams(const std::string& nucleus,
                                                                         const std::optional<std::string>& corvelle,
                                                                         const std::string& query,
                                                                         const std::vector<float>& query_embedding,
                                                                         std::size_t top_k) const {
  // Ranking happens in this process, over at most the 500 newest engrams, which is also the cap in
  // list_engrams. Raising the number here alone would change nothing.
  auto candidates = list_engrams(nucleus, corvelle, 0, 500);
  if (!candidates) return std::unexpected(candidates.error());
  return rank_engrams(std::move(candidates->engrams), query, query_embedding, top_k);
}

// Sends one statement per synapse, with no transaction around the loop. If the third of five
// fails, the error is returned and the first two remain stored.
base::Result<std::size_t> FalkorGraphStore::add_synapse(const std::string& nucleus, const std::string& engram_id,
                                                        const std::vector<Synapse>& synapses) const {
  std::size_t stored = 0;
  std::string id = cypher_quote(engram_id), n = cypher_quote(nucleus);
  for (const auto& synapse : synapses) {
    // MATCH comes first so that an unknown engram yields no row and the MERGEs after it create
    // nothing. A relation is identified by subject, object and predicate: storing the same triple
    // again overwrites its salience and from_engram instead of adding a second one.
    auto reply = run_query(fmt::format(
        "MATCH (e:Engram {{id: '{0}', nucleus: '{1}'}}) MERGE (sub:Neuron {{name: '{2}', nucleus: '{1}'}}) MERGE "
        "(obj:Neuron {{name: '{3}', nucleus: '{1}'}}) MERGE (sub)-[r:SYNAPSE {{predicate: '{4}'}}]->(obj) SET "
        "r.salience = {5}, r.from_engram = '{0}' MERGE (e)-[:INNERVATES]->(sub) MERGE (e)-[:INNERVATES]->(obj) "
        "RETURN count(r)",
        id, n, cypher_quote(synapse.subject), cypher_quote(synapse.object), cypher_quote(synapse.predicate),
        falkor::cypher_f32(synapse.salience)));
    if (!reply) return std::unexpected(reply.error());
    // The count is 0 when the engram was not found, so such a synapse does not add to the result.
    if (falkor::scalar(*reply) > 0) ++stored;
  }
  return stored;
}

// The pattern has no arrow, so relations are followed in both directions. One relation can lie on
// several paths: for A-B-C from A with depth 2, the paths A-B and A-B-C both contain A-B, and
// DISTINCT reduces three entries to two.
base::Result<std::vector<Synapse>> FalkorGraphStore::neighbors(const std::string& nucleus, const std::string& neuron,
                                                               std::uint8_t depth) const {
  // The upper bound keeps the variable-length match from growing over the whole graph; the lower
  // one makes a depth of 0 mean direct neighbours.
  unsigned steps = std::clamp<unsigned>(depth, 1, 5);
  auto reply = run_query(fmt::format(
      "MATCH p = (start:Neuron {{name: '{}', nucleus: '{}'}})-[:SYNAPSE*1..{}]-(other:Neuron) UNWIND "
      "relationships(p) AS rel WITH DISTINCT rel RETURN {}",
      cypher_quote(neuron), cypher_quote(nucleus), steps, kSynapseColumns));
  if (!reply) return std::unexpected(reply.error());
  return falkor::rows_to_synapses(*reply);
}

base::Result<std::optional<std::vector<Synapse>>> FalkorGraphStore::path(const std::string& nucleus,
                                                                         const std::string& from,
                                                                         const std::string& to) const {
  // The forward route wins whenever it exists, even if the reverse one is shorter. With the
  // reverse route the synapses run from `to` towards `from`, and each keeps the subject and object
  // it was stored with.
  auto reply = run_query(fmt::format(
      "MATCH (a:Neuron {{name: '{0}', nucleus: '{1}'}}), (b:Neuron {{name: '{2}', nucleus: '{1}'}}) WITH "
      "shortestPath((a)-[:SYNAPSE*]->(b)) AS p1, shortestPath((b)-[:SYNAPSE*]->(a)) AS p2 WITH CASE WHEN p1 IS NOT "
      "NULL THEN p1 ELSE p2 END AS p WHERE p IS NOT NULL UNWIND relationships(p) AS rel RETURN {3}",
      cypher_quote(from), cypher_quote(nucleus), cypher_quote(to), kSynapseColumns));
  if (!reply) return std::unexpected(reply.error());
  auto synapses = falkor::rows_to_synapses(*reply);
  // No rows covers both an unknown neuron and two neurons without a directed route; either way the
  // result is an empty optional, not an error.
  if (synapses.empty()) return std::optional<std::vector<Synapse>>{};
  return std::optional<std::vector<Synapse>>(std::move(synapses));
}

base::Result<std::uint32_t> FalkorGraphStore::add_reinforcement(const std::string& nucleus,
                                                                const std::string& memory_id,
                                                                const std::string& action,
                                                                const std::string& text) const {
  std::string id = cypher_quote(memory_id), n = cypher_quote(nucleus);
  std::lock_guard hold(count_then_write_mutex_);
  auto count =
      run_query(fmt::format("MATCH (r:Reinforcement {{memory_id: '{}', nucleus: '{}'}}) RETURN count(r)", id, n));
  if (!count) return std::unexpected(count.error());
  // Numbering starts at 1: with two reinforcements stored, the next gets 3. The count covers
  // Reinforcement nodes by memory_id, and delete_engrams removes only Engram nodes, so an engram
  // stored again under the same id continues the old numbering.
  std::int64_t seq = non_negative(falkor::scalar(*count)) + 1;
  // CREATE runs once per matched engram. Without a match nothing is created and no row returns,
  // which leads to the "not found in scope" error below.
  auto created = run_query(fmt::format(
      "MATCH (e:Engram {{id: '{0}', nucleus: '{1}'}}) CREATE (r:Reinforcement {{ memory_id: '{0}', nucleus: '{1}', "
      "seq: {2}, action: '{3}', text: '{4}', at: '{5}' }})-[:REINFORCES]->(e) RETURN r.seq",
      id, n, seq, cypher_quote(action), cypher_quote(text), cypher_quote(now_text())));
  if (!created) return std::unexpected(created.error());
  auto rows = falkor::parse_rows(*created);
  if (rows && !rows->empty() && !rows->front().empty()) {
    const auto& first = rows->front().front();
    if (first.kind == backend::ReplyValue::Kind::integer && first.integer != 0)
      return static_cast<std::uint32_t>(first.integer);
  }
  return base::fail("engram {} not found in scope", memory_id);
}

base::Result<std::vector<Reinforcement>> FalkorGraphStore::list_reinforcements(const std::string& nucleus,
                                                                               const std::string& memory_id) const {
  auto reply = run_query(fmt::format(
      "MATCH (r:Reinforcement {{memory_id: '{}', nucleus: '{}'}}) RETURN r.memory_id, r.seq, r.action, r.text, r.at "
      "ORDER BY r.seq ASC",
      cypher_quote(memory_id), cypher_quote(nucleus)));
  if (!reply) return std::unexpected(reply.error());
  auto rows = falkor::parse_rows(*reply);
  if (!rows) return std::unexpected(rows.error());
  std::vector<Reinforcement> out;
  for (const auto& row : *rows) {
    // The five columns are read by position, in the order of the RETURN above.
    if (row.size() < 5) continue;
    out.push_back({falkor::value_to_string(row[0]), static_cast<std::uint32_t>(falkor::value_to_i64(row[1])),
                   falkor::value_to_string(row[2]), falkor::value_to_string(row[3]), falkor::value_to_string(row[4])});
  }
  return out;
}

base::Result<std::size_t> FalkorGraphStore::upsert_skill_rec(const std::string& nucleus,
                                                             const std::vector<SkillRec>& records) const {
  if (records.empty()) return 0;
  std::string now = now_text();
  std::string n = cypher_quote(nucleus);
  for (const auto& record : records) {
    // NaN is handled first because std::clamp would let it through: its comparisons with both
    // bounds are false. 1.7 becomes 1 and -0.2 becomes 0.
    float weight = std::isnan(record.weight) ? 0.0F : std::clamp(record.weight, 0.0F, 1.0F);
    // The create and match branches set the same values, so the last record for a skill and stack
    // wins. An empty `at` takes the time read once before the loop, giving such records of one
    // call the same stamp.
    auto reply = run_query(fmt::format(
        "MERGE (st:Stack {{name: '{0}', nucleus: '{1}'}}) MERGE (sk:Skill {{name: '{2}', nucleus: '{1}'}}) ON CREATE "
        "SET sk.note = '{3}' ON MATCH SET sk.note = '{3}' MERGE (sk)-[r:RECOMMENDS_FOR {{nucleus: '{1}'}}]->(st) ON "
        "CREATE SET r.weight = {4}, r.at = '{5}' ON MATCH SET r.weight = {4}, r.at = '{5}'",
        cypher_quote(record.stack), n, cypher_quote(record.skill), cypher_quote(record.note),
        falkor::cypher_f32(weight), cypher_quote(record.at.empty() ? now : record.at)));
    if (!reply) return std::unexpected(reply.error());
  }
  // Counts the records handled, not distinct relations: the same pair given twice counts as 2.
  return records.size();
}

base::Result<std::vector<SkillRec>> FalkorGraphStore::recommend_skills(const std::string& nucleus,
                                                                       const std::string& stack,
                                                                       std::size_t top_k) const {
  // Best weight first; top_k is held to 1..200, so 0 still asks for one row.
  auto reply = run_query(fmt::format(
      "MATCH (sk:Skill {{nucleus: '{0}'}})-[r:RECOMMENDS_FOR {{nucleus: '{0}'}}]->(st:Stack {{name: '{1}', nucleus: "
      "'{0}'}}) RETURN st.name, sk.name, sk.note, r.weight, r.at ORDER BY r.weight DESC LIMIT {2}",
      cypher_quote(nucleus), cypher_quote(stack), std::clamp<std::size_t>(top_k, 1, 200)));
  if (!reply) return std::unexpected(reply.error());
  auto rows = falkor::parse_rows(*reply);
  if (!rows) return std::unexpected(rows.error());
  std::vector<SkillRec> out;
  for (const auto& row : *rows) {
    if (row.size() < 5) continue;
    out.push_back({falkor::value_to_string(row[0]), falkor::value_to_string(row[1]), falkor::value_to_string(row[2]),
                   falkor::value_to_f32(row[3]), falkor::value_to_string(row[4])});
  }
  return out;
}

}  // namespace graph_store
