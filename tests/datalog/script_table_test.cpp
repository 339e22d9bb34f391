// The engine on a small code graph: one fixture, one table of scripts with
// their expected rows or error, run on a file database and an in-memory one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datalog/database.h"
#include "support/temp_dir.h"

namespace {

using datalog::Database;
using datalog::Mode;
using datalog::Params;
using datalog::Value;

// Columns before `=>` form the key, so an edge is identified by source, target and relation
// together. Most scripts are wrapped in braces and the last is not, which exercises both forms.
// The table case "relations listing" expects six relations, so adding one here means changing that
// number.
const char* kSchema[] = {
    R"({:create cg_meta {
                key: String =>
                value: Int default 0,
                str_value: String default '',
            }})",
    R"({:create code_node {
                id: String =>
                name: String,
                node_type: String,
                file_path: String,
                start_line: Int default 0,
                end_line: Int default 0,
                start_col: Int default 0,
                end_col: Int default 0,
                signature: String default '',
                return_type: String default '',
                framework_role: String default '',
            }})",
    R"({:create code_edge {
                source: String,
                target: String,
                relation: String,
                =>
                target_name: String default '',
                call_line: Int default 0,
                tier: String default 'certain',
                confidence: Float default 1.0,
                extractor: String default '',
            }})",
    R"({:create insight {id: String => subject: String, predicate: String, object: String, confidence: Float default 0.0, tier: Int default 2, recall_count: Int default 0, source_hash: String default '', created_at: String default '',}})",
    R"({:create embedding {symbol_id: String => model: String, dim: Int, hash: String, vector: Bytes, updated_at: String,}})",
    ":create sm_node {id: String => kind: String, text: String, ts: Int, weight: Int}",
};

// Seven nodes: two `parse` functions in two files, a class, a memory note,
// helpers; edges include an orphan (source gone) and a `call_` placeholder.
void load_fixture(Database& db) {
  // The ASSERTs need a function returning void, and a failure leaves the rest of the fixture
  // unloaded.
  for (const char* script : kSchema) ASSERT_TRUE(db.run_script(script)) << script;
  // Cells are matched to these headers by position, so the order here must agree with the rows the
  // `node` lambda builds.
  std::vector<std::string> node_headers = {"id", "name", "node_type", "file_path", "start_line", "end_line",
                                           "start_col", "end_col", "signature", "return_type", "framework_role"};
  auto node = [](const char* id, const char* name, const char* type, const char* file, int line,
                 const char* role = "") {
    return datalog::Row{Value(id), Value(name), Value(type), Value(file), Value(line), Value(line + 5),
                        Value(0), Value(0), Value(std::string("sig ") + name), Value(""), Value(role)};
  };
  ASSERT_TRUE(db.import_rows("code_node", node_headers,
                             {node("a.rs::parse", "parse", "FUNCTION", "a.rs", 1),
                              node("b.rs::parse", "parse", "FUNCTION", "b.rs", 10),
                              node("a.rs::main", "main", "FUNCTION", "a.rs", 20, "entry"),
                              node("b.rs::Parser", "Parser", "CLASS", "b.rs", 30),
                              node("b.rs::Parser::run", "run", "METHOD", "b.rs", 40),
                              node("mem:1", "note", "MEMORY", "", 0),
                              node("c.rs::helper", "helper", "FUNCTION", "c.rs", 5)}));
  // The tier, confidence and extractor columns are left out, so every fixture edge gets its
  // defaults.
  std::vector<std::string> edge_headers = {"source", "target", "relation", "target_name", "call_line"};
  auto edge = [](const char* s, const char* t, const char* r, const char* name, int line) {
    return datalog::Row{Value(s), Value(t), Value(r), Value(name), Value(line)};
  };
  // Other tests depend on the tallies of these ten edges: seven are CALLS, with call lines from 3
  // to 42, and six have the target name "parse". Adding or changing an edge shifts the expected
  // counts in the script table and in the removal tests.
  ASSERT_TRUE(db.import_rows("code_edge", edge_headers,
                             {edge("a.rs::main", "a.rs::parse", "CALLS", "parse", 21),
                              edge("a.rs::main", "b.rs::parse", "CALLS", "parse", 22),
                              edge("b.rs::Parser::run", "b.rs::parse", "CALLS", "parse", 41),
                              edge("b.rs::Parser::run", "c.rs::helper", "CALLS", "helper", 42),
                              edge("c.rs::helper", "b.rs::parse", "CALLS", "parse", 6),
                              edge("b.rs::Parser", "b.rs::Parser::run", "HAS_METHOD", "run", 0),
                              edge("b.rs::Parser", "b.rs::parse", "USES_TYPE", "parse", 0),
                              edge("mem:1", "a.rs::parse", "ABOUT", "", 0),
                              edge("gone::x", "a.rs::parse", "CALLS", "parse", 3),
                              edge("a.rs::main", "call_lookup", "CALLS", "lookup", 23)}));
}

// `error` defaults to an empty string and not to null, because the runner reads its first
// character to choose between comparing rows and searching the message. The mode defaults to
// read-only; a case that tests an error lying behind the read-only refusal has to ask for Mutable.
struct Case {
  const char* name;
  const char* script;
  std::vector<std::vector<Value>> rows;  // expected rows when error is empty
  const char* error = "";                // expected substring of the error
  Mode mode = Mode::ReadOnly;
};

// Expected rows stand in the order the engine returns them, since the runner compares by index.
// Without `:order` they are sorted by the head's columns, with strings in byte order: "Parser"
// comes before "helper" because capitals sort first.
std::vector<Case> cases() {
  using R = std::vector<std::vector<Value>>;
  return {
      {"distinct callers", R"(?[caller_name] := *code_node{id: target_id, name: "parse"}, *code_edge{source: source_id, target: target_id, relation}, relation = 'CALLS', *code_node{id: source_id, name: caller_name})",
       R{{"helper"}, {"main"}, {"run"}}},
      {"count nodes", "?[count(id)] := *code_node{id}", R{{7}}},
      {"count edges equals rows", "?[count(source)] := *code_edge{source, target, relation}", R{{10}}},
      {"count over whole rows keeps repeated values", "?[count(file_path)] := *code_node{id, file_path}", R{{7}}},
      {"count without the key sees each value once", "?[count(file_path)] := *code_node{file_path}", R{{4}}},
      {"three-way or", R"(?[caller_name, rel] := *code_node{id: target_id, name: target_name}, target_name = "parse", *code_edge{source: caller_id, target: target_id, relation: rel}, (rel = 'CALLS' or rel = 'USES_TYPE' or rel = 'REFERENCES'), *code_node{id: caller_id, name: caller_name})",
       R{{"Parser", "USES_TYPE"}, {"helper", "CALLS"}, {"main", "CALLS"}, {"run", "CALLS"}}},
      {"in list", R"(?[id] := *code_node{id, node_type}, node_type in ["CLASS", "METHOD"])",
       R{{"b.rs::Parser"}, {"b.rs::Parser::run"}}},
      {"is_in", R"(?[id, file_path] := *code_node{id, file_path}, is_in(id, ["a.rs::main", "nope", "c.rs::helper"]))",
       R{{"a.rs::main", "a.rs"}, {"c.rs::helper", "c.rs"}}},
      {"starts_with", "?[source, target] := *code_edge{source, target, relation}, relation = 'CALLS', starts_with(target, 'call_')",
       R{{"a.rs::main", "call_lookup"}}},
      {"orphan edges by not", "?[source, target] := *code_edge{source, target, relation}, not *code_node{id: source}",
       R{{"gone::x", "a.rs::parse"}}},
      {"not with constant", R"(?[id] := *code_node{id, node_type: "FUNCTION"}, not *code_edge{source: id, relation: "CALLS"})",
       R{{"a.rs::parse"}, {"b.rs::parse"}}},
      {"cross-file pairs collapse", "?[source_file, target_file] := *code_edge{source: src_id, target: tgt_id, relation}, relation = 'CALLS', *code_node{id: src_id, file_path: source_file}, *code_node{id: tgt_id, file_path: target_file}, source_file != target_file",
       R{{"a.rs", "b.rs"}, {"b.rs", "c.rs"}, {"c.rs", "b.rs"}}},
      {"order desc limit offset", "?[name, start_line] := *code_node{name, start_line, node_type: 'FUNCTION'} :order -start_line :limit 2 :offset 1",
       R{{"parse", 10}, {"helper", 5}}},
      {"constant in binding", R"(?[mid, text] := *code_node{id: target_id, name: "parse"}, *code_edge{source: mid, target: target_id, relation: "ABOUT"}, *code_node{id: mid, signature: text, node_type: "MEMORY"})",
       R{{"mem:1", "sig note"}}},
      {"probe with limit", "?[id] := *code_node{id}\n:limit 1", R{{"a.rs::main"}}},
      {"count on empty relation", "?[count(id)] := *insight{id}", R{{0}}},
      {"count on missing relation", "?[count(id)] := *nothing{id}", {}, "Stored relation 'nothing' not found"},
      {"unknown column", "?[x] := *code_node{x}", {}, "has no column 'x'"},
      {"unknown function", "?[id] := *code_node{id}, frobnicate(id)", {}, "Unknown function 'frobnicate'"},
      {"unbound head variable", "?[y] := *code_node{id}", {}, "Variable 'y' in the head"},
      {"syntax error position", "?[id] := *code_node{id", {}, "Syntax error at 22. expected '}'"},
      {"or between atoms", "?[id] := (*code_node{id} or *code_edge{source: id})", {},
       "Syntax error at 10. expected an expression; 'or' joins only filters"},
      {"ensure refused", "?[key] <- [['k']] :ensure cg_meta {key}", {}, "Write operation :ensure is not supported",
       Mode::Mutable},
      {"unicode lowercase", R"(?[l] := l = lowercase("ÄÖÜ ÉCOLE Σ"))", R{{"äöü école σ"}}},
      {"string escapes", R"(?[a, b] := a = "q\u0022\\x", b = 'it\'s\n')", R{{"q\"\\x", "it's\n"}}},
      {"recursion over a cycle",
       "reach[a, b] := *code_edge{source: a, target: b, relation: 'CALLS'}\n"
       "reach[a, c] := reach[a, b], *code_edge{source: b, target: c, relation: 'CALLS'}\n"
       "?[t] := reach['b.rs::Parser::run', t]",
       R{{"b.rs::parse"}, {"c.rs::helper"}}},
      {"positional atoms and wildcard", "?[s] := *code_edge[s, 'c.rs::helper', _]", R{{"b.rs::Parser::run"}}},
      {"aggregates", "?[relation, count(source), min(call_line), max(call_line)] := *code_edge{source, target, relation, call_line}",
       R{{"ABOUT", 1, 0, 0}, {"CALLS", 7, 3, 42}, {"HAS_METHOD", 1, 0, 0}, {"USES_TYPE", 1, 0, 0}}},
      {"unstratifiable", "p[a] := *code_node{id: a}, not q[a]\nq[a] := *code_node{id: a}, not p[a]\n?[a] := p[a]", {},
       "unstratifiable"},
      {"read-only refuses put", "?[key, value] <- [['k', 1]] :put cg_meta {key => value}", {},
       "Write operation :put on 'cg_meta' is not allowed in read-only mode"},
      {"read-only refuses update", "?[key, value] <- [['k', 1]] :update cg_meta {key => value}", {}, ":update"},
      {"read-only refuses remove", "::remove cg_meta", {}, "::remove"},
      {"create twice", ":create code_node {id: String}", {}, "Stored relation 'code_node' already exists",
       Mode::Mutable},
      {"missing required column", "?[model] <- [['m']] :put embedding {model}", {},
       "Key column 'symbol_id' of 'embedding' is missing", Mode::Mutable},
      {"missing value column", "?[symbol_id, model] <- [['s', 'm']] :put embedding {symbol_id => model}", {},
       "has no default", Mode::Mutable},
      {"wrong type into Int", "?[key, value] <- [['k', 'seven']] :put cg_meta {key => value}", {},
       "expects Int, got String", Mode::Mutable},
      {"missing parameter", "?[x] := *code_node{id: $sid, name: x}", {}, "Parameter $sid is not given"},
      {"relations listing", "::relations", {}},
  };
}

// The parameter selects the engine: true opens the in-memory database, false a file in the
// temporary directory. A new fixture is loaded for every test, so writes in one test are not seen
// by another.
class ScriptTable : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    auto db = Database::open(GetParam() ? "mem" : (dir_.path() / "graph.datalog").string());
    // A fatal failure here, or inside load_fixture, makes GoogleTest skip the test body, so no
    // test runs on a null or half-filled database.
    ASSERT_TRUE(db) << db.error().message();
    db_ = std::move(*db);
    load_fixture(*db_);
  }
  // Declared before `db_` on purpose of order: members are destroyed in reverse, so the database
  // closes before its directory object goes away.
  testing_support::TempDir dir_;
  std::unique_ptr<Database> db_;
};

TEST_P(ScriptTable, EveryCase) {
  // All cases share one database, which works only because none of them changes it: each case
  // either runs read-only or expects an error. A case with a successful write would alter the
  // counts that later cases expect, and belongs in a test of its own.
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto result = db_->run_script(c.script, {}, c.mode);
    // A nonempty error text means the script has to fail, and the expected rows are then ignored.
    if (*c.error) {
      ASSERT_FALSE(result) << "expected an error";
      EXPECT_NE(result.error().message().find(c.error), std::string::npos) << result.error().message();
      continue;
    }
    ASSERT_TRUE(result) << result.error().message();
    // This case is recognised by its name, so renaming it in the table would send it to the row
    // comparison with no expected rows. Only the number of relations is checked.
    if (std::string(c.name) == "relations listing") {
      EXPECT_EQ(result->rows.size(), 6u);
      continue;
    }
    // The sizes are asserted before the loops index into the result, so a short result fails the
    // test instead of being read past its end.
    ASSERT_EQ(result->rows.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      ASSERT_EQ(result->rows[i].size(), c.rows[i].size());
      for (std::size_t j = 0; j < c.rows[i].size(); ++j)
        EXPECT_EQ(result->rows[i][j], c.rows[i][j]) << "row " << i << " col " << j << ": "
                                                    << result->rows[i][j].to_text();
    }
  }
}

TEST_P(ScriptTable, HeadersAreHeadTexts) {
  auto result = db_->run_script("?[node_type, count(id)] := *code_node{id, node_type}");
  ASSERT_TRUE(result) << result.error().message();
  // A header is the text of the head entry, so an aggregate keeps its call form, `count(id)`.
  EXPECT_EQ(result->headers, (std::vector<std::string>{"node_type", "count(id)"}));
}

TEST_P(ScriptTable, WritesDefaultsUpdatesAndIncrements) {
  ASSERT_TRUE(db_->run_script(R"({?[source, target, relation, target_name, call_line] <- [["x", "y", "CALLS", "y", 0]] :put code_edge {source, target, relation => target_name, call_line}})"));
  // The write above named neither of these three columns, so they must come back with the schema's
  // defaults.
  auto edge = db_->run_script(R"(?[tier, confidence, extractor] := *code_edge{source: "x", tier, confidence, extractor})");
  ASSERT_TRUE(edge);
  ASSERT_EQ(edge->rows.size(), 1u);
  EXPECT_EQ(edge->rows[0][0], Value("certain"));
  // The type is checked as well as the presence of a value: the default 1.0 must not turn into an
  // Int.
  EXPECT_TRUE(edge->rows[0][1].is_float());
  EXPECT_EQ(edge->rows[0][2], Value(""));

  // An Int literal into a Float column, then the recall increment.
  ASSERT_TRUE(db_->run_script(R"({?[id, subject, predicate, object, confidence, tier, recall_count, source_hash, created_at] <- [["i1", "s", "p", "o", 1, 1, 0, "h", "t"]] :put insight {id => subject, predicate, object, confidence, tier, recall_count, source_hash, created_at}})"));
  // The new value is computed from the stored one within a single script, so two runs take the
  // count from 0 to 1 and then to 2. A run that read a stale value would end at 1.
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(db_->run_script(R"({?[id, new_count] := *insight{id, recall_count}, id = "i1", new_count = recall_count + 1 :update insight {id => recall_count: new_count}})"));
  auto insight = db_->run_script(R"(?[confidence, recall_count, subject] := *insight{id: "i1", confidence, recall_count, subject})");
  ASSERT_TRUE(insight);
  ASSERT_EQ(insight->rows.size(), 1u);
  // The literal was the Int 1, and the column's type decides how it is stored.
  EXPECT_TRUE(insight->rows[0][0].is_float());
  EXPECT_EQ(insight->rows[0][1], Value(2));
  // The increments named only `recall_count`, so the subject still has its first value.
  EXPECT_EQ(insight->rows[0][2], Value("s"));

  // :update of one column leaves the others.
  ASSERT_TRUE(db_->run_script(R"({?[id, framework_role] <- [["a.rs::parse", "route"]] :update code_node {id => framework_role}})"));
  auto node = db_->run_script(R"(?[name, framework_role] := *code_node{id: "a.rs::parse", name, framework_role})");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->rows, (std::vector<datalog::Row>{{Value("parse"), Value("route")}}));

  // Removal by rule, with starts_with.
  ASSERT_TRUE(db_->run_script("{?[source, target, relation] := *code_edge{source, target, relation}, relation = 'CALLS', starts_with(target, 'call_') :rm code_edge {source, target, relation}}"));
  // The fixture's ten edges plus the one from `x` to `y` make eleven, and the removal takes the
  // one aimed at `call_lookup`.
  auto count = db_->run_script("?[count(source)] := *code_edge{source, target, relation}");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->rows[0][0], Value(10));
}

// A delete's caller counts the rows the script returned, so a write returns
// the rows it changed: removals and updates of absent keys are not counted.
TEST_P(ScriptTable, WritesReturnTheRowsTheyChanged) {
  // This local type hides the file's own Case, as these checks need headers and a row count
  // instead of full rows.
  struct Case {
    const char* script;
    std::vector<std::string> headers;
    std::size_t rows;
  };
  // The order matters, as each script sees what the earlier ones did. The first removal takes the
  // six edges named "parse"; the same script then finds none and returns 0 rows. The `absent` ids
  // show that a key with no stored row adds nothing to the result. In the last case the header is
  // the column `value`, not the variable `v` bound to it.
  for (const Case& c : std::vector<Case>{
           {R"({?[source, target, relation] := *code_edge{source, target, relation, target_name}, target_name = "parse" :rm code_edge {source, target, relation}})",
            {"source", "target", "relation"}, 6},
           {R"({?[source, target, relation] := *code_edge{source, target, relation, target_name}, target_name = "parse" :rm code_edge {source, target, relation}})",
            {"source", "target", "relation"}, 0},
           {"?[id] <- [['c.rs::helper'], ['absent']] :rm code_node {id}", {"id"}, 1},
           {"?[id, framework_role] <- [['a.rs::main', 'x'], ['absent', 'y']] :update code_node {id => framework_role}",
            {"id", "framework_role"}, 1},
           {"?[key, v] <- [['a', 1], ['b', 2]] :put cg_meta {key => value: v}", {"key", "value"}, 2},
       }) {
    SCOPED_TRACE(c.script);
    // The mode is spelled out because every one of these scripts writes.
    auto result = db_->run_script(c.script, {}, Mode::Mutable);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->headers, c.headers);
    EXPECT_EQ(result->rows.size(), c.rows);
  }
}

TEST_P(ScriptTable, FailedWriteLeavesNothing) {
  // The second row has a wrong type: the first must not be written either.
  auto result = db_->run_script("?[key, value] <- [['a', 1], ['b', 'x']] :put cg_meta {key => value}");
  ASSERT_FALSE(result);
  // The fixture puts no rows in `cg_meta`, so an empty result proves that the valid row `a` was
  // not kept either.
  auto rows = db_->run_script("?[key] := *cg_meta{key}");
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->rows.empty());
}

TEST_P(ScriptTable, ParametersIncludingVectors) {
  std::string vector(1536, '\0');
  // As 7 shares no factor with 256, the 1,536 bytes run through all 256 values six times. NUL
  // bytes, quotes and invalid UTF-8 are therefore among them, and any handling of the vector as
  // text would show.
  for (std::size_t i = 0; i < vector.size(); ++i) vector[i] = static_cast<char>(i * 7);
  // The vector is wrapped in Bytes so that it is bound as binary data and not as a String, which a
  // Bytes column would treat as another type.
  Params params = {{"sid", Value("s1")}, {"mdl", Value("m")}, {"dim", Value(384)}, {"h", Value("hash")},
                   {"vec", Value(datalog::Bytes{vector})}, {"ts", Value("now")}};
  ASSERT_TRUE(db_->run_script("?[symbol_id, model, dim, hash, vector, updated_at] <- [[$sid, $mdl, $dim, $h, $vec, $ts]] :put embedding {symbol_id => model, dim, hash, vector, updated_at}",
                              params, Mode::Mutable));
  // The whole parameter set is passed again although this script uses only `$mdl`: parameters a
  // script does not name are no error.
  auto result = db_->run_script("?[symbol_id, vector] := *embedding{symbol_id, model: $mdl, vector}", params);
  ASSERT_TRUE(result) << result.error().message();
  ASSERT_EQ(result->rows.size(), 1u);
  ASSERT_TRUE(result->rows[0][1].is_bytes());
  // Comparing the complete contents catches a cut at the first NUL, which is the very first byte.
  EXPECT_EQ(result->rows[0][1].as_bytes().data, vector);
}

// A prefix given as a parameter bounds the key range as a literal one
// does, and finds the same rows (the empty prefix and one past the last
// key included).
TEST_P(ScriptTable, StartsWithAParameterFindsWhatTheLiteralFinds) {
  // The prefixes cover a whole group of sources, a single source, every source and none: "z" sorts
  // after the last source, `mem:1`.
  for (const std::string prefix : {"b.rs::", "a.rs::m", "", "z"}) {
    auto literal = db_->run_script("?[source, target] := *code_edge{source, target}, starts_with(source, '" + prefix + "')");
    auto bound = db_->run_script("?[source, target] := *code_edge{source, target}, starts_with(source, $prefix)",
                                 Params{{"prefix", Value(prefix)}});
    ASSERT_TRUE(literal) << literal.error().message();
    ASSERT_TRUE(bound) << bound.error().message();
    EXPECT_EQ(bound->rows, literal->rows) << prefix;
    // Guards against two results that agree only because both are empty: the literal query must
    // find rows for every prefix but "z".
    EXPECT_EQ(prefix == "z", literal->rows.empty()) << prefix;
  }
}

TEST_P(ScriptTable, FortyThousandIdsInIsIn) {
  std::string script = "?[id, file_path] := *code_node{id, file_path}, is_in(id, [";
  // None of these ids is in the fixture, and the one that is comes last, so the single row
  // expected below shows that the list was taken to its end.
  for (int i = 0; i < 40000; ++i) script += "\"n" + std::to_string(i) + "\",";
  script += "\"c.rs::helper\"])";
  auto result = db_->run_script(script);
  ASSERT_TRUE(result) << result.error().message();
  ASSERT_EQ(result->rows.size(), 1u);
}

TEST_P(ScriptTable, ImportUpdateSetsOnlyTheListedColumnsOfStoredRows) {
  // The leading `~` makes the import an update of stored rows. The row `absent` has no match and
  // must be passed over, neither inserted nor reported as an error.
  ASSERT_TRUE(db_->import_rows("~code_node", {"id", "start_line", "signature"},
                               {{Value("c.rs::helper"), Value(9), Value("sig helper2")},
                                {Value("absent"), Value(1), Value("never stored")}}));
  auto helper = db_->run_script(
      "?[name, file_path, start_line, end_line, signature] := *code_node{id: 'c.rs::helper', name, file_path, "
      "start_line, end_line, signature}");
  ASSERT_TRUE(helper) << helper.error().message();
  // The start line becomes 9 while the end line stays at 10, the fixture's 5 plus 5: columns that
  // were not listed keep their values and nothing is recomputed.
  EXPECT_EQ(helper->rows, (std::vector<datalog::Row>{{Value("helper"), Value("c.rs"), Value(9), Value(10),
                                                      Value("sig helper2")}}));
  auto count = db_->run_script("?[count(id)] := *code_node{id}");
  ASSERT_TRUE(count);
  // Still the fixture's seven nodes, so the update did not insert `absent`.
  EXPECT_EQ(count->rows[0][0], Value(7));
  // The row is found through the name index as before.
  auto by_name = db_->run_script("?[id, start_line] := *code_node{id, name: 'helper', start_line}");
  ASSERT_TRUE(by_name);
  EXPECT_EQ(by_name->rows, (std::vector<datalog::Row>{{Value("c.rs::helper"), Value(9)}}));
  EXPECT_FALSE(db_->import_rows("~code_node", {"id", "start_line"}, {{Value("c.rs::helper"), Value("nine")}}))
      << "a value of the wrong type is refused";
}

TEST_P(ScriptTable, ImportRemovalAndBackup) {
  // Removing a key that is not stored is no error; the import succeeds and the count falls by one,
  // from 7 to 6.
  ASSERT_TRUE(db_->import_rows("-code_node", {"id"}, {{Value("c.rs::helper")}, {Value("absent")}}));
  auto count = db_->run_script("?[count(id)] := *code_node{id}");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->rows[0][0], Value(6));
  // The copy goes to a file for both engines, so the in-memory run also checks that its contents
  // can be saved to disk.
  auto target = (dir_.path() / "copy.datalog").string();
  ASSERT_TRUE(db_->backup(target));
  EXPECT_FALSE(db_->backup(target)) << "backup over an existing file must fail";
  // The copy is opened as a database of its own and must hold the state after the removal, six
  // nodes and not seven.
  auto copy = Database::open(target);
  ASSERT_TRUE(copy);
  auto copied = (*copy)->run_script("?[count(id)] := *code_node{id}");
  ASSERT_TRUE(copied) << copied.error().message();
  EXPECT_EQ(copied->rows[0][0], Value(6));
}

TEST_P(ScriptTable, SessionMemoryUnionAndRemoveRelation) {
  ASSERT_TRUE(db_->run_script(R"(?[id, kind, text, ts, weight] <- [["n1", "fact", "Grüße aus KÖLN", 1, 2], ["n2", "fact", "other", 2, 1]] :put sm_node {id => kind, text, ts, weight})"));
  // Two rules with the same head add their rows together. The first finds `n1` through its text,
  // where lowercasing has to turn "KÖLN" into "köln", beyond ASCII; the second finds `n2` through
  // its id. Neither rule alone gives both rows.
  auto result = db_->run_script(
      "?[id, kind, text, weight] := *sm_node{id, kind, text, weight}, str_includes(lowercase(text), \"köln\")\n"
      "?[id, kind, text, weight] := *sm_node{id, kind, text, weight}, str_includes(lowercase(id), \"n2\")");
  ASSERT_TRUE(result) << result.error().message();
  ASSERT_EQ(result->rows.size(), 2u);
  EXPECT_EQ(result->rows[0][0], Value("n1"));
  ASSERT_TRUE(db_->run_script("::remove sm_node"));
  // A removed relation is gone and not merely emptied, so reading it is an error instead of an
  // empty result.
  EXPECT_FALSE(db_->run_script("?[id] := *sm_node{id}"));
}

// Every TEST_P above runs once per value, and the lambda gives the runs the readable suffixes File
// and InMemory in place of an index.
INSTANTIATE_TEST_SUITE_P(Engines, ScriptTable, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InMemory" : "File"; });

}  // namespace
