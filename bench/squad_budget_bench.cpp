// The squad budget gate runs before every tool call of an agent's MCP
// server: target at most 2 ms at the median on a warm machine. The server
// finds its squad once (`which_agent`, a git call) and then reads the
// budget and both ledgers afresh per call (`squad_budget_refusal`); both
// are timed, the uncached lookup for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "base/process.h"
#include "squad/budget.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

double median(const std::vector<double>& values) {
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  return sorted[sorted.size() / 2];
}

void git(const fs::path& cwd, std::vector<std::string> args) {
  base::ProcessRequest request;
  request.argv = {"git", "-c", "user.name=b", "-c", "user.email=b@example.com"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = cwd;
  (void)base::run_process(request);
}

// A squad of one agent whose budget is live: a spend ledger under the
// limit and a run-rate ledger of 500 starts within the hour under its
// ceiling, so every check reads all three files and allows.
struct BenchSquad {
  testing_support::TempDir dir;
  fs::path root = dir.path() / "repo";
  fs::path tree = root / ".conductor/worktrees/a";
  BenchSquad() {
    fs::create_directories(root);
    git(root, {"init", "-q", "-b", "main"});
    std::ofstream(root / "README.md") << "x\n";
    git(root, {"add", "."});
    git(root, {"commit", "-q", "-m", "one"});
    git(root, {"worktree", "add", "-q", "-b", "agent/a", tree.string()});
    std::ofstream(root / ".conductor/swarm.json")
        << R"({"agents":[{"title":"a","window":"a","worktree":")" << tree.string() << R"("}]})";
    std::ofstream(root / ".conductor/budget.json") << R"({"limit_usd": 100, "max_per_hour": 1000})";
    std::ofstream(root / ".conductor/spend.json") << R"({"runs":3,"total_usd":12.5,"updated_at":1})";
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    std::ofstream rate(root / ".conductor/runrate.json");
    rate << R"({"runs":[)";
    for (int i = 0; i < 500; ++i) rate << (i ? "," : "") << now.count() - i;
    rate << "]}";
  }
};

void BM_GatePerCall(benchmark::State& state) {
  BenchSquad squad;
  for (auto _ : state) {
    if (squad::squad_budget_refusal(squad.root)) state.SkipWithError("refused");
  }
}
BENCHMARK(BM_GatePerCall)->Unit(benchmark::kMillisecond)->ComputeStatistics("p50", median);

void BM_GateWithLookup(benchmark::State& state) {
  BenchSquad squad;
  for (auto _ : state) {
    if (squad::check_squad_budget(squad.tree)) state.SkipWithError("refused");
  }
}
BENCHMARK(BM_GateWithLookup)->Unit(benchmark::kMillisecond)->ComputeStatistics("p50", median);

}  // namespace
