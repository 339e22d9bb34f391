// Note kinds: the check, the phrase heuristics, the model's answer and the
// classification request against a local fake Ollama.
#include "memory/note_kinds.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "memory/memory_home.h"
#include "memory/note_mentions.h"
#include "support/fake_http_server.h"

namespace {

// Checks how a note gets its kind: from a word the caller gives, from phrases in the text, or from
// a model asked over HTTP, and how symbols and files are picked out of a note. A given kind that
// is unknown is an error, the phrase guess falls back to session, and the model path gives nullopt
// when it has no usable answer. Only the request test needs an environment and a server, both made
// fresh inside it.
TEST(NoteKinds, CheckOfAGivenKind) {
  EXPECT_EQ(local_memory::note_kinds(" Todo ").value(), "todo");
  EXPECT_EQ(local_memory::note_kinds("REFERENCE").value(), "reference");
  auto bad = local_memory::note_kinds("bugfix");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(),
            "unknown category 'bugfix' — pick one of: todo, followup, debug, decision, question, gotcha, session, "
            "feedback, project, reference");
}

TEST(NoteKinds, Heuristics) {
  // The pairs show how narrow the phrases are: "bug" alone stays session, while "Fixed the bug"
  // and "hotfix" give debug. A question needs no question mark if it opens with "what if", and
  // spaces around the text do not hide either sign.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Why does the cache miss?", "question"},
      {"is this right?  \n", "question"},
      {"TODO: add tests", "todo"},
      {"don't forget the flag", "todo"},
      {"blocked on review", "followup"},
      {"Fixed the bug, repro in CI", "debug"},
      {"bug in parser", "session"},
      {"shipped a hotfix", "debug"},
      {"turns out the cache is shared", "gotcha"},
      {"  what if we cache", "question"},
      {"We decided to use Redis", "decision"},
      {"never commit secrets", "feedback"},
      {"docs at the project wiki", "reference"},
      {"Q3 roadmap", "project"},
      {"hello", "session"},
      {"", "session"},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(local_memory::note_kind_heuristics(text), kind) << text;
}

TEST(NoteKinds, AnswerWords) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Decision.", "decision"}, {"  **todo**\nbecause", "todo"}, {"I think todo", std::nullopt},
      {"", std::nullopt},        {"GOTCHA!", "gotcha"},           {"«question»", "question"},
  };
  for (const auto& [answer, kind] : cases) EXPECT_EQ(local_memory::kind_from_answer(answer), kind) << answer;
}

TEST(NoteKinds, ClassificationRequest) {
  memory_testing::MemoryHome home;
  testing_support::FakeHttpServer ollama;
  ollama.on("POST", "/api/generate", testing_support::FakeReply{.body = R"({"response":"Decision."})"});
  // The fake answers on /api/generate, so the slashes at the end of the base URL must be dropped
  // before the path is joined.
  home.env.set("OLLAMA_URL", ollama.url() + "//");
  home.env.set("CV_OLLAMA_CHAT_MODEL", "tiny");
  // The note is 999 bytes plus two characters of two bytes each. A cut at 1000 bytes would keep
  // half of the first é, which is not valid UTF-8, so the prompt must end after the 999th x.
  std::string long_note(999, 'x');
  long_note += "éé";  // the cut falls inside the first é
  EXPECT_EQ(local_memory::classify_note(long_note), "decision");
  auto requests = ollama.requests();
  ASSERT_EQ(requests.size(), 1u);
  auto body = nlohmann::json::parse(requests[0].body);
  // Key order is checked on the raw text, since the parsed object sorts its keys and would hide
  // it.
  EXPECT_TRUE(requests[0].body.starts_with(R"({"model":"tiny","prompt":")")) << requests[0].body;
  EXPECT_EQ(body["stream"], false);
  EXPECT_EQ(body["prompt"], local_memory::classification_prompt(long_note));
  EXPECT_NE(body["prompt"].get<std::string>().find("Note: " + std::string(999, 'x') + "\n\nCategory:"),
            std::string::npos);
  EXPECT_EQ(requests[0].headers["content-type"], "application/json");

  // The body holds a valid kind, so nullopt here can only come from the status.
  ollama.on("POST", "/api/generate", testing_support::FakeReply{.status = 500, .body = R"({"response":"todo"})"});
  EXPECT_EQ(local_memory::classify_note("x"), std::nullopt);
  ollama.on("POST", "/api/generate", testing_support::FakeReply{.body = "[1]"});
  EXPECT_EQ(local_memory::classify_note("x"), std::nullopt);

  home.env.set("CV_DISABLE_LLM_CLASSIFY", "1");
  // The fake still replies "[1]", which gives nullopt anyway; only the unchanged request count
  // proves that the setting stops the call.
  size_t before = ollama.requests().size();
  EXPECT_EQ(local_memory::classify_note("x"), std::nullopt);
  EXPECT_EQ(ollama.requests().size(), before);
}

TEST(NoteMentions, SymbolsAndFiles) {
  // A path is cut to its last part, so `Foo::bar` and `bar` count once as bar. The word `the`, the
  // spaced `x y` and the fenced `inside` are dropped. [[Notes]] has neither a dot nor a slash and
  // is no file.
  auto mentions = local_memory::extract_mentions(
      "See `Foo::bar`, `self.baz`, `the`, `x y` and `bar` again.\n```\n`inside`\n```\n"
      "Files [[src/main.rs]], [[Notes]], [[ README.md ]] and [[src/main.rs]]; `open\nspan` `ok_1`");
  // The span broken by a line feed makes "` `" the next span, so ok_1 is
  // left in an unclosed one.
  EXPECT_EQ(mentions.symbols, (std::vector<std::string>{"bar", "baz"}));
  EXPECT_EQ(mentions.files, (std::vector<std::string>{"src/main.rs", "README.md"}));
  // A fence that is never closed hides the rest of the text.
  EXPECT_EQ(local_memory::extract_mentions("``` unclosed `a`").symbols, std::vector<std::string>{});
  EXPECT_EQ(local_memory::extract_mentions("`Ünïcode_名` `9lives` `a.b.`").symbols,
            std::vector<std::string>{"Ünïcode_名"});
}

}  // namespace
