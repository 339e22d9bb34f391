// A call that answers within a bound or not at all: the work runs on a
// thread of its own and the caller waits for it until the bound; work still
// running then goes on to its end, its answer dropped. The start-up index's
// first lookups use it: the read they start (the part of the graph written
// so far, or a read by name while the store's index on names is being
// built) takes 5 to 20 s on the Linux tree under load, and what it reads
// stays for the calls after it, which answer at once.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "mcp/tool_call.h"

namespace mcp {

// Work left running past its bound at most at once: a client asking again
// and again while the first read goes on does not start a read each time.
inline constexpr int kMostWorkPastItsBound = 2;

// The work's answer when it came by `until`; none otherwise (also, without
// running it, while kMostWorkPastItsBound earlier works still run).
std::optional<MethodResult> answer_by(std::function<MethodResult()> work, std::chrono::steady_clock::time_point until);

// How many works are running past their bound now.
int works_past_their_bound();

}  // namespace mcp
