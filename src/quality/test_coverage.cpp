// See test_coverage.h.
#include "quality/test_coverage.h"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "backend/filtered_rows.h"
#include "mcp/graph_snapshot_nodes.h"
#include "parse/python_stub.h"
#include "tools/navigation/conventions.h"

namespace handlers_quality {
namespace {

std::string lowered_slashed(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A method a call of its class runs: Python's `__init__` and `__new__`,
// JavaScript's `constructor`, or one named as its class (Java, C#, C++).
bool is_constructor_of(std::string_view method, std::string_view owner) {
  return method == "__init__" || method == "__new__" || method == "constructor" || method == owner;
}

}  // namespace

bool is_function_kind(std::string_view kind) {
  return kind == "FUNCTION" || kind == "Function" || kind == "function" || kind == "METHOD" || kind == "Method" ||
         kind == "method";
}

bool is_test_file(std::string_view stored) {
  const std::string path = lowered_slashed(stored);
  std::string_view rest = path;
  while (true) {
    auto slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    if (segment == "test" || segment == "tests" || segment == "spec" || segment == "specs" ||
        segment == "__tests__" || segment == "e2e")
      return true;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  for (std::string_view extension : {"ts", "tsx", "js", "jsx", "mjs"})
    for (std::string_view marker : {".test.", ".spec."})
      if (path.ends_with(std::string(marker) + std::string(extension))) return true;
  std::string_view file = path;
  if (auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  for (std::string_view suffix : {"_test.go", "_test.py", "_test.rb", "_spec.rb", "test.java", "tests.cs", "_test.rs"})
    if (file.ends_with(suffix)) return true;
  return file.starts_with("test_") && file.ends_with(".py");
}

bool is_test_function(const CallIndex& index, std::string_view id) {
  auto found = index.by_id.find(id);
  return found != index.by_id.end() && is_function_kind(found->second.kind) && is_test_file(found->second.file);
}

bool is_test_code(const CallIndex& index, std::string_view id) {
  auto found = index.by_id.find(id);
  if (found == index.by_id.end() || !is_test_file(found->second.file)) return false;
  return is_function_kind(found->second.kind) || found->second.kind == "FILE";
}

CallIndex build_call_index(const std::vector<backend::NodeRow>& nodes, const std::vector<backend::EdgeRow>& edges) {
  CallIndex index;
  for (const auto& node : nodes) {
    index.by_id[node.id] = {node.name, node.node_type, node.file_path};
    index.by_name[node.name].push_back(node.id);
  }
  // Calling a class runs its constructor: `Checker(tree)` and `new
  // Parser()` are calls of `__init__` and `constructor` too, or nothing a
  // test reaches through an object it makes would count as reached.
  std::unordered_map<std::string_view, std::vector<std::string_view>> constructors;
  for (const auto& edge : edges) {
    if (edge.relation != "HAS_METHOD") continue;
    auto owner = index.by_id.find(edge.source);
    auto method = index.by_id.find(edge.target);
    if (owner == index.by_id.end() || method == index.by_id.end()) continue;
    if (is_constructor_of(method->second.name, owner->second.name))
      constructors[edge.source].push_back(edge.target);
  }
  auto link = [&](std::string_view source, std::string_view target) {
    index.callers[target].push_back(source);
    index.callees[source].push_back(target);
  };
  for (const auto& edge : edges) {
    if (edge.relation != "CALLS") continue;
    link(edge.source, edge.target);
    if (auto made = constructors.find(edge.target); made != constructors.end())
      for (std::string_view constructor : made->second)
        if (constructor != edge.source) link(edge.source, constructor);
  }
  return index;
}

CoverageSummary coverage_summary(const std::vector<backend::NodeRow>& nodes, const std::vector<backend::EdgeRow>& edges,
                                 std::uint32_t depth) {
  const CallIndex index = build_call_index(nodes, edges);
  std::vector<std::string_view> frontier;
  for (const auto& [id, node] : index.by_id)
    if (is_test_code(index, id)) frontier.push_back(id);
  std::unordered_set<std::string_view> reached;
  for (std::uint32_t level = 0; level < depth && !frontier.empty(); ++level) {
    std::vector<std::string_view> next;
    for (std::string_view id : frontier) {
      auto out = index.callees.find(id);
      if (out == index.callees.end()) continue;
      for (std::string_view callee : out->second)
        if (reached.insert(callee).second) next.push_back(callee);
    }
    frontier = std::move(next);
  }
  CoverageSummary summary;
  for (const auto& [id, node] : index.by_id) {
    if (!is_function_kind(node.kind) || is_test_file(node.file)) continue;
    ++summary.total;
    if (reached.contains(id)) {
      ++summary.covered;
      continue;
    }
    auto in = index.callers.find(id);
    summary.uncovered.emplace_back(std::string(node.name), in == index.callers.end() ? 0 : in->second.size());
  }
  std::sort(summary.uncovered.begin(), summary.uncovered.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  summary.uncovered.erase(std::unique(summary.uncovered.begin(), summary.uncovered.end(),
                                      [](const auto& a, const auto& b) { return a.first == b.first; }),
                          summary.uncovered.end());
  return summary;
}

std::vector<std::pair<std::string, std::string>> tests_reaching(std::string_view name,
                                                                const std::vector<backend::NodeRow>& nodes,
                                                                const std::vector<backend::EdgeRow>& edges,
                                                                std::uint32_t depth) {
  const CallIndex index = build_call_index(nodes, edges);
  std::vector<std::string_view> frontier;
  if (auto targets = index.by_name.find(name); targets != index.by_name.end()) frontier = targets->second;
  std::unordered_set<std::string_view> visited(frontier.begin(), frontier.end());
  std::set<std::pair<std::string, std::string>> found;
  for (std::uint32_t level = 0; level < depth && !frontier.empty(); ++level) {
    std::vector<std::string_view> next;
    for (std::string_view id : frontier) {
      auto in = index.callers.find(id);
      if (in == index.callers.end()) continue;
      for (std::string_view caller : in->second) {
        if (is_test_code(index, caller)) {
          const auto& node = index.by_id.at(caller);
          // A test file's top level is named by its file.
          found.emplace(node.kind == "FILE" ? std::string(node.file) : std::string(node.name), std::string(node.file));
        }
        if (visited.insert(caller).second) next.push_back(caller);
      }
    }
    frontier = std::move(next);
  }
  return {found.begin(), found.end()};
}

std::string render_coverage_summary(const CoverageSummary& summary) {
  const std::uint64_t percent = summary.total == 0 ? 0 : summary.covered * 100 / summary.total;
  std::string text = fmt::format("Test coverage (call-graph reachability): {}/{} functions reached by a test ({}%).\n",
                                 summary.covered, summary.total, percent);
  if (summary.uncovered.empty()) return text;
  text += fmt::format("\nRiskiest untested functions (by caller count, {} uncovered):\n", summary.uncovered.size());
  for (std::size_t i = 0; i < summary.uncovered.size() && i < 20; ++i)
    text += fmt::format("  {:>3} callers  {}\n", summary.uncovered[i].second, summary.uncovered[i].first);
  return text;
}

std::string render_tests_reaching(std::string_view name, const std::vector<std::pair<std::string, std::string>>& tests) {
  if (tests.empty())
    return fmt::format("`{}` is NOT reached by any test (coverage gap \u2014 no test function transitively calls it).",
                       name);
  std::string text = fmt::format("`{}` is covered by {} test(s):\n", name, tests.size());
  for (const auto& [test, file] : tests)
    text += test == file ? fmt::format("  {} (top-level test code)\n", file) : fmt::format("  {} ({})\n", test, file);
  return text;
}

mcp::ToolResult code_test_coverage(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const nlohmann::json* chosen = handlers_core::argument_value(arguments, "name");
  if (chosen == nullptr) chosen = handlers_core::argument_value(arguments, "symbol");
  std::optional<std::string> symbol;
  if (chosen != nullptr && chosen->is_string()) symbol = chosen->get<std::string>();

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
    auto linked = backend::edges_of(*access->backend, {"CALLS", "HAS_METHOD"});
    if (!linked) return std::unexpected(fmt::format("query_all_edges failed: {}", linked.error().message()));
    nodes = std::move(*listed);
    edges = std::move(*linked);
  }
  if (symbol) return render_tests_reaching(*symbol, tests_reaching(*symbol, nodes, edges, kReachDepth));
  return render_coverage_summary(coverage_summary(nodes, edges, kReachDepth));
}

}  // namespace handlers_quality
