// A call that answers within a bound or not at all: the work runs on a
// thread of its own and the caller waits for it until the bound; work still
// running then goes on to its end, and its answer is kept for the same
// call asked again (once, within a minute). The start-up index's first
// lookups use it: the read they start (the part of the graph written so
// far, or a read by name while the store's index on names is being built)
// takes 5 to 20 s on the Linux tree under load.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "mcp/tool_call.h"

namespace mcp {

// Works left running past their bound at most at once: a client asking
// about many names while the first read goes on does not start a read for
// each.
inline constexpr int kMostWorkPastItsBound = 2;
// How long an answer that came past its bound waits to be asked for again.
inline constexpr auto kLateAnswerKept = std::chrono::minutes(1);

struct BoundedAnswer {
  std::optional<MethodResult> answer;
  // Without an answer: whether the call's work goes on (its answer kept),
  // or none was run.
  bool goes_on = false;
};

// The answer of the call `key` names by `until`: the answer kept of the
// same call's earlier work that ran past its bound, or that work's when it
// ends by then, or else the answer of `work`, run now, when it ends by
// then. None otherwise: the work goes on and its answer is kept (or
// nothing is run, while kMostWorkPastItsBound other works run).
BoundedAnswer answer_by(const std::string& key, std::function<MethodResult()> work,
                        std::chrono::steady_clock::time_point until);

// How many works are running past their bound now.
int works_past_their_bound();

}  // namespace mcp
