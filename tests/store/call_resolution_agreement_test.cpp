// The call resolver reads only the nodes whose names the pending calls ask
// for, and their callers; this checks it links exactly what a plain match
// against every stored node links, on a graph made to be awkward: names
// shared by many files and kinds, callers with same-file candidates,
// methods, imports, capitalised and non-ASCII names, PHP's folded names, a
// caller outside the graph (which gets no edge), and ids and names that
// need escaping.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "base/text.h"
#include "base/unicode_lower.h"
#include "graph_fixture.h"
#include "parse/language_family.h"
#include "store/datalog_store.h"

namespace datalog_store {
namespace {

using parser::EdgeRelation;
using store_testing::node;

struct Reference {
  // (source, target, first call line, later call lines), sorted.
  std::vector<std::tuple<std::string, std::string, std::int64_t, std::string>> edges;
  std::size_t links = 0;  // the resolver's count: a pair linked twice counts twice
};

// The whole-graph match, written as plainly as possible: every node read,
// candidates of the exact name (folded for PHP callers) among functions,
// methods and classes in id order, the nearest by shared folders, then the
// first.
Reference reference_links(DatalogStore& store, const std::vector<PendingCall>& taken) {
  const std::set<std::string> stop = {"get"};  // the stop-list name the fixture calls
  const std::set<std::string> target_types = {"FUNCTION", "METHOD", "CLASS", "STRUCT", "CONTROLLER", "SERVICE",
                                              "REPOSITORY"};
  auto rows = store.run_script("?[id, name, file_path, node_type] := *code_node{id, name, file_path, node_type}",
                               datalog::Mode::ReadOnly);
  EXPECT_TRUE(rows);
  std::map<std::string, std::string> file_of;
  std::map<std::string, std::vector<std::tuple<std::string, std::string, std::string>>> by_name;  // lower -> (id, name, type)
  for (const datalog::Row& row : rows->rows) {
    const std::string& id = row[0].as_string();
    const std::string& name = row[1].as_string();
    if (id.empty() || name.empty()) continue;
    file_of[id] = row[2].is_string() ? row[2].as_string() : "";
    if (row[3].is_string() && target_types.contains(row[3].as_string()))
      by_name[base::to_lower_unicode(name)].emplace_back(id, name, row[3].as_string());
  }
  auto extension = [](const std::string& path) { return path.substr(path.rfind('.') + 1); };
  auto fits = [&](const std::string& caller, const std::string& candidate) {
    if (caller == candidate) return false;
    auto a = parser::language_family(caller);
    auto b = parser::language_family(candidate);
    if (a && b) return *a == *b;
    return extension(caller) == extension(candidate);
  };
  auto folders = [](const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
      parts.push_back(path.substr(start, slash - start));
    return parts;
  };
  auto shared = [&](const std::string& a, const std::string& b) {
    auto fa = folders(a), fb = folders(b);
    std::size_t n = 0;
    while (n < fa.size() && n < fb.size() && fa[n] == fb[n]) ++n;
    return n;
  };
  // Two calls may link one pair: the edge keeps the first call's line and
  // the later one's beside it.
  std::map<std::pair<std::string, std::string>, std::pair<std::int64_t, std::string>> links;
  Reference out;
  std::set<std::pair<std::string, std::string>> seen;
  for (const PendingCall& call : taken) {
    std::string lower = base::to_lower_unicode(call.callee);
    if (call.callee.size() <= 2 || stop.contains(lower) || !seen.emplace(call.source, call.callee).second) continue;
    // A caller the graph does not hold gets no edge: it would point from nothing.
    if (!file_of.contains(call.source.str())) continue;
    std::string caller_file = file_of[call.source.str()];
    bool exact = parser::language_family(caller_file) != std::optional<std::string_view>("php");
    // A bare call of Python or TypeScript never reaches another class's method.
    auto family = parser::language_family(caller_file);
    bool functions_only = family == std::optional<std::string_view>("py") || family == std::optional<std::string_view>("js");
    std::optional<std::string> best;
    std::size_t best_shared = 0;
    for (const auto& [id, name, type] : by_name[lower]) {
      if (id == call.source) continue;
      if (functions_only && type == "METHOD") continue;
      if (!caller_file.empty() && !fits(caller_file, file_of[id])) continue;
      if (exact && name != call.callee) continue;
      std::size_t near = caller_file.empty() ? 0 : shared(caller_file, file_of[id]);
      if (!best || near > best_shared) {
        best = id;
        best_shared = near;
      }
      if (caller_file.empty()) break;
    }
    if (!best) continue;
    // (A caller's calls of one callee as written are one recorded call,
    // with the later lines beside its first.)
    auto [link, fresh] = links.try_emplace({call.source.str(), *best}, call.call_line, "");
    std::vector<std::uint64_t> later = call.later_lines;
    if (!fresh) later.insert(later.begin(), static_cast<std::uint64_t>(call.call_line));
    for (std::uint64_t line : later)
      link->second.second += (link->second.second.empty() ? "" : ",") + std::to_string(line);
    ++out.links;
  }
  for (const auto& [pair, lines] : links) out.edges.emplace_back(pair.first, pair.second, lines.first, lines.second);
  return out;
}

void links_what_a_whole_graph_match_links(bool indexes_dropped);

TEST(CallResolutionAgreement, NarrowReadsLinkWhatAWholeGraphMatchLinks) {
  // Both ways of reading: point reads through the index on names, and one
  // pass over the nodes while a bulk load has the indexes dropped.
  for (bool indexes_dropped : {false, true}) {
    SCOPED_TRACE(indexes_dropped ? "one pass over the nodes" : "reads by name");
    links_what_a_whole_graph_match_links(indexes_dropped);
  }
}

void links_what_a_whole_graph_match_links(bool indexes_dropped) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  if (indexes_dropped) {
    ASSERT_TRUE(store_testing::drop_graph_indexes(*store));
  }
  std::vector<parser::CodeNode> nodes = {
      // `render` in many files and kinds, ids out of file order.
      node("py:b::render", "render", "FUNCTION", "./pkg/b.py"), node("py:a::render", "render", "FUNCTION", "./pkg/a.py"),
      node("py:a::View.render", "render", "METHOD", "./pkg/a.py"), node("ts:render", "Render", "FUNCTION", "./ui/c.ts"),
      node("rb:render", "RENDER", "METHOD", "./lib/d.rb"), node("import_render", "render", "IMPORT", "./pkg/a.py"),
      // Callers.
      node("py:a::main", "main", "FUNCTION", "./pkg/a.py"), node("py:b::main", "main", "FUNCTION", "./pkg/b.py"),
      node("ts:main", "main", "FUNCTION", "./ui/c.ts"), node("rb:main", "main", "METHOD", "./lib/d.rb"),
      // A capitalised callee needs its exact case; non-ASCII names fold too.
      node("py:w::Widget", "Widget", "CLASS", "./pkg/w.py"), node("py:w::widget", "widget", "FUNCTION", "./pkg/w2.py"),
      node("py:u::Größe", "Größe", "FUNCTION", "./pkg/u.py"), node("py:u::ÉCLAIR", "ÉCLAIR", "CLASS", "./pkg/u.py"),
      // Ids and names that need escaping in a script.
      node("py:q::say \"hi\"", "say\\it", "FUNCTION", "./pkg/q.py"),
      node("py:tab\tid", "tabbed", "FUNCTION", "./pkg/t.py"),
      // Only in the caller's own file, and a stop-list name.
      node("py:a::helper", "helper", "FUNCTION", "./pkg/a.py"), node("py:z::get", "get", "FUNCTION", "./pkg/z.py"),
      // PHP folds letter case, so two callees can link one pair.
      node("php:main", "main", "FUNCTION", "./web/p.php"), node("php:render", "render", "FUNCTION", "./web/q.php"),
  };
  ASSERT_TRUE(store->put_nodes(nodes));
  // A node whose stored name is not what its writer cleaned: written raw.
  const std::vector<std::string> columns = {"id",        "name",    "node_type", "file_path",   "start_line",    "end_line",
                                           "start_col", "end_col", "signature", "return_type", "framework_role"};
  auto status = store->import_rows(
      "code_node", columns,
      {{"py:r::odd", "odd\x01name", "FUNCTION", "./pkg/r.py", 0, 0, 0, 0, "", "", ""},
       {"py:r::lat", "caf\xe9", "FUNCTION", "./pkg/r.py", 0, 0, 0, 0, "", "", ""}});
  ASSERT_TRUE(status) << status.error().message();

  const std::vector<std::pair<std::string, std::string>> calls = {
      {"py:a::main", "render"},     {"py:b::main", "render"},  {"ts:main", "render"},    {"rb:main", "render"},
      {"ts:main", "Render"},        {"py:a::main", "Widget"},  {"py:a::main", "widget"}, {"py:a::main", "WIDGET"},
      {"py:a::main", "größe"},      {"py:a::main", "éclair"},  {"py:a::main", "ÉCLAIR"}, {"py:a::main", "say\\it"},
      {"py:a::main", "tabbed"},     {"py:a::main", "helper"},  {"py:a::main", "get"},    {"py:a::main", "odd\x01NAME"},
      {"py:a::main", "caf\xe9"},    {"ghost", "render"},       {"ghost", "Widget"},      {"py:tab\tid", "render"},
      {"py:q::say \"hi\"", "render"}, {"py:a::main", "render"}, {"py:a::main", "missing"}, {"rb:main", "ab"},
      {"py:a::main", "Größe"},      {"py:a::main", "odd\x01name"}, {"php:main", "Render"}, {"php:main", "RENDER"},
  };
  std::vector<parser::CodeEdge> placeholders;
  std::int64_t line = 1;
  for (const auto& [source, callee] : calls)
    placeholders.push_back(store_testing::edge(source, "call_" + callee, EdgeRelation::Calls,
                                               static_cast<std::uint64_t>(line++), callee));
  ASSERT_TRUE(store->put_edges(placeholders));
  std::vector<PendingCall> taken = store->pending_calls();
  // Each (caller, callee) is recorded once.
  const std::set<std::pair<std::string, std::string>> unique_calls(calls.begin(), calls.end());
  ASSERT_EQ(taken.size(), unique_calls.size());
  Reference reference = reference_links(*store, taken);
  const auto& expected = reference.edges;


  auto resolved = store->resolve_calls();
  ASSERT_TRUE(resolved) << resolved.error().message();
  auto edges = store->run_script("?[source, target, call_line, later_lines] := *code_edge{source, target, relation, "
                                 "call_line, later_lines}, relation = 'CALLS'",
                                 datalog::Mode::ReadOnly);
  ASSERT_TRUE(edges);
  std::vector<std::tuple<std::string, std::string, std::int64_t, std::string>> linked;
  for (const datalog::Row& row : edges->rows)
    linked.emplace_back(row[0].as_string(), row[1].as_string(), row[2].as_int(), row[3].as_string());
  EXPECT_EQ(linked, expected);
  EXPECT_EQ(*resolved, reference.links);
  EXPECT_GT(reference.links, expected.size()) << "the fixture links some pair twice";
  // The awkward cases did link (the reference is not vacuous).
  for (const char* target : {"py:q::say \"hi\"", "py:tab\tid", "py:r::odd", "py:r::lat", "py:u::Größe", "py:w::Widget"})
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&](const auto& e) { return std::get<1>(e) == target; }))
        << target;
}

}  // namespace
}  // namespace datalog_store
