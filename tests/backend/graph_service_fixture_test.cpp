// Every operation family of the shared fixture table through a Backend on
// the graph service. The fake service answers each read with what FalkorDB
// holds for the fixture graph, in its verbose reply form; every read the
// store sends must be one scripted here word for word, and every scripted
// read must be sent. The expected rows are the same the embedded store
// gives.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "backend/graph_service/graph_service_store.h"
#include "fixture_graph.h"
#include "support/graph_service_backend.h"
#include "support/graph_service_fake.h"

namespace graph_service_testing {
namespace {

using backend_testing::app_file;
using backend_testing::db_file;

// Rows of any width go under the single column name "c", so each scripted row has to list its
// cells in the order of the RETURN clause it answers.
ReplyValue rows(std::vector<std::vector<ReplyValue>> rows) { return rows_reply({"c"}, std::move(rows)); }
// A reply without rows, unlike count(0), which is one row holding zero. Lookups that find nothing
// use this one; count statements use the other.
ReplyValue none() { return rows({}); }
ReplyValue count(std::int64_t n) { return rows({{integer(n)}}); }
// Statements returning labels(n) get a list, even for a single label. Those returning labels(n)[0]
// get a plain string, so their rows use bulk() instead.
ReplyValue labels(std::string label) { return array({bulk(std::move(label))}); }
// Builds the list cell that collect(DISTINCT ...) yields, the last column of the note and insight
// rows.
ReplyValue names(std::vector<std::string> texts) {
  std::vector<ReplyValue> cells;
  for (auto& text : texts) cells.push_back(bulk(std::move(text)));
  return array(std::move(cells));
}

const char* const stamp = "2026-12-21T10:00:00+00:00";

// What the service holds once the fixture is written.
ReplyValue fixture_node_rows() {
  // Rows are built from the same fixture files that write_fixture sends, so a change to the
  // fixture reaches this reply by itself. They keep fixture order, file by file, to stand for
  // ORDER BY id(n).
  std::vector<std::vector<ReplyValue>> out;
  for (const auto& file : backend_testing::fixture_files())
    for (const auto& n : file.nodes)
      out.push_back({bulk(n.id), bulk(n.name), labels(n.node_type), bulk(n.file_path),
                     integer(static_cast<std::int64_t>(n.start_line)), integer(static_cast<std::int64_t>(n.end_line))});
  return rows(std::move(out));
}

// Serves two dump statements whose third column differs. The full dump has a row per edge ending
// in the relation name; the calls dump keeps only Calls edges and ends in the call line as an
// integer.
ReplyValue fixture_edge_rows(bool calls_only) {
  std::vector<std::vector<ReplyValue>> out;
  for (const auto& file : backend_testing::fixture_files())
    for (const auto& e : file.edges) {
      bool calls = e.relation == parser::EdgeRelation::Calls;
      if (calls_only && !calls) continue;
      ReplyValue last = calls_only ? integer(static_cast<std::int64_t>(e.call_line))
                                   : bulk(std::string(parser::edge_relation_name(e.relation)));
      out.push_back({bulk(e.source), bulk(e.target), last});
    }
  return rows(std::move(out));
}

// The name is spliced in as it stands, with no escaping, so a name with a quote must be passed
// already escaped. The same holds for the other statement builders below.
std::string callers_of(std::string_view name) {
  return fmt::format("MATCH (caller)-[:CALLS]->(callee) WHERE callee.name = '{}' RETURN caller.name", name);
}

// The rows scripted for this have seven cells: name, file, start line, start column, end line, end
// column and relation type. The type comes last and tells a call from a type use, as in the
// "USES_TYPE" row for Service.
std::string references_to(std::string_view name) {
  return fmt::format(
      "MATCH (caller)-[r:CALLS|USES_TYPE|REFERENCES]->(target) WHERE target.name = '{}' RETURN caller.name, "
      "caller.file_path, caller.start_line, caller.start_col, caller.end_line, caller.end_col, type(r)",
      name);
}

// Returns the whole label list, so the fourth cell is built with labels() and not bulk(). The role
// cell is nil for a symbol without a framework role.
std::string impact_target(std::string_view name) {
  return fmt::format(
      "MATCH (n) WHERE n.name = '{}' RETURN n.name, n.file_path, n.start_line, labels(n), n.framework_role LIMIT 1",
      name);
}

// The depth fills the first placeholder and the name the second, the reverse of the parameter
// order. HAS_METHOD is walked along with CALLS so that a class is affected through its methods:
// connect is called by query, query by handle, and Service owns handle, which puts Service at
// distance 3.
std::string impact_paths(std::string_view name, int depth) {
  return fmt::format(
      "MATCH path = (target)<-[:CALLS|HAS_METHOD*1..{}]-(affected) WHERE target.name = '{}' RETURN affected.name, "
      "affected.file_path, affected.start_line, labels(affected), affected.framework_role, length(path) as dist",
      depth, name);
}

// Function listings are paged by 1000, while the symbol listing uses 5000 and the node dump 2000.
// The page size is part of the compared text, so changing it in the store means changing it here.
std::string functions_of(std::string_view label) {
  return fmt::format(
      "MATCH (n:{}) RETURN n.id, n.name, n.file_path, n.start_line, n.end_line ORDER BY id(n) SKIP 0 LIMIT 1000",
      label);
}

// The id must arrive escaped: the C++ literal "no\\'such" becomes no\'such inside the quoted
// Cypher string. The doubled braces are how fmt writes a single one.
std::string symbol_meta(std::string_view escaped_id) {
  return fmt::format(
      "MATCH (n {{id: '{}'}}) RETURN n.name, labels(n)[0], n.file_path, n.start_line, n.signature LIMIT 1",
      escaped_id);
}

// A biography is found by entity and level together, so one symbol can hold a "function" text and
// a "file" text side by side.
std::string biography(std::string_view escaped_id, std::string_view level) {
  return fmt::format(
      "MATCH (b:Biography {{entity_id: '{}', level: '{}'}}) RETURN b.bio_text, b.bio_vector_json, b.bio_hash, "
      "b.bio_model, b.bio_updated_at LIMIT 1",
      escaped_id, level);
}

// Reads the fingerprint alone, without text or vector; it is a separate statement from biography()
// and has to be scripted separately.
std::string biography_hash(std::string_view escaped_id, std::string_view level) {
  return fmt::format("MATCH (b:Biography {{entity_id: '{}', level: '{}'}}) RETURN b.bio_hash LIMIT 1", escaped_id,
                     level);
}

// One term fills all three {0} slots. toLower is applied to the stored fields only, so the term
// has to be in lower case already to match. OPTIONAL MATCH keeps notes that are linked to nothing.
std::string knowledge_search(std::string_view term) {
  return fmt::format(
      "MATCH (k:KNOWLEDGE) WHERE toLower(k.subject) CONTAINS '{0}' OR toLower(k.note) CONTAINS '{0}' OR "
      "toLower(k.tags) CONTAINS '{0}' OPTIONAL MATCH (k)-[:ABOUT]->(linked) RETURN k.subject, k.note, k.tags, "
      "k.created_at, k.updated_at, collect(DISTINCT linked.name) ORDER BY k.updated_at DESC",
      term);
}

// The second match is there to collect every symbol the note is about; n alone would give back
// just the name that was asked for. The name comparison is case-sensitive, which is why "Handle"
// is scripted with no rows.
std::string knowledge_about(std::string_view name) {
  return fmt::format(
      "MATCH (k:KNOWLEDGE)-[:ABOUT]->(n) WHERE n.name = '{}' OPTIONAL MATCH (k)-[:ABOUT]->(other) RETURN k.subject, "
      "k.note, k.tags, k.created_at, k.updated_at, collect(DISTINCT other.name)",
      name);
}

// An insight counts as already stored only when source hash, subject and object all agree. The
// reply is a count, so "not there" is a row with 0 and not an empty reply.
std::string insight_duplicate(std::string_view hash, std::string_view subject, std::string_view object) {
  return fmt::format("MATCH (i:INSIGHT {{source_hash: '{}', subject: '{}', object: '{}'}}) RETURN count(i)", hash,
                     subject, object);
}

// Only tier 1 insights can be recalled, and the highest confidence comes first. The linked names
// are collected through a second match, as for notes.
std::string recall(std::string_view name) {
  return fmt::format(
      "MATCH (i:INSIGHT)-[:ABOUT]->(n) WHERE n.name = '{}' AND i.tier = 1 OPTIONAL MATCH (i)-[:ABOUT]->(other) RETURN "
      "i.id, i.subject, i.predicate, i.object, i.confidence, i.tier, i.recall_count, i.source_hash, i.created_at, "
      "collect(DISTINCT other.name) ORDER BY i.confidence DESC",
      name);
}

// Ten cells in the order of the recall statement. Confidence is sent as the text "0.9", so the
// store has to parse it into a number. Only the recall count varies between the replies.
std::vector<ReplyValue> recall_row(std::int64_t recall_count) {
  return {bulk("insight_main_retry_logic"), bulk("main"), bulk("uses"), bulk("retry logic"), bulk("0.9"),
          integer(1), integer(recall_count), bulk("h1"), bulk(stamp), names({"main"})};
}

// Both time cells hold the same stamp, and the linked name becomes a one-element list.
std::vector<ReplyValue> note_row(std::string subject, std::string note, std::string tags, std::string linked) {
  return {bulk(std::move(subject)), bulk(std::move(note)), bulk(std::move(tags)), bulk(stamp), bulk(stamp),
          names({std::move(linked)})};
}

// The keys must equal the family names in operation_cases(), since the test looks scripts up by
// that text. The values are functions, so a script's replies are built only when its family runs.
std::map<std::string, std::function<ScriptedReplies()>> scripts_by_family() {
  std::map<std::string, std::function<ScriptedReplies()>> scripts;

  scripts["dumps and counts"] = [] {
    ScriptedReplies s;
    s.on("MATCH (n) RETURN n.id, n.name, labels(n), n.file_path, n.start_line, n.end_line ORDER BY id(n) SKIP 0 "
         "LIMIT 2000",
         {fixture_node_rows()});
    s.on("MATCH (a)-[r]->(b) RETURN a.id, b.id, type(r) ORDER BY id(r) SKIP 0 LIMIT 5000", {fixture_edge_rows(false)});
    s.on("MATCH (a)-[r:CALLS]->(b) RETURN a.id, b.id, coalesce(r.call_line, 0) ORDER BY id(r) SKIP 0 LIMIT 5000",
         {fixture_edge_rows(true)});
    // Seven nodes are the two files plus the five symbols Service, handle, main, query and
    // connect. These totals are literals, so they need updating by hand when the fixture grows,
    // unlike the dump rows above.
    s.on("MATCH (n) RETURN count(n) as count", {count(7)});
    s.on("MATCH ()-[r]->() RETURN count(r) as count", {count(9)});
    s.on("MATCH (n:FILE) RETURN DISTINCT n.file_path", {rows({{bulk(app_file)}, {bulk(db_file)}})});
    return s;
  };

  scripts["call relations and references"] = [] {
    ScriptedReplies s;
    s.on("MATCH (caller)-[:CALLS]->(callee) WHERE caller.name = 'main' RETURN callee.name", {rows({{bulk("handle")}})});
    s.on(callers_of("query"), {rows({{bulk("handle")}})});
    s.on(callers_of("handle"), {rows({{bulk("main")}})});
    // Differs from the "query" read only in case and finds nothing, so names must reach the
    // service with their case untouched.
    s.on(callers_of("Query"), {none()});
    s.on("MATCH (caller)-[r:CALLS]->(callee) WHERE callee.name = 'query' RETURN caller.name, caller.file_path, "
         "caller.start_line, coalesce(r.call_line, 0)",
         {rows({{bulk("handle"), bulk(app_file), integer(3), integer(5)}})});
    s.on(references_to("Service"),
         {rows({{bulk("main"), bulk(app_file), integer(22), integer(0), integer(30), integer(1), bulk("USES_TYPE")}})});
    s.on(references_to("connect"),
         {rows({{bulk("query"), bulk(db_file), integer(1), integer(0), integer(5), integer(1), bulk("CALLS")}})});
    s.on(references_to("nothing"), {none()});
    return s;
  };

  scripts["impact"] = [] {
    ScriptedReplies s;
    s.on(impact_target("connect"), {rows({{bulk("connect"), bulk(db_file), integer(7), labels("FUNCTION"), nil()}})});
    // One row per path, in the order the service walks them.
    auto query_row = std::vector<ReplyValue>{bulk("query"), bulk(db_file), integer(1), labels("FUNCTION"), nil(),
                                             integer(1)};
    // Distances grow along the call chain: query 1, handle 2, then main and Service both 3, one by
    // calling handle and the other by owning it. Service is also the one row with a role that is
    // not nil.
    s.on(impact_paths("connect", 3),
         {rows({query_row,
                {bulk("handle"), bulk(app_file), integer(3), labels("METHOD"), nil(), integer(2)},
                {bulk("main"), bulk(app_file), integer(22), labels("FUNCTION"), nil(), integer(3)},
                {bulk("Service"), bulk(app_file), integer(2), labels("CLASS"), bulk("Service"), integer(3)}})});
    // With a depth of 1 only the direct caller is left, so the same row is used again.
    s.on(impact_paths("connect", 1), {rows({query_row})});
    s.on(impact_target("absent"), {none()});
    // The path read is scripted for a missing target too. As unused replies fail the test, the
    // store has to send it even after the target lookup came back empty.
    s.on(impact_paths("absent", 3), {none()});
    return s;
  };

  scripts["symbol listings"] = [] {
    ScriptedReplies s;
    s.on(functions_of("FUNCTION"), {rows({{bulk("app_fn_main"), bulk("main"), bulk(app_file), integer(22), integer(30)},
                                          {bulk("db_fn_query"), bulk("query"), bulk(db_file), integer(1), integer(5)},
                                          {bulk("db_fn_connect"), bulk("connect"), bulk(db_file), integer(7),
                                           integer(9)}})});
    s.on(functions_of("METHOD"),
         {rows({{bulk("app_method_handle"), bulk("handle"), bulk(app_file), integer(3), integer(10)}})});
    // The class row has nil for its signature, so the listing must accept symbols without one.
    s.on("MATCH (n) WHERE labels(n)[0] IN ['FUNCTION', 'METHOD', 'CLASS', 'STRUCT'] RETURN n.id, n.name, "
         "labels(n)[0], n.file_path, n.signature ORDER BY id(n) SKIP 0 LIMIT 5000",
         {rows({{bulk("db_fn_query"), bulk("query"), bulk("FUNCTION"), bulk(db_file), bulk("def query(sql)")},
                {bulk("db_fn_connect"), bulk("connect"), bulk("FUNCTION"), bulk(db_file), bulk("def connect()")},
                {bulk("app_class_Service"), bulk("Service"), bulk("CLASS"), bulk(app_file), nil()},
                {bulk("app_method_handle"), bulk("handle"), bulk("METHOD"), bulk(app_file),
                 bulk("def handle(self, req)")},
                {bulk("app_fn_main"), bulk("main"), bulk("FUNCTION"), bulk(app_file), bulk("def main()")}})});
    s.on(symbol_meta("app_fn_main"),
         {rows({{bulk("main"), bulk("FUNCTION"), bulk(app_file), integer(22), bulk("def main()")}})});
    s.on(symbol_meta("no\\'such"), {none()});
    return s;
  };

  scripts["embeddings"] = [] {
    ScriptedReplies s;
    // Two replies for one statement stand for two reads of the same count, 2 at first and 0 later,
    // when no vectors are left for m1.
    s.on("MATCH (e:Embedding {model: 'm1'}) RETURN count(e)", {count(2), count(0)});
    s.on("MATCH (e:Embedding {model: 'm3'}) RETURN count(e)", {count(0)});
    // Vectors travel as JSON text and have to be parsed back into floats; the two here differ in
    // length, one element against two.
    s.on("MATCH (e:Embedding {model: 'm1'}) RETURN e.symbol_id, e.vector_json",
         {rows({{bulk("db_fn_query"), bulk("[0.25]")}, {bulk("app_fn_main"), bulk("[1,2.5]")}})});
    s.on("MATCH (e:Embedding {symbol_id: 'app_fn_main', model: 'm1'}) RETURN e.hash LIMIT 1", {rows({{bulk("e1")}})});
    // The same symbol under another model has no fingerprint, so a vector from m1 must not count
    // as current for m2.
    s.on("MATCH (e:Embedding {symbol_id: 'app_fn_main', model: 'm2'}) RETURN e.hash LIMIT 1", {none()});
    return s;
  };

  scripts["biographies"] = [] {
    ScriptedReplies s;
    s.on(biography("app_fn_main", "function"),
         {rows({{bulk("Entry point"), bulk("[0.5,-1,2]"), bulk("h1"), bulk("model"), bulk(stamp)}})});
    // The file-level hash is read twice and changes from h2 to h3 in between, so the second read
    // must see the newer value.
    s.on(biography_hash("app_fn_main", "file"), {rows({{bulk("h2")}}), rows({{bulk("h3")}})});
    s.on(biography("it\\'s", "function"), {none()});
    s.on(biography_hash("it\\'s", "function"), {none()});
    return s;
  };

  scripts["knowledge notes"] = [] {
    ScriptedReplies s;
    // These statements belong to saving a note. Only their beginnings are matched, so the rest of
    // their text is not compared, and they do not count as unscripted reads.
    s.ignore_reads_starting_with("MERGE (k:KNOWLEDGE {subject: ");
    s.ignore_reads_starting_with("MATCH (k:KNOWLEDGE {subject: 'Retry policy'}) WHERE k.created_at IS NULL");
    s.ignore_reads_starting_with("MATCH (k:KNOWLEDGE {subject: 'Naming'}) WHERE k.created_at IS NULL");
    // The count stays at 1 between the first two reads. MERGE on the subject reuses an existing
    // note, so only a new subject raises the count to 2.
    s.on("MATCH (k:KNOWLEDGE) RETURN count(k)", {count(1), count(1), count(2)});
    // Both rows carry the same stamp, so their order is simply the one written here, Naming first,
    // and not the result of a sort by time.
    ReplyValue both = rows({note_row("Naming", "Handlers end in _handler", "style", "handle"),
                            note_row("Retry policy", "Calls to the db retry twice", "db", "query")});
    s.on("MATCH (k:KNOWLEDGE) OPTIONAL MATCH (k)-[:ABOUT]->(linked) RETURN k.subject, k.note, k.tags, k.created_at, "
         "k.updated_at, collect(DISTINCT linked.name) ORDER BY k.updated_at DESC",
         {both});
    s.on(knowledge_search("twice"), {rows({note_row("Retry policy", "Calls to the db retry twice", "db", "query")})});
    s.on(knowledge_search(""), {both});
    s.on(knowledge_search("absent"), {none()});
    s.on(knowledge_about("handle"), {rows({note_row("Naming", "Handlers end in _handler", "style", "handle")})});
    s.on(knowledge_about("Handle"), {none()});
    return s;
  };

  scripts["insights"] = [] {
    ScriptedReplies s;
    // The same check is answered 0 and then 1: the first time the insight is new, the second time
    // it is already there and must be treated as a duplicate.
    s.on(insight_duplicate("h1", "main", "retry logic"), {count(0), count(1)});
    s.on(insight_duplicate("h2", "Service", "handle"), {count(0)});
    s.on(insight_duplicate("h3", "x", "y"), {count(0)});
    s.on("MATCH (i:INSIGHT {tier: 1}) RETURN count(i)", {count(1)});
    // The tier 2 count falls from 1 to 0, in step with the total below, which goes from 1 + 1 = 2
    // to 1 + 0 = 1.
    s.on("MATCH (i:INSIGHT {tier: 2}) RETURN count(i)", {count(1), count(0)});
    // DISTINCT keeps an insight linked to several symbols from being counted once per link.
    s.on("MATCH (i:INSIGHT)-[:ABOUT]->() RETURN count(DISTINCT i)", {count(1)});
    // The recall count is 0 in the first reply and 1 in the second, so a recall shows the count as
    // it was before that recall was added.
    s.on(recall("main"), {rows({recall_row(0)}), rows({recall_row(1)})});
    s.on(recall("handle"), {none()});
    s.on("MATCH (i:INSIGHT) RETURN count(i)", {count(2), count(1)});
    return s;
  };

  scripts["file graph writes"] = [] {
    ScriptedReplies s;
    // The counts start at 6 nodes and 6 edges, below the 7 and 9 of the untouched fixture, so the
    // first reading already follows a change made by the operation.
    s.on("MATCH (n) RETURN count(n) as count", {count(6), count(7), count(3)});
    s.on("MATCH ()-[r]->() RETURN count(r) as count", {count(6), count(6), count(3)});
    // The caller of handle is now run, where the untouched fixture has main; the lookup of
    // app_fn_main below finds nothing for the same reason.
    s.on(callers_of("handle"), {rows({{bulk("run")}})});
    s.on(callers_of("query"), {rows({{bulk("handle")}})});
    s.on(symbol_meta("app_fn_main"), {none()});
    s.on("MATCH (n:FILE) RETURN DISTINCT n.file_path", {rows({{bulk(db_file)}})});
    return s;
  };

  return scripts;
}

TEST(GraphServiceBackend, EveryOperationFamilyAnswersTheFixture) {
  auto scripts = scripts_by_family();
  for (const backend_testing::OperationCase& operation : backend_testing::operation_cases()) {
    SCOPED_TRACE(operation.family);
    auto script = scripts.find(operation.family);
    // An ASSERT leaves the whole test, so a family without a script also stops the families after
    // it. The EXPECT checks below let the loop go on.
    ASSERT_NE(script, scripts.end()) << "no scripted replies for this family";
    FakeGraphService fake;
    ScriptedReplies replies = script->second();
    // The replies are installed before the backend is made, so each statement sent through it,
    // fixture writes included, meets this family's script.
    fake.answer_with(replies.script());
    backend::Backend backend = service_backend(fake.port());
    ASSERT_TRUE(backend.is_graph_service());
    EXPECT_EQ(backend.embedded_store(), nullptr);
    backend_testing::write_fixture(backend);
    operation.check(backend);
    // The two checks work as a pair: this one catches a read whose text differs from the script,
    // the next one a scripted read that was never sent. A reworded statement in the store shows up
    // in both.
    EXPECT_EQ(replies.unscripted_reads(), std::vector<std::string>{});
    EXPECT_EQ(replies.unused(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace graph_service_testing
