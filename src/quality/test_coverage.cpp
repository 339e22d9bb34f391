// See test_coverage.h.
#include "quality/test_coverage.h"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "backend/filtered_rows.h"
#include "mcp/graph_snapshot_nodes.h"
#include "parse/python_stub.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/kept_tables.h"
#include "tools/navigation/list_filters.h"

namespace handlers_quality {
namespace {


// A method a call of its class runs: Python's `__init__` and `__new__`,
// JavaScript's `constructor`, or one named as its class (Java, C#, C++).
bool is_constructor_of(std::string_view method, std::string_view owner) {
  return method == "__init__" || method == "__new__" || method == "constructor" || method == owner;
}

}  // namespace

// An exact match on three spellings of two words: a class or a FILE node is no function, so
// neither enters the coverage total.
bool is_function_kind(std::string_view kind) {
  return kind == "FUNCTION" || kind == "Function" || kind == "function" || kind == "METHOD" || kind == "Method" ||
         kind == "method";
}

bool is_test_file(std::string_view stored) { return handlers_core::is_test_source_file(stored); }

namespace {

// Each pair's second by its first, as the starts of each number's run in
// `out` (size + 1 of them) and the runs in the pairs' order.
void lay_out(std::size_t size, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs, bool reversed,
             std::vector<std::uint32_t>& starts, std::vector<std::uint32_t>& out) {
  // A counting sort. With size 3 and the pairs (0,2), (0,1), (2,1), the counts, each kept one
  // place up, sum to starts 0,2,2,3 and `out` becomes 2,1,1: number 0 owns the first two, number 1
  // none, number 2 the last. Reversed, starts are 0,0,2,3 and `out` is 0,2,0. The extra last entry
  // lets a reader take any run as starts[n] to starts[n + 1]. Each number in `pairs` must be below
  // `size`, as nothing here checks it.
  starts.assign(size + 1, 0);
  for (const auto& [from, to] : pairs) ++starts[(reversed ? to : from) + 1];
  for (std::size_t i = 1; i <= size; ++i) starts[i] += starts[i - 1];
  out.resize(pairs.size());
  // A write position for each run, copied so that `starts` itself stays as the readers need it.
  // Repeated pairs are kept, each in its own place.
  std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
  for (const auto& [from, to] : pairs) out[next[reversed ? to : from]++] = reversed ? from : to;
}

}  // namespace

// Needs `chosen_` complete and `node_of_` set, since it reads names and kinds through node();
// `named_` may be set later. The flags and both call lists are sized by `chosen_`, so no number
// may be added afterwards.
void CoverageGraph::link(const Pairs& calls, const Pairs& has_method,
                         const std::function<bool(std::uint32_t)>& test_file) {
  flags_.assign(chosen_.size(), 0);
  for (std::uint32_t number = 0; number < chosen_.size(); ++number) {
    // An unlisted number has no node to read: node() would pass kNone on as an index. Its flags
    // stay 0, so it is neither a function nor test code.
    if (!listed(number)) continue;
    const Node chosen = node(number);
    const bool function = is_function_kind(chosen.kind);
    if (function) flags_[number] |= kFunction;
    // The callback takes the node's index in its list, not its number in the graph.
    if (!test_file(chosen_[number])) continue;
    flags_[number] |= kTestFile;
    // Any function of a test file counts as test code, its helpers too. A class there gets only
    // the test-file flag, so no walk starts from it.
    if (function || chosen.kind == "FILE") flags_[number] |= kTestCode;
  }
  // Calling a class runs its constructor: `Checker(tree)` and `new
  // Parser()` are calls of `__init__` and `constructor` too, or nothing a
  // test reaches through an object it makes would count as reached.
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> constructors;
  // Both ends must be listed because their names are compared. A class may keep several
  // constructors, and a call of it then counts for each.
  for (const auto& [owner, method] : has_method) {
    if (!listed(owner) || !listed(method)) continue;
    if (is_constructor_of(node(method).name, node(owner).name)) constructors[owner].push_back(method);
  }
  Pairs linked;
  linked.reserve(calls.size());
  // The call of the class itself stays beside the added ones: if 5 calls class 2, whose
  // constructors are 7 and 8, the links are (5,2), (5,7) and (5,8). The constructor is thus as
  // many steps from the caller as the class. A constructor that calls its own class gets no added
  // link to itself.
  for (const auto& [source, target] : calls) {
    linked.emplace_back(source, target);
    if (auto made = constructors.find(target); made != constructors.end())
      for (std::uint32_t constructor : made->second)
        if (constructor != source) linked.emplace_back(source, constructor);
  }
  // Both lists come from the same links, so walking down from the tests and walking up from a
  // function follow the same edges.
  lay_out(chosen_.size(), linked, false, callee_starts_, callees_);
  lay_out(chosen_.size(), linked, true, caller_starts_, callers_);
}

CoverageGraph CoverageGraph::from_rows(const std::vector<backend::NodeRow>& nodes,
                                       const std::vector<backend::EdgeRow>& edges) {
  CoverageGraph graph;
  // The keys are views into the ids of the rows and edges, so no id is copied.
  std::unordered_map<std::string_view, std::uint32_t> numbers;
  auto number_of = [&](std::string_view id) {
    // The next free number is the current length of `chosen_`; an id already seen keeps the number
    // it has. A new one starts as kNone until a node claims it.
    auto [at, added] = numbers.try_emplace(id, static_cast<std::uint32_t>(graph.chosen_.size()));
    if (added) graph.chosen_.push_back(kNone);
    return at->second;
  };
  for (std::uint32_t index = 0; index < nodes.size(); ++index) {
    const std::uint32_t number = number_of(nodes[index].id);
    // With nodes of ids a, b, a, the numbers are 0, 1, 0 and `chosen_` ends as 2, 1.
    graph.chosen_[number] = index;
  }
  Pairs calls, has_method;
  // An end that no node bears gets a number here and stays unlisted, though paths still run
  // through it. This has to come before link(), which sizes its tables by the count of numbers.
  for (const auto& edge : edges) {
    if (edge.relation == "CALLS") calls.emplace_back(number_of(edge.source), number_of(edge.target));
    else if (edge.relation == "HAS_METHOD") has_method.emplace_back(number_of(edge.source), number_of(edge.target));
  }
  graph.node_of_ = [&nodes](std::uint32_t index) {
    return Node{nodes[index].name, nodes[index].node_type, nodes[index].file_path};
  };
  // The map moves into the lookup, so `number_of`, which refers to it, must not be called from
  // here on. The lookup goes through every node on each call.
  graph.named_ = [&nodes, numbers = std::move(numbers)](std::string_view name) {
    std::vector<std::uint32_t> found;
    for (const auto& node : nodes)
      if (node.name == name) found.push_back(numbers.at(node.id));
    return found;
  };
  graph.link(calls, has_method, [&nodes](std::uint32_t index) { return is_test_file(nodes[index].file_path); });
  return graph;
}

CoverageGraph CoverageGraph::from_tables(const mcp::GraphTables& tables) {
  CoverageGraph graph;
  const mcp::SnapshotNodes& list = tables.nodes();
  // A type stub's declarations no test can run; whether a file is one, or
  // a test file, is asked once a file rather than once a node.
  enum FileKind : std::uint8_t { kUnknown, kStub, kTest, kOther };
  std::vector<std::uint8_t> file_kinds(list.file_count(), kUnknown);
  // Returns a reference into the cache, filled at the first question about a file. The stub rule
  // comes first: a stub in a test folder is a stub, not a test file.
  auto kind_of_file = [&](std::size_t node) -> std::uint8_t& {
    std::uint8_t& kind = file_kinds[list.file_index_of(node)];
    if (kind == kUnknown) {
      const std::string_view path = list.node(node).file_path;
      kind = parser::is_python_stub_path(path) ? kStub : is_test_file(path) ? kTest : kOther;
    }
    return kind;
  };
  // The tables' endpoint numbers serve as the graph's numbers, so edges need no lookup by id.
  // Endpoints that no kept node claims stay kNone.
  graph.chosen_.assign(tables.endpoint_count(), kNone);
  for (std::uint32_t index = 0; index < list.size(); ++index)
    if (!list.is_pass_node(index) && kind_of_file(index) != kStub) graph.chosen_[tables.endpoint_of_node(index)] = index;
  Pairs calls, has_method;
  // A relation the tables do not know gives an empty optional, which equals no edge's relation:
  // the pairs then stay empty.
  const std::optional<std::uint32_t> calls_relation = tables.relation_index("CALLS");
  const std::optional<std::uint32_t> has_method_relation = tables.relation_index("HAS_METHOD");
  for (const mcp::GraphTables::Edge& edge : tables.edges()) {
    if (edge.relation == calls_relation) calls.emplace_back(edge.source, edge.target);
    else if (edge.relation == has_method_relation) has_method.emplace_back(edge.source, edge.target);
  }
  graph.node_of_ = [&list](std::uint32_t index) {
    const mcp::KeptNode node = list.node(index);
    return Node{node.name, node.node_type, node.file_path};
  };
  // Has to run before the next statement, which moves `file_kinds` away while `kind_of_file` still
  // refers to it.
  graph.link(calls, has_method, [&](std::uint32_t index) { return kind_of_file(index) == kTest; });
  // (Every file of a node not a pass's has its kind by now.)
  graph.named_ = [&tables, &list, file_kinds = std::move(file_kinds)](std::string_view name) {
    std::vector<std::uint32_t> found;
    // The same filter as for `chosen_`, so that a name leads only to listed nodes.
    list.for_each_named(name, [&](std::size_t index) {
      if (!list.is_pass_node(index) && file_kinds[list.file_index_of(index)] != kStub)
        found.push_back(tables.endpoint_of_node(index));
    });
    return found;
  };
  return graph;
}

// Walks breadth-first from all test code at once, then counts the functions outside test files
// that the walk met.
CoverageSummary coverage_summary(const CoverageGraph& graph, std::uint32_t depth) {
  std::vector<std::uint32_t> frontier;
  for (std::uint32_t number = 0; number < graph.size(); ++number)
    if (graph.listed(number) && graph.is_test_code(number)) frontier.push_back(number);
  std::vector<bool> reached(graph.size());
  // Each pass follows one more call. With depth 2 and the chain test, a, b, c, the first pass
  // reaches a, the second b, and c stays uncovered.
  for (std::uint32_t level = 0; level < depth && !frontier.empty(); ++level) {
    std::vector<std::uint32_t> next;
    for (std::uint32_t number : frontier)
      for (std::uint32_t callee : graph.callees(number))
        if (!reached[callee]) {
          // Marked as soon as it is found, so a cycle of calls ends and a callee shared by many
          // callers is expanded once.
          reached[callee] = true;
          next.push_back(callee);
        }
    frontier = std::move(next);
  }
  CoverageSummary summary;
  for (std::uint32_t number = 0; number < graph.size(); ++number) {
    // Functions in test files stay out of both counts; otherwise tests calling their own helpers
    // would raise the share.
    if (!graph.listed(number) || !graph.is_function(number) || graph.in_test_file(number)) continue;
    ++summary.total;
    if (reached[number]) {
      ++summary.covered;
      continue;
    }
    // The count is of links, so two edges from one caller count twice.
    summary.uncovered.emplace_back(std::string(graph.node(number).name), graph.caller_count(number));
  }
  // Equal counts fall back to the name, which keeps the order independent of how nodes were
  // numbered.
  std::sort(summary.uncovered.begin(), summary.uncovered.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  summary.uncovered.erase(std::unique(summary.uncovered.begin(), summary.uncovered.end(),
                                      [](const auto& a, const auto& b) { return a.first == b.first; }),
                          summary.uncovered.end());
  return summary;
}

CoverageSummary coverage_summary(const std::vector<backend::NodeRow>& nodes, const std::vector<backend::EdgeRow>& edges,
                                 std::uint32_t depth) {
  // The graph lives only for this call; the summary holds its own strings and so outlasts it.
  return coverage_summary(CoverageGraph::from_rows(nodes, edges), depth);
}

std::vector<std::pair<std::string, std::string>> tests_reaching(std::string_view name, const CoverageGraph& graph,
                                                                std::uint32_t depth) {
  // Nodes that share the name start together, and their tests come back as one list. An unknown
  // name leaves the frontier empty and the result too.
  std::vector<std::uint32_t> frontier = graph.named(name);
  std::vector<bool> visited(graph.size());
  for (std::uint32_t number : frontier) visited[number] = true;
  std::set<std::pair<std::string, std::string>> found;
  for (std::uint32_t level = 0; level < depth && !frontier.empty(); ++level) {
    std::vector<std::uint32_t> next;
    for (std::uint32_t number : frontier) {
      for (std::uint32_t caller : graph.callers(number)) {
        // Asked before the visited check, so a test that is itself one of the starting nodes is
        // still listed when something it calls leads back to it. The set drops repeats.
        if (graph.listed(caller) && graph.is_test_code(caller)) {
          const CoverageGraph::Node node = graph.node(caller);
          // A test file's top level is named by its file.
          found.emplace(node.kind == "FILE" ? std::string(node.file) : std::string(node.name), std::string(node.file));
        }
        // Test code is walked through as well: a test that reaches the function only by way of a
        // test file's helper is found one level later.
        if (!visited[caller]) {
          visited[caller] = true;
          next.push_back(caller);
        }
      }
    }
    frontier = std::move(next);
  }
  // The set's order is the promised one: by name, then by file.
  return {found.begin(), found.end()};
}

std::vector<std::pair<std::string, std::string>> tests_reaching(std::string_view name,
                                                                const std::vector<backend::NodeRow>& nodes,
                                                                const std::vector<backend::EdgeRow>& edges,
                                                                std::uint32_t depth) {
  return tests_reaching(name, CoverageGraph::from_rows(nodes, edges), depth);
}

std::string render_coverage_summary(const CoverageSummary& summary) {
  // Whole-number division rounds down, so 199 of 200 gives 99 and only full coverage shows 100. No
  // functions at all gives 0 rather than a division by zero.
  const std::uint64_t percent = summary.total == 0 ? 0 : summary.covered * 100 / summary.total;
  std::string text = fmt::format("Test coverage (call-graph reachability): {}/{} functions reached by a test ({}%).\n",
                                 summary.covered, summary.total, percent);
  if (summary.uncovered.empty()) return text;
  text += fmt::format("\nRiskiest untested functions (by caller count, {} uncovered):\n", summary.uncovered.size());
  // At most 20 lines are printed, while the heading above gives the full length of the list.
  for (std::size_t i = 0; i < summary.uncovered.size() && i < 20; ++i)
    text += fmt::format("  {:>3} callers  {}\n", summary.uncovered[i].second, summary.uncovered[i].first);
  return text;
}

std::string render_tests_reaching(std::string_view name, const std::vector<std::pair<std::string, std::string>>& tests) {
  if (tests.empty())
    return fmt::format("`{}` is NOT reached by any test (coverage gap \u2014 no test function transitively calls it).",
                       name);
  std::string text = fmt::format("`{}` is covered by {} test(s):\n", name, tests.size());
  // A name equal to its file marks a FILE node, as tests_reaching() fills both from the path for
  // those.
  for (const auto& [test, file] : tests)
    text += test == file ? fmt::format("  {} (top-level test code)\n", file) : fmt::format("  {} ({})\n", test, file);
  return text;
}

mcp::ToolResult code_test_coverage(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const nlohmann::json* chosen = handlers_core::argument_value(arguments, "name");
  // `symbol` is looked at only when `name` gives nothing. A value that is not a string leaves the
  // symbol unset, and the answer is then the summary.
  if (chosen == nullptr) chosen = handlers_core::argument_value(arguments, "symbol");
  std::optional<std::string> symbol;
  if (chosen != nullptr && chosen->is_string()) symbol = chosen->get<std::string>();
  auto answer = [&](const CoverageGraph& graph) -> std::string {
    if (symbol) return render_tests_reaching(*symbol, tests_reaching(*symbol, graph, kReachDepth));
    return render_coverage_summary(coverage_summary(graph, kReachDepth));
  };

  // Three outcomes: an error is returned, tables are used as they are, and a result holding no
  // tables goes on to read the store.
  auto tables = handlers_core::kept_tables_with_edges(state);
  if (!tables) return std::unexpected(std::move(tables.error()));
  if (*tables) return answer(CoverageGraph::from_tables(**tables));

  // Declared outside the block because the graph only views them, while the backend access ends
  // with the block, before the graph is built and walked.
  std::vector<backend::NodeRow> nodes;
  std::vector<backend::EdgeRow> edges;
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(access.error());
    // Calls join functions: the analysis passes' nodes and the other
    // relations (most of a large graph's rows) are never read; nor are a
    // type stub's declarations, which no test can run.
    auto listed = backend::nodes_where(*access->backend, [](const backend::NodeView& node) {
      return !mcp::is_pass_node_type(node.node_type) && !parser::is_python_stub_path(node.file_path);
    });
    if (!listed) return std::unexpected(fmt::format("query_all_nodes failed: {}", listed.error().message()));
    // These edges may name nodes the filter above left out; from_rows() numbers such ends but
    // leaves them unlisted.
    auto linked = backend::edges_of(*access->backend, {"CALLS", "HAS_METHOD"});
    if (!linked) return std::unexpected(fmt::format("query_all_edges failed: {}", linked.error().message()));
    nodes = std::move(*listed);
    edges = std::move(*linked);
  }
  return answer(CoverageGraph::from_rows(nodes, edges));
}

}  // namespace handlers_quality
