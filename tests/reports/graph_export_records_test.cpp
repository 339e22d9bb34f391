// The graph export file: exact pretty text, reading it back in both forms,
// count maps with repeated keys, the reader's errors and the time stamp.
#include "reports/graph_export_records.h"

#include <gtest/gtest.h>

namespace {

using reports::ExportedEdge;
using reports::ExportedNode;
using reports::GraphExport;

// Returns a fixed text for a document that reads without error, so a case that is wrongly accepted
// fails as a plain mismatch instead of reaching for an error that is not there.
std::string read_error(std::string_view text) {
  auto document = GraphExport::from_json_str(text);
  return document ? std::string("(read fine)") : document.error().message();
}

TEST(GraphExportRecord, EmptyGraphWritesEmptyValuesOnTheirKeysLinesAndReadsBack) {
  GraphExport empty;
  empty.project_name = "api";
  empty.graph_name = "api_code";
  empty.exported_at = "2025-01-02T03:04:05+00:00";
  const std::string text = empty.to_json_pretty();
  EXPECT_EQ(text, R"({
  "version": "1.0",
  "project_name": "api",
  "graph_name": "api_code",
  "exported_at": "2025-01-02T03:04:05+00:00",
  "stats": {
    "total_nodes": 0,
    "total_edges": 0,
    "node_types": {},
    "edge_types": {}
  },
  "nodes": [],
  "edges": []
})");
  // The comparison holds only if the read succeeded and gave back an equal record.
  EXPECT_EQ(GraphExport::from_json_str(text), empty);
}

TEST(GraphExportRecord, NodesAndEdgesRoundTripInTableOrder) {
  // The values are given by position: version, project, graph, time, stats, nodes, edges. The
  // start line of -1 must survive the round trip, so line numbers are signed, and the edge may
  // start and end at the same node.
  GraphExport document{"1.0",
                       "api",
                       "api_code",
                       "2025-01-02T03:04:05.250+00:00",
                       {1, 1, {{"FUNCTION", 1}}, {{"CALLS", 1}}},
                       {{"./a.py:run", "run", "FUNCTION", "./a.py", -1, 4}},
                       {{"./a.py:run", "./a.py:run", "CALLS"}}};
  const std::string text = document.to_json_pretty();
  // A map or list with entries opens on its key's line and puts each entry on a line of its own,
  // two spaces deeper, unlike the empty ones in the test above.
  EXPECT_NE(text.find(R"(    "node_types": {
      "FUNCTION": 1
    },)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"(  "edges": [
    {
      "source_id": "./a.py:run",
      "target_id": "./a.py:run",
      "relation_type": "CALLS"
    }
  ])"),
            std::string::npos)
      << text;
  EXPECT_EQ(GraphExport::from_json_str(text), document);
}

TEST(GraphExportRecord, ArrayFormsOtherVersionsExtraKeysAndRepeatedCountKeysRead) {
  // The stats and the node come as arrays of their fields in order. The unknown key "backend" is
  // skipped, and neither the version nor the time is checked. The total of 2 nodes does not match
  // the single node listed, which the reader accepts.
  auto document = GraphExport::from_json_str(
      R"({"version":"2.0","project_name":"p","graph_name":"g","exported_at":"whenever","backend":"x",)"
      R"("stats":[2,0,{"FUNCTION":2,"FUNCTION":3},{}],)"
      R"("nodes":[["n1","f","FUNCTION","./a.py",-3,-1]],"edges":[]})");
  ASSERT_TRUE(document) << document.error().message();
  EXPECT_EQ(document->version, "2.0");
  EXPECT_EQ(document->exported_at, "whenever");
  // A repeated key in a count map keeps the last value, so 3 replaces 2. A repeated field of the
  // record itself is an error, as the last case of the next test shows.
  EXPECT_EQ(document->stats.node_types, (std::map<std::string, std::uint64_t>{{"FUNCTION", 3}}));
  EXPECT_EQ(document->nodes, (std::vector<ExportedNode>{{"n1", "f", "FUNCTION", "./a.py", -3, -1}}));
  EXPECT_EQ(document->edges, std::vector<ExportedEdge>{});
}

TEST(GraphExportRecord, ReaderErrors) {
  // This shared start is 71 characters long, and the expected columns count from there. In the
  // first case the stats object opens at column 80 and closes at 128, where the missing edge_types
  // is noticed. A value of the wrong kind is reported just before its bracket: the list given for
  // node_types opens at column 85 and the error names 84. Changing this text moves the columns of
  // the cases built on it.
  const std::string head = R"({"version":"1.0","project_name":"p","graph_name":"g","exported_at":"t",)";
  const std::vector<std::pair<std::string, std::string>> cases{
      {head + R"("stats":{"total_nodes":0,"total_edges":0,"node_types":{}},"nodes":[],"edges":[]})",
       "missing field `edge_types` at line 1 column 128"},
      {head + R"("stats":{"total_nodes":0,"total_edges":0,"node_types":{"FUNCTION":-2},"edge_types":{}},)"
              R"("nodes":[],"edges":[]})",
       "invalid value: integer `-2`, expected usize at line 1 column 139"},
      {head + R"("stats":[0,0,{},{}],"nodes":[["n","f","FUNCTION","./a.py",1]],"edges":[]})",
       "invalid length 5, expected struct ExportedNode with 6 elements at line 1 column 131"},
      {head + R"("stats":[0,0,{},{}],"nodes":[["n","f","FUNCTION","./a.py",1.5,2]],"edges":[]})",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 132"},
      {head + R"("stats":[0,0,[],{}],"nodes":[],"edges":[]})",
       "invalid type: sequence, expected a map at line 1 column 84"},
      {head + R"("stats":[0,0,{},{}],"nodes":{},"edges":[]})",
       "invalid type: map, expected a sequence at line 1 column 99"},
      {R"({"version":"1.1","project_name":"p","graph_name":"g","backend":"embedded","exported_at":"t",)"
       R"("stats":{"total_nodes":0,"total_edges":0,"total_docs":0,"total_diagrams":0},)"
       R"("nodes":[],"edges":[],"docs":[],"diagrams":[]})",
       "missing field `node_types` at line 1 column 167"},
      {R"({"version":"1.0","version":"1.0"})", "duplicate field `version` at line 1 column 27"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_error(text), expected) << text;
}

TEST(GraphExportRecord, ExportTimeSpellsUtcAsAnOffset) {
  // The time is first moved to UTC, so 05:04 at +02:00 becomes 03:04. A whole second gets no
  // fraction, ".25" is padded to three digits, and nine digits are kept as they are.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"2025-01-02T03:04:05Z", "2025-01-02T03:04:05+00:00"},
      {"2025-01-02T05:04:05.25+02:00", "2025-01-02T03:04:05.250+00:00"},
      {"2025-01-02T03:04:05.123456789Z", "2025-01-02T03:04:05.123456789+00:00"},
  };
  // The parse result is used without a check, so each input in the table must be a valid time.
  for (const auto& [in, out] : cases) EXPECT_EQ(reports::exported_at_text(*records::DateTime::parse_rfc3339(in)), out);
}

}  // namespace
