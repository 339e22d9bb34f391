// The chat message sent to model endpoints and the replies read back.
#include "memory/provider_replies.h"

#include <gtest/gtest.h>

namespace {

// Checks the message sent to chat models and the reading of their replies. A reply goes through
// records::from_text into a small struct that keeps only the fields needed, as an object by key or
// as an array by position. read_error serves the refusal cases: it expects the read to fail and
// hands back the message, whose text and column are then compared whole.
template <typename T>
std::string read_error(std::string_view text) {
  auto read = records::from_text<T>(text);
  EXPECT_FALSE(read) << text;
  // EXPECT_FALSE does not stop the function, so a read that succeeds still gets here; the empty
  // string avoids asking it for an error and makes the caller's comparison fail too.
  return read ? "" : read.error().message();
}

TEST(ChatRequestMessage, GoesOnTheWireAsADynamicObject) {
  nlohmann::json request;
  // The "messages" value starts as null and the first push_back makes it an array. Keys come out
  // sorted, so content stands before role although the struct is filled role first.
  request["messages"].push_back(records::to_value(memory::ChatRequestMessage{"system", "be brief"}));
  request["messages"].push_back(records::to_value(memory::ChatRequestMessage{"user", "hi"}));
  EXPECT_EQ(records::write_dynamic(request, false),
            R"({"messages":[{"content":"be brief","role":"system"},{"content":"hi","role":"user"}]})");
}

TEST(ModelReplies, ReadTheirOneKeyInBothForms) {
  auto chat = records::from_text<memory::ChatResp>(R"({"model":"m","message":{"role":"assistant","content":"hello"},"done":true})");
  ASSERT_TRUE(chat) << chat.error().message();
  EXPECT_EQ(chat->message.content, "hello");
  // The outer array is the reply and the inner one its message, so "x" lands in content.
  EXPECT_EQ(records::from_text<memory::ChatResp>(R"([["x"]])").value().message.content, "x");
  EXPECT_EQ(records::from_text<memory::EmbeddingResp>(R"({"embedding":[1,0.5]})").value().embedding,
            (std::vector<float>{1.0F, 0.5F}));
  EXPECT_TRUE(records::from_text<memory::EmbeddingBatchResp>(R"({"embeddings":[]})").value().embeddings.empty());
  // An empty vector keeps its place in the list instead of being dropped.
  EXPECT_EQ(records::from_text<memory::EmbeddingBatchResp>(R"({"embeddings":[[1],[]]})").value().embeddings,
            (std::vector<std::vector<float>>{{1.0F}, {}}));
  // response is optional and defaults to empty text, so {} and [] both read, while a chat reply
  // refuses [].
  EXPECT_EQ(records::from_text<memory::ClassifyResp>("{}").value().response, "");
  EXPECT_EQ(records::from_text<memory::ClassifyResp>("[]").value().response, "");
  EXPECT_EQ(records::from_text<memory::ClassifyResp>(R"({"response":"todo"})").value().response, "todo");
  // One list may mix both forms: [[2],1] is an entry with the embedding first and the index
  // second.
  auto openai = records::from_text<memory::OpenAiEmbeddingsResp>(
      R"({"object":"list","data":[{"embedding":[0.25],"index":0,"object":"embedding"},[[2],1]]})");
  ASSERT_TRUE(openai) << openai.error().message();
  ASSERT_EQ(openai->data.size(), 2u);
  EXPECT_EQ(openai->data[1].embedding, std::vector<float>{2.0F});
  EXPECT_EQ(openai->data[1].index, 1u);
}

TEST(ModelReplies, RefusedRepliesNameTheirRecord) {
  // The column is that of the inner closing brace, 31, not the outer one at 32: the message is
  // refused as soon as it ends without content.
  EXPECT_EQ(read_error<memory::ChatResp>(R"({"message":{"role":"assistant"}})"),
            "missing field `content` at line 1 column 31");
  EXPECT_EQ(read_error<memory::ChatResp>("[]"), "invalid length 0, expected struct Resp with 1 element at line 1 column 2");
  EXPECT_EQ(read_error<memory::ChatResp>(R"({"message":[]})"),
            "invalid length 0, expected struct RespMessage with 1 element at line 1 column 13");
  EXPECT_EQ(read_error<memory::EmbeddingResp>("null"), "invalid type: null, expected struct Resp at line 1 column 4");
  // A quoted number is not converted, even where its text would parse as a float.
  EXPECT_EQ(read_error<memory::EmbeddingResp>(R"({"embedding":["1"]})"),
            "invalid type: string \"1\", expected f32 at line 1 column 17");
  EXPECT_EQ(read_error<memory::EmbeddingBatchResp>(R"({"embeddings":[1]})"),
            "invalid type: integer `1`, expected a sequence at line 1 column 16");
  EXPECT_EQ(read_error<memory::ClassifyResp>("7"), "invalid type: integer `7`, expected struct Resp at line 1 column 1");
  EXPECT_EQ(read_error<memory::OpenAiEmbeddingsResp>(R"({"data":[{"embedding":[1]}]})"),
            "missing field `index` at line 1 column 26");
  EXPECT_EQ(read_error<memory::OpenAiEmbeddingsResp>(R"({"data":[[[1]]]})"),
            "invalid length 1, expected struct EmbData with 2 elements at line 1 column 14");
  EXPECT_EQ(read_error<memory::OpenAiEmbeddingsResp>(R"({"data":[{"embedding":[],"index":-1}]})"),
            "invalid value: integer `-1`, expected usize at line 1 column 35");
  // A complete object is not enough: the space at column 17 is passed over and the y at 18 refuses
  // the whole reply.
  EXPECT_EQ(read_error<memory::ClassifyResp>(R"({"response":"x"} y)"), "trailing characters at line 1 column 18");
}

}  // namespace
