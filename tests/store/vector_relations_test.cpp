// Biography and embedding rows in a real store: the vector bytes, the one
// row per symbol, missing rows, and the errors naming the member.
#include <gtest/gtest.h>

#include <cstring>

#include "failing_engine.h"
#include "store/datalog_store.h"
#include "store/vector_bytes.h"

namespace datalog_store {
namespace {

// Steps of 0.37 from -11.0 give fractions that floats mostly cannot hold exactly, so a loss of
// precision in storage would show. The size must be at least 2, because element 1 is overwritten.
std::vector<float> sample_vector(std::size_t size) {
  std::vector<float> vector;
  for (std::size_t i = 0; i < size; ++i) vector.push_back(static_cast<float>(i) * 0.37f - 11.0f);
  // Negative zero equals 0.0f under ==, so only a comparison of the bits notices a lost sign.
  vector[1] = -0.0f;
  return vector;
}

// The sizes are compared first, which keeps memcmp inside both buffers.
bool bit_identical(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(VectorBytes, LittleEndianFloatsAndTrailingBytesIgnored) {
  // 1.0f is 0x3f800000, low byte first 00 00 80 3f. The explicit length is needed because the
  // literal starts with a zero byte and would otherwise give an empty string.
  EXPECT_EQ(encode_vector({1.0f}), std::string("\x00\x00\x80\x3f", 4));
  // Six bytes hold one whole float and two spare bytes; the three bytes below hold none.
  EXPECT_EQ(decode_vector(std::string("\x00\x00\x80\x3f\x01\x02", 6)), std::vector<float>{1.0f});
  EXPECT_TRUE(decode_vector("abc").empty());
}

TEST(VectorRelations, EmbeddingsOnePerSymbol) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  std::vector<float> vector = sample_vector(384);
  ASSERT_TRUE(store->upsert_embedding("a", "m1", vector, "h1"));
  // A raw query checks the stored form itself: 384 floats of 4 bytes make 1536 bytes.
  auto stored = store->run_script("?[dim, vector] := *embedding{symbol_id: 'a', dim, vector}", datalog::Mode::ReadOnly);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->rows[0][0], datalog::Value(384));
  EXPECT_EQ(stored->rows[0][1].as_bytes().data.size(), 1536u);
  auto loaded = store->load_embeddings_for_model("m1");
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 1u);
  EXPECT_TRUE(bit_identical((*loaded)[0].vector, vector));
  EXPECT_EQ(*store->get_embedding_hash("a", "m1"), std::optional<std::string>("h1"));

  // The row is keyed by the symbol alone, so saving "a" under m2 takes it away from m1.
  ASSERT_TRUE(store->upsert_embedding("a", "m2", vector, "h2"));
  EXPECT_EQ(*store->get_embedding_hash("a", "m1"), std::nullopt);
  EXPECT_EQ(*store->embedding_count("m1"), 0);
  EXPECT_EQ(*store->embedding_count("m2"), 1);

  // The upsert succeeds, but loading leaves the row out, so "a" is still the one result.
  ASSERT_TRUE(store->upsert_embedding("empty", "m2", {}, "h3"));
  EXPECT_EQ(store->load_embeddings_for_model("m2")->size(), 1u) << "an empty vector is skipped";
  store->delete_all_embeddings();
  EXPECT_EQ(*store->embedding_count("m2"), 0);
  // Deleting from an already empty relation has to pass as well.
  store->delete_all_embeddings();
}

TEST(VectorRelations, BiographiesByEntityAndLevel) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  EXPECT_EQ(*store->get_biography("f", "symbol"), std::nullopt);
  EXPECT_EQ(*store->get_biography_hash("f", "symbol"), std::nullopt);
  std::vector<float> vector = sample_vector(8);
  // Quotes and a line break would upset the script if the text were pasted into it.
  ASSERT_TRUE(store->upsert_biography("f", "symbol", "Parses \"input\"\nfast", vector, "h", "m"));
  auto bio = store->get_biography("f", "symbol");
  ASSERT_TRUE(bio && *bio);
  EXPECT_EQ((*bio)->bio_text, "Parses \"input\"\nfast") << "parameters keep the text as given";
  EXPECT_TRUE(bit_identical((*bio)->bio_vector, vector));
  EXPECT_EQ((*bio)->bio_hash, "h");
  EXPECT_EQ((*bio)->bio_model, "m");
  EXPECT_TRUE((*bio)->bio_updated_at.ends_with("+00:00"));
  EXPECT_EQ(*store->get_biography("f", "file"), std::nullopt);
  // The second write replaces the first for the same entity and level, and a biography may come
  // with no vector.
  ASSERT_TRUE(store->upsert_biography("f", "symbol", "New", {}, "h2", "m"));
  EXPECT_EQ((*store->get_biography("f", "symbol"))->bio_text, "New");
  EXPECT_EQ(*store->get_biography_hash("f", "symbol"), std::optional<std::string>("h2"));
}

TEST(VectorRelations, ErrorsNameTheMemberAndAreNotRetried) {
  auto engine = std::make_shared<store_testing::FailingEngine>();
  auto store = store_testing::store_over(engine);
  // A busy error, which the other members would retry for 30 s.
  engine->error_text = "database is locked";
  int calls = 0;
  // Only scripts that mention one of the two relations fail. Each hit is counted, so a retry would
  // show up as an extra call.
  engine->fail_script = [&](std::string_view script) {
    bool hit = store_testing::contains(script, "embedding") || store_testing::contains(script, "biography");
    calls += hit;
    return hit;
  };
  EXPECT_EQ(store.upsert_embedding("a", "m", {1.0f}, "h").error().message(), "upsert_embedding: database is locked");
  EXPECT_EQ(store.get_embedding_hash("a", "m").error().message(), "get_embedding_hash: database is locked");
  EXPECT_EQ(store.embedding_count("m").error().message(), "embedding_count: database is locked");
  EXPECT_EQ(store.load_embeddings_for_model("m").error().message(), "load_embeddings_for_model: database is locked");
  EXPECT_EQ(store.get_biography("e", "l").error().message(), "get_biography: database is locked");
  EXPECT_EQ(store.upsert_biography("e", "l", "t", {}, "h", "m").error().message(), "upsert_biography: database is locked");
  EXPECT_EQ(store.get_biography_hash("e", "l").error().message(), "get_biography_hash: database is locked");
  store.delete_all_embeddings();
  // Seven calls checked by message plus the delete, one script each, make 8.
  EXPECT_EQ(calls, 8);
}

}  // namespace
}  // namespace datalog_store
