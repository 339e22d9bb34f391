// The agenda document: its exact text, the id numbering that `next_id`
// carries, files that load as the empty agenda, and a damaged file kept
// aside before the next save replaces it.
#include "mcp/agenda_record.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using mcp::Agenda;

// Pins the document byte for byte: two-space indentation, the keys in the order id, text, done,
// and `next_id` after the items. Three adds leave `next_id` at 3, the last id given out, not 4.
TEST(AgendaRecord, WritesEveryItemInOrderWithAllKeys) {
  Agenda agenda;
  agenda.add("write tests");
  agenda.add("fix \"quotes\"");
  agenda.add("ship");
  ASSERT_TRUE(agenda.mark_done(2));
  const std::string expected = R"({
  "items": [
    {
      "id": 1,
      "text": "write tests",
      "done": false
    },
    {
      "id": 2,
      "text": "fix \"quotes\"",
      "done": true
    },
    {
      "id": 3,
      "text": "ship",
      "done": false
    }
  ],
  "next_id": 3
})";
  EXPECT_EQ(mcp::agenda_text(agenda), expected);
  // Reading the text back must give an equal agenda, so the escaped quotes and the done mark on
  // item 2 have to survive the round trip.
  EXPECT_EQ(mcp::read_agenda(expected), agenda);
  EXPECT_EQ(mcp::agenda_text(Agenda{}), "{\n  \"items\": [],\n  \"next_id\": 0\n}");
}

// `add` hands out one more than `next_id`, so a document holding 5 and no items gives id 6.
// `set_items` and `clear` both restart the count: two new items get 1 and 2, and the first item
// after `clear` gets 1.
TEST(AgendaRecord, NextIdIsTheLastIdHandedOut) {
  auto agenda = mcp::read_agenda(R"({"next_id":5,"items":[]})");
  ASSERT_TRUE(agenda) << agenda.error().message();
  EXPECT_EQ(agenda->add("x"), 6u);
  agenda->set_items({"a", "b"});
  EXPECT_EQ(agenda->items.back().id, 2u);
  EXPECT_EQ(agenda->next_id, 2u);
  agenda->add("c");
  agenda->clear();
  EXPECT_EQ(agenda->add("d"), 1u);
  // Only item 1 is left by now, so id 7 matches nothing.
  EXPECT_FALSE(agenda->mark_done(7));
  // The reader also takes arrays by position: [items, next_id] for the agenda and [id, text, done]
  // for each item.
  auto array = mcp::read_agenda(R"([[[4,"t",true]],4])");
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_TRUE(array->items.at(0).done);
}

struct BadAgenda {
  std::string text;
  std::string error;
};

TEST(AgendaRecord, ReaderTexts) {
  // The column is where reading stopped: 12 is the closing brace at which `next_id` is found
  // missing, 20 the colon after the repeated key, 19 the last digit of 1.5.
  for (const auto& c : std::vector<BadAgenda>{
           {R"({"items":[]})", "missing field `next_id` at line 1 column 12"},
           {R"({"items":[{"id":1,"text":"a"}],"next_id":1})", "missing field `done` at line 1 column 29"},
           {R"({"items":[],"items":[],"next_id":0})", "duplicate field `items` at line 1 column 20"},
           {R"([[]])", "invalid length 1, expected struct Agenda with 2 elements at line 1 column 4"},
           {R"([[[1,"a"]],1])", "invalid length 2, expected struct AgendaItem with 3 elements at line 1 column 9"},
           {R"({"items":[{"id":1.5,"text":"a","done":false}],"next_id":1})",
            "invalid type: floating point `1.5`, expected usize at line 1 column 19"},
       }) {
    auto read = mcp::read_agenda(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message(), c.error) << c.text;
  }
}

TEST(AgendaFile, MissingOrUnreadableFileLoadsEmpty) {
  testing_support::TempDir dir;
  EXPECT_EQ(Agenda::load(dir.path()), Agenda{});
  EXPECT_EQ(Agenda::load(dir.path()).add("first"), 1u);
  // `load` reports no error, so each of these must give the whole empty agenda; the second one's
  // readable id and text are not kept as a partial item.
  for (std::string text : {"not json", R"({"items":[{"id":1,"text":"a"}],"next_id":1})", R"({"items":[]} x)"}) {
    dir.write(".cvn/agenda.json", text);
    EXPECT_EQ(Agenda::load(dir.path()), Agenda{}) << text;
  }
}

TEST(AgendaFile, SaveCreatesTheFolderAndLoadReadsItBack) {
  testing_support::TempDir dir;
  Agenda agenda;
  agenda.add("a");
  ASSERT_TRUE(agenda.save(dir.path()));
  EXPECT_EQ(*base::read_file(dir.path() / ".cvn/agenda.json"), mcp::agenda_text(agenda));
  EXPECT_EQ(Agenda::load(dir.path()), agenda);
}

TEST(AgendaFile, ADamagedFileIsKeptAsideBeforeTheNextSave) {
  testing_support::TempDir dir;
  // Valid JSON whose item lacks `done`: the load comes back empty, and saving over the file
  // without a copy would lose "keep me".
  const std::string damaged = R"({"items":[{"id":1,"text":"keep me"}],"next_id":1})";
  dir.write(".cvn/agenda.json", damaged);
  Agenda agenda = Agenda::load(dir.path());
  agenda.add("new");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(agenda.save(dir.path()));
  std::string notice = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(notice.find("a copy is kept at"), std::string::npos) << notice;
  std::vector<fs::path> copies;
  // The copy's name goes on after this prefix, so it is searched for rather than named.
  for (const auto& entry : fs::directory_iterator(dir.path() / ".cvn"))
    if (entry.path().filename().string().starts_with("agenda.json.bad-")) copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(*base::read_file(copies[0]), damaged);
  EXPECT_EQ(Agenda::load(dir.path()), agenda);
  // Once the file reads again, saves say nothing more.
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(agenda.save(dir.path()));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
