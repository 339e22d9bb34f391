// See pattern_pass.h.
#include "quality/pattern_pass.h"

#include <cstdlib>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>

#include "backend/quote_literal.h"
#include "base/atomic_file.h"
#include "base/output.h"
#include "base/text.h"
#include "mcp/graph_snapshot_nodes.h"
#include "memory/text_provider.h"
#include "quality/pattern_verify.h"
#include "store/value_decoding.h"

namespace pattern_reasoning {
namespace {

// Turns a code graph held in the datalog store into pattern candidates and writes them back to the
// same store. The entry point checks the switch and the backend, then run clears old results,
// seeds the catalogue, and loads nodes, edges and source texts into memory for extract_signals.
// The signals return to the store in batches, because the rule functions take their input from
// cg_signal and not from memory; all batches must be stored before the first rule runs.
// Verification comes last and cannot make the pass fail.
struct CatalogueRow {
  std::string_view pattern, category, roles, signature;
};

// The rule functions do not read these rows: editing a signature changes the stored description,
// not what is detected. The raw strings need the j delimiter because a signature may hold a
// closing parenthesis followed by a quote, as in holds_abstract_field(delegated), which would end
// a plain raw string early.
constexpr CatalogueRow kCatalogue[] = {
    {"Singleton", "creational", "singleton",
     R"j({"detect":"all_of","signals":["has_static_self_storage","private_or_no_public_ctor","static_accessor_returns_self"]})j"},
    {"Builder", "creational", "builder",
     R"j({"detect":"any_of","signals":["name_ends_builder","self_returning+has_build_terminal"]})j"},
    {"Factory", "creational", "factory", R"j({"detect":"all_of","signals":["abstract_factory_method_count>=1"]})j"},
    {"Strategy", "behavioral", "strategy",
     R"j({"detect":"all_of","signals":["holds_abstract_field(delegated)","not holds_observer_collection"]})j"},
    {"Observer", "behavioral", "observer",
     R"j({"detect":"all_of","signals":["holds_observer_collection","has_register_method","has_notify_method"]})j"},
    {"ConsolidateSharedState", "opportunity", "shared_resource",
     R"j({"detect":"all_of","signals":["instantiation_site_count>=3","field_count>=2","name_is_shared_resource"]})j"},
    {"GodObject", "anti", "god_object",
     R"j({"detect":"thresholds","method_count_gte":20,"field_count_gte":15,"coupling_gte":10})j"},
};

// Writes each catalogue row once per language, so 7 patterns and 3 languages give 21 rows. Pattern
// and language form the key, so seeding again replaces rows instead of adding duplicates.
std::string seed_script() {
  std::string rows;
  for (const CatalogueRow& row : kCatalogue)
    for (std::string_view lang : {"rust", "ts", "python"}) {
      if (!rows.empty()) rows += ", ";
      rows += fmt::format("[{}, {}, {}, {}, {}]", literal(row.pattern), literal(lang), literal(row.category),
                          literal(row.roles), literal(row.signature));
    }
  // Doubled braces come out as single ones after formatting; the lone pair receives the joined
  // rows.
  return fmt::format(
      "?[pattern, lang, category, roles, signature_json] <- [{}] :put cg_pattern_def {{pattern, lang => category, "
      "roles, signature_json}}",
      rows);
}

// A missing, non-integer or negative line number becomes 0, so a node with bad positions is kept
// rather than dropped.
std::int64_t line_cell(const datalog::Row& row, std::size_t i) {
  auto value = datalog_store::int_cell(row, i);
  return value && *value >= 0 ? *value : 0;
}

}  // namespace

bool env_flag_truthy(std::string_view text) {
  // Trimming and lower-casing come first, so " On " counts as on, while "yes" or "2" does not.
  const std::string value = base::ascii_lower(base::trim_white_space(text));
  return value == "1" || value == "on" || value == "true";
}

bool env_flag(const char* name) {
  const char* value = std::getenv(name);
  // The null test must stay first, since a string view cannot be built from a null pointer. A
  // value that is not valid UTF-8 counts as off.
  return value != nullptr && base::is_valid_utf8(value) && env_flag_truthy(value);
}

bool verify_enabled() { return env_flag("CV_PATTERNS_VERIFY"); }

// The surrounding quotes are added here, so callers place the result in a script as it stands and
// must not quote it again.
std::string literal(std::string_view text) { return "'" + backend::quote_literal(text) + "'"; }

std::string four_decimals(double value) { return fmt::format("{:.4f}", value); }

std::vector<std::string> signal_batch_scripts(const std::vector<SignalRow>& rows) {
  constexpr std::size_t kBatch = 500;
  std::vector<std::string> scripts;
  // Steps through the rows in blocks: 1001 rows give three scripts of 500, 500 and 1, and no rows
  // give no script.
  for (std::size_t first = 0; first < rows.size(); first += kBatch) {
    std::string values;
    for (std::size_t i = first; i < rows.size() && i < first + kBatch; ++i) {
      if (i > first) values += ", ";
      // The cells must keep the order of the names in the script's head below. The last one is the
      // same extractor tag for every row, whatever the language of the type.
      values += fmt::format("[{}, {}, {}, {}, {}]", literal(rows[i].node_id), literal(rows[i].signal),
                            literal(rows[i].value), four_decimals(rows[i].confidence), literal("rust-ast-v1"));
    }
    scripts.push_back(fmt::format(
        "?[node_id, signal, value, confidence, extractor] <- [{}] :put cg_signal {{node_id, signal => value, "
        "confidence, extractor}}",
        values));
  }
  return scripts;
}

base::Status run_if_enabled(const backend::Backend& backend, const std::filesystem::path& root) {
  if (!env_flag("CV_PATTERNS")) return {};
  datalog_store::DatalogStore* store = backend.embedded_store();
  // A backend without an embedded store is not an error: the pass is skipped and the caller sees
  // success.
  if (store == nullptr) return {};
  return run(*store, root);
}

// The results of the three clearing scripts are ignored, so a failed removal does not stop the
// pass. From the seeding on, a store error ends it at once, and whatever was written before that
// stays in the store.
base::Status run(datalog_store::DatalogStore& store, const std::filesystem::path& root) {
  (void)store.execute("{?[node_id, signal] := *cg_signal{node_id, signal} :rm cg_signal {node_id, signal}}");
  (void)store.execute("{?[id] := *cg_pattern_instance{id} :rm cg_pattern_instance {id}}");
  (void)store.execute(
      "{?[src, dst, role] := *cg_pattern_edge{src, dst, role} :rm cg_pattern_edge {src, dst, role}}");
  if (auto seeded = store.execute(seed_script()); !seeded)
    return base::fail("cg_pattern_def seed failed: {}", seeded.error().message());

  // The signals read code nodes and two relations only; the analysis passes'
  // nodes and the other edges are most of a large graph, so they are left in
  // the store rather than read and dropped.
  std::string code_nodes =
      "?[id, name, node_type, file_path, start_line, end_line] := *code_node{id, name, node_type, file_path, "
      "start_line, end_line}";
  // Adds one condition per excluded node type; the commas join them, so a node must differ from
  // all of them.
  for (std::string_view pass_type : mcp::kPassNodeTypes) code_nodes += fmt::format(", node_type != {}", literal(pass_type));
  auto listed = store.run_script(code_nodes, datalog::Mode::ReadOnly);
  if (!listed) return base::fail(listed.error().message());
  std::vector<NodeRecord> nodes;
  nodes.reserve(listed->rows.size());
  for (const datalog::Row& row : listed->rows) {
    // The six cells below are read by position, in the order of the query's head, so a shorter row
    // is skipped.
    if (row.size() < 6) continue;
    nodes.push_back({datalog_store::text_or_empty(row, 0), datalog_store::text_or_empty(row, 1),
                     datalog_store::text_or_empty(row, 2), datalog_store::text_or_empty(row, 3), line_cell(row, 4),
                     line_cell(row, 5)});
  }
  std::vector<EdgeRecord> edges;
  auto linked = store.run_script(
      "?[source, target, relation] := *code_edge{source, target, relation}, relation in ['CALLS', 'HAS_METHOD']",
      datalog::Mode::ReadOnly);
  if (!linked) return base::fail(linked.error().message());
  edges.reserve(linked->rows.size());
  for (const datalog::Row& row : linked->rows) {
    if (row.size() < 3) continue;
    edges.push_back({datalog_store::text_or_empty(row, 0), datalog_store::text_or_empty(row, 1),
                     datalog_store::text_or_empty(row, 2)});
  }

  // Only types and their methods are ever read from source (headers, bodies,
  // fields); the other files of a large tree would be read for nothing.
  std::unordered_set<std::string_view> methods;
  // The set holds views into the target strings of the edges, so the edge list must not grow or
  // change while the set is in use.
  for (const EdgeRecord& edge : edges)
    if (edge.relation == "HAS_METHOD") methods.insert(edge.target);
  FileTexts files;
  for (const NodeRecord& node : nodes) {
    // Many nodes share one file; a text already loaded is not read again.
    if (node.file_path.empty() || files.contains(node.file_path)) continue;
    if (!is_type_kind(node.node_type) && !methods.contains(node.id)) continue;
    std::string relative = node.file_path;
    auto text = base::read_file(root / relative);
    // An unreadable file is left out of the map and the pass goes on without its text. The failure
    // is not remembered, so a later node of the same file tries again.
    if (text) files.emplace(node.file_path, std::move(*text));
  }

  const std::vector<SignalRow> signals = extract_signals(nodes, edges, files);
  for (const std::string& script : signal_batch_scripts(signals))
    if (auto put = store.execute(script); !put) return base::fail("cg_signal :put failed: {}", put.error().message());

  // The rules run one after another and the first error ends the pass. Each rule stores its own
  // instances, so those of the rules before it remain.
  for (auto rule : {singleton_rule, god_object_rule, builder_rule, factory_rule, strategy_rule, observer_rule,
                    consolidate_rule})
    if (auto ran = rule(store); !ran) return ran;

  if (verify_enabled()) {
    auto provider = text_provider::from_env();
    if (!provider) {
      base::eprint("[patterns] verify enabled but no text provider configured \u2014 skipping\n");
    } else {
      // Runs after the rules, when their candidates are in the store, and reuses the texts loaded
      // above. An error here is only printed; the rules' results stand and the pass still
      // succeeds.
      auto stats = verify_candidates(store, files, *provider, verify_limits());
      if (!stats)
        base::eprint("[patterns] verify stage error (ignored, M2 result kept): {}\n", stats.error().message());
      else
        base::eprint("[patterns] verify: {} confirmed, {} refuted, {} kept, {} errors\n", stats->confirmed,
                     stats->refuted, stats->kept, stats->errors);
    }
  }
  return {};
}

}  // namespace pattern_reasoning
