// A restarted server's first call waits for the start-up work only while
// that work may still end within the wait.
#include "mcp/startup_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "index/index_progress.h"

namespace {

using Clock = mcp::StartupGate::Clock;
using indexing::IndexProgress;

// A look for changes at the pace of a large tree (a hundred, or one, of a
// billion files counted when the call arrives) would end long after the
// wait: the call stops waiting at once, not at the deadline.
TEST(StartupGate, AStoredGraphsCallStopsWaitingForWorkThatOutlastsTheWait) {
  enum class Shape { checking, writing, one_found };
  for (const Shape shape : {Shape::checking, Shape::writing, Shape::one_found}) {
    auto progress = std::make_shared<IndexProgress>();
    progress->set_phase(IndexProgress::Phase::Detecting);
    const int counted = shape == Shape::one_found ? 1 : 100;
    if (shape == Shape::writing) {
      progress->begin_writing(1'000'000'000);
      for (int i = 0; i < counted; ++i) progress->count_written("./f.c");
    } else {
      progress->begin_checking(0);
      progress->expect_checked(1'000'000'000);
      for (int i = 0; i < counted; ++i) progress->count_checked();
    }
    mcp::StartupGate gate;
    gate.close(progress, /*stored_graph=*/true);
    const auto began = Clock::now();
    EXPECT_FALSE(gate.wait_unless_outlasting(began + std::chrono::seconds(120))) << static_cast<int>(shape);
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(60)) << static_cast<int>(shape);
  }
}

// Work whose pace says nothing (no total known, every file counted, or a
// phase that counts none) is waited for: the call answers when the gate
// opens.
TEST(StartupGate, AStoredGraphsCallWaitsForWorkThatMayEndWithinTheWait) {
  enum class Shape { no_total, all_counted, linking };
  for (const Shape shape : {Shape::no_total, Shape::all_counted, Shape::linking}) {
    auto progress = std::make_shared<IndexProgress>();
    progress->set_phase(IndexProgress::Phase::Detecting);
    progress->begin_checking(shape == Shape::all_counted ? 100 : 0);
    for (int i = 0; i < 100; ++i) progress->count_checked();
    if (shape == Shape::linking) {
      progress->begin_writing(1'000'000'000);
      for (int i = 0; i < 100; ++i) progress->count_written("./f.c");
      progress->set_phase(IndexProgress::Phase::Linking);
    }
    mcp::StartupGate gate;
    gate.close(progress, /*stored_graph=*/true);
    // Opened after the pace would have been judged (a tenth of a second).
    std::thread opener([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      gate.open();
    });
    EXPECT_TRUE(gate.wait_unless_outlasting(Clock::now() + std::chrono::seconds(120))) << static_cast<int>(shape);
    opener.join();
  }
}

// The last index's count of files decides before any pace is seen: a
// stored graph of a tree that large is answered at once, while the work
// has not even begun its walk; one below it, or a graph that was empty,
// still waits for the work as before.
TEST(StartupGate, AStoredGraphOfALargeTreeIsAnsweredWithoutWaitingForThePace) {
  struct Case {
    const char* name;
    std::uint64_t files_last_seen;
    bool stored_graph;
    bool answered_at_once;
  };
  const Case cases[] = {
      {"large stored tree", mcp::StartupGate::kFilesOutlastingTheWait, true, true},
      {"smaller stored tree", mcp::StartupGate::kFilesOutlastingTheWait - 1, true, false},
      {"count not known", 0, true, false},
      {"large tree, empty graph", mcp::StartupGate::kFilesOutlastingTheWait * 10, false, false},
  };
  for (const Case& c : cases) {
    auto progress = std::make_shared<IndexProgress>();  // still Starting: no pace to judge
    mcp::StartupGate gate;
    gate.close(progress, c.stored_graph, c.files_last_seen);
    std::thread opener([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      gate.open();
    });
    const bool open = c.stored_graph ? gate.wait_unless_outlasting(Clock::now() + std::chrono::seconds(120))
                                     : gate.wait_until(Clock::now() + std::chrono::seconds(120));
    EXPECT_EQ(open, !c.answered_at_once) << c.name;
    opener.join();
  }
}

// Once the index of an empty graph ends, the gate tells the calls that the
// whole graph's copies are being read, with the index's last counts, until
// the read ahead has built them; a restart's stored graph and a server
// whose read ahead was not expected before the opening hand nothing over.
TEST(StartupGate, TheHandOverRunsFromTheOpeningOfAnEmptyGraphUntilItsCopiesAreBuilt) {
  enum class Start { empty_graph, stored_graph, expected_after_opening };
  for (const Start start : {Start::empty_graph, Start::stored_graph, Start::expected_after_opening}) {
    auto progress = std::make_shared<IndexProgress>();
    progress->begin_writing(2);
    progress->count_written("./a.c");
    progress->count_written("./b.c");
    progress->set_phase(IndexProgress::Phase::Done);
    mcp::StartupGate gate;
    gate.close(progress, start == Start::stored_graph);
    if (start != Start::expected_after_opening) gate.expect_hand_over();
    EXPECT_FALSE(gate.hand_over()) << "none while the index runs";
    gate.open();
    if (start == Start::expected_after_opening) gate.expect_hand_over();
    const auto handing = gate.hand_over();
    ASSERT_EQ(handing.has_value(), start == Start::empty_graph) << static_cast<int>(start);
    if (!handing) {
      EXPECT_TRUE(gate.wait_hand_over_until(Clock::now()));
      continue;
    }
    EXPECT_EQ(handing->phase, IndexProgress::Phase::Done);
    EXPECT_EQ(handing->written, 2u);
    EXPECT_FALSE(gate.wait_hand_over_until(Clock::now() + std::chrono::milliseconds(50)));
    std::thread builder([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      gate.end_hand_over();
    });
    EXPECT_TRUE(gate.wait_hand_over_until(Clock::now() + std::chrono::seconds(60)));
    builder.join();
    EXPECT_FALSE(gate.hand_over());
    // A later start-up's work hands over afresh only when expected again.
    gate.close(progress);
    gate.open();
    EXPECT_FALSE(gate.hand_over());
  }
}

}  // namespace
