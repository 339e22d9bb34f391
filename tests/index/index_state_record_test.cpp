// The index state document: its exact stored text, the version default of
// older states, and the reader texts of states that must not be used.
#include "index/index_state_record.h"

#include <gtest/gtest.h>

namespace {

using indexing::IndexState;

TEST(IndexStateDocument, IsWrittenPrettyWithTheCurrentSchemaAndReadsBack) {
  IndexState state;
  // The nanosecond fraction has to survive the round trip digit for digit, since the reread state
  // is compared as text. schema_version is left unset here, yet the expected text ends with 6.
  state.last_index_at = "2025-03-01T09:15:02.123456789+00:00";
  state.file_hashes["./src/a.py"] = std::string(64, 'a');
  state.file_hashes["/elsewhere/b.py"] = std::string(64, '0');
  state.node_count = 10;
  state.edge_count = 3;
  // The raw string is cut and rejoined around each 64-character digest. Keys come out in byte
  // order, so "./src/a.py" precedes "/elsewhere/b.py" because '.' sorts before '/'.
  const std::string text = R"({
  "last_index_at": "2025-03-01T09:15:02.123456789+00:00",
  "file_hashes": {
    "./src/a.py": ")" + std::string(64, 'a') + R"(",
    "/elsewhere/b.py": ")" + std::string(64, '0') + R"("
  },
  "node_count": 10,
  "edge_count": 3,
  "schema_version": 6
})";
  EXPECT_EQ(indexing::index_state_text(state), text);
  auto read = indexing::read_index_state(text);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(indexing::index_state_text(*read), text);
}

TEST(IndexStateDocument, AnEmptyRunStillRecordsTimeAndTotals) {
  // The four values fill last_index_at, file_hashes, node_count and edge_count in that order. An
  // empty map must print as {} on one line even in the pretty form.
  IndexState state{"2025-01-02T03:04:05+00:00", {}, 0, 0};
  EXPECT_EQ(indexing::index_state_text(state), R"({
  "last_index_at": "2025-01-02T03:04:05+00:00",
  "file_hashes": {},
  "node_count": 0,
  "edge_count": 0,
  "schema_version": 6
})");
}

TEST(IndexStateDocument, AStateWithoutSchemaVersionReadsAsVersionZeroInBothForms) {
  auto object = indexing::read_index_state(R"({"last_index_at":"t","file_hashes":{"./a":"ff"},"node_count":1,"edge_count":2})");
  ASSERT_TRUE(object) << object.error().message();
  EXPECT_EQ(object->schema_version, 0);
  EXPECT_EQ(object->file_hashes.at("./a"), "ff");
  // The array form is positional: time, hashes, node count, edge count, then an optional version.
  // Four elements are therefore enough, and the last of them, 2, is the edge count.
  auto array = indexing::read_index_state(R"(["t",{},1,2])");
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_EQ(array->schema_version, 0);
  EXPECT_EQ(array->edge_count, 2u);
}

struct ReadCase {
  std::string text;
  std::string expected;
  // GoogleTest finds this by argument-dependent lookup and prints the document itself when a case
  // fails.
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.text; }
};

class RefusedIndexStates : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RefusedIndexStates, GiveTheReaderText) {
  auto read = indexing::read_index_state(GetParam().text);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), GetParam().expected);
}

// Columns count from 1 and the texts must match exactly, so changing a document's length moves its
// expected column. A missing field is reported at the closing brace: the first document is 53
// characters long, hence column 53. A wrong scalar is reported at its last character, but the list
// given for file_hashes at column 35, just before its bracket. An absent schema_version is
// accepted while an explicit null is refused. In the last case the sixth element is the fault,
// reported at the comma in column 14.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedIndexStates,
    ::testing::Values(
        ReadCase{R"({"last_index_at":"t","file_hashes":{},"edge_count":2})", "missing field `node_count` at line 1 column 53"},
        ReadCase{R"({"file_hashes":{},"node_count":1,"edge_count":2})", "missing field `last_index_at` at line 1 column 48"},
        ReadCase{R"({"last_index_at":"t","node_count":1,"edge_count":2})", "missing field `file_hashes` at line 1 column 51"},
        ReadCase{R"({"last_index_at":"t","file_hashes":{},"node_count":1})", "missing field `edge_count` at line 1 column 53"},
        ReadCase{R"({"last_index_at":"t","file_hashes":{"./a":1},"node_count":1,"edge_count":2})",
                 "invalid type: integer `1`, expected a string at line 1 column 43"},
        ReadCase{R"({"last_index_at":"t","file_hashes":[],"node_count":1,"edge_count":2})",
                 "invalid type: sequence, expected a map at line 1 column 35"},
        ReadCase{R"({"last_index_at":"t","file_hashes":{},"node_count":1,"edge_count":2,"schema_version":null})",
                 "invalid type: null, expected i64 at line 1 column 89"},
        ReadCase{R"(["t",{},1])", "invalid length 3, expected struct IndexState with 5 elements at line 1 column 10"},
        ReadCase{R"(["t",{},1,2,6,7])", "trailing characters at line 1 column 14"}));

}  // namespace
