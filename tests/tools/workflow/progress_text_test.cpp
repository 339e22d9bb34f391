// The progress note's ten-cell bar.
#include <gtest/gtest.h>

#include "mcp/notifications.h"

namespace {

// Pins the bar's rounding and limits: a part-filled cell is dropped, so 2 of 3 gives six cells, a
// zero total gives an empty bar, and 5 of 3 stops at ten.
TEST(ProgressText, TenCellsFilledByTheDoneShare) {
  const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> cases{
      {0, 0, "░░░░░░░░░░"}, {0, 3, "░░░░░░░░░░"}, {1, 3, "███░░░░░░░"},
      {2, 3, "██████░░░░"}, {3, 3, "██████████"}, {5, 3, "██████████"},
  };
  for (const auto& [done, total, bar] : cases)
    EXPECT_EQ(mcp::progress_text("Waiting", done, total, "d"),
              "▶ Waiting  " + bar + "  " + std::to_string(done) + "/" + std::to_string(total) + "  d");
}

}  // namespace
