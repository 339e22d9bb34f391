// Recall hits and the hub listing: exact written arrays and the hub reply's
// reader, from text and from a stream.
#include "books/hub_and_recall_records.h"

#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using books::HubEntry;
using books::HubListResp;

TEST(RecallHits, WrittenAsAPrettyArrayWithNullForANonFiniteScore) {
  // 0.9f must come out as 0.9: widened to double before printing, it would read
  // 0.8999999761581421. JSON has no NaN, so the second score has to become null for the array to
  // stay parseable.
  std::vector<books::ChapterHit> hits{{"search", "f1", "t1", "h1", "text", 0.9f},
                                      {"search", "f1", "t2", "h2", "more", std::nanf("")}};
  EXPECT_EQ(books::chapter_hits_text(hits), R"([
  {
    "feature_name": "search",
    "feature_id": "f1",
    "chapter_ts": "t1",
    "head_ref": "h1",
    "text": "text",
    "score": 0.9
  },
  {
    "feature_name": "search",
    "feature_id": "f1",
    "chapter_ts": "t2",
    "head_ref": "h2",
    "text": "more",
    "score": null
  }
])");
  EXPECT_EQ(books::chapter_hits_text({}), "[]");
}

TEST(HubListing, ReplyReadsInBothFormsAndEntriesAreWrittenPretty) {
  // Keys may come in any order, and the unknown `stars` and `next` are skipped rather than
  // refused.
  auto object = HubListResp::from_json_str(
      R"({"corvane":[{"id":"a1","name":"search","summary":"Search page","stars":3}],"next":null})");
  ASSERT_TRUE(object) << object.error().message();
  ASSERT_EQ(object->corvane, (std::vector<HubEntry>{{"search", "a1", "Search page"}}));
  // The positional form nests three deep: the reply as a one-element array, its list of entries,
  // then one entry as name, id, summary. Reordering the fields of HubEntry would break this form,
  // while the keyed one would still read.
  std::istringstream body(R"([[["search","a1","Search page"]]])");
  auto array = HubListResp::from_json_reader(body);
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_EQ(array->corvane, object->corvane);
  EXPECT_EQ(books::hub_entries_text(object->corvane), R"([
  {
    "name": "search",
    "id": "a1",
    "summary": "Search page"
  }
])");
}

TEST(HubListing, RefusedReplies) {
  // The column is where reading stopped: 14 and 39 are the closing brace of the object that lacks
  // the field, 24 is the colon after the repeated key, before its value is read.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"entries":[]})", "missing field `corvane` at line 1 column 14"},
      {R"({"corvane":[{"id":"a1","name":"search"}]})", "missing field `summary` at line 1 column 39"},
      {R"({"corvane":[],"corvane":[]})", "duplicate field `corvane` at line 1 column 24"},
      {R"(<html>)", "expected value at line 1 column 1"},
      {R"([])", "invalid length 0, expected struct HubListResp with 1 element at line 1 column 2"},
  };
  for (const auto& [text, expected] : cases) {
    std::istringstream body(text);
    auto read = HubListResp::from_json_reader(body);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().message(), expected) << text;
  }
}

}  // namespace
