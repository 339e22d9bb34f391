#include "base/shared_enums.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every member of `E` numbered 0..n-1, formatted through fmt, must give the
// expected texts in order.
template <typename E>
void expect_members(const std::vector<std::string>& texts) {
  for (size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(fmt::format("{}", static_cast<E>(i)), texts[i]) << "member " << i;
  EXPECT_EQ(cvn::to_string(static_cast<E>(texts.size())), "") << "no member after the last";
}

TEST(SharedEnums, MembersAreInOrderWithTheirDisplayTexts) {
  expect_members<cvn::CorvelleState>({"Present", "RolledBack"});
  expect_members<cvn::TaskPriority>({"Low", "Normal", "High", "Critical"});
  expect_members<cvn::TaskState>({"Created", "Pending", "Ready", "Claimed", "InProgress", "Completed", "Failed",
                                  "Crashed", "Cancelled", "TimedOut"});
  expect_members<cvn::ConsensusStatus>({"InProgress", "Reached", "Disagreement", "Deadlock", "Timeout"});
  expect_members<cvn::DeliberationState>({"Created", "AnalyzingDomains", "SelectingExperts", "Deliberating",
                                          "CheckingConsensus", "Ready", "AwaitingClarification", "Failed",
                                          "Completed"});
  expect_members<cvn::PolicyKind>({"Frozen", "Protected", "ApprovalRequired", "BlastCap"});
  expect_members<cvn::PlanStatus>({"Pending", "InProgress", "Completed", "Failed"});
  expect_members<cvn::SubPlanStatus>({"Pending", "InProgress", "Dispatched", "Completed", "Merged", "Failed"});
  expect_members<cvn::ConflictSeverity>({"Low", "Med", "High"});
  expect_members<cvn::Language>({"Python", "JavaScript", "TypeScript", "Tsx", "Rust", "Go", "Php", "CSharp", "Java",
                                 "C", "Cpp", "Ruby", "Bash", "Haskell", "Julia", "Elixir", "Swift", "Lua", "Dart",
                                 "Scala", "Zig", "Astro", "Unknown"});
}

TEST(SharedEnums, FormatInsideMessagesAndHonourWidth) {
  EXPECT_EQ(fmt::format("taint analysis not supported for {} ('{}').", cvn::Language::Tsx, "a.tsx"),
            "taint analysis not supported for Tsx ('a.tsx').");
  EXPECT_EQ(fmt::format("- [{}] x", cvn::ConflictSeverity::Med), "- [Med] x");
  EXPECT_EQ(fmt::format("[{:<10}]", cvn::TaskState::TimedOut), "[TimedOut  ]");
}

}  // namespace
