// compile_synapse_patterns: order and labels kept, matching ignores case,
// and a table row that does not compile stops the process.
#include <gtest/gtest.h>

#include <array>

#include "base/synapse_patterns.h"

namespace {

using synapse_extractor::CompiledSynapsePattern;
using synapse_extractor::SynapsePatternText;

// Compiles small pattern tables to check that rows are added to the caller's vector, and that a
// bad row ends the process and does not return an error.
TEST(SynapsePatterns, AppendsRowsInOrderAndMatchesInAnyCase) {
  constexpr std::array<SynapsePatternText, 2> table{{{R"((\w+) likes (\w+))", "likes"},
                                                     {R"((\w+) hates (\w+))", "hates"}}};
  std::vector<CompiledSynapsePattern> out;
  synapse_extractor::compile_synapse_patterns(table, out);
  // The second call passes only the first row and must keep the two entries already there, giving
  // likes, hates, likes.
  synapse_extractor::compile_synapse_patterns(std::span(table).first(1), out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].label, "likes");
  EXPECT_EQ(out[1].label, "hates");
  EXPECT_EQ(out[2].label, "likes");
  auto match = out[1].regex.find("Ann HATES Bob");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group(1), "Ann");
  EXPECT_EQ(match->group(2), "Bob");
}

TEST(SynapsePatternsDeathTest, ARowThatDoesNotCompileStopsTheProcess) {
  // This style runs the test binary anew for the dying statement, which avoids forking while other
  // threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr std::array<SynapsePatternText, 1> table{{{"(unclosed", "broken"}}};
  std::vector<CompiledSynapsePattern> out;
  EXPECT_DEATH(synapse_extractor::compile_synapse_patterns(table, out), "synapse regex");
}

}  // namespace
