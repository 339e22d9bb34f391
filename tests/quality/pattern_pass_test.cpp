// The reasoning pass and its rules on a real embedded store: confidence
// formulas, names with quotes and backslashes, batches of 500, a second
// run leaving the same rows, the opt-in switch and the index run's hook.
#include "quality/pattern_pass.h"

#include <gtest/gtest.h>

#include "index/project_passes.h"
#include "quality/quality_graph.h"
#include "store/value_decoding.h"
#include "support/scoped_env.h"

namespace {

using pattern_reasoning::SignalRow;
using quality_testing::node;
using quality_testing::QualityGraph;

// One stored row of cg_pattern_instance, reduced to text so that whole result lists can be
// compared at once.
struct Instance {
  // confidence is four-decimal text, not a double, so the expected values below match without a
  // tolerance.
  std::string id, pattern, anchor, confidence, evidence, source;
  bool operator==(const Instance&) const = default;
};

// Reads the whole instance table back. The query asks for no order of its own, and the comparisons
// rely on rows arriving sorted by id, the first column.
std::vector<Instance> instances(datalog_store::DatalogStore& store) {
  auto rows = store.run_script(
      "?[id, pattern, anchor_node, confidence, evidence_json, source] := *cg_pattern_instance{id, pattern, "
      "anchor_node, confidence, evidence_json, source}",
      datalog::Mode::ReadOnly);
  EXPECT_TRUE(rows) << rows.error().message();
  std::vector<Instance> out;
  // The cell numbers follow the column order in the query head. A confidence that is no number
  // becomes -1, which matches no expected value.
  for (const auto& row : rows->rows)
    out.push_back({datalog_store::text_or_empty(row, 0), datalog_store::text_or_empty(row, 1),
                   datalog_store::text_or_empty(row, 2),
                   pattern_reasoning::four_decimals(datalog_store::value_as_f64(row[3]).value_or(-1)),
                   datalog_store::text_or_empty(row, 4), datalog_store::text_or_empty(row, 5)});
  return out;
}

// Returns void because ASSERT_TRUE needs that. A failing script ends this helper and marks the
// test as failed, but the caller runs on.
void put_signals(datalog_store::DatalogStore& store, const std::vector<SignalRow>& rows) {
  for (const std::string& script : pattern_reasoning::signal_batch_scripts(rows))
    ASSERT_TRUE(store.execute(script)) << script;
}

// The value is taken as text so that a test can store a count that is no number, as f3 does with
// "two".
SignalRow count(std::string id, std::string signal, std::string value) {
  return {std::move(id), std::move(signal), std::move(value), 1.0};
}
SignalRow flag(std::string id, std::string signal, double confidence = 1.0) {
  return {std::move(id), std::move(signal), "true", confidence};
}

// All signals go in first, then the rules run, then the full table is compared. Ids missing from
// the expected list are therefore checked too: a near miss that produced a row would break the
// equality.
TEST(PatternRules, ConfidencesAndEvidence) {
  QualityGraph graph;
  auto& store = graph.store();
  // Holds a quote and a single backslash. The id travels through script text on the way in and
  // again as part of the instance id, so an escaping slip would break a script or change the name
  // read back.
  const std::string odd = "src/it's\\here.rs::Odd";
  // Near misses sit beside the matches: g3 has 30 fields but 11 methods, b3 has self-returning
  // methods without the name or build terminal, f3 has an unreadable count, s2 also holds an
  // observer collection, and c2 has 2 instantiation sites where c1 has 3.
  put_signals(store, {count("g1", "method_count", "12"), count("g1", "field_count", "8"),
                      count("g2", "method_count", "40"), count("g2", "field_count", "25"),
                      count("g3", "method_count", "11"), count("g3", "field_count", "30"),
                      flag("b1", "name_ends_builder"), flag("b1", "has_build_terminal"),
                      count("b1", "self_returning_method_count", "1"), flag("b2", "name_ends_builder"),
                      flag("b2", "has_build_terminal"), count("b2", "self_returning_method_count", "2"),
                      count("b3", "self_returning_method_count", "3"), count("f1", "abstract_factory_method_count", "2"),
                      flag("f1", "name_contains_factory"), count("f2", "abstract_factory_method_count", "2"),
                      count("f3", "abstract_factory_method_count", "two"),
                      flag(odd, "has_static_self_storage", 0.95), flag(odd, "private_or_no_public_ctor", 0.6),
                      flag(odd, "static_accessor_returns_self", 0.9), flag("s1", "holds_abstract_field", 0.8),
                      flag("s2", "holds_abstract_field", 0.8), flag("s2", "holds_observer_collection", 0.85),
                      count("c1", "instantiation_site_count", "3"), count("c1", "field_count", "2"),
                      flag("c1", "name_is_shared_resource"), count("c2", "instantiation_site_count", "2"),
                      count("c2", "field_count", "5"), flag("c2", "name_is_shared_resource")});
  for (auto rule : {pattern_reasoning::singleton_rule, pattern_reasoning::god_object_rule,
                    pattern_reasoning::builder_rule, pattern_reasoning::factory_rule, pattern_reasoning::strategy_rule,
                    pattern_reasoning::observer_rule, pattern_reasoning::consolidate_rule})
    ASSERT_TRUE(rule(store));
  // Listed in id order, as the rows are read. The singleton gets the lowest of its three signal
  // confidences: 0.95, 0.6 and 0.9 give 0.6, where a product would give 0.513. One self-returning
  // method gives a builder 0.8, two give 0.9; the factory name lifts 0.75 to 0.9. Evidence is
  // compared as text, so key order and the four decimals count as well.
  const std::vector<Instance> expected = {
      {"Builder::b1", "Builder", "b1", "0.8000", R"([{"signal":"name_ends_builder|self_returning+build_terminal"}])",
       "rust/thresholds"},
      {"Builder::b2", "Builder", "b2", "0.9000", R"([{"signal":"name_ends_builder|self_returning+build_terminal"}])",
       "rust/thresholds"},
      {"Consolidate::c1", "ConsolidateSharedState", "c1", "0.7500",
       R"([{"signal":"instantiation_site_count","value":3},{"signal":"field_count","value":2},{"signal":"name_is_shared_resource"}])",
       "datalog/thresholds"},
      {"Factory::f1", "Factory", "f1", "0.9000", R"([{"signal":"abstract_factory_method_count"}])", "rust/thresholds"},
      {"Factory::f2", "Factory", "f2", "0.7500", R"([{"signal":"abstract_factory_method_count"}])", "rust/thresholds"},
      {"GodObject::g1", "GodObject", "g1", "0.6000",
       R"([{"signal":"method_count","value":12},{"signal":"field_count","value":8}])", "datalog/thresholds"},
      {"GodObject::g2", "GodObject", "g2", "0.9500",
       R"([{"signal":"method_count","value":40},{"signal":"field_count","value":25}])", "datalog/thresholds"},
      {"Singleton::" + odd, "Singleton", odd, "0.6000",
       R"([{"signal":"has_static_self_storage","confidence":0.9500},{"signal":"private_or_no_public_ctor","confidence":0.6000},{"signal":"static_accessor_returns_self","confidence":0.9000}])",
       "datalog/all_of"},
      {"Strategy::s1", "Strategy", "s1", "0.7500", R"([{"signal":"holds_abstract_field"}])", "rust/thresholds"},
  };
  EXPECT_EQ(instances(store), expected);
}

TEST(PatternRules, SignalsGoInBatchesOf500) {
  std::vector<SignalRow> rows;
  // 1001 is two full batches and one row over, which makes the last script carry a single row. The
  // ids differ, so no row can replace another in the store.
  for (int i = 0; i < 1001; ++i) rows.push_back(count("n" + std::to_string(i), "method_count", "1"));
  const auto scripts = pattern_reasoning::signal_batch_scripts(rows);
  ASSERT_EQ(scripts.size(), 3u);
  // Counts rows by their opening brackets and takes off the two that belong to the script around
  // them. This works because no id, signal or value here contains a bracket.
  auto rows_in = [](const std::string& script) { return std::count(script.begin(), script.end(), '[') - 2; };
  EXPECT_EQ(rows_in(scripts[0]), 500);
  EXPECT_EQ(rows_in(scripts[1]), 500);
  EXPECT_EQ(rows_in(scripts[2]), 1);
  QualityGraph graph;
  put_signals(graph.store(), rows);
  // Running the scripts one after another must add up to all 1001 rows; a later batch that
  // replaced an earlier one would leave fewer.
  auto stored = graph.store().run_script("?[count(n)] := *cg_signal{node_id: n}", datalog::Mode::ReadOnly);
  ASSERT_TRUE(stored);
  EXPECT_EQ(datalog_store::first_cell_i64(*stored), 1001);
}

TEST(PatternPass, SecondRunLeavesTheSameRowsAndTheSwitchIsOptIn) {
  std::vector<parser::CodeNode> nodes = {node("src_god_rs_struct_god", "God", "STRUCT", "src/god.rs", 1, 10)};
  std::vector<parser::CodeEdge> edges;
  std::string text = "// god\npub struct God {\n";
  for (int i = 0; i < 8; ++i) text += "    pub f" + std::to_string(i) + ": u32,\n";
  text += "}\nimpl God {\n";
  for (int i = 0; i < 12; ++i) {
    const std::string id = "m" + std::to_string(i);
    nodes.push_back(node(id, id, "METHOD", "src/god.rs", 12 + i, 12 + i));
    parser::CodeEdge has;
    has.source = "src_god_rs_struct_god";
    has.target = id;
    has.relation = parser::EdgeRelation::HasMethod;
    edges.push_back(has);
    text += "    pub fn " + id + "(&self) {}\n";
  }
  text += "}\n";
  QualityGraph graph(nodes, edges);
  graph.write("src/god.rs", text);

  testing_support::ScopedEnv env;
  // A switched-off pass still reports success and writes no instance. Even "yes" counts as off.
  for (const char* off : {"", "0", "yes", "off"}) {
    env.set("CV_PATTERNS", off);
    ASSERT_TRUE(pattern_reasoning::run_if_enabled(*graph.state().backend, graph.root()));
    EXPECT_TRUE(instances(graph.store()).empty()) << off;
  }
  // Surrounding blanks and capitals do not matter for the value that turns the pass on.
  env.set("CV_PATTERNS", " True ");
  ASSERT_TRUE(pattern_reasoning::run_if_enabled(*graph.state().backend, graph.root()));
  const auto first = instances(graph.store());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].id, "GodObject::src_god_rs_struct_god");
  EXPECT_EQ(first[0].confidence, "0.6000");
  // Calls the pass directly on the store that already holds the first result; equal lists show
  // that nothing was doubled or lost.
  ASSERT_TRUE(pattern_reasoning::run(graph.store(), graph.root()));
  EXPECT_EQ(instances(graph.store()), first);
  auto catalogue = graph.store().run_script("?[count(p)] := *cg_pattern_def{pattern: p, lang}", datalog::Mode::ReadOnly);
  ASSERT_TRUE(catalogue);
  EXPECT_EQ(datalog_store::first_cell_i64(*catalogue), 21);  // seven patterns for each of three languages
}

TEST(PatternPass, IndexHookRunsTheInstalledPass) {
  QualityGraph graph;
  int ran = 0;
  // The hook counts its calls and fails on purpose, so the test can see both that it ran and that
  // its message comes back unchanged.
  indexing::install_pattern_pass([&](const backend::Backend&, const std::filesystem::path&) -> base::Status {
    ++ran;
    return base::fail("store gone");
  });
  auto outcome = indexing::recompute_patterns(*graph.state().backend, graph.root());
  EXPECT_EQ(ran, 1);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "store gone");
  // The installed hook refers to the local ran, so it has to be removed before this test ends.
  // With no hook installed, the recompute succeeds.
  indexing::install_pattern_pass(nullptr);
  EXPECT_TRUE(indexing::recompute_patterns(*graph.state().backend, graph.root()));
}

}  // namespace
