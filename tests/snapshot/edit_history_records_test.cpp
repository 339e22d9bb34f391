// Edit trace records: exact manifest and log-line texts, `reverts` only on
// a revert, the log reader's skipping, and the readers' error texts.
#include "snapshot/edit_history_records.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using snapshot::HistoryEntry;
using snapshot::Manifest;
using snapshot::ProvenanceEntry;

// Pins the text form of manifests, history lines and provenance lines in both directions. Writers
// are compared with whole literal strings, so key order, spacing and escapes count as part of the
// format. Single-record readers return an error with line and column, while the log readers drop a
// bad line and go on, which is why some tests read the same line both ways. No file is touched:
// the tests work on strings alone.
TEST(ManifestRecord, PrettyTextWithAnEmptyDigestForACreatedFile) {
  Manifest m{"op_2025-03-04_10-20-30_9f3a61c2", "2025-03-04T10:20:30.250+00:00", "rename foo",
             {{"src/a.py", std::string(64, 'e')}, {"src/new.py", ""}}};
  // The literal is interrupted to insert the 64-character digest. The text has two-space
  // indentation and ends at the brace, without a final newline.
  const std::string expected = R"({
  "op_id": "op_2025-03-04_10-20-30_9f3a61c2",
  "timestamp": "2025-03-04T10:20:30.250+00:00",
  "message": "rename foo",
  "files": [
    {
      "rel": "src/a.py",
      "sha256": ")" + std::string(64, 'e') + R"("
    },
    {
      "rel": "src/new.py",
      "sha256": ""
    }
  ]
})";
  EXPECT_EQ(snapshot::manifest_text(m), expected);
  EXPECT_EQ(snapshot::read_manifest(expected), m);
  // Records may also come as arrays with the values in field order, and the two forms mix: the
  // first file here is an array, the second an object.
  auto array = snapshot::read_manifest(R"(["op","t","m",[["a",""],{"rel":"b","sha256":"ff"}]])");
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_EQ(array->files.at(1).sha256, "ff");
}

TEST(HistoryRecord, BatchLineHasNoRevertsAndItsRevertEndsWithIt) {
  // The quote and the newline in the message must come out escaped, since a raw newline would
  // split the record into two log lines.
  HistoryEntry batch{"op_1", "2025-01-02T03:04:05+00:00", "edit \"x\"\n", "apply", 3, 2, std::nullopt};
  EXPECT_EQ(snapshot::history_line(batch),
            R"({"op_id":"op_1","timestamp":"2025-01-02T03:04:05+00:00","message":"edit \"x\"\n","kind":"apply",)"
            R"("edit_count":3,"file_count":2})"
            "\n");
  HistoryEntry revert{"op_2", "2025-01-02T03:04:06+00:00", "revert of op_1", "revert", 0, 2, "op_1"};
  EXPECT_EQ(snapshot::history_line(revert),
            R"({"op_id":"op_2","timestamp":"2025-01-02T03:04:06+00:00","message":"revert of op_1","kind":"revert",)"
            R"("edit_count":0,"file_count":2,"reverts":"op_1"})"
            "\n");
  // A null `reverts` reads the same as a missing one: the entry equals the batch above, whose
  // field is nullopt. The text also lacks a final newline, which the log reader accepts.
  auto with_null = snapshot::read_history_log(
      R"({"op_id":"op_1","timestamp":"2025-01-02T03:04:05+00:00","message":"edit \"x\"\n","kind":"apply","edit_count":3,"file_count":2,"reverts":null})");
  ASSERT_EQ(with_null.size(), 1u);
  EXPECT_EQ(with_null[0], batch);
}

TEST(HistoryRecord, LogReaderSkipsBlankAndBadLinesKeepingOrder) {
  // In order: a good line, an empty one, one of blanks and a tab, a record without edit_count,
  // text that is not JSON, an array record ending in CRLF, and a good last line with no newline.
  // Three of them are records, so a, b and c remain.
  const std::string log = std::string(R"({"op_id":"a","timestamp":"t","message":"m","kind":"apply","edit_count":1,"file_count":1})") +
                          "\n\n   \t\n" +
                          R"({"op_id":"bad","timestamp":"t","message":"m","kind":"apply","file_count":1})" + "\n" +
                          "not json\n" +
                          R"(["b","t","m","revert",0,0,"a"])" + "\r\n" +
                          R"({"op_id":"c","timestamp":"t","message":"m","kind":"apply","edit_count":1,"file_count":1})";
  auto entries = snapshot::read_history_log(log);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].op_id, "a");
  EXPECT_EQ(entries[1].op_id, "b");
  EXPECT_EQ(entries[1].reverts, "a");
  EXPECT_EQ(entries[2].op_id, "c");
}

TEST(ProvenanceRecord, LineKeyOrderAndOneLineForAnyMessage) {
  ProvenanceEntry e{"2025-01-02T03:04:05.123456+00:00", "rename_symbol", "", "agent", "unknown", "s1",
                    "rename a -> b\n\"é\"", {}, 4, "ok"};
  const std::string line = snapshot::provenance_line(e);
  EXPECT_EQ(line,
            R"({"ts":"2025-01-02T03:04:05.123456+00:00","tool":"rename_symbol","op_id":"","author_type":"agent",)"
            R"("agent":"unknown","session":"s1","message":"rename a -> b\n\"é\"","files":[],"edit_count":4,)"
            R"("status":"ok"})"
            "\n");
  // The one newline is the terminator; the message's own has become a backslash and an n.
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  auto back = snapshot::read_provenance_log(line);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], e);
}

TEST(ProvenanceRecord, LineWithoutStatusIsSkippedBetweenGoodOnes) {
  const std::string good = R"({"ts":"t","tool":"revert","op_id":"o","author_type":"agent","agent":"a","session":"s","message":"m","files":["x"],"edit_count":1,"status":"reverted"})";
  const std::string no_status = R"({"ts":"t","tool":"revert","op_id":"o","author_type":"agent","agent":"a","session":"s","message":"m","files":["x"],"edit_count":1})";
  auto entries = snapshot::read_provenance_log(good + "\n" + no_status + "\n" + good + "\n");
  EXPECT_EQ(entries.size(), 2u);
  // Parsing the line directly brings out the error that the log reader passes over in silence.
  auto direct = records::from_text<ProvenanceEntry>(no_status);
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().message(), "missing field `status` at line 1 column 129");
}

TEST(EditHistoryRecords, ReaderTexts) {
  struct Case {
    std::string got;
    std::string expected;
  };
  // Generic because the readers return different result types. A read that succeeds gives a text
  // no case expects, so it fails the comparison instead of going unnoticed.
  auto err = [](auto result) { return result ? std::string("(read fine)") : result.error().message(); };
  // A missing field is reported at the brace closing its own object: `sha256` at column 63 is the
  // inner brace, not the end of the text. Short arrays are reported at their closing bracket, and
  // a repeated key right after the key, before its value is read. A history array needs all 7
  // elements although `reverts` may be left out of an object, so 6 are refused.
  for (const auto& c : std::vector<Case>{
           {err(snapshot::read_manifest(R"({"op_id":"o","timestamp":"t","message":"m"})")),
            "missing field `files` at line 1 column 43"},
           {err(snapshot::read_manifest(R"({"op_id":"o","timestamp":"t","message":"m","files":[{"rel":"a"}]})")),
            "missing field `sha256` at line 1 column 63"},
           {err(snapshot::read_manifest(R"({"op_id":"o","op_id":"o"})")), "duplicate field `op_id` at line 1 column 21"},
           {err(snapshot::read_manifest(R"(["o","t","m"])")),
            "invalid length 3, expected struct Manifest with 4 elements at line 1 column 13"},
           {err(snapshot::read_manifest(R"(["o","t","m",[["a"]]])")),
            "invalid length 1, expected struct ManifestEntry with 3 elements at line 1 column 19"},
           {err(records::from_text<HistoryEntry>(R"(["o","t","m","apply",1,1])")),
            "invalid length 6, expected struct HistoryEntry with 7 elements at line 1 column 25"},
           {err(records::from_text<HistoryEntry>(R"({"op_id":"o","timestamp":"t","message":"m","kind":"apply","file_count":1})")),
            "missing field `edit_count` at line 1 column 73"},
           {err(records::from_text<ProvenanceEntry>(R"(["t","x","o","agent","a","s","m",[],1])")),
            "invalid length 9, expected struct ProvenanceEntry with 10 elements at line 1 column 38"},
       }) {
    EXPECT_EQ(c.got, c.expected);
  }
}

}  // namespace
