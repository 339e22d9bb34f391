// code_files: the fast listing over a real structure cache (filters, paging
// with wrap-around counts, the indexed count from the graph), the graph
// listing over FILE nodes, the same form over the graph's files while the
// cache is empty, and display paths.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "index/structure_cache.h"
#include "tools/navigation/hand_made_graph.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/file_listing.h"

namespace {

using nav_testing::node;
using nlohmann::json;

std::string call(mcp::McpServerState& state, const json& arguments) {
  auto result = handlers_core::handle_code_files(state, arguments);
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.value_or("");
}

TEST(CodeFiles, DisplayPathsDropTheRootTextLeadingSlashesAndTheStoredPrefix) {
  EXPECT_EQ(handlers_core::files_display_path("/a/b/src/x.rs", "/a/b"), "src/x.rs");
  EXPECT_EQ(handlers_core::files_display_path("/a/bc/x.rs", "/a/b"), "c/x.rs");  // a text prefix, on purpose
  EXPECT_EQ(handlers_core::files_display_path("/other/p/a.rs", "/a/b"), "other/p/a.rs");
  EXPECT_EQ(handlers_core::files_display_path("./src/a.py", "/a/b"), "src/a.py");
}

// Four cached files, two of them indexed; the graph knows three paths.
class CodeFilesCache : public ::testing::Test {
 protected:
  void SetUp() override {
    auto cache = std::make_shared<indexing::StructureCache>(state->root, indexing::IgnorePatterns{});
    cache->upsert_file_entry("src/a.py", parser::Language::Python, {});
    cache->upsert_file_entry("src/b.ts", parser::Language::TypeScript, {});
    cache->upsert_file_entry("src/c.tsx", parser::Language::Tsx, {});
    cache->upsert_file_entry("lib/src/d.py", parser::Language::Python, {});
    cache->mark_indexed_with_digest("src/a.py", 1);
    cache->mark_indexed_with_digest("src/b.ts", 2);
    state->structure_cache = cache;
    nav_testing::store_graph(*state->backend, {
                                                  node("f1", "./src/a.py", "FILE", "./src/a.py"),
                                                  node("f2", "./src/b.ts", "FILE", "./src/b.ts"),
                                                  node("f3", "go", "FUNCTION", "./src/z.go"),
                                              });
  }
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState* state = &fixture.state();
};

TEST_F(CodeFilesCache, ListsEveryCachedFileWithItsMarkAndLanguage) {
  EXPECT_EQ(call(*state, json::object()),
            "Files (4 of 4 total, 3 indexed, showing 1-4):\n\n"
            "    lib/src/d.py [Python]\n"
            "  ✓ src/a.py [Python]\n"
            "  ✓ src/b.ts [TypeScript]\n"
            "    src/c.tsx [Tsx]\n");
}

TEST_F(CodeFilesCache, FiltersByLanguageIgnoringCaseAndByStoredPathSubstring) {
  const std::string typescript = "Files (1 of 4 total, 3 indexed, showing 1-1):\n\n  ✓ src/b.ts [TypeScript]\n";
  EXPECT_EQ(call(*state, {{"language", "typescript"}}), typescript);
  EXPECT_EQ(call(*state, {{"language", "TYPESCRIPT"}}), typescript);
  EXPECT_EQ(call(*state, {{"language", ""}}), "No files found (cache has 4 total files, 3 indexed)");
  EXPECT_EQ(call(*state, {{"language", "python"}, {"path", "lib"}}),
            "Files (1 of 4 total, 3 indexed, showing 1-1):\n\n    lib/src/d.py [Python]\n");
  EXPECT_EQ(call(*state, {{"path", "./src/"}}).substr(0, 13), "Files (3 of 4");
  EXPECT_EQ(call(*state, {{"path", "src/"}}).substr(0, 13), "Files (4 of 4");
}

// A restarted server of a large tree (its last index saw 40,000 files or
// more) reads no stored path for the count before its tables are built:
// the cache's own count stands in, and with the cache not loaded yet the
// graph's files are listed all the same. On the Linux tree that read made
// the first listing wait 8.5 s.
TEST_F(CodeFilesCache, ALargeTreeJustRestartedCountsFromTheCacheAndStillListsTheGraphBeforeIt) {
  EXPECT_EQ(call(*state, {{"path", "lib"}}).substr(0, 33), "Files (1 of 4 total, 3 indexed, s");
  state->startup.close(nullptr, /*stored_graph=*/true, mcp::StartupGate::kFilesOutlastingTheWait);
  EXPECT_EQ(call(*state, {{"path", "lib"}}).substr(0, 33), "Files (1 of 4 total, 2 indexed, s");
  state->startup.open();
  EXPECT_EQ(call(*state, {{"path", "lib"}}).substr(0, 33), "Files (1 of 4 total, 2 indexed, s");
  state->structure_cache = std::make_shared<indexing::StructureCache>(state->root, indexing::IgnorePatterns{});
  EXPECT_EQ(call(*state, json::object()),
            "Files (3 of 3 total, 3 indexed, showing 1-3):\n\n  ✓ src/a.py [Python]\n  ✓ src/b.ts [TypeScript]\n"
            "  ✓ src/z.go [Go]\n");
}

// A page past the end says so and names the last offset; a negative
// offset is the first page, a negative limit every file from the offset on.
TEST_F(CodeFilesCache, PagesNameTheOffsetThatContinuesThem) {
  EXPECT_EQ(call(*state, {{"offset", 1}, {"limit", 2}}),
            "Files (4 of 4 total, 3 indexed, showing 2-3):\n\n"
            "  ✓ src/a.py [Python]\n"
            "  ✓ src/b.ts [TypeScript]\n"
            "\n... 1 more files (use offset=3 to see next page)\n");
  EXPECT_EQ(call(*state, {{"offset", 4}}),
            "Files (4 of 4 total, 3 indexed, showing none):\n\nNo files at offset=4: there are 4, the last at offset=3.\n");
  EXPECT_EQ(call(*state, {{"limit", 0}}),
            "Files (4 of 4 total, 3 indexed, showing none):\n\nNo files shown with limit=0; use a limit above 0.\n");
  EXPECT_EQ(call(*state, {{"limit", -1}}), call(*state, json::object()));
  EXPECT_EQ(call(*state, {{"offset", 1}, {"limit", -1}}).find("more files"), std::string::npos);
  EXPECT_EQ(call(*state, {{"offset", -5}}), call(*state, json::object()));
  // A page ends before the output cap would cut it and names the next offset.
  state->max_output_chars = 1024 + 30;
  EXPECT_EQ(call(*state, {{"offset", 1}}),
            "Files (4 of 4 total, 3 indexed, showing 2-2):\n\n"
            "  ✓ src/a.py [Python]\n"
            "\n... 2 more files (use offset=2 to see next page)\n");
  EXPECT_EQ(call(*state, {{"offset", "1"}, {"limit", 2.5}, {"fast", "false"}}), call(*state, json::object()));
}

TEST(CodeFiles, TheGraphListingCountsFunctionsAndClassesPerFileNode) {
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  const std::string root = state.root.string();
  nav_testing::store_graph(*state.backend, {
                                               node("x0", "x", "FILE", "./src/x.py"),
                                               node("x1", "f1", "FUNCTION", "./src/x.py"),
                                               node("x2", "f2", "FUNCTION", "./src/x.py"),
                                               node("x3", "f3", "FUNCTION", "./src/x.py"),
                                               node("x4", "m1", "METHOD", "./src/x.py"),
                                               node("x5", "m2", "METHOD", "./src/x.py"),
                                               node("x6", "C", "CLASS", "./src/x.py"),
                                               node("x7", "S", "STRUCT", "./src/x.py"),
                                               node("x8", "i1", "IMPORT", "./src/x.py"),
                                               node("x9", "i2", "IMPORT", "./src/x.py"),
                                               node("y0", "y", "FILE", root + "/lib/y.rs"),
                                               node("y1", "g", "FUNCTION", root + "/lib/y.rs"),
                                               node("z0", "z", "FILE", "/other/p/a.rs"),
                                           });
  const std::string listing =
      "Indexed files (3):\n\n"
      "  src/x.py (5 functions, 2 classes)\n"
      "  lib/y.rs (1 functions, 0 classes)\n"
      "  other/p/a.rs (0 functions, 0 classes)\n";
  EXPECT_EQ(call(state, {{"fast", false}}), listing);
  EXPECT_EQ(call(state, {{"fast", false}, {"path", "lib/"}, {"language", "nothing"}}),
            "Indexed files (1):\n\n  lib/y.rs (1 functions, 0 classes)\n");
  EXPECT_EQ(call(state, {{"fast", false}, {"path", "nowhere"}}), "No indexed files found");
  // The graph's listing takes the page asked for, as the cache's does.
  EXPECT_EQ(call(state, {{"fast", false}, {"limit", 1}}),
            "Indexed files (3):\n\n  src/x.py (5 functions, 2 classes)\n\n... 2 more files (use offset=1 to see next "
            "page)\n");
  EXPECT_EQ(call(state, {{"fast", false}, {"offset", 1}, {"limit", 1}}),
            "Indexed files (3):\n\n  lib/y.rs (1 functions, 0 classes)\n\n... 1 more files (use offset=2 to see next "
            "page)\n");
  EXPECT_EQ(call(state, {{"fast", false}, {"limit", 0}}),
            "Indexed files (3):\n\nNo files shown with limit=0; use a limit above 0.\n");
  // A page the answer's size limit would cut ends at a file, naming the
  // offset that goes on.
  state.max_output_chars = 1;
  EXPECT_EQ(call(state, {{"fast", false}}),
            "Indexed files (3):\n\n  src/x.py (5 functions, 2 classes)\n\n... 2 more files (use offset=1 to see next "
            "page)\n");
}

// Before the structure cache is loaded (a server's first moments) the
// default call answers in the cache listing's form from the graph's files,
// by path, each indexed, with the filters and paging of that form: an
// agent's reader of the answer sees one form from its first call on.
TEST(CodeFiles, AnEmptyCacheListsTheGraphsFilesInTheCacheListingsForm) {
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  fixture.write("src/widget.h", "#pragma once\nnamespace app {\nclass Widget {};\n}\n");
  fixture.write("src/plain.h", "int add(int a, int b);\n");
  nav_testing::store_graph(*state.backend, {
                                               node("w0", "widget", "FILE", "./src/widget.h"),
                                               node("w1", "Widget", "CLASS", "./src/widget.h"),
                                               node("p0", "plain", "FILE", "./src/plain.h"),
                                               node("x0", "x", "FILE", "./lib/x.py"),
                                               node("x1", "f", "FUNCTION", "./lib/x.py"),
                                           });
  EXPECT_EQ(call(state, json::object()),
            "Files (3 of 3 total, 3 indexed, showing 1-3):\n\n"
            "  ✓ lib/x.py [Python]\n"
            "  ✓ src/plain.h [C]\n"
            "  ✓ src/widget.h [Cpp]\n");
  EXPECT_EQ(call(state, {{"language", "CPP"}}), "Files (1 of 3 total, 3 indexed, showing 1-1):\n\n  ✓ src/widget.h [Cpp]\n");
  EXPECT_EQ(call(state, {{"path", "src/"}, {"offset", 1}, {"limit", 5}}),
            "Files (2 of 3 total, 3 indexed, showing 2-2):\n\n  ✓ src/widget.h [Cpp]\n");
  EXPECT_EQ(call(state, {{"limit", 1}}),
            "Files (3 of 3 total, 3 indexed, showing 1-1):\n\n  ✓ lib/x.py [Python]\n"
            "\n... 2 more files (use offset=1 to see next page)\n");
  EXPECT_EQ(call(state, {{"offset", 3}}),
            "Files (3 of 3 total, 3 indexed, showing none):\n\nNo files at offset=3: there are 3, the last at offset=2.\n");
  EXPECT_EQ(call(state, {{"language", ""}}), "No files found (cache has 3 total files, 3 indexed)");
  EXPECT_EQ(call(state, {{"path", "nowhere"}}),
            "No files found (cache has 3 total files, 3 indexed)\n"
            "No path of the project contains `nowhere`, and no file or folder is at `nowhere`.");
  // The graph's own listing is still there when asked for.
  EXPECT_EQ(call(state, {{"fast", false}, {"path", "lib/"}}), "Indexed files (1):\n\n  lib/x.py (1 functions, 0 classes)\n");
}

TEST(CodeFiles, ListsTheScannedFixtureFastAndFromTheGraph) {
  nav_testing::NavFixture fixture;
  mcp::McpServerState& state = fixture.state();
  EXPECT_EQ(call(state, {{"fast", false}}),
            "Indexed files (3):\n\n"
            "  src/payments.py (2 functions, 1 classes)\n"
            "  src/worker.rs (2 functions, 1 classes)\n"
            "  web/app.js (2 functions, 0 classes)\n");
  auto cache = std::make_shared<indexing::StructureCache>(fixture.root(), indexing::IgnorePatterns{});
  ASSERT_TRUE(cache->load_or_scan_structure());
  cache->mark_indexed("src/worker.rs");
  state.structure_cache = cache;
  EXPECT_EQ(call(state, json::object()),
            "Files (3 of 3 total, 3 indexed, showing 1-3):\n\n"
            "    src/payments.py [Python]\n"
            "  ✓ src/worker.rs [Rust]\n"
            "    web/app.js [JavaScript]\n");
  EXPECT_EQ(call(state, {{"language", "rust"}, {"offset", 0}, {"limit", 5}}),
            "Files (1 of 3 total, 3 indexed, showing 1-1):\n\n  ✓ src/worker.rs [Rust]\n");
  // A glob, as an agent sent here from a glob search writes one.
  EXPECT_EQ(call(state, {{"path", "**/*.rs"}}), "Files (1 of 3 total, 3 indexed, showing 1-1):\n\n  ✓ src/worker.rs [Rust]\n");
  EXPECT_EQ(call(state, {{"path", "*.?s"}}),
            "Files (2 of 3 total, 3 indexed, showing 1-2):\n\n  ✓ src/worker.rs [Rust]\n    web/app.js [JavaScript]\n");
  EXPECT_EQ(call(state, {{"path", "./web/*"}, {"fast", false}}),
            "Indexed files (1):\n\n  web/app.js (2 functions, 0 classes)\n");
  EXPECT_EQ(call(state, {{"path", "*.go"}}).find("No files found"), 0u);
}

TEST(CodeFiles, AnEmptyCacheAndAnEmptyGraphGiveTheNoFilesText) {
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  EXPECT_EQ(call(state, json::object()), "No files found (cache has 0 total files, 0 indexed)");
  nav_testing::store_graph(*state.backend, {node("f", "f", "FUNCTION", "./a.py")});
  EXPECT_EQ(call(state, {{"fast", false}}), "No indexed files found");
}

}  // namespace
