// The in-process static model: vectors worked out by hand on a generated
// model, the 512-token cut, strict loading of broken folders, and where the
// model is looked for (folder, ~/.cvn/models, the hub through a fake).
#include "memory/static_model.h"

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "memory/embedder_choice.h"
#include "memory/local_embedder.h"
#include "memory/memory_home.h"
#include "support/fake_http_server.h"
#include "support/static_model_fixture.h"

namespace {

using testing_support::StaticModelSpec;

// Builds an 8-value vector that is zero except at the given positions. It does no scaling, so
// callers pass the finished components.
std::vector<float> unit(std::vector<std::pair<int, float>> parts) {
  std::vector<float> v(8, 0.0F);
  for (auto [at, value] : parts) v[at] = value;
  return v;
}

// The sizes are asserted first because the loop indexes both vectors by the length of the first.
void expect_near(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << what << " at " << i;
}

TEST(StaticModel, HandComputedVectors) {
  testing_support::TempDir dir;
  testing_support::write_static_model(dir.path(), {.vocabulary = testing_support::small_vocabulary()});
  auto model = embeddings::StaticModel::load_folder(dir.path());
  ASSERT_TRUE(model) << model.error().one_line();
  EXPECT_EQ((*model)->dimension(), 8u);
  const float third = 1.0F / std::sqrt(3.0F);
  const float half = 1.0F / std::sqrt(2.0F);
  // Three tokens of equal weight lie on three axes, so each part is 1/√3 after scaling to length
  // 1. Case is ignored, and the comma counts as a token of its own.
  expect_near((*model)->encode_one("Hello, WORLD"), unit({{1, third}, {4, third}, {2, third}}), "punctuation split");
  expect_near((*model)->encode_one("worlds"), unit({{2, half}, {3, half}}), "word pieces");
  expect_near((*model)->encode_one("unknown"), unit({{0, half}, {1, half}}), "rows of weight 2");
  // Without a known token there is nothing to average. The result must be all zeros, not the
  // outcome of dividing by a zero length.
  expect_near((*model)->encode_one("zzz qqqq"), unit({}), "nothing known");
  expect_near((*model)->encode_one(""), unit({}), "empty");

  // The words after the first 512 are all "world", so the default cut leaves "hello" alone on its
  // axis. With room for 612 tokens the parts are 512 and 100 over √(512² + 100²), about 0.981 and
  // 0.192.
  std::string long_text;
  for (int i = 0; i < 512; ++i) long_text += "hello ";
  for (int i = 0; i < 100; ++i) long_text += "world ";
  expect_near((*model)->encode_one(long_text), unit({{1, 1.0F}}), "cut at 512 tokens");
  const float norm = std::sqrt(512.0F * 512.0F + 100.0F * 100.0F);
  expect_near((*model)->encode_one(long_text, 612), unit({{1, 512.0F / norm}, {2, 100.0F / norm}}), "no cut");
}

TEST(StaticModel, WithoutNormalisationTheMeanStays) {
  testing_support::TempDir dir;
  testing_support::write_static_model(dir.path(),
                                      {.vocabulary = testing_support::small_vocabulary(), .normalize = false});
  auto model = embeddings::StaticModel::load_folder(dir.path());
  ASSERT_TRUE(model) << model.error().one_line();
  // The mean of two axis vectors is 0.5 on each axis, with a length of about 0.71. Scaling to
  // length 1 would give 0.71 on each instead.
  expect_near((*model)->encode_one("hello world"), unit({{1, 0.5F}, {2, 0.5F}}), "mean");
  auto batch = (*model)->encode({"hello", "world", "zzz"});
  ASSERT_EQ(batch.size(), 3u);
  expect_near(batch[1], unit({{2, 1.0F}}), "batch order");
}

TEST(StaticModel, BrokenFoldersGiveErrorsNamingTheFault) {
  testing_support::TempDir dir;
  auto vocabulary = testing_support::small_vocabulary();
  // Each case starts from a complete, loadable folder and damages one thing, so an error can be
  // traced to that damage.
  auto fresh = [&](const std::string& name) {
    auto folder = dir.path() / name;
    testing_support::write_static_model(folder, {.vocabulary = vocabulary});
    return folder;
  };
  auto tensor = [&](const std::filesystem::path& folder, const std::string& bytes) {
    std::ofstream(folder / "model.safetensors", std::ios::binary | std::ios::trunc) << bytes;
  };
  // Builds the file layout by hand: the length of the JSON header in eight bytes, lowest byte
  // first, then the header, then zeroed data. A header of 300 bytes starts with 2C 01 and six zero
  // bytes. The data size is given separately so that it can contradict the header.
  auto header_file = [](const std::string& json, std::size_t data_bytes) {
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((json.size() >> (8 * i)) & 0xFF);
    return out + json + std::string(data_bytes, '\0');
  };
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> damage;
    std::string error;  // a part of the error text
  };
  // The length prefixes contain zero bytes, so the strings are built with an explicit size of 8.
  // FF FF read lowest byte first is 65535, far more than the two bytes that follow. In the dtype
  // and shape cases the offsets match the data, so that the intended fault is the one reported.
  const std::vector<Case> cases = {
      {"short", [&](auto& f) { tensor(f, "abc"); }, "truncated: 3 bytes"},
      {"long_header", [&](auto& f) { tensor(f, std::string("\xff\xff\x00\x00\x00\x00\x00\x00", 8) + "{}"); },
       "truncated: header of 65535 bytes"},
      {"huge_header", [&](auto& f) { tensor(f, std::string("\xff\xff\xff\xff\xff\xff\x00\x00", 8)); }, "too large"},
      {"outside",
       [&](auto& f) {
         // A table of 36 × 8 floats needs 1152 bytes, but 100 follow the header.
         tensor(f, header_file(R"({"e":{"dtype":"F32","shape":[36,8],"data_offsets":[0,1152]}})", 100));
       },
       "lies outside the file"},
      {"dtype",
       [&](auto& f) { tensor(f, header_file(R"({"e":{"dtype":"I8","shape":[36,8],"data_offsets":[0,288]}})", 288)); },
       "unknown dtype 'I8'"},
      {"shape",
       [&](auto& f) { tensor(f, header_file(R"({"e":{"dtype":"F32","shape":[288],"data_offsets":[0,1152]}})", 1152)); },
       "is not 2-D"},
      {"two",
       [&](auto& f) {
         // Both tensors are valid, four bytes each and side by side. The error is that nothing
         // tells which one is the embedding table.
         tensor(f, header_file(R"({"a":{"dtype":"F32","shape":[1,1],"data_offsets":[0,4]},)"
                               R"("b":{"dtype":"F32","shape":[1,1],"data_offsets":[4,8]}})",
                               8));
       },
       "more than one tensor"},
      {"rows",
       [&](auto& f) { tensor(f, testing_support::safetensors_bytes(std::vector<float>(40, 0.0F), 5, 8)); },
       "the vocabulary holds 36 tokens but the embedding table 5 rows"},
      {"bpe",
       [&](auto& f) { std::ofstream(f / "tokenizer.json", std::ios::trunc) << R"({"model":{"type":"BPE"},"pre_tokenizer":{"type":"BertPreTokenizer"}})"; },
       "unknown model type 'BPE'"},
      {"normalizer",
       [&](auto& f) { std::ofstream(f / "tokenizer.json", std::ios::trunc) << R"({"normalizer":{"type":"NFKC"}})"; },
       "unknown normalizer type 'NFKC'"},
      {"config", [&](auto& f) { std::filesystem::remove(f / "config.json"); }, "config.json"},
  };
  for (const auto& c : cases) {
    auto folder = fresh(c.name);
    c.damage(folder);
    auto model = embeddings::StaticModel::load_folder(folder);
    ASSERT_FALSE(model) << c.name;
    // Looks for a part of the full error text, so the wording around the named fault may change
    // without breaking the test.
    EXPECT_NE(model.error().one_line().find(c.error), std::string::npos) << c.name << ": " << model.error().one_line();
  }
}

TEST(LocalModelSource, PlacedFilesAreUsedWithoutAFetch) {
  memory_testing::MemoryHome home;
  testing_support::FakeHttpServer hub;
  home.env.set("CV_MODEL_HUB_URL", hub.url());
  // The slash in the model name becomes two dashes, which keeps the model in a single folder below
  // models.
  testing_support::write_static_model(home.home.path() / ".cvn" / "models" / "acme--tiny",
                                      {.vocabulary = testing_support::small_vocabulary()});
  auto model = embeddings::load_static_model("acme/tiny");
  ASSERT_TRUE(model) << model.error().one_line();
  // The hub has no reply set up, but the request count is the stronger proof: the folder is tried
  // before any network access.
  EXPECT_TRUE(hub.requests().empty());
}

TEST(LocalModelSource, HubFetchIsCachedOnce) {
  memory_testing::MemoryHome home;
  testing_support::TempDir source;
  testing_support::write_static_model(source.path(), {.vocabulary = testing_support::small_vocabulary()});
  testing_support::FakeHttpServer hub;
  for (const char* file : {"config.json", "tokenizer.json", "model.safetensors"})
    hub.on("GET", std::string("/acme/tiny/resolve/main/") + file,
           testing_support::FakeReply{.body = *base::read_file(source.path() / file),
                                      .content_type = "application/octet-stream"});
  // The base address ends in a slash here and not in the other tests. The paths registered above
  // still have to match, so the slash must not be doubled.
  home.env.set("CV_MODEL_HUB_URL", hub.url() + "/");
  auto first = embeddings::load_static_model("acme/tiny");
  ASSERT_TRUE(first) << first.error().one_line();
  EXPECT_EQ(hub.requests().size(), 3u);
  auto second = embeddings::load_static_model("acme/tiny");
  ASSERT_TRUE(second) << second.error().one_line();
  // Still three requests, one per file of the first load: the second load reads from the folder on
  // disk.
  EXPECT_EQ(hub.requests().size(), 3u);
  EXPECT_EQ((*second)->encode_one("hello"), (*first)->encode_one("hello"));
  auto models = home.home.path() / ".cvn" / "models";
  // The models folder is created by the fetch and must be open to its owner alone.
  EXPECT_EQ(memory_testing::mode_of(models), 0700u);
  std::vector<std::string> entries;
  for (const auto& item : std::filesystem::directory_iterator(models)) entries.push_back(item.path().filename());
  EXPECT_EQ(entries, std::vector<std::string>{"acme--tiny"});  // no partial folder left
}

TEST(LocalModelSource, AbsentModelAndHubDownNameTheFolder) {
  memory_testing::MemoryHome home;
  testing_support::FakeHttpServer hub;  // answers 404 to everything
  home.env.set("CV_MODEL_HUB_URL", hub.url());
  home.env.set("CV_LOCAL_EMBED_MODEL", "acme/absent");
  home.env.set("CV_EMBED_PROVIDER", "local");
  auto chosen = embeddings::embedder_from_env();
  ASSERT_FALSE(chosen);
  const auto& error = chosen.error();
  // The top message names the model, while one_line() also carries the causes below it: the folder
  // that was searched and the status from the hub.
  EXPECT_EQ(error.message(), "loading local embed model 'acme/absent' (first use downloads ~30MB from the HF hub)");
  std::string all = error.one_line();
  EXPECT_NE(all.find((home.home.path() / ".cvn/models/acme--absent").string() +
                     " not found (expected config.json, tokenizer.json and model.safetensors)"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("HTTP status 404"), std::string::npos) << all;
  // A failed fetch must leave nothing behind, not even the parent folder, or a later load could
  // find an incomplete model.
  EXPECT_FALSE(std::filesystem::exists(home.home.path() / ".cvn" / "models"));
  // A name that would climb out of the models folder also ends in an error.
  home.env.set("CV_LOCAL_EMBED_MODEL", "../../etc");
  EXPECT_FALSE(embeddings::embedder_from_env());
}

}  // namespace
