// The stored relations of the graph store and their set-up: every relation
// the program creates, the schema version kept in cg_meta, and the
// migration that rebuilds the code graph relations of an older store.
//
// Other processes and the agents' read-only query tool read these relations
// by name and column, so their layout is fixed here and nowhere else.
#include "store/datalog_store.h"

#include <chrono>
#include <initializer_list>

#include <spdlog/spdlog.h>

#include "base/output.h"
#include "parse/flow_ids.h"
#include "store/graph_import_rows.h"
#include "store/value_decoding.h"

namespace datalog_store {

namespace {

// "{:create name {" then one indented line per column definition.
std::string create_script(std::string_view relation, std::initializer_list<std::string_view> columns) {
  std::string script = fmt::format("{{:create {} {{", relation);
  for (std::string_view column : columns) {
    script += "\n                ";
    script += column;
  }
  script += "\n            }}";
  return script;
}

std::string cg_meta_script() {
  return create_script("cg_meta", {"key: String =>", "value: Int default 0,", "str_value: String default '',"});
}

std::vector<std::pair<std::string_view, std::string>> code_graph_scripts() {
  return {
      {"code_node", create_script("code_node", {"id: String =>", "name: String,", "node_type: String,",
                                                "file_path: String,", "start_line: Int default 0,",
                                                "end_line: Int default 0,", "start_col: Int default 0,",
                                                "end_col: Int default 0,", "signature: String default '',",
                                                "return_type: String default '',",
                                                "framework_role: String default '',"})},
      {"code_edge", create_script("code_edge", {"source: String,", "target: String,", "relation: String,", "=>",
                                                "target_name: String default '',", "call_line: Int default 0,",
                                                "tier: String default 'certain',",
                                                "confidence: Float default 1.0,",
                                                "extractor: String default '',",
                                                "later_lines: String default '',"})},
      {"knowledge", create_script("knowledge", {"subject: String =>", "note: String,", "tags: String default '',",
                                                "linked_names: String default '',",
                                                "created_at: String default '',",
                                                "updated_at: String default '',"})},
      {"insight", create_script("insight", {"id: String =>", "subject: String,", "predicate: String,",
                                            "object: String,", "confidence: Float default 0.0,",
                                            "tier: Int default 2,", "recall_count: Int default 0,",
                                            "source_hash: String default '',", "created_at: String default '',"})},
      {"insight_link", create_script("insight_link", {"insight_id: String,", "node_name: String,"})},
      {"doc_chunk", create_script("doc_chunk", {"id: String =>", "doc_id: String,", "source_file: String,",
                                                "chunk_index: Int default 0,", "heading: String default '',",
                                                "text: String,", "token_count: Int default 0,",
                                                "chunk_type: String default 'section',"})},
      {"doc_meta", create_script("doc_meta", {"doc_id: String =>", "source_file: String,",
                                              "title: String default '',", "chunk_count: Int default 0,",
                                              "indexed_at: String default '',"})},
  };
}

// What the cross-file resolvers work from, kept beside the graph so that
// any later run, in any process, can finish or redo their work: each call
// a file could not link within itself (its callee as written, the short
// callee folded for the lookup by name), the sources whose links across
// files are due, and each file's own copy of the nodes several files share
// (imports, tables, settings), of which the graph shows the copy of the
// first file by path.
std::vector<std::pair<std::string_view, std::string>> link_record_scripts() {
  return {
      // Keyed by all a call says of its target: two calls of one name in
      // one caller whose receivers or arguments differ (a type switch's
      // cases, two overloads) may go to two targets, and each keeps its row.
      {"code_call_site", create_script("code_call_site", {"source: String,", "callee: String,",
                                                          "super_base: String default '',",
                                                          "evidence: String default '' =>", "name: String,",
                                                          "call_line: Int default 0,",
                                                          "later_lines: String default '',"})},
      {"code_link_due", create_script("code_link_due", {"source: String,", "link: String =>", "mark: String,"})},
      // Keyed by file first: a one-file write reads, rewrites and removes
      // that file's copies, which then lie side by side rather than one
      // among every file's copies of each include (a random page each on a
      // large tree). The holders of one node are found through the index
      // on its id.
      {"code_node_share", create_script("code_node_share", {"file_path: String,", "id: String =>", "name: String,",
                                                            "node_type: String,", "start_line: Int default 0,",
                                                            "end_line: Int default 0,", "start_col: Int default 0,",
                                                            "end_col: Int default 0,",
                                                            "signature: String default '',",
                                                            "return_type: String default '',",
                                                            "framework_role: String default '',"})},
  };
}

std::vector<std::pair<std::string_view, std::string>> embedding_scripts() {
  return {
      {"embedding", create_script("embedding", {"symbol_id: String =>", "model: String,", "dim: Int,",
                                                "hash: String,", "vector: Bytes,", "updated_at: String,"})},
      {"memory_embedding", create_script("memory_embedding", {"id: String =>", "model: String,", "dim: Int,",
                                                              "vector: Bytes,",
                                                              "created_at: String default '',"})},
      {"biography", create_script("biography", {"entity_id: String,", "level: String =>", "bio_text: String,",
                                                "bio_vector: Bytes,", "bio_hash: String,", "bio_model: String,",
                                                "bio_updated_at: String,"})},
  };
}

std::vector<std::string> pattern_scripts() {
  return {
      create_script("cg_signal", {"node_id: String,", "signal: String =>", "value: String,",
                                  "confidence: Float default 0.0,", "extractor: String default '',"}),
      create_script("cg_pattern_def", {"pattern: String,", "lang: String =>", "category: String,",
                                       "roles: String default '',", "signature_json: String default '',"}),
      create_script("cg_pattern_instance", {"id: String =>", "pattern: String,", "anchor_node: String,",
                                            "confidence: Float default 0.0,", "evidence_json: String default '',",
                                            "span: String default '',", "source: String default '',"}),
      create_script("cg_pattern_edge", {"src: String,", "dst: String,", "role: String =>",
                                        "source: String default '',", "confidence: Float default 0.0,"}),
  };
}

// An existing relation is the expected outcome on every later opening.
bool reports_existing_relation(const base::Error& error) {
  std::string text = error.one_line();
  return text.find("already exists") != std::string::npos || text.find("Stored relation") != std::string::npos;
}

}  // namespace

void DatalogStore::lay_out_copies_by_file() {
  // A store written before the shared copies were keyed by file holds them
  // keyed by node: laid out again once, in one transaction, on the first
  // opening that finds them so (seconds on a tree of tens of thousands of
  // files); a store that cannot be written now keeps the old layout, which
  // reads and writes alike, until a later opening.
  datalog::Database* database = engine_->database();
  if (database == nullptr) return;
  auto keys = database->key_columns("code_node_share");
  if (!keys || !*keys || (**keys).empty() || (**keys).front() == "file_path") return;
  const auto start = std::chrono::steady_clock::now();
  if (auto done = database->rekey_relation("code_node_share", {"file_path", "id"}); !done) {
    spdlog::warn("code_node_share: could not lay out the shared copies by file: {}", done.error().one_line());
    return;
  }
  spdlog::info("code_node_share: shared copies laid out by file in {:.1f} s",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void DatalogStore::key_call_sites_by_evidence() {
  // A store written before the recorded calls were keyed by their evidence
  // holds one row per caller and callee text: its key widened once, on the
  // first opening that finds it so. Its rows stay as they are (each was
  // one call); a caller's other calls of the name come back with the next
  // write of its file.
  datalog::Database* database = engine_->database();
  if (database == nullptr) return;
  auto keys = database->key_columns("code_call_site");
  if (!keys || !*keys || (**keys).size() != 2) return;
  if (auto done = database->rekey_relation("code_call_site", call_site_keys()); !done)
    spdlog::warn("code_call_site: could not key the recorded calls by their evidence: {}", done.error().one_line());
}

void DatalogStore::keep_every_call_line() {
  // A store written before every call line of a caller to a callee was
  // kept holds one line per edge and per recorded call: the column comes
  // in empty, without a row rewritten (each such row reads as its one
  // line), and the graph says it holds every line only once a run has
  // written every file again.
  datalog::Database* database = engine_->database();
  if (database == nullptr) return;
  const datalog::Column column{"later_lines", datalog::ColumnType::String, false, datalog::Value(std::string())};
  bool added = false;
  for (const char* relation : {"code_edge", "code_call_site"}) {
    auto done = database->ensure_value_column(relation, column);
    if (!done) spdlog::warn("{}: could not add the column of later call lines: {}", relation, done.error().one_line());
    else added = added || *done;
  }
  if (!added) return;
  (void)execute(fmt::format("{{?[key] <- [['{}']] :rm cg_meta {{key}}}}", kCallLinesRecordedKey));
  // The index of the most called targets' edges keeps the column from now
  // on: built again once, as a load's end builds it.
  if (auto listed = list_targets_of_many_callers(kManyCallers); !listed)
    spdlog::warn("code_edge: could not list the most called targets again: {}", listed.error().one_line());
}

void DatalogStore::store_flow_lines_as_rows(bool created_code_graph) {
  // A graph an older build wrote holds its blocks' and variables' lines
  // counted from one, where every reader now takes them as rows: each is
  // lowered by one once, with the mark, in one transaction (a failed write
  // leaves both as they were, for the next opening). A graph made here is
  // written in rows from the start.
  const std::string mark =
      fmt::format("{{?[key, value, str_value] <- [['{}', 1, '']] :put cg_meta {{key => value, str_value}}}}",
                  kFlowRowsKey);
  if (created_code_graph) {
    (void)execute(mark);
    return;
  }
  auto marked = run_script(fmt::format("?[value] := *cg_meta{{key, value}}, key = '{}'", kFlowRowsKey),
                           datalog::Mode::ReadOnly);
  if (!marked || !marked->rows.empty()) return;
  std::string script;
  for (std::string_view prefix : {parser::kBlockIdPrefix, parser::kFlowVariableIdPrefix})
    script += fmt::format(
        "{{?[id, start_line, end_line] := *code_node{{id, start_line: s, end_line: e}}, starts_with(id, '{}'), "
        "s > 0, e > 0, start_line = s - 1, end_line = e - 1 :update code_node {{id => start_line, "
        "end_line}}}}\n",
        prefix);
  script += mark;
  // The opening waits for it (a minute on a graph of Linux's size), so
  // whoever started cvn is told why.
  base::eprint("DatalogStore: storing the lines of blocks and variables an older build wrote as rows, once (a large "
               "graph takes up to a minute)\n");
  const auto start = std::chrono::steady_clock::now();
  if (auto done = execute(script); !done) {
    spdlog::warn("code_node: could not store the blocks' and variables' lines as rows: {}", done.error().one_line());
    return;
  }
  spdlog::info("code_node: blocks' and variables' lines stored as rows in {:.1f} s",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void DatalogStore::ensure_schema(bool migrate) {
  (void)execute(cg_meta_script());

  std::int64_t version = 0;
  if (auto read = run_script("?[value] := *cg_meta{key, value}, key = 'schema_version'", datalog::Mode::ReadOnly))
    version = first_cell_i64(std::move(*read));

  if (migrate && version < SCHEMA_VERSION &&
      run_script("?[count(id)] := *code_node{id}", datalog::Mode::ReadOnly)) {
    base::eprint("DatalogStore: schema version {} \u2192 {}, re-indexing required\n", version, SCHEMA_VERSION);
    for (std::string_view relation : {"code_node", "code_edge", "code_call_site", "code_link_due", "code_node_share"})
      (void)execute(fmt::format("::remove {}", relation));
  }

  // A store whose code graph relations are created here is at the current
  // version, whichever opener created it: without the row, the next
  // migrating open would read 0 and wipe a graph built meanwhile.
  bool created_code_graph = false;
  bool created_edges = false;
  for (const auto& [relation, script] : code_graph_scripts()) {
    auto created = execute(script);
    if (relation == "code_node" && created) created_code_graph = true;
    if (relation == "code_edge" && created) created_edges = true;
  }
  // Edges created here hold no placeholder calls of older writes.
  if (created_edges) legacy_calls_cleared_->store(true, std::memory_order_release);
  // A graph written before its link records were kept has none of its
  // calls recorded: until every file is written again (the next index run
  // does so) the resolvers cannot redo its links. A graph made here, or
  // empty, holds nothing unrecorded.
  // Recorded calls of an older build carry no evidence column: the rows
  // cannot be read as the resolvers now ask, and their calls' evidence was
  // never kept, so they go, and with them the mark that the graph's calls
  // are recorded (the next index run writes every file again).
  // The probe asks for one key only: it fails without the column all the
  // same, where a read of the column across the relation sorts its millions
  // of rows (seconds at every start on a large graph).
  if (!run_script("?[evidence] := *code_call_site{source, evidence}, source = ''\n:limit 1", datalog::Mode::ReadOnly) &&
      run_script("?[source] := *code_call_site{source}\n:limit 1", datalog::Mode::ReadOnly)) {
    (void)execute("::remove code_call_site");
    (void)execute(fmt::format("{{?[key] <- [['{}']] :rm cg_meta {{key}}}}", kLinksRecordedKey));
  }
  bool created_call_sites = false;
  for (const auto& [relation, script] : link_record_scripts())
    if (auto created = execute(script); created && relation == "code_call_site") created_call_sites = true;
  lay_out_copies_by_file();
  key_call_sites_by_evidence();
  keep_every_call_line();
  store_flow_lines_as_rows(created_code_graph);
  auto graph_is_empty = [this] {
    auto code = run_script("?[id] := *code_node{id, node_type}, node_type != 'MEMORY'\n:limit 1", datalog::Mode::ReadOnly);
    return code && code->rows.empty();
  };
  if (created_code_graph || (created_call_sites && graph_is_empty()))
    (void)execute(fmt::format("{{?[key, value, str_value] <- [['{}', 1, ''], ['{}', 1, '']] :put cg_meta {{key => "
                              "value, str_value}}}}",
                              kLinksRecordedKey, kCallLinesRecordedKey));
  for (const auto& [relation, script] : embedding_scripts()) {
    auto created = execute(script);
    if (!created && !reports_existing_relation(created.error()))
      spdlog::warn("{} relation create failed: {}", relation, created.error().one_line());
  }
  for (const std::string& script : pattern_scripts()) {
    auto created = execute(script);
    if (!created && !reports_existing_relation(created.error()))
      spdlog::warn("pattern relation create failed: {}", created.error().one_line());
  }

  if (migrate || created_code_graph)
    (void)execute(fmt::format(
        "{{?[key, value, str_value] <- [['schema_version', {}, '']] :put cg_meta {{key => value, str_value}}}}",
        SCHEMA_VERSION));
}

}  // namespace datalog_store
