// The squad's chat, hook-event and escalation records and their files.
#include "squad/chat_log.h"
#include "conductor/escalation_file.h"
#include "squad/squad_records.h"

#include <cmath>
#include <regex>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/uuid.h"
#include "support/temp_dir.h"

namespace {

// Keys stand in the order the writer emits them, so the round trip below can compare text byte for
// byte. The log test also cuts this line at 40 bytes to get an unfinished record.
constexpr std::string_view kChatLine =
    R"({"schema_version":1,"id":"5d1e2c3b-0000-4000-8000-000000000001","ts":1700000000,"from":"human","to":"all","kind":"message","text":"hi @bob","mentions":["bob"],"thread":null})";

// Gives the reader's message, or a fixed text when the line is accepted, so a line that wrongly
// reads shows up as a plain mismatch instead of an access to an error that is not there.
std::string chat_error(std::string_view line) {
  auto m = records::from_text<squad::ChatMessage>(line);
  return m ? std::string("(read fine)") : m.error().message();
}

TEST(ChatMessage, ReadsWritesAndFillsDefaults) {
  auto message = records::from_text<squad::ChatMessage>(kChatLine);
  ASSERT_TRUE(message) << message.error().message();
  EXPECT_EQ(records::to_compact(*message), kChatLine);

  // The three keys left out are schema_version, mentions and thread, which take 1, an empty list
  // and null. The negative ts shows that the time is a signed number without a range check.
  auto lean = records::from_text<squad::ChatMessage>(
      R"({"id":"i","ts":-5,"from":"a","to":"b","kind":"k","text":"t"})");
  ASSERT_TRUE(lean) << lean.error().message();
  EXPECT_EQ(lean->schema_version, 1u);
  EXPECT_TRUE(lean->mentions.empty());
  EXPECT_FALSE(lean->thread);
  EXPECT_TRUE(records::to_compact(*lean).ends_with(R"("mentions":[],"thread":null})"));

  // The array form: seven leading elements, the rest defaulted.
  auto array = records::from_text<squad::ChatMessage>(R"([2,"i",1,"a","b","k","t"])");
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_EQ(array->schema_version, 2u);

  // As the squad command prints it: a dynamic value with sorted keys.
  EXPECT_EQ(records::write_dynamic(squad::chat_message_value(*message), false),
            R"({"from":"human","id":"5d1e2c3b-0000-4000-8000-000000000001","kind":"message","mentions":["bob"],"schema_version":1,"text":"hi @bob","thread":null,"to":"all","ts":1700000000})");
}

TEST(ChatMessage, ReaderTexts) {
  // Columns count characters up to where the reader stops: a missing field is noticed at the
  // closing brace, the 48th character here, and a wrong type at the last character of the value,
  // the 18th in the next case.
  EXPECT_EQ(chat_error(R"({"id":"i","ts":1,"from":"a","to":"b","text":"t"})"),
            "missing field `kind` at line 1 column 48");
  EXPECT_EQ(chat_error(R"({"id":"i","ts":1.5,"from":"a","to":"b","kind":"k","text":"t"})"),
            "invalid type: floating point `1.5`, expected i64 at line 1 column 18");
  EXPECT_EQ(chat_error(R"({"id":"i","id":"j"})"), "duplicate field `id` at line 1 column 15");
  // Six elements reach up to text, which has no default, so the short array is refused. The seven
  // in the test above are the least that reads.
  EXPECT_EQ(chat_error(R"([1,"i",1,"a","b","k"])"),
            "invalid length 6, expected struct ChatMessage with 9 elements at line 1 column 21");
}

TEST(ChatMessage, CreateFillsIdTimeAndMentions) {
  // A repeated name is kept once, at its first place, and the bare @ at the end names nobody.
  auto m = squad::ChatMessage::create("human", "alice", "mention", "@alice and @bob, then @alice again @");
  EXPECT_EQ(m.schema_version, 1u);
  // Version 4 shows as the 4 that opens the third group, and the variant as 8, 9, a or b at the
  // start of the fourth.
  EXPECT_TRUE(std::regex_match(m.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << m.id;
  EXPECT_GT(m.ts, 1700000000);
  EXPECT_EQ(m.mentions, (std::vector<std::string>{"alice", "bob"}));
  EXPECT_NE(base::new_uuid_v4(), base::new_uuid_v4());
}

TEST(Mentions, OnlyWordsThatStartWithOneAt) {
  EXPECT_EQ(squad::parse_mentions("mail a@b.c @@x @é @x-1_y. \xc2\xa0@z"), (std::vector<std::string>{"x-1_y", "z"}));
  EXPECT_TRUE(squad::parse_mentions("").empty());
}

TEST(ChatLog, AppendCreatesTheFolderAndReadSkipsBadLines) {
  testing_support::TempDir dir;
  auto first = squad::ChatMessage::create("system", "all", "system", "one");
  // Fixed times replace the clock's, so the chat_since checks below have known bounds.
  first.ts = 10;
  auto second = squad::ChatMessage::create("human", "bob", "mention", "two", "t1");
  second.ts = 20;
  ASSERT_TRUE(squad::append_chat_message(dir.path(), first));
  // Lines a reader must step over: blank, garbage, no kind, cut short.
  {
    // The bad lines go in between two good ones, which shows that reading goes on after them. The
    // last ends in a line break, so the next append starts on a line of its own.
    auto text = base::read_file(squad::chat_log_path(dir.path())).value();
    text += "\n   \nnot json\n" + std::string(R"({"id":"i","ts":1,"from":"a","to":"b","text":"t"})") + "\r\n" +
            std::string(kChatLine).substr(0, 40) + "\n";
    ASSERT_TRUE(base::write_file_atomically(squad::chat_log_path(dir.path()), text));
  }
  ASSERT_TRUE(squad::append_chat_message(dir.path(), second));
  auto chat = squad::read_chat(dir.path());
  ASSERT_EQ(chat.size(), 2u);
  EXPECT_EQ(chat[0], first);
  EXPECT_EQ(chat[1], second);
  // The bound is exclusive: since 10 leaves out the message at 10 and gives the one at 20, and
  // since 20 gives none.
  EXPECT_EQ(squad::chat_since(dir.path(), 10).size(), 1u);
  EXPECT_TRUE(squad::chat_since(dir.path(), 20).empty());

  testing_support::TempDir empty;
  EXPECT_TRUE(squad::read_chat(empty.path()).empty());
  // A byte that is not valid UTF-8 costs its line and raises no error.
  EXPECT_EQ(squad::read_chat_text("\xff\n").size(), 0u);
}

TEST(HookEvent, OnlyAgentIsRequired) {
  auto event = squad::read_hook_event(R"({"agent":"builder"})");
  ASSERT_TRUE(event) << event.error().message();
  EXPECT_EQ(event->kind, "");
  EXPECT_FALSE(event->todo);
  auto with_todo = squad::read_hook_event(R"({"agent":"a","kind":"stop","todo":["x"]})");
  ASSERT_TRUE(with_todo);
  EXPECT_EQ(with_todo->todo, std::vector<std::string>{"x"});
  EXPECT_TRUE(squad::read_hook_event(R"({"agent":"a","todo":null})"));
  EXPECT_EQ(squad::read_hook_event(R"({"kind":"stop"})").error().message(),
            "missing field `agent` at line 1 column 15");
  // The array form works here too, and one element is enough because what follows agent has
  // defaults.
  EXPECT_TRUE(squad::read_hook_event(R"(["a"])"));
  EXPECT_EQ(squad::hook_event_line({"a", "stop", std::nullopt}), "{\"agent\":\"a\",\"kind\":\"stop\"}\n");
}

// The exact pretty form: two-space indent, nulls spelled out, no line break at the end. The file
// test compares the saved bytes with it.
constexpr std::string_view kEscalations = R"([
  {
    "id": "e1",
    "agent": "builder",
    "kind": "question",
    "question": "Update the README?",
    "suggested": null,
    "confidence": null,
    "created_at": 1700000000
  }
])";

TEST(Escalations, AbsentSuggestionAndConfidenceReadAndAreWrittenAsNull) {
  auto read = records::from_text<std::vector<squad::Escalation>>(
      R"([{"id":"e1","agent":"builder","kind":"question","question":"Update the README?","created_at":1700000000}])");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(records::to_pretty(*read), kEscalations);
  // JSON has no NaN, so a confidence that is not a number has to come out as null.
  auto e = squad::Escalation::create("a", "question", "q", "yes", std::nan(""));
  EXPECT_NE(records::to_compact(e).find(R"("suggested":"yes","confidence":null,)"), std::string::npos);
  EXPECT_EQ(records::from_text<squad::Escalation>(R"(["i","a","k","q",null,0.5])").error().message(),
            "invalid length 6, expected struct Escalation with 7 elements at line 1 column 26");
}

TEST(EscalationFile, SaveLoadAndUnreadableFiles) {
  testing_support::TempDir dir;
  EXPECT_TRUE(squad::load_escalations(dir.path()).empty());
  auto list = records::from_text<std::vector<squad::Escalation>>(kEscalations).value();
  ASSERT_TRUE(squad::save_escalations(dir.path(), list));
  EXPECT_EQ(base::read_file(squad::escalations_path(dir.path())).value(), kEscalations);
  EXPECT_EQ(squad::load_escalations(dir.path()), list);

  // A single object, or an escalation without created_at, reads as none;
  // the next save keeps the old file aside instead of dropping it.
  for (std::string_view bad : {R"({"id":"e1"})", R"([{"id":"e","agent":"a","kind":"k","question":"q"}])"}) {
    // A new folder for each bad text, so the count of kept files below belongs to this case alone.
    testing_support::TempDir other;
    other.write(".conductor/escalations.json", bad);
    EXPECT_TRUE(squad::load_escalations(other.path()).empty());
    ASSERT_TRUE(squad::save_escalations(other.path(), list));
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(other.path() / ".conductor"))
      if (entry.path().filename().string().starts_with("escalations.json.bad-")) {
        ++kept;
        EXPECT_EQ(base::read_file(entry.path()).value(), bad);
      }
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(squad::load_escalations(other.path()), list);
  }
}

}  // namespace
