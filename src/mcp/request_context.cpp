// Request deadlines and children that die with them; see request_context.h.
#include "mcp/request_context.h"

#include <algorithm>

namespace mcp {

std::chrono::milliseconds RequestContext::remaining() const {
  if (deadline_ == Clock::time_point::max()) return std::chrono::milliseconds::max();
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

base::Result<base::ProcessOutput> RequestContext::run_child(base::ProcessRequest request) const {
  auto left = remaining();
  if (abandoned() || left.count() == 0) return base::fail("request abandoned: {} not started", request.argv.empty() ? "" : request.argv[0]);
  request.timeout = std::min(request.timeout, left);
  return base::run_process(request);
}

}  // namespace mcp
