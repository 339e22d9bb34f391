// The symbol tools read the node list kept with the graph snapshot: it
// must follow the graph when the generation moves (a stored file, a
// removed file) and when the project is switched, and the file listing's
// kept count with it.
#include "tools/navigation/symbol_nodes.h"

#include <gtest/gtest.h>

#include "backend/graph_generation.h"
#include "index/structure_cache.h"
#include "tools/navigation/hand_made_graph.h"
#include "tools/navigation/file_listing.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/symbol_search.h"
#include "tools/navigation/symbol_source.h"

namespace handlers_core {
namespace {

using nlohmann::json;
using nav_testing::NavFixture;
using nav_testing::node;

std::string get(NavFixture& fixture, const std::string& name) {
  auto result = handle_code_get(fixture.state(), json{{"name", name}});
  return result ? *result : "error: " + result.error();
}

std::string search(NavFixture& fixture, const std::string& query) {
  auto result = handle_code_search(fixture.state(), json{{"query", query}});
  return result ? *result : "error: " + result.error();
}

std::string not_found(const std::string& name) {
  return "'" + name + "' not found in codebase. Try code_search(query=\"" + name +
         "\") to resolve the exact symbol name.";
}

TEST(SymbolNodes, TheKeptListFollowsStoredAndRemovedFiles) {
  NavFixture fixture(nav_testing::ProjectFiles{});
  fixture.write("src/a.rs", "fn one() {}\nfn two() {}\n");
  fixture.write("src/b.rs", "fn three() {}\n");
  nav_testing::store_graph(fixture.backend(), {node("a1", "run", "FUNCTION", "./src/a.rs", 0, 0),
                                               node("b1", "run", "FUNCTION", "./src/b.rs", 0, 0)});
  // Two files define run: the first in list order answers, and says where
  // the other is.
  EXPECT_EQ(get(fixture, "run"),
            "// File: ./src/a.rs:1-1\n\n   1 | fn one() {}\n\n// Also defined: ./src/b.rs:1-1 (pass file and line to read "
            "another)");
  EXPECT_EQ(search(fixture, "ru"), "Found 2 matches for 'ru':\n  run (function) ./src/a.rs:1\n  run (function) ./src/b.rs:1\n");

  // What the watcher does for an edit: store the file, then raise the
  // generation.
  nav_testing::store_graph(fixture.backend(), {node("a1", "Worker::run", "METHOD", "./src/a.rs", 1, 1)});
  backend::bump_graph_generation();
  // The earlier row wins even though it is only qualified by the name.
  EXPECT_EQ(get(fixture, "run"), "// File: ./src/a.rs:2-2\n\n   2 | fn two() {}");
  EXPECT_EQ(search(fixture, "RUN"),
            "Found 2 matches for 'RUN':\n  run (function) ./src/b.rs:1\n  Worker::run (method) ./src/a.rs:2\n");

  // Removing a file raises the generation by itself.
  ASSERT_TRUE(fixture.backend().delete_file("./src/b.rs"));
  EXPECT_EQ(get(fixture, "run"), "// File: ./src/a.rs:2-2\n\n   2 | fn two() {}");
  EXPECT_EQ(search(fixture, "ru"), "Found 1 matches for 'ru':\n  Worker::run (method) ./src/a.rs:2\n");
  ASSERT_TRUE(fixture.backend().delete_file("./src/a.rs"));
  EXPECT_EQ(get(fixture, "run"), not_found("run"));
  EXPECT_EQ(search(fixture, "ru"), "No matches for 'ru'");
}

TEST(SymbolNodes, ASwitchedProjectAnswersFromItsOwnGraph) {
  NavFixture start_up(nav_testing::ProjectFiles{});
  start_up.write("src/a.rs", "fn one() {}\n");
  start_up.add_rows("./src/a.rs", {{"", "alpha", "FUNCTION", "", 0, 0}});
  EXPECT_EQ(get(start_up, "alpha"), "// File: ./src/a.rs:1-1\n\n   1 | fn one() {}");

  // The switch swaps the Backend and names the project; the generation
  // stays where it was.
  NavFixture other(nav_testing::ProjectFiles{});
  other.add_rows("./src/a.rs", {{"", "beta", "FUNCTION", "", 0, 0}});
  start_up.state().backend = other.state().backend;
  start_up.state().switched_project = "other";
  EXPECT_EQ(get(start_up, "alpha"), not_found("alpha"));
  EXPECT_EQ(get(start_up, "beta"), "// File: ./src/a.rs:1-1\n\n   1 | fn one() {}");
  EXPECT_EQ(search(start_up, "alp"), "No matches for 'alp'");
}

TEST(SymbolNodes, TheFileListingsIndexedCountFollowsTheGraph) {
  NavFixture fixture;
  auto cache = std::make_shared<indexing::StructureCache>(fixture.root(), indexing::IgnorePatterns{});
  ASSERT_TRUE(cache->load_or_scan_structure());
  fixture.state().structure_cache = cache;
  auto header = [&] {
    auto result = handle_code_files(fixture.state(), json{{"limit", 0}});
    if (!result) return "error: " + result.error();
    return result->substr(0, result->find('\n'));
  };
  // Counted by a query of its own, then from a current snapshot.
  EXPECT_EQ(header(), "Files (3 of 3 total, 3 indexed, showing none):");
  ASSERT_TRUE(get(fixture, "charge").starts_with("// File:"));
  EXPECT_EQ(header(), "Files (3 of 3 total, 3 indexed, showing none):");

  ASSERT_TRUE(fixture.backend().delete_file("./web/app.js"));
  EXPECT_EQ(header(), "Files (3 of 3 total, 2 indexed, showing none):");
  ASSERT_TRUE(get(fixture, "charge").starts_with("// File:"));
  EXPECT_EQ(header(), "Files (3 of 3 total, 2 indexed, showing none):");
}

}  // namespace
}  // namespace handlers_core
