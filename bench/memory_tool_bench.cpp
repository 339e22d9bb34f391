// `code_memory` save and recall with no embedding provider running (the
// Ollama address a closed loopback port, as on a machine without it):
// p50 and p90 of each over RUNS calls, in process, on the local store.
// Target: p50 at most 50 ms for both.
//
// Usage: memory_tool_bench [RUNS]
//
// Figures (ms; load ~10 on the shared 15-core machine):
//                 before (four attempts,        after (refused at once,
//                 pauses 300/600/900 ms;        then skipped for a minute;
//                 5 calls)                      40 calls)
//   save   p50    1802                          0.3 (first call 10 to 23)
//   recall p50    1802                          0.1
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/output.h"
#include "tools/memory/memory_state.h"
#include "tools/memory/memory_tool.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Spread {
  double p50 = 0, p90 = 0;
};

Spread spread(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[ms.size() * 9 / 10]};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 40;
  memory_testing::MemoryState memory;
  memory.env().unset("CV_DISABLE_LLM_CLASSIFY");  // the note classifier asks the model too
  std::vector<double> saves, recalls;
  for (int i = 0; i < runs; ++i) {
    auto context = mcp::RequestContext::unlimited();
    auto start = Clock::now();
    auto saved = handlers_memory::code_memory(
        memory.state(), {{"action", "save"}, {"text", fmt::format("decision {}: keep the parser pure", i)}}, context);
    saves.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!saved) return base::eprint("save failed: {}\n", saved.error()), 1;
    start = Clock::now();
    auto recalled =
        handlers_memory::code_memory(memory.state(), {{"action", "recall"}, {"text", "parser decision"}}, context);
    recalls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!recalled) return base::eprint("recall failed: {}\n", recalled.error()), 1;
  }
  const Spread save = spread(saves), recall = spread(recalls);
  base::print("save   p50 {:.1f} ms  p90 {:.1f} ms  (first {:.1f} ms)\n", save.p50, save.p90, saves.front());
  base::print("recall p50 {:.1f} ms  p90 {:.1f} ms  (first {:.1f} ms)\n", recall.p50, recall.p90, recalls.front());
  return save.p50 <= 50 && recall.p50 <= 50 ? 0 : 1;
}
