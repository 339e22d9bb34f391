// The dashboard's idle tick: a refresh of every squad file and run log and
// one 160×48 frame, for 20 agents whose logs hold 5 MB each. Target: within
// 100 ms, so the 400 ms input wait stays responsive. Timed: the first
// refresh (every log read whole), idle ticks with nothing changed, and ticks
// after a turn appended to another agent's log and to the focused one's.
#include <benchmark/benchmark.h>

#include <fstream>

#include <fmt/format.h>

#include "base/process.h"
#include "bench_timing.h"
#include "squad_ui/draw.h"
#include "squad_ui/squad_app.h"
#include "support/temp_dir.h"
#include "terminal/cell_buffer.h"

namespace {

namespace fs = std::filesystem;

// Together these give about 100 MB of logs: 20 files of 5 MB each. kLogBytes is a floor, since a
// log ends with the first whole turn that reaches it.
constexpr int kAgents = 20;
constexpr std::size_t kLogBytes = 5 * 1024 * 1024;

// One turn of stream-json as an agent writes it.
std::string turn(int n) {
  // Doubled braces come out as single ones. {0} is the turn number, {1} a 300-character filler and
  // {2} the number modulo 40, so turn 47 reads f47.cc but edits f7.cc. The \n inside the raw
  // strings stays a JSON escape, while the separate "\n" pieces end the lines. Each turn is thus
  // five complete lines, and an append never leaves a partial one.
  return fmt::format(
      R"({{"type":"system","subtype":"init","session_id":"s{0}"}})"
      "\n"
      R"({{"type":"assistant","message":{{"content":[{{"type":"text","text":"Looking at the parser, turn {0}; `code_search` first."}},{{"type":"tool_use","name":"Read","input":{{"file_path":"src/parse/f{0}.cc"}}}}]}}}})"
      "\n"
      R"({{"type":"user","message":{{"content":[{{"type":"tool_result","content":"{1}"}}]}}}})"
      "\n"
      R"({{"type":"assistant","message":{{"content":[{{"type":"tool_use","name":"Edit","input":{{"file_path":"src/parse/f{2}.cc"}}}},{{"type":"text","text":"Changed the **loop** so it stops at the end.\n```cpp\nwhile (i < n) ++i;\n```"}}]}}}})"
      "\n"
      R"({{"type":"result","total_cost_usd":0.01,"usage":{{"input_tokens":1200,"output_tokens":80}},"num_turns":3,"is_error":false}})"
      "\n",
      n, std::string(300, 'x'), n % 40);
}

struct BenchSquad {
  // Must stay declared before root, whose initializer calls dir.path().
  testing_support::TempDir dir;
  fs::path root = dir.path() / "repo";
  BenchSquad() {
    fs::create_directories(root / ".conductor" / "agents");
    base::ProcessRequest init;
    init.argv = {"git", "-C", root.string(), "init", "-q", "-b", "main"};
    (void)base::run_process(init);
    std::string roster = R"({"agents":[)";
    for (int a = 0; a < kAgents; ++a) {
      // The title must match the log's file name: agent3 goes with agents/agent3.log. The comma
      // goes before every entry but the first.
      roster += fmt::format(R"({}{{"title":"agent{}","branch":"agent/a{}"}})", a ? "," : "", a, a);
      std::ofstream log(root / ".conductor" / "agents" / fmt::format("agent{}.log", a), std::ios::binary);
      std::size_t written = 0;
      for (int n = 0; written < kLogBytes; ++n) {
        auto text = turn(n);
        log << text;
        written += text.size();
      }
    }
    roster += "]}";
    std::ofstream(root / ".conductor" / "swarm.json") << roster;
  }
  void append(int agent) const {
    // The temporary stream is closed at the end of the statement, so the whole turn is in the file
    // before the next refresh looks for it.
    std::ofstream(root / ".conductor" / "agents" / fmt::format("agent{}.log", agent), std::ios::app) << turn(7);
  }
};

double tick(squad_tui::SquadApp& app, terminal::CellBuffer& frame) {
  auto start = bench_timing::Clock::now();
  app.refresh();
  frame.reset();
  squad_tui::draw(frame, app);
  return bench_timing::milliseconds_since(start);
}

void BM_IdleTick(benchmark::State& state) {
  BenchSquad squad;
  terminal::CellBuffer frame(160, 48);
  auto app = squad_tui::SquadApp::create(squad.root);
  auto first = bench_timing::Clock::now();
  // Taken before the loop so that loading the full logs does not end up in the first idle sample.
  app.refresh();
  double first_ms = bench_timing::milliseconds_since(first);
  std::vector<double> idle, other, focused;
  for (auto _ : state) {
    // The order matters: each append is taken in by the tick right after it, so the next
    // iteration's idle tick again finds nothing new. Nothing here selects an agent, so the focused
    // samples rely on agent 0 having the focus from the start.
    idle.push_back(tick(app, frame));
    squad.append(5);
    other.push_back(tick(app, frame));
    squad.append(0);
    focused.push_back(tick(app, frame));
  }
  auto i = bench_timing::percentiles(idle), o = bench_timing::percentiles(other), f = bench_timing::percentiles(focused);
  std::vector<double> refresh_only, frame_only;
  // The last tick has already taken in the last append, so these ten rounds split an idle tick
  // into its refresh and its drawing.
  for (int n = 0; n < 10; ++n) {
    auto start = bench_timing::Clock::now();
    app.refresh();
    refresh_only.push_back(bench_timing::milliseconds_since(start));
    start = bench_timing::Clock::now();
    frame.reset();
    squad_tui::draw(frame, app);
    frame_only.push_back(bench_timing::milliseconds_since(start));
  }
  state.counters["refresh_p50_ms"] = bench_timing::percentiles(refresh_only).p50;
  state.counters["frame_p50_ms"] = bench_timing::percentiles(frame_only).p50;
  state.counters["first_refresh_ms"] = first_ms;
  state.counters["idle_p50_ms"] = i.p50;
  state.counters["idle_max_ms"] = i.max;
  state.counters["other_grew_p50_ms"] = o.p50;
  state.counters["focused_grew_p50_ms"] = f.p50;
  state.counters["focused_grew_max_ms"] = f.max;
}
// The count is fixed because each iteration makes two logs grow: 30 iterations add 30 turns to
// each. The time the library reports per iteration covers three ticks and two appends, so compare
// the counters, not that time, with the target.
BENCHMARK(BM_IdleTick)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
