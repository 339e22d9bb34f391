// While the server builds a large graph's listing tables again beside the
// calls (an edit burst being taken in), a listing call that the rebuild has
// not caught up with within its wait answers from the tables as they stood
// and says which files are still being taken in; one it catches up with
// answers from the new tables; with no tables of the edges it reads, the
// call answers that they are being built, never with an error. Once
// built, every answer is the one tables built on the call's path give.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "backend/graph_generation.h"
#include "mcp/graph_tables.h"
#include "mcp/state_with_store.h"
#include "tools/navigation/file_listing.h"
#include "tools/navigation/hotspots.h"
#include "tools/navigation/table_of_contents.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kBehindNote = "[Listed from the graph as it stood";

struct BurstProject {
  mcp_testing::StateWithStore project;
  mcp::McpServerState& served = *project.state;
  const nlohmann::json toc = {{"path", "gen"}};

  BurstProject() {
    project.write("gen/a.py", "caller_a", "callee_a");
    backend::bump_graph_generation();
  }
  // From now on the tables are built beside the calls, whatever their size,
  // and a call waits `wait` for them.
  void build_tables_beside_the_calls(std::chrono::milliseconds wait) {
    served.tables_refresher_runs = true;
    served.tables_behind_from_nodes = 0;
    served.tables_refresh_wait = wait;
  }
  void write(const std::string& file, const std::string& caller) {
    project.write(file, caller, caller + "_callee");
    backend::bump_graph_generation_for_file(file);
  }
  // The answer of tables built on the call's path over the graph as it is.
  mcp::ToolResult rebuilt_on_the_path(const std::function<mcp::ToolResult()>& call) {
    served.tables_refresher_runs = false;
    {
      std::lock_guard kept(served.graph_tables_mutex);
      served.graph_tables = {};
    }
    mcp::ToolResult answer = call();
    served.tables_refresher_runs = true;
    return answer;
  }
};

TEST(ListingBehind, AnswersFromTheTablesAsTheyStoodNamingTheFilesStillBeingTakenIn) {
  BurstProject burst;
  mcp::McpServerState& served = burst.served;
  const mcp::ToolResult before = handlers_core::handle_code_toc(served, burst.toc);
  ASSERT_TRUE(before.has_value()) << before.error();
  burst.build_tables_beside_the_calls(50ms);

  struct Written {
    std::vector<std::string> files;
    std::string told;
  };
  const Written cases[] = {
      {{"gen/b.py"}, "1 file written since (gen/b.py) is still being taken into this listing"},
      {{"gen/c.py", "gen/d.py", "gen/e.py", "gen/f.py"},
       "5 files written since (gen/b.py, gen/c.py, gen/d.py, ...) are still being taken into this listing"},
  };
  for (const Written& written : cases) {
    for (const std::string& file : written.files) burst.write(file, "caller_" + file.substr(4, 1));
    const mcp::ToolResult behind = handlers_core::handle_code_toc(served, burst.toc);
    ASSERT_TRUE(behind.has_value()) << behind.error();
    EXPECT_TRUE(behind->starts_with(*before)) << *behind;
    EXPECT_NE(behind->find(kBehindNote), std::string::npos) << *behind;
    EXPECT_NE(behind->find(written.told), std::string::npos) << *behind;
    EXPECT_TRUE(served.tables_wanted.raised()) << "no rebuild was asked for";
  }

  mcp::refresh_graph_tables(served);
  const mcp::ToolResult caught_up = handlers_core::handle_code_toc(served, burst.toc);
  ASSERT_TRUE(caught_up.has_value()) << caught_up.error();
  EXPECT_EQ(caught_up->find(kBehindNote), std::string::npos) << *caught_up;
  EXPECT_NE(caught_up->find("f.py"), std::string::npos) << *caught_up;
  EXPECT_EQ(caught_up, burst.rebuilt_on_the_path([&] { return handlers_core::handle_code_toc(served, burst.toc); }));
}

TEST(ListingBehind, ACallTheRebuildCatchesUpWithAnswersFromTheNewTables) {
  BurstProject burst;
  mcp::McpServerState& served = burst.served;
  ASSERT_TRUE(handlers_core::handle_code_hotspots(served, {}).has_value());
  burst.build_tables_beside_the_calls(60s);
  burst.write("gen/b.py", "caller_b");

  auto listing = std::async(std::launch::async, [&] { return handlers_core::handle_code_hotspots(served, {}); });
  while (!served.tables_wanted.raised() && listing.wait_for(1ms) != std::future_status::ready) {
  }
  mcp::refresh_graph_tables(served);
  const mcp::ToolResult answer = listing.get();
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->find(kBehindNote), std::string::npos) << *answer;
  EXPECT_NE(answer->find("caller_b_callee"), std::string::npos) << *answer;
  EXPECT_EQ(answer, burst.rebuilt_on_the_path([&] { return handlers_core::handle_code_hotspots(served, {}); }));
}

TEST(ListingBehind, WithNoTablesOfTheEdgesItReadsACallSaysTheyAreBeingBuilt) {
  BurstProject burst;
  mcp::McpServerState& served = burst.served;
  // Tables without edges, as a listing of files alone leaves them.
  ASSERT_TRUE(handlers_core::handle_code_toc(served, burst.toc).has_value());
  burst.build_tables_beside_the_calls(50ms);

  const mcp::ToolResult pending = handlers_core::handle_code_hotspots(served, {});
  ASSERT_TRUE(pending.has_value()) << pending.error();
  EXPECT_NE(pending->find("being built again"), std::string::npos) << *pending;
  EXPECT_TRUE(served.tables_edges_wanted.load()) << "the rebuild was not asked for the edges";

  mcp::refresh_graph_tables(served);
  const mcp::ToolResult built = handlers_core::handle_code_hotspots(served, {});
  ASSERT_TRUE(built.has_value()) << built.error();
  EXPECT_NE(built->find("callee_a"), std::string::npos) << *built;
  EXPECT_EQ(built, burst.rebuilt_on_the_path([&] { return handlers_core::handle_code_hotspots(served, {}); }));
}

// Tables that held the edges and were let go of (a whole read of the node
// list drops them) are built again beside the calls with their edges: the
// next hot spot listing answers from them rather than saying they are
// being built.
// A whole read of the node list lets go of the tables over the old list:
// a call answered from them before answers as it did, saying how old that
// answer is; a call never asked still says the tables are being built.
TEST(ListingBehind, WhileTheTablesAreLetGoOfACallAskedBeforeAnswersAsItStood) {
  BurstProject burst;
  mcp::McpServerState& served = burst.served;
  const nlohmann::json called = {{"type", "called"}}, large = {{"type", "large"}};
  // The tables with their edges, built on the call's path.
  ASSERT_TRUE(handlers_core::handle_code_hotspots(served, called).has_value());
  burst.build_tables_beside_the_calls(50ms);
  const mcp::ToolResult before = handlers_core::handle_code_hotspots(served, called);
  ASSERT_TRUE(before.has_value()) << before.error();
  ASSERT_EQ(before->find(kBehindNote), std::string::npos) << *before;
  const mcp::ToolResult files_before = handlers_core::handle_code_files(served, {{"fast", false}});
  ASSERT_TRUE(files_before.has_value()) << files_before.error();

  burst.write("gen/b.py", "caller_b");
  {
    std::lock_guard kept(served.graph_tables_mutex);
    served.graph_tables = {};
  }
  const mcp::ToolResult as_it_stood = handlers_core::handle_code_hotspots(served, called);
  ASSERT_TRUE(as_it_stood.has_value()) << as_it_stood.error();
  EXPECT_TRUE(as_it_stood->starts_with(*before)) << *as_it_stood;
  EXPECT_NE(as_it_stood->find(kBehindNote), std::string::npos) << *as_it_stood;
  EXPECT_NE(as_it_stood->find("1 file written since (gen/b.py)"), std::string::npos) << *as_it_stood;
  const mcp::ToolResult files = handlers_core::handle_code_files(served, {{"fast", false}});
  ASSERT_TRUE(files.has_value()) << files.error();
  EXPECT_TRUE(files->starts_with(*files_before)) << *files;
  EXPECT_NE(files->find(kBehindNote), std::string::npos) << *files;
  const mcp::ToolResult never_asked = handlers_core::handle_code_hotspots(served, large);
  ASSERT_TRUE(never_asked.has_value()) << never_asked.error();
  EXPECT_NE(never_asked->find("being built again"), std::string::npos) << *never_asked;

  mcp::refresh_graph_tables(served);
  const mcp::ToolResult caught_up = handlers_core::handle_code_hotspots(served, called);
  ASSERT_TRUE(caught_up.has_value()) << caught_up.error();
  EXPECT_EQ(caught_up->find(kBehindNote), std::string::npos) << *caught_up;
  EXPECT_NE(caught_up->find("caller_b_callee"), std::string::npos) << *caught_up;
}

TEST(ListingBehind, TablesLetGoOfAreBuiltAgainWithTheEdgesTheyHeld) {
  BurstProject burst;
  mcp::McpServerState& served = burst.served;
  ASSERT_TRUE(handlers_core::handle_code_hotspots(served, {}).has_value());
  burst.build_tables_beside_the_calls(50ms);
  burst.write("gen/b.py", "caller_b");
  {
    std::lock_guard kept(served.graph_tables_mutex);
    served.graph_tables = {};
  }
  // A listing of files alone asked for the rebuild.
  ASSERT_TRUE(handlers_core::handle_code_toc(served, burst.toc).has_value());
  mcp::refresh_graph_tables(served);
  const mcp::ToolResult hot = handlers_core::handle_code_hotspots(served, {});
  ASSERT_TRUE(hot.has_value()) << hot.error();
  EXPECT_EQ(hot->find("being built again"), std::string::npos) << *hot;
  EXPECT_NE(hot->find("caller_b_callee"), std::string::npos) << *hot;
}

// A call graph built whole (during an edit burst, one after another for
// minutes) holds back the tables' whole rebuild, which would read every
// edge beside it, but not their patch: the listing calls answer from the
// graph as it is while the build runs. So too when the build let go of
// the tables behind the graph before it began (they keep their edges
// without their list).
TEST(ListingBehind, TheTablesArePatchedBesideACallGraphBuiltWhole) {
  for (const bool let_go : {false, true}) {
    SCOPED_TRACE(let_go ? "let go of before the build" : "kept");
    BurstProject burst;
    mcp::McpServerState& served = burst.served;
    ASSERT_TRUE(handlers_core::handle_code_hotspots(served, {}).has_value());
    burst.build_tables_beside_the_calls(60s);
    burst.write("gen/b.py", "caller_b");
    const std::uint64_t patches_before = served.graph_tables_patches.load();

    served.building_whole_call_graph.store(true);
    if (let_go) {
      mcp::let_go_of_stale_tables(served, nullptr, /*keep_current=*/true, "");
      std::lock_guard kept(served.graph_tables_mutex);
      ASSERT_FALSE(served.graph_tables.tables);
      ASSERT_TRUE(served.graph_tables_without_list.tables);
    }
    auto refresh = std::async(std::launch::async, [&] { mcp::refresh_graph_tables(served); });
    const bool beside = refresh.wait_for(60s) == std::future_status::ready;
    served.building_whole_call_graph.store(false);
    refresh.get();
    EXPECT_TRUE(beside) << "the tables waited for the build's end";
    EXPECT_EQ(served.graph_tables_patches.load(), patches_before + 1);
    const mcp::ToolResult answer = handlers_core::handle_code_hotspots(served, {});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(answer->find(kBehindNote), std::string::npos) << *answer;
    EXPECT_NE(answer->find("caller_b_callee"), std::string::npos) << *answer;
    EXPECT_EQ(answer, burst.rebuilt_on_the_path([&] { return handlers_core::handle_code_hotspots(served, {}); }));
  }
}

// The fast listing of a large graph counts its indexed files without
// waiting behind a write of the node list (a patch or a whole read, seconds
// during a burst) and without reading every node from the store.
TEST(ListingBehind, TheFastFileListingWaitsForNoWriteOfTheNodeList) {
  BurstProject burst;
  mcp::McpServerState& served = burst.served;
  ASSERT_TRUE(handlers_core::handle_code_toc(served, burst.toc).has_value());
  burst.build_tables_beside_the_calls(50ms);
  std::unique_lock writing(served.graph_snapshot_lock);
  auto listing = std::async(std::launch::async, [&] { return handlers_core::handle_code_files(served, {}); });
  const bool answered = listing.wait_for(60s) == std::future_status::ready;
  writing.unlock();
  EXPECT_TRUE(answered) << "the listing waited for the write";
  EXPECT_TRUE(listing.get().has_value());
}

}  // namespace
