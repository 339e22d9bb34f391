// The JSONL memory store in a private HOME, the storage option and the
// scoring both stores share.
#include <gtest/gtest.h>

#include <fstream>

#include "memory/graph_store/graph_store.h"
#include "memory/graph_store/jsonl_graph_store.h"
#include "memory/local_memory.h"
#include "memory/memory_home.h"

namespace {

using graph_store::Engram;
using graph_store::JsonlGraphStore;

// Leaves the tags, the embedding and its model empty, so an engram built here is scored by its
// words unless a test adds a vector.
Engram engram(std::string id, std::string corvelle, std::string at, std::string text = "text") {
  return {std::move(id), std::move(corvelle), std::move(text), {}, std::move(at), {}, ""};
}

TEST(StorageSpec, ParsesTheBackendOption) {
  using graph_store::FalkorSpec;
  using graph_store::JsonlSpec;
  // Blanks around the option and its case do not matter, and an empty option chooses the JSONL
  // store.
  EXPECT_EQ(graph_store::parse_storage_spec(" jsonl "), graph_store::StorageSpec{JsonlSpec{}});
  EXPECT_EQ(graph_store::parse_storage_spec("LOCAL"), graph_store::StorageSpec{JsonlSpec{}});
  EXPECT_EQ(graph_store::parse_storage_spec(""), graph_store::StorageSpec{JsonlSpec{}});
  EXPECT_EQ(graph_store::parse_storage_spec("Cortex"), graph_store::StorageSpec{FalkorSpec{"redis://127.0.0.1:6381/"}});
  EXPECT_EQ(graph_store::parse_storage_spec("falkor:Redis://Host:1/"),
            graph_store::StorageSpec{FalkorSpec{"redis://host:1/"}});
  // An empty address passes here, because parsing only chooses the backend;
  // FalkorGraphStore::connect is what refuses it.
  EXPECT_EQ(graph_store::parse_storage_spec("falkor:"), graph_store::StorageSpec{FalkorSpec{""}});
  auto unknown = graph_store::parse_storage_spec(" Mongo ");
  ASSERT_FALSE(unknown);
  // The message quotes the option as it was typed, with its blanks and capitals.
  EXPECT_EQ(unknown.error().message(), "unknown backend ' Mongo '. expected: jsonl | falkor | falkor:<url>");
}

TEST(Scoring, CountsQueryWordsAndCosines) {
  // The score is the share of query words found. The two-letter "xy" does not count, so this is 2
  // of 2; counting it would give 2 of 3. A query with no countable word scores 0, as the next line
  // shows.
  EXPECT_EQ(graph_store::text_score("The Store opens", "store opens xy"), 1.0F);
  EXPECT_EQ(graph_store::text_score("abc", "ab"), 0.0F);
  // Case is folded beyond ASCII, so "école" matches "ÉCOLE" and one of the two words is found.
  EXPECT_EQ(graph_store::text_score("ÉCOLE", "école other"), 0.5F);
  EXPECT_EQ(graph_store::cosine_score({1, 0}, {2, 0}), 1.0F);
  // A vector of length zero has no direction, and the score is 0 where the plain formula would
  // divide by zero.
  EXPECT_EQ(graph_store::cosine_score({0, 0}, {2, 0}), 0.0F);
  // A query vector of another length scores the vectors 0; entries without
  // one are scored by words.
  std::vector<Engram> engrams = {engram("v", "c", "1", "match here"), engram("w", "c", "2", "match here")};
  engrams[0].embedding = {1, 0, 0, 0};
  auto ranked = graph_store::rank_engrams(engrams, "match", {1, 0, 0}, 10);
  ASSERT_EQ(ranked.size(), 2U);
  EXPECT_EQ(ranked[0].engram.id, "w");
  EXPECT_EQ(ranked[1].score, 0.0F);
  // The limit of 0 is raised to 1, and an entry is returned although nothing matches: ranking
  // orders the entries but does not drop those that score 0.
  EXPECT_EQ(graph_store::rank_engrams(engrams, "xy", {}, 0).size(), 1U);
}

// An engram is identified by its id and corvelle together, so "a" is refused a second time in "c"
// but is new in "other".
TEST(JsonlStore, StoresOncePerCorvelleAndListsNewestFirst) {
  memory_testing::MemoryHome home;
  JsonlGraphStore store;
  EXPECT_EQ(store.upsert_engram("n", engram("a", "c", "2025-01-01")), true);
  EXPECT_EQ(store.upsert_engram("n", engram("a", "c", "2025-01-01")), false);
  EXPECT_EQ(store.upsert_engram("n", engram("a", "other", "2025-01-01")), true);
  EXPECT_EQ(store.upsert_engram("n", engram("b", "c", "2025-01-03")), true);
  // The blank in the corvelle is stored as an underscore, which the listing below shows.
  EXPECT_EQ(store.upsert_engram("n", engram("c", "with blank", "2025-01-02")), true);
  auto page = store.list_engrams("n", std::nullopt, 0, 10);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->total, 4U);
  EXPECT_EQ(page->engrams[0].id, "b");
  EXPECT_EQ(page->engrams[1].corvelle, "with_blank");
  // An offset past the end gives an empty page and no error, and the total still counts both
  // engrams of "c".
  auto beyond = store.list_engrams("n", std::string("c"), 9, 10);
  EXPECT_TRUE(beyond->engrams.empty());
  EXPECT_EQ(beyond->total, 2U);
  EXPECT_EQ(store.get_engram("n", "b")->value().created_at, "2025-01-03");
  EXPECT_FALSE(store.get_engram("other", "b")->has_value());
  EXPECT_EQ(store.delete_engrams("n", {"nothing"}), 0U);
  // Deleting goes by id alone, so both copies of "a" are removed, and two of the four engrams
  // remain.
  EXPECT_EQ(store.delete_engrams("n", {"a"}), 2U);
  EXPECT_EQ(store.list_engrams("n", std::nullopt, 0, 10)->total, 2U);
}

// A namespace that is too long comes back as a failed result and not as an exception.
TEST(JsonlStore, AnOverlongNamespaceIsAStoreError) {
  memory_testing::MemoryHome home;
  JsonlGraphStore store;
  auto stored = store.upsert_engram(std::string(200, 'n'), engram("a", "c", "1"));
  EXPECT_FALSE(stored);
}

TEST(JsonlStore, ReinforcementsContinueAfterTheHighestSeq) {
  memory_testing::MemoryHome home;
  JsonlGraphStore store;
  // The first call also creates the file, which the lines appended below rely on.
  EXPECT_EQ(store.add_reinforcement("n", "m", "correct", "t"), 1U);
  auto path = graph_store::jsonl::reinforcements_path("n");
  ASSERT_TRUE(path);
  // The stream is a temporary that closes at the end of the statement, so the lines are on disk
  // before the store reads them. The blank line and the one that is not JSON must be skipped
  // without an error.
  std::ofstream(*path, std::ios::app) << R"({"memory_id":"m","seq":5,"action":"a","text":"t","at":"x"})"
                                      << "\n\nnot json\n";
  // The next number is the highest seq plus one, 5 + 1 = 6. Counting the entries would give 3.
  // Each memory has its own sequence, so "other" starts at 1.
  EXPECT_EQ(store.add_reinforcement("n", "m", "correct", "t"), 6U);
  EXPECT_EQ(store.add_reinforcement("n", "other", "correct", "t"), 1U);
  auto list = store.list_reinforcements("n", "m");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3U);
  EXPECT_EQ((*list)[2].seq, 6U);
  EXPECT_EQ(memory_testing::mode_of(*path), 0600U);
}

TEST(JsonlStore, SkillRecordsReplaceTheirPairAndClampTheirWeight) {
  memory_testing::MemoryHome home;
  JsonlGraphStore store;
  EXPECT_EQ(store.upsert_skill_rec("n", {}), 0U);
  // The result is the number of records written, and a weight above 1 is stored as 1.
  EXPECT_EQ(store.upsert_skill_rec("n", {{"go", "vet", "", 1.7F, ""}, {"go", "fmt", "n", 0.5F, "then"}}), 2U);
  // The same pair of "go" and "fmt" replaces the earlier record, so two remain and not three. The
  // weight of -0.2 is raised to 0, which puts it behind "vet".
  EXPECT_EQ(store.upsert_skill_rec("n", {{"go", "fmt", "later", -0.2F, ""}}), 1U);
  auto recs = store.recommend_skills("n", "go", 10);
  ASSERT_TRUE(recs);
  ASSERT_EQ(recs->size(), 2U);
  EXPECT_EQ((*recs)[0].skill, "vet");
  EXPECT_EQ((*recs)[0].weight, 1.0F);
  EXPECT_EQ((*recs)[1].note, "later");
  EXPECT_EQ((*recs)[1].weight, 0.0F);
  // The replacing record came without a time, and the store filled one in.
  EXPECT_FALSE((*recs)[1].at.empty());
  EXPECT_TRUE(store.recommend_skills("n", "rust", 10)->empty());
  EXPECT_EQ(memory_testing::mode_of(*graph_store::jsonl::skills_path("n")), 0600U);
}

// Graph calls on this store succeed with empty answers, so a caller sees no synapses and no path
// where it might expect an error.
TEST(JsonlStore, HasNoGraph) {
  memory_testing::MemoryHome home;
  JsonlGraphStore store;
  EXPECT_EQ(store.add_synapse("n", "e", {{"a", "b", "c", "e", 1}}), 0U);
  EXPECT_TRUE(store.neighbors("n", "a", 2)->empty());
  EXPECT_FALSE(store.path("n", "a", "b")->has_value());
  EXPECT_EQ(store.name(), "jsonl");
}

}  // namespace
