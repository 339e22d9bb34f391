// A restarted server's first call waits for the start-up work only while
// that work may still end within the wait.
#include "mcp/startup_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "index/index_progress.h"

namespace {

using Clock = mcp::StartupGate::Clock;
using indexing::IndexProgress;

// A look for changes at the pace of a large tree (a hundred of a billion
// files counted when the call arrives) would end long after the wait: the
// call stops waiting at once, not at the deadline.
TEST(StartupGate, AStoredGraphsCallStopsWaitingForWorkThatOutlastsTheWait) {
  for (const bool writing : {false, true}) {
    auto progress = std::make_shared<IndexProgress>();
    progress->set_phase(IndexProgress::Phase::Detecting);
    if (writing)
      progress->begin_writing(1'000'000'000);
    else
      progress->begin_checking(1'000'000'000);
    for (int i = 0; i < 100; ++i) writing ? progress->count_written("./f.c") : progress->count_checked();
    mcp::StartupGate gate;
    gate.close(progress, /*stored_graph=*/true);
    const auto began = Clock::now();
    EXPECT_FALSE(gate.wait_unless_outlasting(began + std::chrono::seconds(120))) << writing;
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(60)) << writing;
  }
}

// Work whose pace says nothing yet (too few files counted, no total, every
// file counted, or a phase that counts none) is waited for: the call
// answers when the gate opens.
TEST(StartupGate, AStoredGraphsCallWaitsForWorkThatMayEndWithinTheWait) {
  enum class Shape { few_counted, no_total, all_counted, linking };
  for (const Shape shape : {Shape::few_counted, Shape::no_total, Shape::all_counted, Shape::linking}) {
    auto progress = std::make_shared<IndexProgress>();
    progress->set_phase(IndexProgress::Phase::Detecting);
    if (shape != Shape::no_total) progress->begin_checking(shape == Shape::all_counted ? 100 : 1'000'000'000);
    const int counted = shape == Shape::few_counted ? 10 : 100;
    for (int i = 0; i < counted; ++i) progress->count_checked();
    if (shape == Shape::linking) {
      progress->begin_writing(1'000'000'000);
      for (int i = 0; i < 100; ++i) progress->count_written("./f.c");
      progress->set_phase(IndexProgress::Phase::Linking);
    }
    mcp::StartupGate gate;
    gate.close(progress, /*stored_graph=*/true);
    std::thread opener([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      gate.open();
    });
    EXPECT_TRUE(gate.wait_unless_outlasting(Clock::now() + std::chrono::seconds(120))) << static_cast<int>(shape);
    opener.join();
  }
}

}  // namespace
