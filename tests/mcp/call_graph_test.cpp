// The flat call graph: what a name's lookup gathers (key order, repeats,
// file hints), how placeholders of several matching names resolve, and its
// kept copy: the same answers after a round trip through a file, and an
// error, never a bad read, from every kind of damage.
#include "mcp/call_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "mcp/kept_copy_file.h"
#include "support/temp_dir.h"

namespace {

using backend::CallEdgeRow;
using backend::CallSite;
using backend::NodeRow;

NodeRow node(std::string id, std::string name, std::string label, std::string file, std::int64_t start = 1) {
  return {std::move(id), std::move(name), std::move(label), std::move(file), start, start + 3};
}

mcp::CallEdgeScan scan_of(const std::vector<CallEdgeRow>& edges) {
  return [&edges](const std::function<void(const backend::CallEdgeView&)>& visit) -> base::Status {
    for (const CallEdgeRow& edge : edges) visit({edge.source, edge.target, edge.call_line});
    return {};
  };
}

std::string text(const std::vector<CallSite>& sites) {
  std::string out;
  for (const CallSite& s : sites)
    out += s.name + "(" + s.file_path + ":" + std::to_string(s.start_line) + ")@" + std::to_string(s.call_line) + " ";
  return out;
}

// Two `save` methods in b.py (two ids of one name and file share a key),
// one in a.py, and callers whose sites repeat across those keys.
struct Fixture {
  std::vector<NodeRow> rows = {
      node("m_save_b1", "save", "METHOD", "b.py", 5), node("m_save_b2", "save", "METHOD", "b.py", 5),
      node("m_save_a", "save", "METHOD", "a.py", 2),  node("f_main", "main", "FUNCTION", "m.py", 1),
      node("f_run", "run", "FUNCTION", "m.py", 9),    node("f_load_x", "load_x", "FUNCTION", "l.py", 3),
      node("f_x", "x", "FUNCTION", "l.py", 7),        node("c_app", "App", "CLASS", "m.py", 20),
      // Names alike in their first eight bytes and beyond.
      node("f_hb", "handlers_beta", "FUNCTION", "h.py", 1), node("f_ha", "handlers_alpha", "FUNCTION", "h.py", 2),
      node("f_h", "handlers", "FUNCTION", "h.py", 3),
  };
  std::vector<CallEdgeRow> edges = {
      {"f_run", "m_save_b1", 12},    {"f_main", "m_save_b2", 4}, {"f_main", "m_save_a", 4},
      {"f_run", "m_save_b2", 12},    // the same site as the first, under the same key: kept once
      {"f_main", "call_y_load_x", 6},  // "load_x" and "x" both match: byte order takes "load_x"
      {"c_app", "f_run", 21},
      {"f_hb", "f_ha", 30},          {"f_ha", "f_h", 31},        {"f_h", "f_hb", 32},
  };
  std::shared_ptr<const mcp::SnapshotNodes> nodes = mcp::SnapshotNodes::build(rows);
  mcp::CallGraph graph = *mcp::CallGraph::build(*nodes, scan_of(edges));
};

TEST(CallGraph, ANamesLookupMergesItsKeysInFileOrderWithoutRepeatsAndHonoursTheHint) {
  Fixture fixture;
  const mcp::CallIndex& callers = fixture.graph.callers();
  const mcp::SnapshotNodes& nodes = *fixture.nodes;
  struct Case {
    mcp::CallDirection direction;
    const char* name;
    const char* hint;
    const char* expected;
  };
  const Case cases[] = {
      {mcp::CallDirection::callers, "save", "", "main(m.py:1)@4 run(m.py:9)@12 "},
      {mcp::CallDirection::callers, "save", "b.py", "main(m.py:1)@4 run(m.py:9)@12 "},
      {mcp::CallDirection::callers, "save", "a.py", "main(m.py:1)@4 "},
      {mcp::CallDirection::callers, "save", "z.py", ""},
      {mcp::CallDirection::callers, "Save", "", ""},
      {mcp::CallDirection::callers, "load_x", "", "main(m.py:1)@6 "},
      {mcp::CallDirection::callers, "x", "", ""},
      {mcp::CallDirection::callers, "run", "", ""},  // a class is no caller
      // (Two callees called on one line: by their file.)
      {mcp::CallDirection::callees, "main", "",
       "save(a.py:2)@4 save(b.py:5)@4 load_x(l.py:3)@6 "},
      {mcp::CallDirection::callees, "run", "", "save(b.py:5)@12 "},
      {mcp::CallDirection::callees, "App", "", "run(m.py:9)@21 "},
      {mcp::CallDirection::callers, "handlers", "", "handlers_alpha(h.py:2)@31 "},
      {mcp::CallDirection::callers, "handlers_beta", "", "handlers(h.py:3)@32 "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(fixture.graph.index(c.direction).sites_named(nodes, c.name, c.hint)), c.expected)
        << c.name << " " << c.hint;
  // Both b.py nodes are one key: its sites in answer order, repeats and all.
  EXPECT_EQ(text(*callers.sites_of(nodes, "save", "b.py")), "main(m.py:1)@4 run(m.py:9)@12 run(m.py:9)@12 ");
  EXPECT_EQ(callers.key_count(), 6u);
}

// A call outside any callable (a class body's, a file's top level) is
// kept in the outer callers, never in the callers; a type's call is its
// callee too, a file has none; a call into a file is no call of anything.
TEST(CallGraph, CallsOutsideCallablesAreOuterCallersOfTheirCallees) {
  const std::vector<NodeRow> rows = {
      node("f_make", "make", "FUNCTION", "lib.py", 1), node("f_build", "build", "FUNCTION", "user.py", 4),
      node("c_service", "Service", "CLASS", "app.py", 4), node("file_app", "./app.py", "FILE", "app.py", 0),
      node("v_app", "app", "VARIABLE", "app.py", 11),
  };
  const std::vector<CallEdgeRow> edges = {
      {"c_service", "f_make", 5}, {"f_build", "f_make", 6}, {"file_app", "f_make", 12},
      {"file_app", "c_service", 13}, {"f_build", "file_app", 7}, {"v_app", "f_make", 12},
      {"file_app", "call_make", 14},  // a placeholder is a callable's only
  };
  auto nodes = mcp::SnapshotNodes::build(rows);
  auto graph = mcp::CallGraph::build(*nodes, scan_of(edges));
  ASSERT_TRUE(graph) << graph.error().message();
  EXPECT_EQ(text(graph->callers().sites_named(*nodes, "make", "")), "build(user.py:4)@6 ");
  EXPECT_EQ(text(graph->outer_callers().sites_named(*nodes, "make", "")),
            "Service(app.py:4)@5 ./app.py(app.py:0)@12 ");
  EXPECT_EQ(text(graph->outer_callers().sites_named(*nodes, "Service", "")), "./app.py(app.py:0)@13 ");
  EXPECT_EQ(text(graph->callees().sites_named(*nodes, "Service", "")), "make(lib.py:1)@5 ");
  EXPECT_EQ(text(graph->callees().sites_named(*nodes, "./app.py", "")), "");
  EXPECT_EQ(text(graph->callees().sites_named(*nodes, "build", "")), "make(lib.py:1)@6 ");
}

struct KeptSections {
  std::uint64_t node_count = 0;
  std::map<std::string, std::vector<std::uint32_t>> keys;
  std::map<std::string, std::vector<std::uint64_t>> offsets;
  std::map<std::string, std::vector<mcp::CallSiteRecord>> sites;
};

template <typename T>
std::vector<T> copied(const mcp::KeptCopyReader& reader, const std::string& tag) {
  auto array = reader.array<T>(tag);
  EXPECT_TRUE(array) << tag;
  return array ? std::vector<T>(array->begin(), array->end()) : std::vector<T>{};
}

std::shared_ptr<const mcp::KeptCopyReader> written(const mcp::KeptCopyWriter& writer,
                                                   const std::filesystem::path& path) {
  EXPECT_TRUE(writer.write(path, "stamp"));
  auto reader = mcp::KeptCopyReader::open(path, "stamp");
  EXPECT_TRUE(reader && *reader);
  return reader ? *reader : nullptr;
}

// Thousands of callees, more than the build's tables start with room for:
// every key keeps its own sites as they grow, and a placeholder resolves
// to the one callable of its name among them.
TEST(CallGraph, AGraphOfThousandsOfKeysGivesEachCalleeItsOwnCallers) {
  constexpr int kCallees = 3000;
  std::vector<NodeRow> rows;
  std::vector<CallEdgeRow> edges;
  for (int i = 0; i < kCallees; ++i) {
    const std::string file = "f" + std::to_string(i % 37) + ".c";
    rows.push_back(node("callee_" + std::to_string(i), "work_" + std::to_string(i), "FUNCTION", file, i));
    rows.push_back(node("caller_" + std::to_string(i), "use_" + std::to_string(i), "FUNCTION", file, i));
  }
  for (int i = 0; i < kCallees; ++i) {
    // Each callee is called by its own caller (by id) and the next one's
    // (through a placeholder of its name).
    edges.push_back({"caller_" + std::to_string(i), "callee_" + std::to_string(i), i + 1});
    edges.push_back({"caller_" + std::to_string((i + 1) % kCallees), "call_work_" + std::to_string(i), i + 2});
  }
  std::sort(edges.begin(), edges.end(), [](const CallEdgeRow& a, const CallEdgeRow& b) { return a.source < b.source; });
  auto nodes = mcp::SnapshotNodes::build(rows);
  auto graph = mcp::CallGraph::build(*nodes, scan_of(edges));
  ASSERT_TRUE(graph);
  for (int i = 0; i < kCallees; i += 97) {
    const std::string file = "f" + std::to_string(i % 37) + ".c";
    const int other = (i + 1) % kCallees;
    const std::string next_file = "f" + std::to_string(other % 37) + ".c";
    const std::string own = "use_" + std::to_string(i) + "(" + file + ":" + std::to_string(i) + ")@" +
                            std::to_string(i + 1) + " ";
    const std::string next = "use_" + std::to_string(other) + "(" + next_file + ":" + std::to_string(other) + ")@" +
                             std::to_string(i + 2) + " ";
    // Callers by file, then the call's line.
    const bool own_first = std::pair(file, i + 1) < std::pair(next_file, i + 2);
    EXPECT_EQ(text(*graph->callers().sites_of(*nodes, "work_" + std::to_string(i), file)),
              own_first ? own + next : next + own)
        << i;
  }
}

TEST(CallGraph, AKeptCopyAnswersAsTheGraphItWasSavedFrom) {
  Fixture fixture;
  testing_support::TempDir dir;
  std::shared_ptr<const mcp::KeptCopyReader> reader;
  {
    mcp::KeptCopyWriter writer;
    fixture.graph.save(writer);
    reader = written(writer, dir.path() / "copy");
  }
  ASSERT_NE(reader, nullptr);
  auto loaded = mcp::CallGraph::load(*reader, *fixture.nodes);
  ASSERT_TRUE(loaded) << loaded.error().message();
  reader.reset();  // the arrays keep the mapping
  std::set<std::string> names;
  for (const NodeRow& row : fixture.rows) names.insert(row.name);
  for (const mcp::CallDirection direction : {mcp::CallDirection::callers, mcp::CallDirection::callees})
    for (const std::string& name : names)
      for (const char* hint : {"", "b.py", "m.py"})
        EXPECT_EQ(text(loaded->index(direction).sites_named(*fixture.nodes, name, hint)),
                  text(fixture.graph.index(direction).sites_named(*fixture.nodes, name, hint)))
            << name << " " << hint;
  EXPECT_EQ(text(loaded->outer_callers().sites_named(*fixture.nodes, "run", "")), "App(m.py:20)@21 ");

  // An empty graph round-trips too.
  mcp::CallGraph empty = *mcp::CallGraph::build(*fixture.nodes, scan_of({}));
  mcp::KeptCopyWriter writer;
  empty.save(writer);
  auto empty_reader = written(writer, dir.path() / "empty");
  ASSERT_NE(empty_reader, nullptr);
  auto loaded_empty = mcp::CallGraph::load(*empty_reader, *fixture.nodes);
  ASSERT_TRUE(loaded_empty) << loaded_empty.error().message();
  EXPECT_TRUE(loaded_empty->callers().sites_named(*fixture.nodes, "save", "").empty());
}

TEST(CallGraph, ADamagedKeptCopyIsAnErrorNeverABadRead) {
  Fixture fixture;
  testing_support::TempDir dir;
  KeptSections good;
  {
    mcp::KeptCopyWriter writer;
    fixture.graph.save(writer);
    auto reader = written(writer, dir.path() / "good");
    ASSERT_NE(reader, nullptr);
    good.node_count = *reader->number("calls.nodes");
    for (const std::string prefix : {"calls.callers", "calls.callees", "calls.outer_callers"}) {
      good.keys[prefix] = copied<std::uint32_t>(*reader, prefix + ".keys");
      good.offsets[prefix] = copied<std::uint64_t>(*reader, prefix + ".offsets");
      good.sites[prefix] = copied<mcp::CallSiteRecord>(*reader, prefix + ".sites");
    }
  }
  const std::string callers = "calls.callers";
  ASSERT_GE(good.keys[callers].size(), 3u);
  const auto node_count = static_cast<std::uint32_t>(fixture.nodes->size());
  struct Case {
    const char* says;  // a part of the error
    std::function<void(KeptSections&)> damage;
    const char* missing = nullptr;  // a section left out
    const char* partial = nullptr;  // a section cut inside a record
  };
  const std::vector<Case> cases = {
      {"names no node", [&](KeptSections& s) { s.keys[callers][1] = node_count; }},
      {"names no node", [&](KeptSections& s) { s.sites["calls.callees"].back().node = node_count + 7; }},
      {"go backwards", [&](KeptSections& s) { std::swap(s.offsets[callers][1], s.offsets[callers][2]); }},
      {"do not span", [&](KeptSections& s) { s.offsets[callers][0] = 1; }},
      {"do not span", [&](KeptSections& s) { s.sites[callers].pop_back(); }},
      {"do not match its keys", [&](KeptSections& s) { s.offsets[callers].pop_back(); }},
      {"out of order", [&](KeptSections& s) { std::swap(s.keys[callers][0], s.keys[callers][1]); }},
      {"out of order", [&](KeptSections& s) { s.keys[callers][1] = s.keys[callers][0]; }},
      {"not the 11 kept", [&](KeptSections& s) { s.node_count += 1; }},
      {"lacks section 'calls.callees.sites'", [](KeptSections&) {}, "calls.callees.sites"},
      {"lacks section 'calls.nodes'", [](KeptSections&) {}, "calls.nodes"},
      {"whole records", [](KeptSections&) {}, nullptr, "calls.callers.sites"},
  };
  int file = 0;
  for (const Case& c : cases) {
    KeptSections damaged = good;
    c.damage(damaged);
    mcp::KeptCopyWriter writer;
    auto skip = [&](std::string_view tag) { return c.missing != nullptr && tag == c.missing; };
    if (!skip("calls.nodes")) writer.add_number("calls.nodes", damaged.node_count);
    for (const auto& [prefix, keys] : damaged.keys) {
      if (!skip(prefix + ".keys")) writer.add<std::uint32_t>(prefix + ".keys", keys);
      if (!skip(prefix + ".offsets")) writer.add<std::uint64_t>(prefix + ".offsets", damaged.offsets[prefix]);
      const auto& sites = damaged.sites[prefix];
      if (c.partial != nullptr && prefix + ".sites" == c.partial)
        writer.add_text(prefix + ".sites", std::string_view(reinterpret_cast<const char*>(sites.data()),
                                                            sites.size() * sizeof(mcp::CallSiteRecord) - 3));
      else if (!skip(prefix + ".sites"))
        writer.add<mcp::CallSiteRecord>(prefix + ".sites", sites);
    }
    auto reader = written(writer, dir.path() / ("damaged" + std::to_string(file++)));
    ASSERT_NE(reader, nullptr) << c.says;
    auto loaded = mcp::CallGraph::load(*reader, *fixture.nodes);
    ASSERT_FALSE(loaded) << c.says;
    EXPECT_NE(loaded.error().message().find(c.says), std::string::npos) << loaded.error().message();
  }
}

}  // namespace
