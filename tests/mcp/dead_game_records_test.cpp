// The dead-code review file: exact pretty text, both reading forms, the
// reader's errors, adding findings, and a bad file kept aside on save.
#include "mcp/dead_game_records.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using mcp::DeadGame;
using mcp::Finding;
using mcp::FindingKind;
using mcp::FindingSeverity;

// Text that reads without error gives a marker that equals none of the expected messages, so a
// case that is wrongly accepted fails its comparison.
std::string read_error(std::string_view text) {
  auto review = DeadGame::from_json_str(text);
  return review ? std::string("(read fine)") : review.error().message();
}

// Serves both as the exact expected output and as reader input, so every space counts: two per
// level, and no newline at the end.
constexpr std::string_view kOneFinding = R"({
  "findings": [
    {
      "id": 3,
      "kind": "large_function",
      "symbol": "parse_all",
      "file": "./src/parse.py",
      "detail": "212 lines",
      "severity": "medium",
      "dismissed": true
    }
  ],
  "next_id": 3,
  "scanned_at": 1735787045
})";

TEST(DeadGameRecord, EmptyReviewRoundTripsWithItsThreeKeysInOrder) {
  // The keys come in another order and with an unknown one, `later`. The reader accepts both, and
  // writing restores the fixed order and drops the extra key.
  auto review = DeadGame::from_json_str(R"({"scanned_at":0,"next_id":0,"findings":[],"later":{"x":1}})");
  ASSERT_TRUE(review) << review.error().message();
  EXPECT_EQ(*review, DeadGame{});
  EXPECT_EQ(review->to_json_pretty(), "{\n  \"findings\": [],\n  \"next_id\": 0,\n  \"scanned_at\": 0\n}");
}

TEST(DeadGameRecord, FindingWrittenInTableOrderAndReadBackFromBothForms) {
  DeadGame review{{{3, FindingKind::LargeFunction, "parse_all", "./src/parse.py", "212 lines",
                    FindingSeverity::Medium, true}},
                  3,
                  1735787045};
  EXPECT_EQ(review.to_json_pretty(), kOneFinding);
  EXPECT_EQ(DeadGame::from_json_str(kOneFinding), review);
  // The second form gives structs as arrays, with the fields by position, and the severity as an
  // object with a single key and null. It must read to the same value as the form with named keys.
  EXPECT_EQ(DeadGame::from_json_str(
                R"([[[3,"large_function","parse_all","./src/parse.py","212 lines",{"medium":null},true]],3,1735787045])"),
            review);
}

struct ErrorCase {
  std::string text;
  std::string expected;
};

TEST(DeadGameRecord, ReaderErrors) {
  // This head is 75 characters long, which explains the columns below. They count from 1 and mark
  // where the reader stood: `"dismissed":false` takes 17 more, so the closing brace that reveals
  // the missing severity is column 93. With `"severity":"Medium"` the closing quote of the value
  // is column 94.
  const std::string finding_head = R"({"findings":[{"id":1,"kind":"hotspot","symbol":"f","file":"a","detail":"d",)";
  const std::vector<ErrorCase> cases{
      {finding_head + R"("dismissed":false}],"next_id":1,"scanned_at":0})",
       "missing field `severity` at line 1 column 93"},
      {finding_head + R"("severity":"low","dismissed":0}],"next_id":1,"scanned_at":0})",
       "invalid type: integer `0`, expected a boolean at line 1 column 105"},
      {R"({"findings":[{"id":1,"kind":"Hotspot","symbol":"f","file":"a","detail":"d","severity":"low",)"
       R"("dismissed":false}],"next_id":1,"scanned_at":0})",
       "unknown variant `Hotspot`, expected one of `dead_code`, `hotspot`, `large_function` at line 1 column 37"},
      {finding_head + R"("severity":"Medium","dismissed":false}],"next_id":1,"scanned_at":0})",
       "unknown variant `Medium`, expected one of `critical`, `high`, `medium`, `low` at line 1 column 94"},
      {R"({"findings":[],"next_id":1})", "missing field `scanned_at` at line 1 column 27"},
      {R"({"findings":[],"next_id":-1,"scanned_at":0})",
       "invalid value: integer `-1`, expected usize at line 1 column 27"},
      {R"({"findings":[],"next_id":0,"scanned_at":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 42"},
      {R"({"findings":[],"findings":[],"next_id":0,"scanned_at":0})",
       "duplicate field `findings` at line 1 column 26"},
      {R"([[],0])", "invalid length 2, expected struct DeadGame with 3 elements at line 1 column 6"},
      {R"({"findings":[[1,"hotspot"]],"next_id":0,"scanned_at":0})",
       "invalid length 2, expected struct Finding with 7 elements at line 1 column 26"},
      {R"({"findings":["x"],"next_id":0,"scanned_at":0})",
       "invalid type: string \"x\", expected struct Finding at line 1 column 16"},
      {R"({"findings":[],"next_id":0,"scanned_at":0} x)", "trailing characters at line 1 column 44"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.expected) << c.text;
}

// A finding is identified by its kind and symbol together; file, detail and severity play no part
// in that.
TEST(DeadGameRecord, AddingKeepsOneFindingPerKindAndSymbol) {
  DeadGame review;
  EXPECT_TRUE(review.add_finding(FindingKind::Hotspot, "run", "./a.py", "90 callers", FindingSeverity::High));
  review.findings[0].dismissed = true;
  // A repeat with another file and a higher severity is refused. No id is used up, and the user's
  // dismissal survives a new scan.
  EXPECT_FALSE(review.add_finding(FindingKind::Hotspot, "run", "./b.py", "95 callers", FindingSeverity::Critical));
  EXPECT_EQ(review.next_id, 1u);
  EXPECT_TRUE(review.findings[0].dismissed);
  // The same symbol under another kind is a separate finding.
  EXPECT_TRUE(review.add_finding(FindingKind::DeadCode, "run", "./a.py", "no callers", FindingSeverity::Low));
  ASSERT_EQ(review.findings.size(), 2u);
  EXPECT_EQ(review.findings[1], (Finding{2, FindingKind::DeadCode, "run", "./a.py", "no callers",
                                         FindingSeverity::Low, false}));
  // next_id holds the id given out last, not the one to come: it starts at 0, is raised first and
  // then used, so the first finding gets 1 and this one 2.
  EXPECT_EQ(review.next_id, 2u);
}

// Each failure gives a wholly empty review, never a part of one: the second file has a readable
// next_id of 4 that must not come through. The last write shows that a good file at the same path
// does load.
TEST(DeadGameFile, MissingOrBadFilesLoadEmpty) {
  testing_support::TempDir dir;
  EXPECT_EQ(DeadGame::load(dir.path()), DeadGame{});
  dir.write(".cvn/deadgame.json", R"({"findings":[],"next_id":4})");
  EXPECT_EQ(DeadGame::load(dir.path()), DeadGame{});
  dir.write(".cvn/deadgame.json", std::string(kOneFinding) + " x");
  EXPECT_EQ(DeadGame::load(dir.path()), DeadGame{});
  dir.write(".cvn/deadgame.json", kOneFinding);
  EXPECT_EQ(DeadGame::load(dir.path()).next_id, 3u);
}

TEST(DeadGameFile, SaveCreatesTheFolderAndWritesThePrettyText) {
  testing_support::TempDir dir;
  DeadGame review;
  review.add_finding(FindingKind::DeadCode, "old", "./x.py", "no callers", FindingSeverity::Low);
  ASSERT_TRUE(review.save(dir.path()));
  // Compared byte for byte, so the file holds the pretty text with nothing added, not even a final
  // newline.
  EXPECT_EQ(*base::read_file(dir.path() / ".cvn/deadgame.json"), review.to_json_pretty());
  EXPECT_EQ(DeadGame::load(dir.path()), review);
}

TEST(DeadGameFile, AFileThatDidNotReadIsKeptAsideBeforeTheFirstSave) {
  testing_support::TempDir dir;
  // The kind is misspelt and most fields are missing, so load gives an empty review. Saving that
  // over the file would lose whatever it held, which is why save has to keep the old text.
  fs::path file = dir.write(".cvn/deadgame.json", R"({"findings":[{"id":1,"kind":"Hotspot"}]})");
  DeadGame review = DeadGame::load(dir.path());
  review.scanned_at = 5;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(review.save(dir.path()));
  std::string notice = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(notice.find("deadgame.json could not be read"), std::string::npos) << notice;

  std::vector<fs::path> copies;
  // The end of the copy's name is not fixed, so the folder is searched by prefix.
  for (const auto& entry : fs::directory_iterator(dir.path() / ".cvn"))
    if (entry.path().filename().string().starts_with("deadgame.json.bad-")) copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  // The copy must hold the old text unchanged, while the usual path now reads back the saved
  // review.
  EXPECT_EQ(*base::read_file(copies[0]), R"({"findings":[{"id":1,"kind":"Hotspot"}]})");
  EXPECT_EQ(DeadGame::load(dir.path()).scanned_at, 5u);

  // A file that reads is simply replaced: no further copy.
  ::testing::internal::CaptureStderr();
  // By now the first save has put readable text in place. An empty stderr stands for no copy made,
  // since making one is announced there.
  ASSERT_TRUE(review.save(dir.path()));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
