// The session's call log as the checkpoint summary reads it: each tool's
// call count and tokens, in the order the tools were first called, and the
// last few calls. A session serving agents all day makes tens of
// thousands of calls: a list of every one grew the server without bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace mcp {

// One call of the session.
struct ToolCallRecord {
  std::string tool;
  std::optional<std::string> arg_keys;  // first three keys joined by ", "
  std::uint64_t tokens = 0;
};

class ToolCallLog {
 public:
  static constexpr std::size_t kRecentCalls = 10;

  struct ToolTotals {
    std::string tool;
    std::uint64_t count = 0;
    std::uint64_t tokens = 0;
  };

  void add(ToolCallRecord record);
  bool empty() const { return recent_.empty(); }
  // Every tool called, first called first.
  const std::vector<ToolTotals>& totals() const { return totals_; }
  // The last kRecentCalls calls, oldest first.
  const std::deque<ToolCallRecord>& recent() const { return recent_; }

 private:
  std::vector<ToolTotals> totals_;
  std::deque<ToolCallRecord> recent_;
};

}  // namespace mcp
