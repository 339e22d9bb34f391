#include "memory/synapse_extractor.h"

#include <gtest/gtest.h>

#include "memory/signal_cli.h"

namespace {

using graph_store::Synapse;
using synapse_extractor::extract_synapses;

TEST(SynapseExtractor, ReadsStatementsOutOfText) {
  struct Case {
    std::string text;
    std::vector<Synapse> expected;
  };
  for (const auto& c : std::vector<Case>{
           {"The parser reads the config", {{"parser", "reads", "config", "e", 0.55F}}},
           {"AuthService validates the token_store.", {{"AuthService", "validates", "token_store", "e", 0.85F}}},
           {"It calls foo_bar", {}},
           {"loader.rs reads from config.toml and writes to cache_dir",
            {{"loader.rs", "reads", "config.toml", "e", 0.85F}}},
           {"Parser uses HashMap; parser uses HashMap",
            {{"Parser", "uses", "HashMap", "e", 0.85F}, {"parser", "uses", "HashMap", "e", 0.55F}}},
           {"the handler is used by Router", {{"handler", "used_by", "Router", "e", 0.55F}}},
           {"main imports from std::fs", {{"main", "imports", "std::fs", "e", 0.55F}}},
           {"Cache saves to disk_cache", {{"Cache", "stores", "disk_cache", "e", 0.85F}}},
           {"Impl extends Base", {{"Impl", "implements", "Base", "e", 0.85F}}},
           {"x calls y", {}},
           {"   ", {}},
       }) {
    EXPECT_EQ(extract_synapses(c.text, "e"), c.expected) << c.text;
  }
  EXPECT_EQ(extract_synapses("app depends on lib. app depends on lib.", "e").size(), 1U);
}

TEST(SynapseExtractor, LooksLikeCode) {
  EXPECT_TRUE(synapse_extractor::looks_like_code("a_b"));
  EXPECT_TRUE(synapse_extractor::looks_like_code("std::fs"));
  EXPECT_TRUE(synapse_extractor::looks_like_code("x.y"));
  EXPECT_TRUE(synapse_extractor::looks_like_code("fooBar"));
  EXPECT_FALSE(synapse_extractor::looks_like_code("FOO"));
  EXPECT_FALSE(synapse_extractor::looks_like_code("Élan"));
}

TEST(EngramPayload, CarriesTheEntryAndItsSynapses) {
  memory::LocalMemoryEntry entry{"id1", "The parser reads the config", {"t"}, "2025-01-01", "p", {}, "", "c", "s"};
  EXPECT_EQ(signal_cli::engram_payload(entry, "ns").dump(),
            R"({"corvelle":"ns","created_at":"2025-01-01","embedding":[],"embedding_model":"","id":"id1",)"
            R"("synapses":[{"object":"config","predicate":"reads","salience":0.550000011920929,"subject":"parser"}],)"
            R"("tags":["t"],"text":"The parser reads the config"})");
  entry.embedding = {0.5F};
  entry.text = "nothing here";
  auto payload = signal_cli::engram_payload(entry, "ns");
  EXPECT_EQ(payload["embedding"].dump(), "[0.5]");
  EXPECT_EQ(payload["synapses"].dump(), "[]");
  EXPECT_EQ(signal_cli::synapse_payload({"a", "b", "c", "e", 0.85F})["salience"].dump(), "0.8500000238418579");
}

}  // namespace
