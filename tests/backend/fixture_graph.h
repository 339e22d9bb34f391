// A small code graph of two files and the answers every graph store behind
// Backend must give for it, one entry per operation family. Any store is
// checked by writing the fixture through `write_fixture` on a fresh, empty
// Backend and running each entry of `operation_cases()`.
//
// The graph (names in brackets are framework roles):
//   ./src/db.py:  query -CALLS-> connect
//   ./src/app.py: Service [Service] -HAS_METHOD-> handle -CALLS-> query,
//                 main -CALLS-> handle, main -USES_TYPE-> Service
// plus a FILE node per file CONTAINS-ing its top-level symbols.
//
// Stores may deliver rows in any order, so lists are compared sorted.
// Where the two stores legitimately differ (call_line of all_edges, an
// impact entry's confidence and relation, time stamps) the cases compare
// only what both must agree on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "backend/backend.h"

namespace backend_testing {

using backend::Backend;

// Columns are fixed at 0 and 1, so cases that compare a whole span, such as the reference sites,
// can write those two numbers down. A node given no signature or role carries nullopt, not an
// empty text.
inline parser::CodeNode fixture_node(std::string id, std::string name, std::string type, std::string file,
                                     std::uint64_t start, std::uint64_t end,
                                     std::optional<std::string> signature = std::nullopt,
                                     std::optional<std::string> role = std::nullopt) {
  parser::CodeNode n;
  n.id = std::move(id);
  n.name = std::move(name);
  n.node_type = std::move(type);
  n.file_path = std::move(file);
  n.start_line = start;
  n.end_line = end;
  n.start_col = 0;
  n.end_col = 1;
  n.signature = std::move(signature);
  n.framework_role = std::move(role);
  return n;
}

// Edges other than calls are built here with call_line 0 and no target_name. The relation goes in
// as an enum, while the expected rows hold its text form: Calls is read back as "CALLS".
inline parser::CodeEdge fixture_edge(std::string source, std::string target, parser::EdgeRelation relation,
                                     std::uint64_t call_line = 0,
                                     std::optional<std::string> target_name = std::nullopt) {
  parser::CodeEdge e;
  e.source = std::move(source);
  e.target = std::move(target);
  e.relation = relation;
  e.call_line = call_line;
  e.target_name = std::move(target_name);
  return e;
}

// The same constants serve the written nodes and the expected rows, so a store has to hand paths
// back unchanged, leading "./" included.
inline constexpr const char* app_file = "./src/app.py";
inline constexpr const char* db_file = "./src/db.py";

// In write order: db.py first, so the cross-file call from app.py finds
// its target on a store that links only existing nodes.
inline std::vector<graph::FileGraph> fixture_files() {
  using parser::EdgeRelation;
  // Three nodes and three edges. Both ends of these edges lie in this file, so the file can be
  // written to an empty store on its own.
  graph::FileGraph db{db_file,
                      {fixture_node("file_db", "db.py", "FILE", db_file, 0, 12),
                       fixture_node("db_fn_query", "query", "FUNCTION", db_file, 1, 5, "def query(sql)"),
                       fixture_node("db_fn_connect", "connect", "FUNCTION", db_file, 7, 9, "def connect()")},
                      {fixture_edge("file_db", "db_fn_query", EdgeRelation::Contains),
                       fixture_edge("file_db", "db_fn_connect", EdgeRelation::Contains),
                       fixture_edge("db_fn_query", "db_fn_connect", EdgeRelation::Calls, 3, "connect")}};
  // Four nodes and six edges. The method handle hangs only from Service, since file_app contains
  // just the top-level symbols. The call texts "db.query" and "Service.handle" are qualified, yet
  // the cases look callers up by the plain names "query" and "handle".
  graph::FileGraph app{
      app_file,
      {fixture_node("file_app", "app.py", "FILE", app_file, 0, 40),
       fixture_node("app_class_Service", "Service", "CLASS", app_file, 2, 20, std::nullopt, "Service"),
       fixture_node("app_method_handle", "handle", "METHOD", app_file, 3, 10, "def handle(self, req)"),
       fixture_node("app_fn_main", "main", "FUNCTION", app_file, 22, 30, "def main()")},
      {fixture_edge("file_app", "app_class_Service", EdgeRelation::Contains),
       fixture_edge("file_app", "app_fn_main", EdgeRelation::Contains),
       fixture_edge("app_class_Service", "app_method_handle", EdgeRelation::HasMethod),
       fixture_edge("app_method_handle", "db_fn_query", EdgeRelation::Calls, 5, "db.query"),
       fixture_edge("app_fn_main", "app_method_handle", EdgeRelation::Calls, 25, "Service.handle"),
       fixture_edge("app_fn_main", "app_class_Service", EdgeRelation::UsesType)}};
  return {db, app};
}

// The function returns void because ASSERT_TRUE needs it. A failed write leaves only this
// function, so a caller that must stop there has to check for the fatal failure itself.
inline void write_fixture(const Backend& backend) {
  for (const graph::FileGraph& file : fixture_files()) {
    auto written = backend.replace_file_graph(file);
    ASSERT_TRUE(written) << written.error().one_line();
  }
}

// ---- Expected rows ----

inline const std::vector<backend::NodeRow> expected_nodes = {
    {"app_class_Service", "Service", "CLASS", app_file, 2, 20},
    {"app_fn_main", "main", "FUNCTION", app_file, 22, 30},
    {"app_method_handle", "handle", "METHOD", app_file, 3, 10},
    {"db_fn_connect", "connect", "FUNCTION", db_file, 7, 9},
    {"db_fn_query", "query", "FUNCTION", db_file, 1, 5},
    {"file_app", "app.py", "FILE", app_file, 0, 40},
    {"file_db", "db.py", "FILE", db_file, 0, 12},
};

// (source, target, relation); the stores differ in all_edges' call_line.
using EdgeKey = std::tuple<std::string, std::string, std::string>;
// Keep these rows in ascending tuple order. The dump case sorts only the edges it read and
// compares them with this list as it stands, so a row added out of place fails on a correct store.
inline const std::vector<EdgeKey> expected_edges = {
    {"app_class_Service", "app_method_handle", "HAS_METHOD"},
    {"app_fn_main", "app_class_Service", "USES_TYPE"},
    {"app_fn_main", "app_method_handle", "CALLS"},
    {"app_method_handle", "db_fn_query", "CALLS"},
    {"db_fn_query", "db_fn_connect", "CALLS"},
    {"file_app", "app_class_Service", "CONTAINS"},
    {"file_app", "app_fn_main", "CONTAINS"},
    {"file_db", "db_fn_connect", "CONTAINS"},
    {"file_db", "db_fn_query", "CONTAINS"},
};

// The three CALLS edges out of the nine. Main's USES_TYPE edge to Service is not among them, and
// here, unlike in EdgeKey, the call line is part of the comparison.
inline const std::vector<backend::CallEdgeRow> expected_call_edges = {
    {"app_fn_main", "app_method_handle", 25},
    {"app_method_handle", "db_fn_query", 5},
    {"db_fn_query", "db_fn_connect", 3},
};

// Nodes, then edges: 3 + 4 nodes and 3 + 6 edges from db.py and app.py. A change to
// fixture_files() has to be carried over here and into the row lists.
inline const backend::GraphCounts expected_counts = {7, 9};
// Must stay sorted, because only the paths read from the store go through sorted_texts.
inline const std::vector<std::string> expected_file_paths = {app_file, db_file};

// Functions and methods both count here. The class and the two FILE nodes do not, which leaves
// four of the seven nodes.
inline const std::vector<backend::FunctionRow> expected_functions = {
    {"app_fn_main", "main", app_file, 22, 30},
    {"app_method_handle", "handle", app_file, 3, 10},
    {"db_fn_connect", "connect", db_file, 7, 9},
    {"db_fn_query", "query", db_file, 1, 5},
};

// The five nodes that are not files. Service was written without a signature and is expected with
// an empty text in its place.
inline const std::vector<backend::SymbolRow> expected_symbols = {
    {"app_class_Service", "Service", "CLASS", app_file, ""},
    {"app_fn_main", "main", "FUNCTION", app_file, "def main()"},
    {"app_method_handle", "handle", "METHOD", app_file, "def handle(self, req)"},
    {"db_fn_connect", "connect", "FUNCTION", db_file, "def connect()"},
    {"db_fn_query", "query", "FUNCTION", db_file, "def query(sql)"},
};

// impact("connect", 3): the entries both stores agree on, highest score
// first: (name, file, start line, label, role, distance, score, severity).
using ImpactKey = std::tuple<std::string, std::string, std::int64_t, std::string, std::optional<std::string>,
                             std::uint32_t, std::uint32_t, std::string>;
// Distances count steps back from connect: query calls it (1), handle calls query (2), then main
// calls handle and Service owns it by HAS_METHOD (both 3). Score, not distance, sets the order, so
// Service with 40 stands before the nearer handle with 35. No two scores are equal, so the order
// is fixed without a rule for ties.
inline const std::vector<ImpactKey> expected_impact_of_connect = {
    {"query", db_file, 1, "FUNCTION", std::nullopt, 1, 50, "MEDIUM"},
    {"Service", app_file, 2, "CLASS", "Service", 3, 40, "MEDIUM"},
    {"handle", app_file, 3, "METHOD", std::nullopt, 2, 35, "LOW"},
    {"main", app_file, 22, "FUNCTION", std::nullopt, 3, 25, "LOW"},
};

// ---- Helpers ----

// Unwraps a result, failing the test with the error's text.
template <typename T>
T value_of(base::Result<T> result) {
  // EXPECT rather than ASSERT, as a function that returns a value cannot use the fatal form. The
  // error is read only when the check fails, since the streamed part is not evaluated otherwise.
  EXPECT_TRUE(result) << result.error().one_line();
  // The case runs on with an empty value after a failure. Even where it expects something empty,
  // the failure recorded above still fails the test, but T has to be default constructible.
  if (!result) return T{};
  return std::move(*result);
}

// One named check on a Backend that already holds the fixture. Several checks write, and some rely
// on starting numbers such as the first note giving 1, so they must not share a store.
struct OperationCase {
  std::string family;
  std::function<void(const Backend&)> check;
};

// The key functions turn rows into tuples, which brings equality and an order to sort by, with the
// id compared first. A field left out of the tuple is not checked.
inline auto node_key(const backend::NodeRow& r) {
  return std::make_tuple(r.id, r.name, r.node_type, r.file_path, r.start_line, r.end_line);
}
inline auto call_edge_key(const backend::CallEdgeRow& r) { return std::make_tuple(r.source, r.target, r.call_line); }
inline auto function_key(const backend::FunctionRow& r) {
  return std::make_tuple(r.id, r.name, r.file_path, r.start_line, r.end_line);
}
inline auto symbol_key(const backend::SymbolRow& r) {
  return std::make_tuple(r.id, r.name, r.node_type, r.file_path, r.signature);
}

// Sorting both sides this way makes delivery order irrelevant, but duplicates stay in: a store
// that returns a row twice fails the comparison.
template <typename T, typename F>
auto keys_of(const std::vector<T>& rows, F key) {
  // The call to front() stands inside decltype and is never run, so an empty list of rows is fine
  // and gives an empty list of keys.
  std::vector<decltype(key(rows.front()))> keys;
  for (const T& row : rows) keys.push_back(key(row));
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Takes its argument by value, so the caller's list keeps its order. Repeated texts are kept: a
// path reported once per node instead of once per file would show.
inline std::vector<std::string> sorted_texts(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Every operation family on the fixture graph (written before each case)
// and on side data the case writes itself.
inline std::vector<OperationCase> operation_cases() {
  std::vector<OperationCase> cases;

  cases.push_back({"dumps and counts", [](const Backend& b) {
    EXPECT_EQ(keys_of(value_of(b.all_nodes()), node_key), keys_of(expected_nodes, node_key));
    std::vector<EdgeKey> edges;
    for (const auto& e : value_of(b.all_edges())) edges.emplace_back(e.source, e.target, e.relation);
    std::sort(edges.begin(), edges.end());
    EXPECT_EQ(edges, expected_edges);
    EXPECT_EQ(keys_of(value_of(b.call_edges()), call_edge_key), keys_of(expected_call_edges, call_edge_key));
    EXPECT_EQ(value_of(b.counts()), expected_counts);
    EXPECT_EQ(sorted_texts(value_of(b.file_paths())), expected_file_paths);
  }});

  cases.push_back({"call relations and references", [](const Backend& b) {
    // Names go in and names come out, not ids. Main also points at Service, but by USES_TYPE,
    // which is not a call.
    EXPECT_EQ(value_of(b.callees_of("main")), std::vector<std::string>{"handle"});
    EXPECT_EQ(value_of(b.callers_of("query")), std::vector<std::string>{"handle"});
    EXPECT_EQ(sorted_texts(value_of(b.callers_of("handle"))), std::vector<std::string>{"main"});
    EXPECT_TRUE(value_of(b.callers_of("Query")).empty());  // names match exactly
    // The 3 is the line where the caller handle starts, the 5 the line of the call itself.
    EXPECT_EQ(value_of(b.callers_with_sites("query")),
              (std::vector<backend::CallSite>{{"handle", app_file, 3, 5}}));
    EXPECT_EQ(value_of(b.references_to("Service")),
              (std::vector<backend::ReferenceSite>{{"main", app_file, 22, 0, 30, 1, "USES_TYPE"}}));
    EXPECT_EQ(value_of(b.references_to("connect")),
              (std::vector<backend::ReferenceSite>{{"query", db_file, 1, 0, 5, 1, "CALLS"}}));
    // An unknown name is a successful, empty answer; an error would already fail in value_of.
    EXPECT_TRUE(value_of(b.references_to("nothing")).empty());
  }});

  cases.push_back({"impact", [](const Backend& b) {
    backend::ImpactResult result = value_of(b.impact("connect", 3));
    EXPECT_EQ(result.name, "connect");
    EXPECT_EQ(result.file_path, db_file);
    EXPECT_EQ(result.node_type, "FUNCTION");
    EXPECT_EQ(result.start_line, 7);
    std::vector<ImpactKey> entries;
    for (const auto& e : result.entries)
      entries.emplace_back(e.name, e.file_path, e.start_line, e.node_type, e.framework_role, e.distance, e.score,
                           e.risk);
    // Compared without sorting, unlike the listings, because the ranking is part of the answer.
    EXPECT_EQ(entries, expected_impact_of_connect);
    // The sum of the entries' scores: 50 + 40 + 35 + 25.
    EXPECT_EQ(result.total_score, 150u);

    // The second argument bounds the distance, so with 1 only the direct caller query remains.
    backend::ImpactResult shallow = value_of(b.impact("connect", 1));
    EXPECT_EQ(shallow.entries.size(), 1u);

    // A name not in the graph is echoed back with the other fields empty or zero, and is no error.
    backend::ImpactResult unknown = value_of(b.impact("absent", 3));
    EXPECT_EQ(unknown.name, "absent");
    EXPECT_TRUE(unknown.file_path.empty());
    EXPECT_TRUE(unknown.node_type.empty());
    EXPECT_TRUE(unknown.entries.empty());
    EXPECT_EQ(unknown.total_score, 0u);
  }});

  cases.push_back({"symbol listings", [](const Backend& b) {
    EXPECT_EQ(keys_of(value_of(b.list_functions()), function_key), keys_of(expected_functions, function_key));
    EXPECT_EQ(keys_of(value_of(b.list_symbols()), symbol_key), keys_of(expected_symbols, symbol_key));
    // Looked up by id, unlike the call queries above, which take names.
    EXPECT_EQ(value_of(b.symbol_meta("app_fn_main")),
              (backend::SymbolMeta{"main", "FUNCTION", app_file, 22, "def main()"}));
    // The quote has to be treated as plain text of the id: the lookup succeeds and finds nothing.
    EXPECT_EQ(value_of(b.symbol_meta("no'such")), std::nullopt);
  }});

  cases.push_back({"embeddings", [](const Backend& b) {
    // Vectors of different lengths, under two models, with values a float holds exactly, so the
    // comparison after loading can be plain equality.
    ASSERT_TRUE(b.upsert_embedding("app_fn_main", "m1", {1.0f, 2.5f}, "e1"));
    ASSERT_TRUE(b.upsert_embedding("db_fn_query", "m1", {0.25f}, "e2"));
    ASSERT_TRUE(b.upsert_embedding("db_fn_connect", "m2", {3.0f}, "e3"));
    EXPECT_EQ(value_of(b.embedding_count("m1")), 2);
    EXPECT_EQ(value_of(b.embedding_count("m3")), 0);
    auto loaded = value_of(b.load_embeddings("m1"));
    std::sort(loaded.begin(), loaded.end(), [](auto& x, auto& y) { return x.symbol_id < y.symbol_id; });
    EXPECT_EQ(loaded, (std::vector<backend::EmbeddingRow>{{"app_fn_main", {1.0f, 2.5f}}, {"db_fn_query", {0.25f}}}));
    EXPECT_EQ(value_of(b.get_embedding_hash("app_fn_main", "m1")), std::optional<std::string>("e1"));
    // The hash belongs to the pair of symbol and model: app_fn_main has one under m1 only,
    // although m2 holds a row for another symbol.
    EXPECT_EQ(value_of(b.get_embedding_hash("app_fn_main", "m2")), std::nullopt);
    ASSERT_TRUE(b.delete_all_embeddings());
    EXPECT_EQ(value_of(b.embedding_count("m1")), 0);
  }});

  cases.push_back({"biographies", [](const Backend& b) {
    ASSERT_TRUE(b.upsert_biography("app_fn_main", "function", "Entry point", {0.5f, -1.0f, 2.0f}, "h1", "model"));
    // A second level for the same entity is a separate entry beside the first, and an empty vector
    // is accepted.
    ASSERT_TRUE(b.upsert_biography("app_fn_main", "file", "The app", {}, "h2", "model"));
    auto bio = value_of(b.get_biography("app_fn_main", "function"));
    ASSERT_TRUE(bio);
    EXPECT_EQ(bio->entity_id, "app_fn_main");
    EXPECT_EQ(bio->level, "function");
    EXPECT_EQ(bio->bio_text, "Entry point");
    EXPECT_EQ(bio->bio_vector, (std::vector<float>{0.5f, -1.0f, 2.0f}));
    EXPECT_EQ(bio->bio_hash, "h1");
    EXPECT_EQ(bio->bio_model, "model");
    EXPECT_FALSE(bio->bio_updated_at.empty());
    EXPECT_EQ(value_of(b.get_biography_hash("app_fn_main", "file")), std::optional<std::string>("h2"));
    // Same entity and level as before, so this replaces the entry and the hash goes from h2 to h3.
    ASSERT_TRUE(b.upsert_biography("app_fn_main", "file", "The app, again", {}, "h3", "model"));
    EXPECT_EQ(value_of(b.get_biography_hash("app_fn_main", "file")), std::optional<std::string>("h3"));
    EXPECT_EQ(value_of(b.get_biography("it's", "function")), std::nullopt);
    EXPECT_EQ(value_of(b.get_biography_hash("it's", "function")), std::nullopt);
  }});

  cases.push_back({"knowledge notes", [](const Backend& b) {
    // The subject identifies a note. Saving "Retry policy" again gives 1 once more, while the new
    // subject "Naming" gives 2.
    EXPECT_EQ(value_of(b.save_knowledge("Retry policy", "Calls to the db retry", {"query"}, {"db", " ops "})), 1);
    EXPECT_EQ(value_of(b.save_knowledge("Retry policy", "Calls to the db retry twice", {"query"}, {"db"})), 1);
    EXPECT_EQ(value_of(b.save_knowledge("Naming", "Handlers end in _handler", {"handle"}, {"style"})), 2);
    auto notes = value_of(b.list_knowledge());
    std::sort(notes.begin(), notes.end(), [](auto& x, auto& y) { return x.subject < y.subject; });
    // Fatal, because the lines below index into the list. After the sort "Naming" is at 0 and
    // "Retry policy" at 1.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].subject, "Retry policy");
    EXPECT_EQ(notes[1].note, "Calls to the db retry twice");
    // The second save replaced the tags instead of merging them: "ops" from the first one is gone.
    EXPECT_EQ(notes[1].tags, std::vector<std::string>{"db"});
    EXPECT_EQ(notes[1].linked_names, std::vector<std::string>{"query"});
    EXPECT_FALSE(notes[1].updated_at.empty());

    // Search ignores case and looks into the note's text, where "twice" stands; the subject does
    // not contain it. An empty search text matches both notes.
    auto found = value_of(b.search_knowledge("TWICE"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].subject, "Retry policy");
    EXPECT_EQ(value_of(b.search_knowledge("")).size(), 2u);
    EXPECT_TRUE(value_of(b.search_knowledge("absent")).empty());

    // Goes by the linked names and, unlike the search, matches case exactly, so "Handle" finds
    // nothing.
    auto about = value_of(b.knowledge_about("handle"));
    ASSERT_EQ(about.size(), 1u);
    EXPECT_EQ(about[0].subject, "Naming");
    EXPECT_TRUE(value_of(b.knowledge_about("Handle")).empty());
  }});

  cases.push_back({"insights", [](const Backend& b) {
    backend::SmeltTriple confident{"main", "uses", "retry logic", 0.9};
    EXPECT_TRUE(value_of(b.store_insight(confident, "h1")));
    EXPECT_FALSE(value_of(b.store_insight(confident, "h1")));  // duplicate
    // Confidence decides what becomes of an insight: 0.9 is stored in tier 1, 0.6 in tier 2, and
    // 0.49 is refused.
    EXPECT_TRUE(value_of(b.store_insight({"Service", "owns", "handle", 0.6}, "h2")));
    EXPECT_FALSE(value_of(b.store_insight({"x", "is", "y", 0.49}, "h3")));

    EXPECT_EQ(value_of(b.insight_stats()), (backend::InsightStats{1, 1, 1}));

    auto first = value_of(b.recall_insights("main"));
    ASSERT_EQ(first.size(), 1u);
    // Built from the subject and the object, with the blank turned into an underscore; the
    // predicate "uses" does not appear in it.
    EXPECT_EQ(first[0].id, "insight_main_retry_logic");
    EXPECT_EQ(first[0].subject, "main");
    EXPECT_EQ(first[0].predicate, "uses");
    EXPECT_EQ(first[0].object, "retry logic");
    EXPECT_DOUBLE_EQ(first[0].confidence, 0.9);
    EXPECT_EQ(first[0].tier, 1);
    // A recall returns the count as it stood before that recall: 0 the first time and 1 the
    // second. The recalls also have to come before the pruning below, which spares this insight
    // because of them.
    EXPECT_EQ(first[0].recall_count, 0);
    EXPECT_EQ(first[0].source_hash, "h1");
    EXPECT_EQ(first[0].linked_names, std::vector<std::string>{"main"});
    auto second = value_of(b.recall_insights("main"));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].recall_count, 1);
    EXPECT_TRUE(value_of(b.recall_insights("handle")).empty());  // tier 2 is not linked

    // The tier-2 insight was never recalled; the tier-1 one was.
    EXPECT_EQ(value_of(b.prune_insights(0.95, 30)), 1u);
    // Both confidences, 0.9 and 0.6, lie below the 0.95 given to the pruning, so confidence alone
    // would not have kept the tier-1 insight.
    EXPECT_EQ(value_of(b.insight_stats()), (backend::InsightStats{1, 0, 1}));
  }});

  cases.push_back({"file graph writes", [](const Backend& b) {
    using parser::EdgeRelation;
    // app.py rewritten: main gone, run added; db.py's nodes and the
    // cross-file call into it stay.
    graph::FileGraph app{app_file,
                         {fixture_node("file_app", "app.py", "FILE", app_file, 0, 40),
                          fixture_node("app_method_handle", "handle", "METHOD", app_file, 3, 10),
                          fixture_node("app_fn_run", "run", "FUNCTION", app_file, 12, 14)},
                         {fixture_edge("file_app", "app_fn_run", EdgeRelation::Contains),
                          fixture_edge("app_fn_run", "app_method_handle", EdgeRelation::Calls, 13, "handle"),
                          fixture_edge("app_method_handle", "db_fn_query", EdgeRelation::Calls, 5, "db.query")}};
    // Three nodes of db.py plus the three written here make 6. The edges are db.py's three plus
    // these three, as the six app.py had before are replaced.
    ASSERT_TRUE(b.replace_file_graph(app));
    EXPECT_EQ(value_of(b.counts()), (backend::GraphCounts{6, 6}));
    EXPECT_EQ(value_of(b.callers_of("handle")), std::vector<std::string>{"run"});
    EXPECT_EQ(value_of(b.callers_of("query")), std::vector<std::string>{"handle"});
    EXPECT_EQ(value_of(b.symbol_meta("app_fn_main")), std::nullopt);

    // put_graph adds without removing, and writing it twice changes nothing.
    graph::FileGraph extra{app_file, {fixture_node("app_fn_extra", "extra", "FUNCTION", app_file, 50, 52)}, {}};
    ASSERT_TRUE(b.put_graph(extra));
    ASSERT_TRUE(b.put_graph(extra));
    // One node more than after the rewrite and no new edge: the nodes of app.py that extra does
    // not list are still there.
    EXPECT_EQ(value_of(b.counts()), (backend::GraphCounts{7, 6}));

    // Takes app.py's four nodes and their three edges, the call into db.py among them, and leaves
    // db.py's own three nodes and three edges.
    ASSERT_TRUE(b.delete_file(app_file));
    EXPECT_EQ(sorted_texts(value_of(b.file_paths())), std::vector<std::string>{db_file});
    EXPECT_EQ(value_of(b.counts()), (backend::GraphCounts{3, 3}));
  }});

  return cases;
}

}  // namespace backend_testing
