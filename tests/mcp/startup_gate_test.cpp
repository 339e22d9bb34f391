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

}  // namespace
