// Write-ahead-log lines: which lines read as entries (and the exact reader
// texts of those that do not), the written line, and the start-up scan.
#include "agent/wal_records.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

// Checks the log's line reader, line writer and start-up scan against each other. One release
// entry serves as the reference: it is read in object form, compared with the same entry in
// positional array form, written back byte for byte and extended to provoke an error. For the
// error table one helper drops an operation into a fixed frame and another turns the read result
// into text, so each case is a pair of strings. The scan tests then mix good and bad lines in one
// log and read it first from memory, then from a file.
constexpr std::string_view kReleaseLine =
    R"({"sequence":1,"timestamp":{"physical":1700000000000,"logical":0,"node_id":0},"operation":{"TaskRelease":{"task_id":"t1","agent_id":"a1"}},"checksum":0})";

// A line with `op` in the operation's place.
std::string line_with(std::string_view op, std::string_view checksum = "0") {
  // Doubled braces are fmt's way to write a literal brace; the two single pairs take `op` and
  // `checksum`. The frame before the operation is 46 characters long, so the operation starts at
  // column 47, which the columns in the error table rest on.
  return fmt::format(R"({{"sequence":1,"timestamp":[5,0,0],"operation":{},"checksum":{}}})", op, checksum);
}

// A line that reads without error gives a fixed text that matches no expected message, so a case
// that wrongly succeeds fails with a readable difference.
std::string read_error(std::string_view line) {
  auto entry = agent::read_wal_entry(line);
  return entry ? std::string("(read fine)") : entry.error().message();
}

TEST(WalEntry, ObjectAndArrayFormsReadAlike) {
  auto object = agent::read_wal_entry(kReleaseLine);
  ASSERT_TRUE(object) << object.error().message();
  EXPECT_EQ(object->sequence, 1u);
  EXPECT_EQ(object->timestamp, (agent::HLCTimestamp{1700000000000, 0, 0}));
  EXPECT_EQ(object->operation, agent::WALOperation(agent::TaskRelease{"t1", "a1"}));
  // In array form the fields are told apart by position alone: sequence, timestamp, operation,
  // checksum, and inside the operation the task id before the agent id.
  auto array = agent::read_wal_entry(R"([1,[1700000000000,0,0],{"TaskRelease":["t1","a1"]},0])");
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_EQ(*array, *object);
  // Written back compact, keys in declaration order, ended by a line feed.
  EXPECT_EQ(agent::wal_entry_line(*object), std::string(kReleaseLine) + "\n");
}

TEST(WalEntry, EveryOperationRoundTrips) {
  // One entry for each operation name in `kVariants`, with values that are easily lost on the way:
  // the largest 64-bit number, nulls, escaped quotes and a fraction.
  std::vector<agent::WALOperation> operations{
      agent::TaskCreate{"t", nlohmann::json::parse(R"({"b":1,"a":[null]})")},
      agent::TaskStateChange{"t", "Pending", "Running", 3},
      agent::TaskClaim{"t", "a", "c", 18446744073709551615u},
      agent::TaskRelease{"t", "a"},
      agent::TaskComplete{"t", "a", nullptr},
      agent::TaskFail{"t", "a", "boom \"x\""},
      agent::Checkpoint{"t", 2.5},
      agent::DependencyAdd{"t", "u"},
      agent::DependencySatisfied{"t", "u"}};
  for (const auto& op : operations) {
    // 4294967295 is the largest checksum that fits; the error table shows that one more is
    // refused. The number is not computed from the entry, and the entry still reads back equal.
    agent::WALEntry entry{7, {1, 2, 3}, op, 4294967295u};
    std::string line = agent::wal_entry_line(entry);
    auto back = agent::read_wal_entry(line);
    ASSERT_TRUE(back) << line << ": " << back.error().message();
    EXPECT_EQ(*back, entry) << line;
  }
  // Declared fields keep their declared order, `task_id` before `task_data`, while keys inside the
  // free JSON value come out sorted because nlohmann's default object is an ordered map: b, a goes
  // in and a, b comes out.
  EXPECT_EQ(records::to_compact(agent::WALOperation(agent::TaskCreate{"t", nlohmann::json::parse(R"({"b":1,"a":2})")})),
            R"({"TaskCreate":{"task_id":"t","task_data":{"a":2,"b":1}}})");
}

struct ErrorCase {
  std::string line;
  std::string expected;
  // GoogleTest finds this by argument-dependent lookup and uses it to show the parameter, so a
  // failing case names its line.
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.line; }
};

class WalEntryErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(WalEntryErrors, GiveTheReaderTexts) { EXPECT_EQ(read_error(GetParam().line), GetParam().expected); }

// The names stand in the order the reader lists them, so adding, renaming or reordering an
// operation changes this text.
const std::string kVariants =
    "one of `TaskCreate`, `TaskStateChange`, `TaskClaim`, `TaskRelease`, `TaskComplete`, `TaskFail`, `Checkpoint`, "
    "`DependencyAdd`, `DependencySatisfied`";

// Columns count characters from 1 and mark how far the reader had got. In the frame,
// `"TaskRelease"` with its quotes fills columns 47 to 59, hence 59 for the bare name. An unknown
// key is reported at the colon behind it: `{"TaskDone":` ends at 58. A line that stops early
// reports its own length, 91. The reference line is 151 long, so after one blank the second object
// is met at 153.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalEntryErrors,
    ::testing::Values(
        ErrorCase{line_with(R"("TaskRelease")"),
                  "invalid type: unit variant, expected struct variant at line 1 column 59"},
        ErrorCase{line_with(R"({"TaskDone":{}})"),
                  "unknown variant `TaskDone`, expected " + kVariants + " at line 1 column 58"},
        ErrorCase{line_with(R"("TaskStart")"), "unknown variant `TaskStart`, expected " + kVariants +
                                                  " at line 1 column 57"},
        ErrorCase{line_with(R"({"TaskRelease":{"task_id":"t","agent_id":"a"},"x":1})"),
                  "expected value at line 1 column 96"},
        ErrorCase{line_with(R"({"TaskClaim":["t","a","c"]})"),
                  "invalid length 3, expected struct variant WALOperation::TaskClaim with 4 elements at line 1 column "
                  "72"},
        ErrorCase{line_with(R"({"TaskCreate":{"task_id":"t"}})"), "missing field `task_data` at line 1 column 75"},
        ErrorCase{line_with(R"({"TaskRelease":{"task_id":"t","task_id":"u"}})"),
                  "duplicate field `task_id` at line 1 column 86"},
        ErrorCase{line_with(R"({"TaskRelease":5})"),
                  "invalid type: integer `5`, expected struct variant WALOperation::TaskRelease at line 1 column 62"},
        ErrorCase{line_with("{}"), "expected value at line 1 column 48"},
        ErrorCase{line_with("7"), "expected value at line 1 column 46"},
        ErrorCase{R"({"sequence":1,"timestamp":[5,0,0],"operation":{"TaskRelease":{"task_id":"t","agent_id":"a"})",
                  "EOF while parsing an object at line 1 column 91"},
        ErrorCase{line_with(R"({"TaskRelease":["t","a"]})", "4294967296"),
                  "invalid value: integer `4294967296`, expected u32 at line 1 column 93"},
        ErrorCase{line_with(R"({"TaskStateChange":["t","a","b",-1]})"),
                  "invalid value: integer `-1`, expected u64 at line 1 column 80"},
        ErrorCase{R"({"sequence":1,"timestamp":[1,0,0],"operation":{"TaskRelease":["t","a"]}})",
                  "missing field `checksum` at line 1 column 72"},
        ErrorCase{std::string(kReleaseLine) + R"( {"sequence":2})", "trailing characters at line 1 column 153"},
        ErrorCase{"", "EOF while parsing a value at line 1 column 0"}));

TEST(WalEntry, NullIsAFreeValueAndUndeclaredKeysAreSkipped) {
  // A null `task_data` counts as present. The error table holds the other side: the same operation
  // without the key fails with a missing field.
  auto entry = agent::read_wal_entry(
      R"({"sequence":2,"timestamp":[1,0,0],"operation":{"TaskCreate":{"task_id":"t1","task_data":null}},"checksum":0,"extra":[{}]})");
  ASSERT_TRUE(entry) << entry.error().message();
  EXPECT_EQ(std::get<agent::TaskCreate>(entry->operation).task_data, nullptr);
}

TEST(WalScan, KeepsTheLargestSequenceOfTheLinesThatRead) {
  auto line = [](int sequence) {
    return fmt::format(R"({{"sequence":{},"timestamp":[1,0,0],"operation":{{"TaskRelease":["t","a"]}},"checksum":0}})",
                       sequence);
  };
  // Readable lines are 3, 9 (with CRLF) and 5, so the answer is 9 although 5 comes later. The
  // larger numbers must not count: 99 lacks the other fields, the two 100s share one line and so
  // have trailing characters, and 200 follows a byte that is not UTF-8.
  std::string log = line(3) + "\n" + line(9).substr(0, 30) + "\n" + line(9) + "\r\n\n" + "{\"sequence\":99}\n" +
                    line(5) + "\n" + line(100) + line(100) + "\n" + "\xff" + line(200);
  EXPECT_EQ(agent::highest_wal_sequence(log), 9u);
  // Zero stands for "no entry found", the same for an empty log as for one without a readable
  // line.
  EXPECT_EQ(agent::highest_wal_sequence(""), 0u);
  EXPECT_EQ(agent::highest_wal_sequence("garbage\n\n"), 0u);
  // The last line needs no line feed.
  EXPECT_EQ(agent::highest_wal_sequence(line(4)), 4u);

  testing_support::TempDir dir;
  auto path = dir.write("wal/tasks.wal", log);
  EXPECT_EQ(agent::scan_wal_file(path).value(), 9u);
  // A missing file is a success with 0, not an error, so a first start needs no special case.
  EXPECT_EQ(agent::scan_wal_file(dir.path() / "wal" / "missing.wal").value(), 0u);
}

}  // namespace
