// Route traces against the graph service: the callee statement with the
// handler's name quoted, chains that stop at a visited name or after four
// hops, one-based hop lines, and at most five traces.
#include "reports/impact/route_traces.h"

#include <gtest/gtest.h>

#include "support/graph_service_backend.h"
#include "support/graph_service_fake.h"
#include "support/temp_dir.h"

namespace {

using namespace graph_service_testing;

// The caller passes the name already escaped. The text has to equal the statement the tracer
// sends, down to the column order, for a scripted reply to be picked.
std::string callee_statement(std::string_view quoted) {
  return fmt::format(
      "MATCH (caller)-[r:CALLS]->(callee) WHERE caller.name = '{}' RETURN callee.name, callee.file_path, "
      "callee.start_line, coalesce(r.call_line, 0)",
      quoted);
}

// Cells follow the order of the RETURN columns. The start line is passed as the graph holds it,
// counted from zero, and the call line is fixed at 0.
ReplyValue callees(std::vector<std::pair<std::string, std::int64_t>> rows) {
  std::vector<std::vector<ReplyValue>> cells;
  for (auto& [name, line] : rows) cells.push_back({bulk(name), bulk("./src/lib/" + name + ".ts"), integer(line), integer(0)});
  return rows_reply({"callee.name", "callee.file_path", "callee.start_line", "coalesce(r.call_line, 0)"}, cells);
}

// The file lies under `src/routes/`, which makes the symbol a candidate for a trace, and `line`
// decides which part of the source is searched for its route.
analyze::TouchedSymbol handler(std::string name, std::uint32_t line) {
  analyze::TouchedSymbol s;
  s.name = std::move(name);
  s.kind = "FUNCTION";
  s.file = "src/routes/users.ts";
  s.line = line;
  return s;
}

TEST(RouteTraces, ChainsOverTheGraphService) {
  testing_support::TempDir dir;
  std::string source;
  // Every eighth line is a route named after its own line number, so `/r8` in a result proves
  // which line was read.
  for (int i = 1; i <= 60; ++i) source += i % 8 == 0 ? fmt::format("router.get('/r{}', h)\n", i) : "// x\n";
  dir.write("src/routes/users.ts", source);

  FakeGraphService service;
  ScriptedReplies replies;
  // Two replies lead back to o'brien, which must not become a hop again. The reply for `d` offers
  // `e`, so the chain ends at `d` because of the hop limit and not for want of callees.
  replies.on(callee_statement("o\\'brien"), {callees({{"a", 4}, {"o'brien", 1}})})
      .on(callee_statement("a"), {callees({{"o'brien", 1}, {"b", 0}})})
      .on(callee_statement("b"), {callees({{"c", 2}})})
      .on(callee_statement("c"), {callees({{"d", 3}})})
      .on(callee_statement("d"), {callees({{"e", 3}})});
  service.answer_with(replies.script());
  auto graph = service_backend(service.port());

  std::vector<analyze::TouchedSymbol> touched = {handler("o'brien", 8)};
  for (int i = 1; i <= 6; ++i) touched.push_back(handler("h" + std::to_string(i), 8 * i));
  touched.push_back(handler("h1", 8));  // a second symbol of the same name, method and route
  const auto traces = analyze::trace_routes(touched, dir.path(), graph);
  ASSERT_EQ(traces.size(), 5u);
  const auto& first = traces[0];
  EXPECT_EQ(first.route, "/r8");
  EXPECT_EQ(first.method, "GET");
  EXPECT_EQ(first.handler_file, "users.ts");
  std::vector<std::string> hops;
  for (const auto& hop : first.call_chain) hops.push_back(fmt::format("{}@{}:{}", hop.name, hop.file, hop.line));
  EXPECT_EQ(hops, (std::vector<std::string>{"a@a.ts:5", "b@b.ts:1", "c@c.ts:3", "d@d.ts:4"}));
  EXPECT_EQ(traces[1].handler, "h1");
  EXPECT_EQ(traces[2].handler, "h2");
  EXPECT_EQ(replies.unscripted_reads().size(), 4u) << "h1 to h4 asked once each, with nothing to follow";
}

}  // namespace
