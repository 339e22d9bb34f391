// Design signals of small Rust and TypeScript types, row for row: a struct
// without methods, static self storage, fan-in against instantiation
// sites, a strategy field used through clone or through execute, and the
// shared-resource name words; and of Python classes as the parser and the
// graph builder hand them over: a singleton, a builder, a strategy holder
// and an observer subject, against look-alikes that are none of these.
#include "quality/pattern_signals.h"

#include <map>

#include <gtest/gtest.h>

#include "parse/file_graph.h"
#include "parse/parse_source_file.h"

namespace {

using pattern_reasoning::EdgeRecord;
using pattern_reasoning::extract_signals;
using pattern_reasoning::FileTexts;
using pattern_reasoning::NodeRecord;
using pattern_reasoning::SignalRow;

// Keeps the rows of one node in the order they were extracted, since the tests compare that order
// too.
std::vector<SignalRow> rows_of(const std::vector<SignalRow>& rows, const std::string& id) {
  std::vector<SignalRow> out;
  for (const SignalRow& row : rows)
    if (row.node_id == id) out.push_back(row);
  return out;
}

// Counts carry confidence 1.0 and are stored as decimal text, so a test can pass a plain int.
SignalRow count(const std::string& id, const std::string& signal, int value) {
  return {id, signal, std::to_string(value), 1.0};
}
// The confidence has no default here because it depends on the signal and on how it was found, for
// example 0.6 or 0.85 for the same constructor signal.
SignalRow flag(const std::string& id, const std::string& signal, double confidence) {
  return {id, signal, "true", confidence};
}

TEST(DesignSignals, StructWithoutMethodsOrFile) {
  // The upper-case extension of the first node must still be taken as Rust. The function, the Go
  // struct and the .mjs class are there to yield nothing: the comparison covers the full result,
  // so any row for them would fail it.
  const std::vector<NodeRecord> nodes = {{"p", "Point", "STRUCT", "src/Geo.RS", 3, 9},
                                         {"f", "helper", "FUNCTION", "src/geo.rs", 1, 2},
                                         {"go", "Thing", "STRUCT", "src/x.go", 1, 2},
                                         {"mjs", "Thing", "CLASS", "src/x.mjs", 1, 2}};
  const std::string id = "p";
  // Counts are written even when they are 0, while a flag appears when it holds. With no methods
  // there is no public constructor, which gives that flag at 0.6. The missing file text is no
  // error; it leaves field_count at 0.
  EXPECT_EQ(extract_signals(nodes, {}, {}),
            (std::vector<SignalRow>{count(id, "method_count", 0), count(id, "public_method_count", 0),
                                    count(id, "field_count", 0), count(id, "fan_in", 0), count(id, "fan_out", 0),
                                    count(id, "instantiation_site_count", 0),
                                    flag(id, "private_or_no_public_ctor", 0.6),
                                    count(id, "self_returning_method_count", 0),
                                    count(id, "abstract_factory_method_count", 0)}));
}

TEST(DesignSignals, OnceLockAndThreadLocalGiveOneRow) {
  const std::vector<NodeRecord> nodes = {{"c", "Config", "STRUCT", "src/config.rs", 3, 4}};
  FileTexts files = {{"src/config.rs",
                      "use std::sync::OnceLock;\nstatic CONFIG: OnceLock<Config> = OnceLock::new();\nthread_local! { "
                      "static LOCAL: Config = Config::default(); }\npub struct Config {\n}\n"}};
  // Other signals of the same struct are dropped here, so the check concerns how many storage rows
  // there are. Two matching statics must still give one row, at 0.95.
  std::vector<SignalRow> storage;
  for (const SignalRow& row : extract_signals(nodes, {}, files))
    if (row.signal == "has_static_self_storage") storage.push_back(row);
  EXPECT_EQ(storage, std::vector<SignalRow>{flag("c", "has_static_self_storage", 0.95)});
}

TEST(DesignSignals, FanInAgainstInstantiationSites) {
  const std::string pool = "src_pool_rs_struct_pool";
  const std::string key = "src_pool_rs_class_pool";
  // Lines count from 0 and match the text below, with the struct on 1 to 3 and the methods on 5, 6
  // and 7. The calling function lies in another file, whose text is not supplied.
  const std::vector<NodeRecord> nodes = {{pool, "Pool", "STRUCT", "src/pool.rs", 1, 3},
                                         {"m_new", "new", "METHOD", "src/pool.rs", 5, 5},
                                         {"m_get", "get", "METHOD", "src/pool.rs", 6, 6},
                                         {"m_helper", "helper", "METHOD", "src/pool.rs", 7, 7},
                                         {"use_it", "use_it", "FUNCTION", "src/main.rs", 0, 3}};
  // The index hangs a struct's methods off the struct's own node; the
  // class form of the name stands for an owner outside the file.
  for (const std::string& owner : {pool, key}) {
    SCOPED_TRACE(owner);
    // The last number is the line of the call. The two calls from use_it give fan_in 2. The call
    // from m_get to m_helper stays within the type, so it raises neither fan_in nor fan_out.
    const std::vector<EdgeRecord> edges = {{owner, "m_new", "HAS_METHOD", 0},    {owner, "m_get", "HAS_METHOD", 0},
                                           {owner, "m_helper", "HAS_METHOD", 0}, {"use_it", "m_new", "CALLS", 2},
                                           {"use_it", "m_get", "CALLS", 3},    {"m_get", "m_helper", "CALLS", 6}};
    // The pub(crate) field counts as a field. Of the three methods helper has no pub, so
    // public_method_count is 2, and new is public, so no private constructor flag appears.
    FileTexts files = {{"src/pool.rs",
                        "// pool\npub struct Pool {\n    pub(crate) size: usize,\n}\nimpl Pool {\n    pub fn new() -> Self "
                        "{ Pool { size: 1 } }\n    pub fn get(&self) -> usize { self.helper() }\n    fn helper(&self) -> "
                        "usize { 1 }\n}\n"}};
    // The result must be the same for both owner ids, and the node keeps its own id in the rows
    // whichever owner the edges name. new returns Self, which yields both the accessor flag and a
    // self-returning count of 1. instantiation_site_count stays at 1 although use_it makes two
    // calls.
    EXPECT_EQ(rows_of(extract_signals(nodes, edges, files), pool),
              (std::vector<SignalRow>{count(pool, "method_count", 3), count(pool, "public_method_count", 2),
                                      count(pool, "field_count", 1), count(pool, "fan_in", 2), count(pool, "fan_out", 0),
                                      count(pool, "instantiation_site_count", 1),
                                      flag(pool, "static_accessor_returns_self", 0.9),
                                      count(pool, "self_returning_method_count", 1),
                                      flag(pool, "name_is_shared_resource", 1.0),
                                      count(pool, "abstract_factory_method_count", 0)}));
  }
}

TEST(DesignSignals, StrategyFieldThroughCloneOrExecute) {
  // The two cases differ in nothing but the method called on the field. Copying a strategy does
  // not hand work to it, so clone must not raise the signal and execute must.
  for (const auto& [call, delegated] : {std::pair{"clone", false}, std::pair{"execute", true}}) {
    const std::string runner = "src_ctx_ts_class_runner";
    const std::vector<NodeRecord> nodes = {{runner, "Runner", "CLASS", "src/ctx.ts", 1, 4},
                                           {"m_run", "run", "METHOD", "src/ctx.ts", 3, 3}};
    const std::vector<EdgeRecord> edges = {{runner, "m_run", "HAS_METHOD", 0}};
    FileTexts files = {{"src/ctx.ts", std::string("// ctx\nexport class Runner {\n  private strategy: Strategy;\n  run() "
                                                  "{ return this.strategy.") +
                                          call + "(); }\n}\n"}};
    auto rows = rows_of(extract_signals(nodes, edges, files), runner);
    // Signal and confidence are checked together, so a row with another confidence would count as
    // not found.
    const bool found = std::any_of(rows.begin(), rows.end(), [](const SignalRow& row) {
      return row.signal == "holds_abstract_field" && row.confidence == 0.8;
    });
    EXPECT_EQ(found, delegated) << call;
    // Row 2 is field_count, after method_count and public_method_count. The field is counted in
    // both cases, so the missing signal for clone comes from the call and not from an overlooked
    // field.
    EXPECT_EQ(rows[2], count(runner, "field_count", 1));
  }
}

TEST(DesignSignals, SharedResourceNameWords) {
  using pattern_reasoning::signals::name_words;
  // A run of capitals is not split, so XMLClient stays one word. Words break where a capital
  // follows a small letter, and at underscores and hyphens, and come out in lower case.
  EXPECT_EQ(name_words("XMLClient"), std::vector<std::string>{"xmlclient"});
  EXPECT_EQ(name_words("ConnectionPool"), (std::vector<std::string>{"connection", "pool"}));
  EXPECT_EQ(name_words("user_store-main"), (std::vector<std::string>{"user", "store", "main"}));
  // Services resembles a shared-resource name but must not match, so a shared beginning with
  // ServiceLocator is not enough.
  const std::vector<NodeRecord> nodes = {{"a", "ServiceLocator", "STRUCT", "a.rs", 0, 0},
                                         {"b", "Services", "STRUCT", "b.rs", 0, 0}};
  // No edges and no texts are given, so the flag has to come from the name alone.
  auto rows = extract_signals(nodes, {}, {});
  auto shared = [&](const std::string& id) {
    return std::any_of(rows.begin(), rows.end(), [&](const SignalRow& row) {
      return row.node_id == id && row.signal == "name_is_shared_resource";
    });
  };
  EXPECT_TRUE(shared("a"));
  EXPECT_FALSE(shared("b"));
}

// The node and edge records the reasoning pass would read for one file.
struct FileRecords {
  // Nodes and edges are copies of what the graph builder produced, so they outlive the parse
  // result.
  std::vector<NodeRecord> nodes;
  std::vector<EdgeRecord> edges;
  // Source text by path, which the extraction needs for fields and method bodies.
  FileTexts files;
};

// Runs the real parser and graph builder, then copies their output into the plain records that
// extract_signals takes. The tests above write such records by hand; this one also covers the node
// ids, lines and relations the parser yields.
FileRecords records_of(const std::string& path, const std::string& text) {
  FileRecords out;
  auto parsed = parser::parse_source_file(path, text);
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().message());
  // EXPECT_TRUE does not stop the function, so this return keeps a failed parse from being used.
  // The caller then gets empty records and fails at its first missing signal.
  if (!parsed) return out;
  const graph::FileGraph file = graph::build_file_graph(*parsed);
  for (const parser::CodeNode& node : file.nodes)
    out.nodes.push_back({node.id, node.name, node.node_type, node.file_path, static_cast<std::int64_t>(node.start_line),
                         static_cast<std::int64_t>(node.end_line)});
  // The relation goes in by name, the form the hand-written edges use, such as HAS_METHOD.
  for (const parser::CodeEdge& edge : file.edges)
    out.edges.push_back({edge.source, edge.target, std::string(parser::edge_relation_name(edge.relation)),
                         static_cast<std::int64_t>(edge.call_line)});
  // Filed under the path as passed in, with its leading "./" kept. The extraction has to bring
  // this key together with the file path of the nodes.
  out.files.emplace(path, text);
  return out;
}

// signal -> (value, confidence) of the class named `name`.
std::map<std::string, std::pair<std::string, double>> signals_of(const FileRecords& records,
                                                                  const std::vector<SignalRow>& rows,
                                                                  const std::string& name) {
  // Keyed by signal, so a repeated signal would keep its last row. An unknown class name gives an
  // empty map.
  std::map<std::string, std::pair<std::string, double>> out;
  for (const NodeRecord& node : records.nodes)
    if (node.name == name && node.node_type == "CLASS")
      for (const SignalRow& row : rows)
        if (row.node_id == node.id) out[row.signal] = {row.value, row.confidence};
  return out;
}

TEST(DesignSignals, PythonClassesThroughTheParser) {
  // The second docstring line of Registry starts at column 0 and looks like an annotated field,
  // yet field_count must be 1. QueryBuilder assigns limit_n twice and still has two fields. Its
  // five public methods include __init__ and __enter__, whereas _cents in Money is left out. Money
  // also has a module-level instance, ZERO, which must not pass for storage inside the class.
  // Sorter and Logged both call a Logger; what sets Sorter apart is the call through its abstract
  // SortStrategy.
  const std::string text =
      "import abc\n"
      "from logging import Logger\n"
      "\n"
      "class Registry:\n"
      "    \"\"\"One per process.\n"
      "instance: documented, not stored\n"
      "    \"\"\"\n"
      "    _instance = None\n"
      "\n"
      "    def __new__(cls, *args, **kwargs):\n"
      "        if cls._instance is None:\n"
      "            cls._instance = super().__new__(cls)\n"
      "        return cls._instance\n"
      "\n"
      "    @classmethod\n"
      "    def current(cls) -> \"Registry\":\n"
      "        return cls()\n"
      "\n"
      "class QueryBuilder:\n"
      "    def __init__(self):\n"
      "        self.parts = []\n"
      "        self.limit_n: int = 0\n"
      "\n"
      "    def where(self, clause) -> \"QueryBuilder\":\n"
      "        self.parts.append(clause)\n"
      "        return self\n"
      "\n"
      "    def limit(self, n):\n"
      "        self.limit_n = n\n"
      "        return self\n"
      "\n"
      "    def __enter__(self):\n"
      "        return self\n"
      "\n"
      "    def build(self) -> str:\n"
      "        return ' '.join(self.parts)\n"
      "\n"
      "class SortStrategy(abc.ABC):\n"
      "    @abc.abstractmethod\n"
      "    def order(self, items):\n"
      "        ...\n"
      "\n"
      "class Sorter:\n"
      "    def __init__(self, strategy: SortStrategy, log: Logger):\n"
      "        self._strategy = strategy\n"
      "        self.log = log\n"
      "\n"
      "    def sort(self, items):\n"
      "        self.log.info('sorting')\n"
      "        return self._strategy.order(items)\n"
      "\n"
      "class EventBus:\n"
      "    def __init__(self):\n"
      "        self._listeners = []\n"
      "\n"
      "    def subscribe(self, listener):\n"
      "        self._listeners.append(listener)\n"
      "\n"
      "    def publish(self, event):\n"
      "        for listener in self._listeners:\n"
      "            listener(event)\n"
      "\n"
      "class Money:\n"
      "    _repr_instance = Formatter()\n"
      "\n"
      "    def __new__(cls, amount):\n"
      "        instance = super().__new__(cls)\n"
      "        instance.amount = amount\n"
      "        return instance\n"
      "\n"
      "    def _cents(self):\n"
      "        return self.amount * 100\n"
      "\n"
      "ZERO = Money(0)\n"
      "\n"
      "class Logged:\n"
      "    def __init__(self, log: Logger):\n"
      "        self.log = log\n"
      "\n"
      "    def run(self):\n"
      "        self.log.info('run')\n";
  const FileRecords records = records_of("./app/shapes.py", text);
  // All classes are extracted in one go, so rows for one class must not be affected by its
  // neighbours in the file.
  const std::vector<SignalRow> rows = extract_signals(records.nodes, records.edges, records.files);
  using Expected = std::pair<std::string, double>;
  // Lists the signals that matter for each class and not its full set, so extra signals pass here;
  // unwanted ones are named in the second table.
  const std::map<std::string, std::map<std::string, Expected>> present = {
      {"Registry",
       {{"has_static_self_storage", {"true", 0.9}},
        {"private_or_no_public_ctor", {"true", 0.85}},
        {"static_accessor_returns_self", {"true", 0.85}},
        {"field_count", {"1", 1.0}},
        {"method_count", {"2", 1.0}}}},
      {"QueryBuilder",
       {{"name_ends_builder", {"true", 1.0}},
        {"self_returning_method_count", {"2", 1.0}},  // where by its annotation, limit by its return; not __enter__
        {"has_build_terminal", {"true", 1.0}},
        {"field_count", {"2", 1.0}},
        {"public_method_count", {"5", 1.0}}}},
      {"Sorter", {{"holds_abstract_field", {"true", 0.8}}, {"field_count", {"2", 1.0}}}},
      {"EventBus",
       {{"holds_observer_collection", {"true", 0.85}},
        {"has_register_method", {"true", 1.0}},
        {"has_notify_method", {"true", 1.0}}}},
      {"Money", {{"private_or_no_public_ctor", {"true", 0.85}}, {"public_method_count", {"1", 1.0}}}},
  };
  for (const auto& [name, expected] : present) {
    const auto found = signals_of(records, rows, name);
    for (const auto& [signal, value] : expected) {
      auto row = found.find(signal);
      // Has to be fatal, because the next line reads through the iterator.
      ASSERT_NE(row, found.end()) << name << " lacks " << signal;
      EXPECT_EQ(row->second, value) << name << " " << signal;
    }
  }
  // Look-alikes: a documented word, a local variable and another type's
  // instance are no stored self; a concrete Logger is no strategy.
  const std::map<std::string, std::vector<std::string>> absent = {
      {"QueryBuilder", {"has_static_self_storage", "private_or_no_public_ctor", "holds_observer_collection"}},
      {"Money", {"has_static_self_storage"}},
      {"Logged", {"holds_abstract_field", "private_or_no_public_ctor"}},
      {"EventBus", {"holds_abstract_field", "has_static_self_storage"}},
  };
  // QueryBuilder, Money and EventBus also stand in the first table, so for them an empty result
  // cannot pass as a missing signal.
  for (const auto& [name, signals] : absent) {
    const auto found = signals_of(records, rows, name);
    for (const std::string& signal : signals) EXPECT_FALSE(found.contains(signal)) << name << " has " << signal;
  }
}

}  // namespace
