// Runtime signals: the LCOV and hit-count JSON readers' rules, and
// `code_runtime` over files in a temp root (order, fall-through, answers).
#include "tools/analysis/runtime_signals.h"

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tools/analysis/analysis_graph.h"

namespace {

using nlohmann::json;
using runtime::parse_signals;
using runtime::RuntimeSignal;

// Keeps the order of the signals, so the comparisons below check the sorting as well as the
// totals.
std::vector<std::pair<std::string, std::uint64_t>> hits(const std::vector<RuntimeSignal>& signals) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (const RuntimeSignal& s : signals) out.emplace_back(s.name, s.hits);
  return out;
}

using Hits = std::vector<std::pair<std::string, std::uint64_t>>;

TEST(RuntimeSignals, LcovLines) {
  // The upper-case file name must still select the LCOV reader. Counts for one name add up, 7 + 3
  // = 10 for render, with spaces and the carriage return trimmed. A negative, fractional, empty or
  // too large count drops its line, so y keeps 4 and x never appears. A function with only an FN
  // line gets 0, and its name is all that follows the first comma.
  const auto signals = parse_signals("coverage/LCOV.INFO",
                                     "SF:a.ts\nFN:12,render\nFN:5,idle\r\nFNDA:7,render\n  FNDA:3, render \n"
                                     "FNDA:-1,x\nFNDA:1.5,x\nFNDA:,x\nFNDA:+,x\nFNDA:+4,y\nFN:3,ns::f<a,b>\n"
                                     "FNDA:99999999999999999999,y\nFN:7\nend_of_record\n");
  EXPECT_EQ(hits(signals), (Hits{{"render", 10}, {"y", 4}, {"idle", 0}, {"ns::f<a,b>", 0}}));
  EXPECT_EQ(signals.front().source, "lcov");
  EXPECT_EQ(hits(parse_signals("x.lcov", "FNDA:18446744073709551615,a\nFNDA:5,a\n")),
            (Hits{{"a", 18446744073709551615ull}}));  // saturates
  EXPECT_TRUE(parse_signals("notes.txt", "FNDA:1,a\n").empty());
}

TEST(RuntimeSignals, HitCountJson) {
  // `count` wins over `hits`, so a is 2 + 1 = 3, and 1.9 is cut to 1. A `count` of the wrong type
  // drops the entry without falling back to `hits`, which is why c is missing.
  EXPECT_EQ(hits(parse_signals("cvn-runtime.json",
                               R"([{"name": "a", "count": 2, "hits": 9}, {"name": "b", "hits": 1.9},
                                   {"name": "c", "count": "9", "hits": 4}, {"name": "", "count": 1}, 5,
                                   {"name": "a", "calls": 1}])")),
            (Hits{{"a", 3}, {"b", 1}}));
  EXPECT_EQ(hits(parse_signals("h.json", R"({"a": 3, "b": -2, "c": "x", "": 4})")), (Hits{{"a", 3}}));
  EXPECT_TRUE(parse_signals("h.json", "[").empty());
  EXPECT_TRUE(parse_signals("h.json", "7").empty());
  EXPECT_EQ(parse_signals("h.json", R"({"a": 1})").front().source, "hits-json");
}

TEST(CodeRuntime, FileOrderFallThroughAndAnswers) {
  testing_support::TempDir dir;
  analysis_testing::AnalysisGraph graph({}, {});
  graph.set_root(dir.path());
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_runtime, json::object()),
            "No runtime-signal file found (looked for: cvn-runtime.json, coverage/lcov.info, lcov.info, "
            "coverage.json). Drop an LCOV (lcov.info) or a hit-count JSON there.");
  // This file comes first in the search order but holds no signals, so the search moves on to
  // coverage/lcov.info.
  dir.write("cvn-runtime.json", "[]");
  std::string lcov;
  for (int i = 0; i < 30; ++i) lcov += fmt::format("FN:1,f{:02}\nFNDA:{},f{:02}\n", i, i < 2 ? 5 : 1, i);
  lcov += "FN:9,render\nFNDA:7,render\nFNDA:3,render\n";
  dir.write("coverage/lcov.info", lcov);
  // A later file is not merged in once an earlier one gave signals, so `other` stays unknown
  // despite its 100 hits.
  dir.write("lcov.info", "FNDA:100,other\n");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_runtime, json{{"symbol", "render"}}),
            "render: 10 hit(s) (from coverage/lcov.info)");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_runtime, json{{"name", "other"}}),
            "No runtime data for 'other' in coverage/lcov.info.");
  const std::string hot = *graph.call(handlers_analysis::handle_code_runtime, json{{"symbol", 5}});
  EXPECT_TRUE(hot.starts_with("Runtime hotspots (coverage/lcov.info): 31 function(s)\n"
                              "        10  render\n         5  f00\n         5  f01\n         1  f02\n"))
      << hot;
  // A heading and 31 rows would need at least 31 newlines, so 26 shows that the list is cut while
  // the heading still counts every function.
  EXPECT_EQ(std::count(hot.begin(), hot.end(), '\n'), 26);
}

}  // namespace
