// Export from and import into the graph service, against the fake RESP2
// service (exact statements) and Debian's redis-server (no graph module).
#include "reports/export/graph_export.h"

#include <gtest/gtest.h>
#include <limits>
#include <variant>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/atomic_file.h"
#include "support/graph_service_fake.h"
#include "support/temp_dir.h"
#include "workspace/project_config_record.h"

namespace graph_export {
namespace {

// The commands' log lines would land in the captured standard output.
const bool quiet_logs = [] {
  // The initializer of a namespace-scope constant runs before the first test, so the level is
  // already set when a test starts to capture output. Warnings and errors still get through.
  spdlog::set_level(spdlog::level::warn);
  return true;
}();

namespace fs = std::filesystem;
using namespace graph_service_testing;
using testing_support::TempDir;

// The scripted replies are chosen by these exact texts, and the cells of each scripted row stand
// in the order of the columns named here. A change to the exporter's query needs the same change
// here.
constexpr std::string_view kNodeQuery =
    "MATCH (n) RETURN n.id, n.name, labels(n), n.file_path, n.start_line, n.end_line";
constexpr std::string_view kEdgeQuery = "MATCH (a)-[r]->(b) RETURN a.id, b.id, type(r)";

// ASSERT_TRUE needs a function that returns void, and a failure here ends only this helper, not
// the test that called it. The project name decides the default output file, "shop_graph.json" for
// "shop", while graph_name is the graph that gets queried.
void write_service_config(const fs::path& root, std::uint16_t port, std::string name = "shop") {
  workspace::ProjectConfig config = workspace::ProjectConfig::defaults();
  config.name = std::move(name);
  config.graph_name = "shop_code";
  config.backend = "falkor";
  config.redis_host = "127.0.0.1";
  config.redis_port = port;
  ASSERT_TRUE(config.save(root));
}

// The streamed array is byte for byte the pretty writer's array, for any
// number of elements against any chunk size (chunk edges and the empty
// array included).
TEST(GraphExport, ArrayMembersStreamedInChunksAreThePrettyWritersText) {
  TempDir dir;
  // Writes an element through the JSON writer, which adds the indentation itself. The lambda below
  // must produce the same bytes by hand.
  auto element_of = [](records::JsonWriter& w, std::size_t index) {
    w.begin_object();
    w.key("id");
    w.string_value(fmt::format("n\"{}", index));
    w.key("line");
    w.unsigned_value(index);
    w.end_object();
  };
  // The same element as text at the array's depth.
  auto element = [](std::string& out, std::size_t index) {
    // The text starts at the brace without indentation, because append_array_member puts the
    // separator and the indentation in front of each element. The members stand six spaces deep
    // and the closing brace four.
    out += "{\n      \"id\": ";
    records::append_escaped(out, fmt::format("n\"{}", index));
    // The doubled brace is fmt's spelling of a single one.
    out += fmt::format(",\n      \"line\": {}\n    }}", index);
  };
  // The sizes meet in different ways: 7 elements in chunks of 3 leave a last chunk of one, 40 in
  // chunks of 5 divide evenly, and a chunk of 50 holds any of these arrays whole.
  for (std::size_t count : {0, 1, 2, 3, 7, 13, 40}) {
    records::JsonWriter whole(true);
    whole.begin_object();
    whole.key("nodes");
    whole.begin_array();
    for (std::size_t index = 0; index < count; ++index) element_of(whole, index);
    whole.end_array();
    whole.end_object();
    const std::string expected = whole.take();
    for (std::size_t chunk : {1, 2, 3, 5, 50}) {
      const fs::path target = dir.path() / "array.json";
      auto file = base::AtomicFileWriter::open(target);
      ASSERT_TRUE(file);
      // The caller writes the braces of the surrounding object. The member brings its own key and
      // indentation but no line break after it, hence the one before the closing brace.
      ASSERT_TRUE(file->append("{\n"));
      ASSERT_TRUE(append_array_member(*file, "nodes", count, element, chunk));
      ASSERT_TRUE(file->append("\n}"));
      // The file is read back under its target name, so the commit has to come first.
      ASSERT_TRUE(file->commit());
      EXPECT_EQ(*base::read_file(target), expected) << count << " elements in chunks of " << chunk;
    }
  }
}

// The pretty writer's object of (key, text or number) members, as it
// stands two levels deep (the rows of the export's arrays).
std::string pretty_object_at_row_depth(const std::vector<std::pair<std::string, std::variant<std::string, std::int64_t>>>& members) {
  records::JsonWriter w(true);
  w.begin_object();
  // Keys are written in the order given, so the caller must list them in the order the row
  // function uses, which is alphabetical.
  for (const auto& [key, value] : members) {
    w.key(key);
    if (const auto* text = std::get_if<std::string>(&value)) w.string_value(*text);
    else w.signed_value(std::get<std::int64_t>(value));
  }
  w.end_object();
  std::string text = w.take();
  // Puts four spaces after each line break. The step of five passes the break and the four spaces
  // just inserted. Line breaks inside values are already escaped as a backslash and an "n", so
  // only the layout is moved. The opening brace stays unindented, as in the row functions' output.
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 5) text.insert(at + 1, "    ");
  return text;
}

// The rows formatted directly are the pretty writer's objects for texts
// that need escaping (quotes, backslashes, control bytes, UTF-8, runs
// longer than eight bytes with the byte at several places) and for the
// extreme line numbers.
TEST(GraphExport, RowsAreThePrettyWritersObjects) {
  // The text with a zero byte is built with its length of 8, since a string made from the bare
  // literal would end after "nul". In "12345678\"" the quote is the ninth byte, right after a run
  // of eight, and in "1234567\t9abcdefgh\\" the tab is the eighth.
  const std::vector<std::string> texts = {
      "",           "a",        "plain_name_longer_than_eight", "it's \\ \"x\"\nline", "\x01\x1f\x7f\x80\xff",
      "caf\xc3\xa9 \xe2\x86\x92", std::string("nul\0byte", 8), "12345678\"", "1234567\t9abcdefgh\\",
      "./drivers/net/ethernet/intel/e1000e/netdev.c::e1000_clean_rx_irq"};
  const std::vector<std::int64_t> lines = {0, -1, 42, std::numeric_limits<std::int64_t>::min(),
                                           std::numeric_limits<std::int64_t>::max()};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    // The offset of 3 gives a row two different texts, so swapped fields show up. Over the ten
    // rounds each text serves once as text and once as other, and each line number comes up as a
    // start and as an end. Round 3, for example, pairs the smallest value with the largest.
    const std::string& other = texts[(i + 3) % texts.size()];
    const std::int64_t line = lines[i % lines.size()];
    const std::int64_t end_line = lines[(i + 1) % lines.size()];
    std::string edge;
    // The arguments follow the order of the keys in the row: call line, relation type, source,
    // target.
    append_edge_row(edge, line, other, text, other);
    EXPECT_EQ(edge, pretty_object_at_row_depth(
                        {{"call_line", line}, {"relation_type", other}, {"source_id", text}, {"target_id", other}}))
        << i;
    std::string node;
    append_node_row(node, {.id = text, .name = other, .node_type = text, .file_path = other, .start_line = line,
                           .end_line = end_line});
    EXPECT_EQ(node, pretty_object_at_row_depth({{"end_line", end_line},
                                                {"file_path", other},
                                                {"id", text},
                                                {"name", other},
                                                {"node_type", text},
                                                {"start_line", line}}))
        << i;
  }
}

TEST(GraphExport, ServiceFormFromTheTwoQueries) {
  FakeGraphService service;
  ScriptedReplies replies;
  // Each row tests one reading rule. In the first, the first of two labels counts and the line
  // number "42" sent as text is read as a number. In the second, an empty label list becomes
  // "UNKNOWN" and "4x2" becomes 0. The third has four cells instead of six and is dropped. The
  // edge row has one cell too many, which is ignored.
  replies
      .on(std::string(kNodeQuery),
          {rows_reply({"n.id", "n.name", "labels(n)", "n.file_path", "n.start_line", "n.end_line"},
                      {{bulk("a"), bulk("run"), array({bulk("FUNCTION"), bulk("X")}), bulk("./a.py"), bulk("42"),
                        integer(7)},
                       {bulk("b"), bulk("odd"), array({}), bulk("./b.py"), bulk("4x2"), integer(1)},
                       {bulk("short"), bulk("x"), bulk("FILE"), bulk("./c.py"), integer(1)}})})
      .on(std::string(kEdgeQuery), {rows_reply({"a.id", "b.id", "type(r)"},
                                               {{bulk("a"), bulk("b"), bulk("CALLS"), bulk("extra")}})});
  service.answer_with(replies.script());
  TempDir dir;
  write_service_config(dir.path(), service.port());
  // Without an output path the file goes into the project's root under a name made from the
  // project name.
  ASSERT_TRUE(export_graph(dir.path(), std::nullopt));
  auto document = reports::GraphExport::from_json_str(*base::read_file(dir.path() / "shop_graph.json"));
  ASSERT_TRUE(document) << document.error().message();
  EXPECT_EQ(document->version, "1.0");
  EXPECT_EQ(document->graph_name, "shop_code");
  ASSERT_EQ(document->nodes.size(), 2u);
  EXPECT_EQ(document->nodes[0], (reports::ExportedNode{"a", "run", "FUNCTION", "./a.py", 42, 7}));
  EXPECT_EQ(document->nodes[1], (reports::ExportedNode{"b", "odd", "UNKNOWN", "./b.py", 0, 1}));
  EXPECT_EQ(document->edges, (std::vector<reports::ExportedEdge>{{"a", "b", "CALLS"}}));
  // The counts are taken from the nodes that were kept, under their final type, so the dropped
  // "FILE" row does not appear.
  EXPECT_EQ(document->stats.node_types, (std::map<std::string, std::uint64_t>{{"FUNCTION", 1}, {"UNKNOWN", 1}}));
  EXPECT_TRUE(document->exported_at.ends_with("+00:00"));
  // One entry for the node query and one for the edge query, both sent to the graph named in the
  // configuration.
  EXPECT_EQ(service.graph_names(), (std::vector<std::string>{"shop_code", "shop_code"}));
}

TEST(GraphExport, AFailedOrMalformedQueryWritesNothingButAnEmptyGraphExports) {
  // Three ways for a query to go wrong: an error reply, an array that does not have the shape of a
  // result, and a value that is no array at all.
  const std::vector<FakeAction> node_answers = {FakeAction::error("ERR unknown command"),
                                                FakeAction::reply(array({bulk("x")})),
                                                FakeAction::reply(integer(3))};
  for (const FakeAction& answer : node_answers) {
    FakeGraphService service;
    service.answer_with([&](std::string_view, std::size_t) { return answer; });
    TempDir dir;
    write_service_config(dir.path(), service.port());
    // An earlier export, which a good answer would replace.
    const std::string previous = "{\n  \"version\": \"1.0\",\n  \"previous\": true\n}";
    base::write_file_atomically(dir.path() / "shop_graph.json", previous);
    EXPECT_FALSE(export_graph(dir.path(), std::nullopt));
    // The earlier export must survive byte for byte, so the new file may replace it only after the
    // queries have succeeded.
    EXPECT_EQ(*base::read_file(dir.path() / "shop_graph.json"), previous);
    EXPECT_TRUE(service.statements().size() > 0) << "the export got as far as asking the service";
  }
  FakeGraphService service;
  // A well-formed result without rows answers both queries. That is an empty graph, not a failure,
  // and its header is not compared with the columns asked for.
  service.answer_with([](std::string_view, std::size_t) { return FakeAction::reply(rows_reply({"x"}, {})); });
  TempDir dir;
  write_service_config(dir.path(), service.port());
  ASSERT_TRUE(export_graph(dir.path(), dir.path() / "out.json"));
  auto document = reports::GraphExport::from_json_str(*base::read_file(dir.path() / "out.json"));
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->nodes.empty());
  EXPECT_TRUE(document->edges.empty());
}

TEST(GraphExport, AProjectNameWithASlashIsRefused) {
  FakeGraphService service;
  TempDir dir;
  // The default file name is built from the project name, so these slashes would lead out of the
  // project's root. The error points to --output, and no query has been sent by then.
  write_service_config(dir.path(), service.port(), "../../elsewhere/x");
  auto exported = export_graph(dir.path(), std::nullopt);
  ASSERT_FALSE(exported);
  EXPECT_NE(exported.error().message().find("--output"), std::string::npos);
  EXPECT_TRUE(service.statements().empty());
}

// A small document for the import tests. The name needs escaping in a literal, the types "2fa",
// "weird `kind`" and "9X" need quoting as identifiers, and the second edge ends at a node that is
// not in the list. Two nodes and two edges make four create statements, five with the clear. The
// tests below rely on these counts and texts, so a change here changes them too.
reports::GraphExport sample_export() {
  reports::GraphExport document;
  document.project_name = "shop";
  document.graph_name = "shop_code";
  document.nodes = {{"a", "it's \\ \"x\"\nline", "2fa", "./a.py", 1, 2}, {"b", "b", "weird `kind`", "./b.py", 3, 4}};
  document.edges = {{"a", "b", "CALLS"}, {"a", "nowhere", "9X"}};
  document.stats.total_nodes = 2;
  document.stats.total_edges = 2;
  return document;
}

TEST(GraphImport, ClearsThenCreatesWithQuotedIdentifiersAndEscapedLiterals) {
  FakeGraphService service;
  TempDir dir;
  const fs::path input = dir.path() / "in.json";
  ASSERT_TRUE(base::write_file_atomically(input, sample_export().to_json_pretty()));
  testing::internal::CaptureStdout();
  auto imported = import_graph(input, "target", {.host = "127.0.0.1", .port = service.port()});
  // Taken before the first assertion, because an early return from the test would otherwise leave
  // the output captured.
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(imported) << imported.error().message();
  EXPECT_EQ(out, "Graph imported to: target\n");
  // The order matters: the clear comes first, and the nodes come before the edges, since an edge
  // statement looks up both ends by id. In literals the single quote, the backslash and the line
  // break are escaped while the double quote stays. In identifiers a backtick is doubled. The edge
  // to "nowhere" is sent all the same, and its MATCH simply finds no second node.
  EXPECT_EQ(service.statements(),
            (std::vector<std::string>{
                "MATCH (n) DETACH DELETE n",
                "CREATE (:`2fa` {id: 'a', name: 'it\\'s \\\\ \"x\"\\nline', file_path: './a.py', start_line: 1, "
                "end_line: 2})",
                "CREATE (:`weird ``kind``` {id: 'b', name: 'b', file_path: './b.py', start_line: 3, end_line: 4})",
                "MATCH (a {id: 'a'}), (b {id: 'b'}) CREATE (a)-[:`CALLS`]->(b)",
                "MATCH (a {id: 'a'}), (b {id: 'nowhere'}) CREATE (a)-[:`9X`]->(b)"}));
  // The graph name passed to the import wins over the "shop_code" in the document.
  EXPECT_EQ(service.graph_names().back(), "target");
}

TEST(GraphImport, RefusedStatementsAreCountedAndNoSuccessIsPrinted) {
  FakeGraphService service;
  service.answer_with([](std::string_view statement, std::size_t) {
    // Only the second node's label contains "weird", so exactly one statement is refused.
    return statement.find("weird") != std::string_view::npos ? FakeAction::error("ERR bad label")
                                                               : FakeAction::reply(statistics_reply());
  });
  TempDir dir;
  const fs::path input = dir.path() / "in.json";
  ASSERT_TRUE(base::write_file_atomically(input, sample_export().to_json_pretty()));
  testing::internal::CaptureStdout();
  auto imported = import_graph(input, std::nullopt, {.host = "127.0.0.1", .port = service.port()});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_FALSE(imported);
  // The clear is not part of the count: two nodes and two edges make the 4.
  EXPECT_NE(imported.error().message().find("1 of 4 statements were refused"), std::string::npos)
      << imported.error().message();
  EXPECT_EQ(service.statements().size(), 5u);  // it went on after the refusal
}

TEST(GraphImport, ARedisWithoutTheGraphModuleFailsAtTheClear) {
  RedisServer redis;
  if (!redis.started()) GTEST_SKIP() << "redis-server is not installed";
  TempDir dir;
  const fs::path input = dir.path() / "in.json";
  ASSERT_TRUE(base::write_file_atomically(input, sample_export().to_json_pretty()));
  testing::internal::CaptureStdout();
  auto imported = import_graph(input, std::nullopt, {.host = "127.0.0.1", .port = redis.port()});
  // A failed clear ends the import before anything is created, and no success line is printed.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_FALSE(imported);
  // With no name passed, the graph name comes from the document.
  EXPECT_NE(imported.error().message().find("could not clear graph 'shop_code'"), std::string::npos);
}

TEST(GraphImport, ALostConnectionStopsAtOnce) {
  FakeGraphService service;
  service.answer_with([&](std::string_view, std::size_t index) {
    // Index 0 is the clear and gets its answer. Index 1 is the first node, where the connection is
    // dropped.
    if (index != 1) return FakeAction::reply(statistics_reply());
    service.hang_up_on_next(1000);  // the service stays away
    return FakeAction::drop();
  });
  TempDir dir;
  const fs::path input = dir.path() / "in.json";
  ASSERT_TRUE(base::write_file_atomically(input, sample_export().to_json_pretty()));
  testing::internal::CaptureStdout();
  auto imported = import_graph(input, std::nullopt, {.host = "127.0.0.1", .port = service.port()});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_FALSE(imported);
  EXPECT_NE(imported.error().message().find("lost the connection"), std::string::npos) << imported.error().message();
  // The clear and the dropped statement are the only ones to arrive. Unlike a refusal, a lost
  // connection makes the remaining statements pointless, so they are not tried.
  EXPECT_EQ(service.statements().size(), 2u);
}

TEST(GraphImport, TheEmbeddedFormIsRefusedForItsMissingNodeTypes) {
  FakeGraphService service;
  TempDir dir;
  const fs::path input = dir.path() / "in.json";
  ASSERT_TRUE(base::write_file_atomically(
      input, R"({"backend":"datalog","diagrams":[],"docs":[],"edges":[],"exported_at":"x","graph_name":"g",)"
             R"("nodes":[],"project_name":"p","stats":{"total_diagrams":0,"total_docs":0,"total_edges":0,)"
             R"("total_nodes":0},"version":"1.1"})"));
  auto imported = import_graph(input, std::nullopt, {.host = "127.0.0.1", .port = service.port()});
  ASSERT_FALSE(imported);
  std::string text = imported.error().message();
  // The reader's error and the explanation may sit in different levels of the error, so the
  // message and its causes are searched as one text.
  for (const auto& cause : imported.error().causes()) text += "\n" + cause;
  EXPECT_NE(text.find("missing field `node_types`"), std::string::npos) << text;
  // The user is told why a file `cvn export` wrote is refused.
  EXPECT_NE(text.find("this is an export of a project's local graph"), std::string::npos) << text;
  // The file is checked before the clear is sent, so a refused file leaves the target graph as it
  // was.
  EXPECT_TRUE(service.statements().empty());
  // A file cut short or of another program gets the reader's error alone.
  for (std::string_view other : {R"({"version":"1.1","nodes":[{"id")", R"({"a":1})", R"([1,2])"}) {
    ASSERT_TRUE(base::write_file_atomically(input, other));
    auto refused = import_graph(input, std::nullopt, {.host = "127.0.0.1", .port = service.port()});
    ASSERT_FALSE(refused) << other;
    EXPECT_EQ(refused.error().message().find("local graph"), std::string::npos) << other;
    EXPECT_TRUE(service.statements().empty()) << other;
  }
  // With no graph service to reach, the file is still what is refused.
  ASSERT_TRUE(base::write_file_atomically(input, R"({"version":"1.1","stats":{"total_nodes":0}})"));
  // Nothing is expected to listen on port 1. An error about the file rather than the connection
  // shows that the file is read first. Version "1.1" and stats without node_types are enough for
  // the explanation, even with the other fields absent.
  auto unreached = import_graph(input, std::nullopt, {.host = "127.0.0.1", .port = 1});
  ASSERT_FALSE(unreached);
  EXPECT_NE(unreached.error().message().find("this is an export of a project's local graph"), std::string::npos)
      << unreached.error().message();
}

}  // namespace
}  // namespace graph_export
