// The session's bounded call log; see tool_call_log.h.
#include "mcp/tool_call_log.h"

#include <algorithm>

namespace mcp {

void ToolCallLog::add(ToolCallRecord record) {
  // A session calls a few dozen tools at most: a scan finds its entry.
  auto found = std::find_if(totals_.begin(), totals_.end(), [&](const ToolTotals& t) { return t.tool == record.tool; });
  if (found == totals_.end()) found = totals_.insert(totals_.end(), ToolTotals{record.tool});
  found->count += 1;
  found->tokens += record.tokens;
  recent_.push_back(std::move(record));
  if (recent_.size() > kRecentCalls) recent_.pop_front();
}

}  // namespace mcp
