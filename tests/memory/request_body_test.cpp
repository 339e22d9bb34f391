// The memory server's body reader: media type, size limit, the 400/422
// split, the path of a failing value, and every route's body record read
// through it (object and array forms, defaults, absent optional keys).
#include "memory/request_body.h"

#include <gtest/gtest.h>

#include "memory/atlas_bodies.h"
#include "memory/graph_bodies.h"
#include "memory/product_bodies.h"
#include "memory/signal_batch_bodies.h"
#include "memory/skill_bodies.h"

namespace {

using memory::BodyRejection;

constexpr std::string_view kJson = "application/json";

// Returns a default record after a failed read, so the caller's comparison still runs and reports.
// The streamed message is evaluated just when the check fails, which is why it may call error()
// there.
template <typename T>
T read_ok(std::string_view body) {
  auto read = memory::read_request_body<T>(kJson, body);
  EXPECT_TRUE(read) << body << " -> " << read.error().status << " " << read.error().message;
  return read ? *read : T{};
}

// The counterpart of read_ok: a body that is unexpectedly accepted fails here and yields an empty
// rejection, so a table of cases carries on with its next entry.
template <typename T>
BodyRejection read_fail(std::string_view body) {
  auto read = memory::read_request_body<T>(kJson, body);
  EXPECT_FALSE(read) << body;
  return read ? BodyRejection{} : read.error();
}

TEST(MemoryRequestBody, MediaTypeIsCheckedBeforeTheBody) {
  // Case and parameters after the semicolon do not matter, and a subtype ending in +json counts as
  // JSON.
  for (std::string_view accepted : {"application/json", "Application/JSON; charset=utf-8", "application/ld+json",
                                    "application/vnd.api+json"})
    EXPECT_TRUE(memory::is_json_content_type(accepted)) << accepted;
  // These are near misses: a longer subtype, a missing or different main type, an empty subtype, a
  // stray control byte, and a +json suffix with no name in front of it.
  for (std::string_view refused : {"text/plain", "application/jsonx", "json", "application/", "text/json",
                                   "application/json\x01", "application/+json"})
    EXPECT_FALSE(memory::is_json_content_type(refused)) << refused;
  EXPECT_FALSE(memory::is_json_content_type(std::nullopt));

  auto plain = memory::read_request_body<memory::GetAllBody>("text/plain", "{}");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), (BodyRejection{415, "Expected request with `Content-Type: application/json`"}));
  // The body is not JSON either, so status 415 instead of 400 shows that the header is judged
  // first. An absent header is treated like a wrong one.
  auto missing = memory::read_request_body<memory::GetAllBody>(std::nullopt, "not even json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().status, 415);
}

TEST(MemoryRequestBody, ABodyOverTheLimitIsRefusedUnread) {
  // The padding alone fills the limit, so the two brackets put the body two bytes over it. Apart
  // from its size this is an empty array, a form GetAllBody could take, so the refusal can come
  // from the length alone.
  std::string body = "[" + std::string(memory::kMaxRequestBodyBytes, ' ') + "]";
  auto read = memory::read_request_body<memory::GetAllBody>(kJson, body);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), (BodyRejection{413, "Failed to buffer the request body: length limit exceeded"}));
  // 2 + (limit - 2) bytes make exactly the limit, which is still accepted.
  std::string at_limit = "{}" + std::string(memory::kMaxRequestBodyBytes - 2, ' ');
  EXPECT_TRUE(memory::read_request_body<memory::GetAllBody>(kJson, at_limit));
  // A body that breaks off while being received shares its opening words with the 413 text but has
  // status 400.
  EXPECT_EQ(memory::body_not_buffered("connection reset"),
            (BodyRejection{400, "Failed to buffer the request body: connection reset"}));
}

struct RejectCase {
  std::string body;
  int status;
  std::string message;
};

// Compares the whole message, so the path, the wording and the column are all fixed by the tables
// below. Each case prints its body on failure, since the loop gives no other hint which one it
// was.
template <typename T>
void expect_rejections(const std::vector<RejectCase>& cases) {
  for (const auto& c : cases) {
    auto rejection = read_fail<T>(c.body);
    EXPECT_EQ(rejection.status, c.status) << c.body;
    EXPECT_EQ(rejection.message, c.message) << c.body;
  }
}

// The two prefixes go with the two statuses: 400 when the text breaks the JSON syntax or its end
// comes too early, 422 when the JSON is readable but does not fit the record.
const std::string k400 = "Failed to parse the request body as JSON: ";
const std::string k422 = "Failed to deserialize the JSON body into the target type: ";

TEST(MemoryRequestBody, ProductBodiesAreRejectedWithPathAndPosition) {
  // The column is where the reader stands when the fault becomes certain. A missing field is known
  // at the closing brace of its object: 13 characters lead up to the message and the message has
  // 15, hence column 28. A wrong value is reported at its last character, so null in user_id ends
  // at column 15. The path names the element, and an empty body stops at column 0.
  expect_rejections<memory::AddBody>({
      {"", 400, k400 + "EOF while parsing a value at line 1 column 0"},
      {R"({"messages":[{"role":"user"}]})", 422, k422 + "messages[0]: missing field `content` at line 1 column 28"},
      {R"({"messages":[["user"]]})", 422,
       k422 + "messages[0]: invalid length 1, expected struct Message with 2 elements at line 1 column 21"},
      {R"({"messages":[{"role":"user",}]})", 400, k400 + "messages[0]: trailing comma at line 1 column 29"},
      {R"({"user_id":null})", 422, k422 + "user_id: invalid type: null, expected a string at line 1 column 15"},
      {R"({"tags":["a",3]})", 422, k422 + "tags[1]: invalid type: integer `3`, expected a string at line 1 column 14"},
  });
  // A negative integer has the right type but a wrong value, while a fraction has the wrong type,
  // and the wording differs accordingly. The duplicate is reported at the colon after the second
  // key, column 21, before its value is read. An array with a sixth element for five fields counts
  // as a syntax error, status 400, at the comma in column 25; an array that is too short gets 422.
  expect_rejections<memory::SearchBody>({
      {R"({"top_k":-1})", 422, k422 + "top_k: invalid value: integer `-1`, expected usize at line 1 column 11"},
      {R"({"top_k":2.5})", 422,
       k422 + "top_k: invalid type: floating point `2.5`, expected usize at line 1 column 12"},
      {R"({"query":"a","query":"b"})", 422, k422 + "duplicate field `query` at line 1 column 21"},
      {R"({"query":"a",})", 400, k400 + "trailing comma at line 1 column 14"},
      {R"(["u1",null,null,"cats",3,4])", 400, k400 + "trailing characters at line 1 column 25"},
      {R"({"query" "a"})", 400, k400 + "expected `:` at line 1 column 10"},
  });
  // A complete value of the wrong kind gives 422, but an object that ends before its closing brace
  // gives 400.
  expect_rejections<memory::GetAllBody>({
      {R"("hello")", 422, k422 + "invalid type: string \"hello\", expected struct GetAllBody at line 1 column 7"},
      {R"({"user_id":"a")", 400, k400 + "EOF while parsing an object at line 1 column 14"},
  });
  // A page one above the largest signed 64-bit integer.
  expect_rejections<memory::GetMemoryBody>({
      {R"({"page":9223372036854775808})", 422,
       k422 + "page: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 27"},
  });
}

TEST(MemoryRequestBody, ProductBodiesReadBothFormsWithDefaults) {
  // An empty object and an empty array both leave every field at its default, so the two forms
  // give equal records.
  EXPECT_EQ(read_ok<memory::AddBody>("{}"), memory::AddBody{});
  EXPECT_EQ(read_ok<memory::AddBody>("[]"), memory::AddBody{});
  // In array form the elements fill the fields by position: role first, then content.
  EXPECT_EQ(read_ok<memory::AddBody>(R"({"messages":[["user","hi"]]})").messages,
            (std::vector<memory::Message>{{"user", "hi"}}));
  // The role may be left out and becomes an empty string, whereas leaving out content is refused,
  // as the table above shows.
  EXPECT_EQ(read_ok<memory::AddBody>(R"({"messages":[{"content":"hi"}]})").messages,
            (std::vector<memory::Message>{{"", "hi"}}));
  // For an optional field null means absent, but an empty string is kept as a value. The plain
  // string user_id has no such choice and rejects null.
  EXPECT_EQ(read_ok<memory::AddBody>(R"({"mem_cube_id":null})").mem_cube_id, std::nullopt);
  EXPECT_EQ(read_ok<memory::AddBody>(R"({"mem_cube_id":""})").mem_cube_id, std::optional<std::string>(""));

  // The key limit is not a field of this record. It is passed over without an error, and top_k
  // keeps its default of 10.
  auto search = read_ok<memory::SearchBody>(R"({"query":"cats","limit":3})");
  EXPECT_EQ(search.query, "cats");
  EXPECT_EQ(search.top_k, 10u);
  EXPECT_EQ(read_ok<memory::SearchBody>(R"(["u1",null,null,"cats",3])"),
            (memory::SearchBody{"u1", std::nullopt, std::nullopt, "cats", 3}));
  // An explicit zero or empty string is kept and not replaced by the default, which is used for
  // absent keys.
  EXPECT_EQ(read_ok<memory::SearchBody>(R"({"top_k":0,"query":""})").top_k, 0u);
  // Bytes after the body record are not looked at.
  EXPECT_EQ(read_ok<memory::SearchBody>(R"({"query":"a"} xyz)").query, "a");
  EXPECT_EQ(read_ok<memory::SearchBody>(R"({"query":"a"}})").query, "a");

  auto page = read_ok<memory::GetMemoryBody>("[]");
  EXPECT_EQ(page.page, 1);
  EXPECT_EQ(page.size, 10);
  // The reader checks the type and not the meaning, so a negative page passes through unchanged.
  EXPECT_EQ(read_ok<memory::GetMemoryBody>(R"({"page":-2})").page, -2);

  // The first element is itself a list. The two optional fields after the user id are left off the
  // end of the array and stay empty.
  EXPECT_EQ(read_ok<memory::DeleteBody>(R"([["m1","m2"],"u"])"),
            (memory::DeleteBody{{"m1", "m2"}, "u", std::nullopt, std::nullopt}));
  EXPECT_EQ(read_ok<memory::GetAllBody>(R"(["u",null,"c"])"), (memory::GetAllBody{"u", std::nullopt, "c"}));
}

TEST(MemoryRequestBody, SignalBatchBodies) {
  EXPECT_EQ(read_ok<memory::SignalBatchBody>("{}"), memory::SignalBatchBody{});
  EXPECT_EQ(read_ok<memory::SignalBatchBody>("[]"), memory::SignalBatchBody{});
  // The key created is not the field created_at, so it is ignored and the expected record has no
  // creation time.
  auto one = read_ok<memory::SignalBatchBody>(R"({"engrams":[{"id":"e1","text":"t","created":"x"}]})");
  ASSERT_EQ(one.engrams.size(), 1u);
  EXPECT_EQ(one.engrams[0], (memory::EngramIn{"e1", std::nullopt, "t", {}, std::nullopt, {}, "", {}}));
  // Three elements are enough for a record of eight fields, because the last required one, text,
  // stands third and the rest have defaults.
  EXPECT_EQ(read_ok<memory::SignalBatchBody>(R"({"engrams":[["e1",null,"t"]]})").engrams[0].text, "t");
  auto full = read_ok<memory::SignalBatchBody>(
      R"({"corvelle":"notes","engrams":[{"id":"e1","corvelle":"own","text":"t","tags":["a"],"created_at":"2025",)"
      R"("embedding":[1,0.5,-2],"embedding_model":"m","synapses":[["a","b","c"],{"subject":"x","predicate":"y",)"
      R"("object":"z","salience":0.25}]}],"deletes":["old"]})");
  ASSERT_EQ(full.engrams.size(), 1u);
  // The numbers are exact in binary, so the floats can be compared for equality. The integers 1
  // and -2 are accepted as floats.
  EXPECT_EQ(full.engrams[0].embedding, (std::vector<float>{1.0F, 0.5F, -2.0F}));
  // The first synapse has three elements and gets the default salience 1.0; the second is an
  // object that sets 0.25.
  EXPECT_EQ(full.engrams[0].synapses,
            (std::vector<memory::SynapseIn>{{"a", "b", "c", 1.0F}, {"x", "y", "z", 0.25F}}));
  EXPECT_EQ(full.engrams[0].created_at, std::optional<std::string>("2025"));
  EXPECT_EQ(full.deletes, std::vector<std::string>{"old"});

  // The path grows with the nesting, down to engrams[0].synapses[0].salience. The length in an
  // array error is the position of the first required field that is missing, not the number of
  // elements sent: ["e1"] has one element, the optional second field is filled in, and text at
  // index 2 is missing, so the message says 2. An embedding may be absent but not null. The last
  // trailing comma belongs to the list itself, so its path is engrams without an index.
  expect_rejections<memory::SignalBatchBody>({
      {R"({"engrams":[{"id":"e1"}]})", 422, k422 + "engrams[0]: missing field `text` at line 1 column 23"},
      {R"({"engrams":[{"id":"e1","text":"t","synapses":[{"subject":"a","predicate":"b"}]}]})", 422,
       k422 + "engrams[0].synapses[0]: missing field `object` at line 1 column 77"},
      {R"({"engrams":[{"id":"e1","text":"t","synapses":[{"subject":"a","predicate":"b","object":"c","salience":"high"}]}]})",
       422, k422 + "engrams[0].synapses[0].salience: invalid type: string \"high\", expected f32 at line 1 column 107"},
      {R"({"engrams":[{"id":"e1","text":"t","synapses":[["a","b"]]}]})", 422,
       k422 + "engrams[0].synapses[0]: invalid length 2, expected struct SynapseIn with 4 elements at line 1 column 55"},
      {R"({"engrams":[["e1"]]})", 422,
       k422 + "engrams[0]: invalid length 2, expected struct EngramIn with 8 elements at line 1 column 18"},
      {R"({"engrams":[[]]})", 422,
       k422 + "engrams[0]: invalid length 0, expected struct EngramIn with 8 elements at line 1 column 14"},
      {R"({"engrams":[{"id":"e1","text":"t","embedding":null}]})", 422,
       k422 + "engrams[0].embedding: invalid type: null, expected a sequence at line 1 column 50"},
      {R"({"engrams":[{"id":"e1","text":"t","embedding":[1,null]}]})", 422,
       k422 + "engrams[0].embedding[1]: invalid type: null, expected f32 at line 1 column 53"},
      {R"({"corvelle":"notes","corvelle":"other"})", 422, k422 + "duplicate field `corvelle` at line 1 column 31"},
      {R"([null,[],[],1])", 400, k400 + "trailing characters at line 1 column 12"},
      {R"({"engrams":[{"id":"e1","text":"t"},]})", 400, k400 + "engrams: trailing comma at line 1 column 36"},
  });
}

TEST(MemoryRequestBody, MapReinforceAndThinkBodies) {
  EXPECT_EQ(read_ok<memory::NeighborsBody>(R"({"neuron":"cache"})"), (memory::NeighborsBody{"cache", 2}));
  // 255 is the largest depth that fits the unsigned 8-bit field; the rejections below try values
  // on both sides of the range.
  EXPECT_EQ(read_ok<memory::NeighborsBody>(R"(["cache",255])").depth, 255);
  EXPECT_EQ(read_ok<memory::PathBody>(R"(["a","b"])"), (memory::PathBody{"a", "b"}));
  // An absent action becomes "correct". In array form the action cannot be skipped, because text
  // comes after it.
  EXPECT_EQ(read_ok<memory::ReinforceBody>(R"({"memory_id":"m1","text":"wrong date"})"),
            (memory::ReinforceBody{"m1", "correct", "wrong date"}));
  EXPECT_EQ(read_ok<memory::ReinforceBody>(R"(["m1","undo","x"])"), (memory::ReinforceBody{"m1", "undo", "x"}));
  EXPECT_EQ(read_ok<memory::ReinforcementsBody>(R"(["m1"])").memory_id, "m1");
  // One expected record serves the object form, the one-element array and an explicit null for
  // system, so all three must fill in the same defaults, 5 and 1.
  const memory::ThinkBody why{"why?", std::nullopt, 5, 1, std::nullopt};
  EXPECT_EQ(read_ok<memory::ThinkBody>(R"({"query":"why?"})"), why);
  EXPECT_EQ(read_ok<memory::ThinkBody>(R"(["why?"])"), why);
  EXPECT_EQ(read_ok<memory::ThinkBody>(R"({"query":"why?","system":null})"), why);
  EXPECT_EQ(read_ok<memory::ThinkBody>(R"({"query":""})").query, "");
  EXPECT_EQ(read_ok<memory::ThinkBody>(R"(["q","ns",2,3,"be brief"])"),
            (memory::ThinkBody{"q", "ns", 2, 3, "be brief"}));

  // 300 and -1 are both reported as invalid values for u8, so a depth is neither wrapped nor
  // clamped into range.
  expect_rejections<memory::NeighborsBody>({
      {R"({"neuron":"cache","depth":300})", 422,
       k422 + "depth: invalid value: integer `300`, expected u8 at line 1 column 29"},
      {R"({"neuron":"cache","depth":-1})", 422,
       k422 + "depth: invalid value: integer `-1`, expected u8 at line 1 column 28"},
      {R"({"depth":3})", 422, k422 + "missing field `neuron` at line 1 column 11"},
  });
  expect_rejections<memory::PathBody>({
      {R"(["a"])", 422, k422 + "invalid length 1, expected struct PathBody with 2 elements at line 1 column 5"},
  });
  // As with the engram arrays, the length is 2 for one element: the action is filled in by default
  // and the missing text is at index 2. An action of null is refused, since its default covers an
  // absent key and not a null.
  expect_rejections<memory::ReinforceBody>({
      {R"(["m1"])", 422, k422 + "invalid length 2, expected struct ReinforceBody with 3 elements at line 1 column 6"},
      {R"({"memory_id":"m1","action":null,"text":"x"})", 422,
       k422 + "action: invalid type: null, expected a string at line 1 column 31"},
  });
  expect_rejections<memory::ReinforcementsBody>({
      {"{}", 422, k422 + "missing field `memory_id` at line 1 column 2"},
      {"[]", 422, k422 + "invalid length 0, expected struct ReinforcementsBody with 1 element at line 1 column 2"},
  });
  // Numbers in quotes are not converted.
  expect_rejections<memory::ThinkBody>({
      {R"({"query":"why?","top_k":"3"})", 422,
       k422 + "top_k: invalid type: string \"3\", expected usize at line 1 column 27"},
  });
}

TEST(MemoryRequestBody, AtlasBodies) {
  EXPECT_EQ(read_ok<memory::AtlasUploadBody>(R"({"title":"Notes","text":"body"})"),
            (memory::AtlasUploadBody{"Notes", "body", {}}));
  // The third field may be left off the array and stays empty, as it does in the object form.
  EXPECT_EQ(read_ok<memory::AtlasUploadBody>(R"(["Notes","body"])"), (memory::AtlasUploadBody{"Notes", "body", {}}));
  EXPECT_EQ(read_ok<memory::AtlasListBody>("{}"), (memory::AtlasListBody{1, 10}));
  EXPECT_EQ(read_ok<memory::AtlasListBody>("[]"), (memory::AtlasListBody{1, 10}));
  // A page size of zero is passed on as given, like the negative page number above.
  EXPECT_EQ(read_ok<memory::AtlasListBody>(R"({"size":0})").size, 0);
  EXPECT_EQ(read_ok<memory::AtlasSearchBody>(R"({"query":"x"})").top_k, 10u);
  EXPECT_EQ(read_ok<memory::AtlasGetBody>(R"({"doc_id":"d1"})").doc_id, "d1");

  // Whichever key is missing, the fault is reported at the closing brace, because until then the
  // key could still follow.
  expect_rejections<memory::AtlasUploadBody>({
      {R"({"title":"Notes"})", 422, k422 + "missing field `text` at line 1 column 17"},
      {R"({"text":"body"})", 422, k422 + "missing field `title` at line 1 column 15"},
      {R"(["Notes"])", 422,
       k422 + "invalid length 1, expected struct AtlasUploadBody with 3 elements at line 1 column 9"},
  });
  expect_rejections<memory::AtlasListBody>({
      {R"({"page":9223372036854775808})", 422,
       k422 + "page: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 27"},
  });
  // The empty array, which the list body accepts, fails here because query has no default.
  expect_rejections<memory::AtlasSearchBody>({
      {"[]", 422, k422 + "invalid length 0, expected struct AtlasSearchBody with 2 elements at line 1 column 2"},
  });
  // A wrongly named key is ignored and not reported as such, so the message speaks of the field
  // that is missing.
  expect_rejections<memory::AtlasGetBody>({
      {R"({"id":"d1"})", 422, k422 + "missing field `doc_id` at line 1 column 11"},
      {R"({"doc_id":7})", 422, k422 + "doc_id: invalid type: integer `7`, expected a string at line 1 column 11"},
  });
}

TEST(MemoryRequestBody, SkillBodies) {
  // Name and weight are left out and become an empty string and 0.5.
  EXPECT_EQ(read_ok<memory::SkillLoadBody>(R"({"recommendations":[{"stack":"rust","skill":"testing"}]})"),
            (memory::SkillLoadBody{{{"rust", "testing", "", 0.5F}}}));
  EXPECT_EQ(read_ok<memory::SkillLoadBody>(R"({"recommendations":[]})"), memory::SkillLoadBody{});
  // The outer array is the body, the next one its single field, and the inner ones are the
  // recommendations by position. The integer 2 is read as the float 2.0, and a weight above 1 is
  // accepted.
  EXPECT_EQ(read_ok<memory::SkillLoadBody>(R"([[["rust","testing"],["go","lint","n",2]]])"),
            (memory::SkillLoadBody{{{"rust", "testing", "", 0.5F}, {"go", "lint", "n", 2.0F}}}));
  EXPECT_EQ(read_ok<memory::SkillRecommendBody>(R"({"stack":"rust"})"), (memory::SkillRecommendBody{"rust", 10}));
  EXPECT_EQ(read_ok<memory::SkillRecommendBody>(R"(["rust",3])"), (memory::SkillRecommendBody{"rust", 3}));

  // An empty list is fine, but the key itself must be there. When an element lacks both stack and
  // skill, stack is the one named in the message.
  expect_rejections<memory::SkillLoadBody>({
      {"{}", 422, k422 + "missing field `recommendations` at line 1 column 2"},
      {R"({"recommendations":[{"skill":"testing"}]})", 422,
       k422 + "recommendations[0]: missing field `stack` at line 1 column 39"},
      {R"({"recommendations":[{}]})", 422, k422 + "recommendations[0]: missing field `stack` at line 1 column 22"},
      {R"({"recommendations":[["rust"]]})", 422,
       k422 + "recommendations[0]: invalid length 1, expected struct SkillRecIn with 4 elements at line 1 column 28"},
      {R"({"recommendations":[{"stack":"r","skill":"s","weight":"high"}]})", 422,
       k422 + "recommendations[0].weight: invalid type: string \"high\", expected f32 at line 1 column 60"},
  });
  expect_rejections<memory::SkillRecommendBody>({
      {R"({"stacks":"rust"})", 422, k422 + "missing field `stack` at line 1 column 17"},
  });
}

}  // namespace
