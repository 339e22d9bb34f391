// The shared conventions of the navigation tools: argument readers with
// their exact type rules, the name resolution passes and numbered lines.
#include "tools/navigation/conventions.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace handlers_core {
namespace {

using nlohmann::json;

// Pins the helpers that the navigation tools share, on small inputs and without a graph. The
// required readers answer a missing or mistyped key with an error, while the ones with a default
// fall back to it in both cases. The name lookup runs over rows made in memory, and the line
// reader over files in a temporary project root.
TEST(ArgumentReaders, TakeOnlyTheirOwnJsonType) {
  // The numbers sit on the edges of the integer rule: 5.0 and 1e2 are whole but parse as floating
  // point, and big is one more than the largest signed 64-bit value, which max still fits.
  const json args = json::parse(R"({"name":"run","empty":"","num":5,"float":5.0,"exp":1e2,"digits":"5",
    "neg":-3,"big":9223372036854775808,"max":9223372036854775807,"yes":true,"word":"true","one":1})");
  EXPECT_EQ(required_text(args, "name"), "run");
  EXPECT_EQ(required_text(args, "empty"), "");
  EXPECT_EQ(required_text(args, "num").error(), "Invalid 'num' argument: expected a string, got integer `5`");
  EXPECT_EQ(required_text(args, "Name").error(), "Missing 'Name' argument");  // keys are exact
  EXPECT_EQ(required_text_parameter(args, "query").error(), "Missing 'query' parameter");
  EXPECT_EQ(text_or(args, "num", "full"), "full");

  EXPECT_EQ(integer_or(args, "num", 15), 5);
  EXPECT_EQ(integer_or(args, "neg", 15), -3);
  EXPECT_EQ(integer_or(args, "max", 15), INT64_MAX);
  for (const char* key : {"float", "exp", "digits", "big", "yes", "absent"})
    EXPECT_EQ(integer_or(args, key, 15), 15) << key;
  EXPECT_EQ(required_integer(args, "float").error(),
            "Invalid 'float' argument: expected an integer, got floating point `5.0`");
  EXPECT_EQ(required_integer(args, "absent").error(), "Missing 'absent' argument");

  EXPECT_TRUE(boolean_or(args, "yes", false));
  EXPECT_FALSE(boolean_or(args, "word", false));
  EXPECT_FALSE(boolean_or(args, "one", false));
  // Negative numbers become 0; a plain cast to unsigned would turn -1 into a huge count.
  EXPECT_EQ(as_count(-1), 0u);
  EXPECT_EQ(as_count(INT64_MIN), 0u);
  EXPECT_EQ(as_count(7), 7u);
}

TEST(ArgumentReaders, ArgumentsThatAreNotAnObjectHoldNoKey) {
  // An array holding the text name, a bare string and null: an element or value equal to the key
  // does not count as the key.
  for (const json& args : {json::array({"name"}), json("name"), json()}) {
    EXPECT_EQ(required_text(args, "name").error(), "Missing 'name' argument");
    EXPECT_EQ(integer_or(args, "limit", 7), 7);
  }
}

// Braced initialisation evaluates from left to right, so the id is built from name before name is
// moved away.
NodeRow row(std::string name) { return NodeRow{"id_" + name, std::move(name), "FUNCTION", "./a.rs", 0, 1}; }

TEST(FindNodeByName, ExactThenSuffixThenSubstringInListOrder) {
  struct Case {
    std::vector<std::string> names;
    std::string query;
    std::optional<std::string> found;
  };
  // Each pass covers the whole list before the next begins, so Worker::run beats the earlier
  // rerun, which merely contains the query. An empty query follows the same passes: an empty name
  // first, then one ending in "::", then the first row, since every name contains the empty text.
  const std::vector<Case> cases = {
      {{"Worker::run", "run"}, "run", "run"},
      {{"rerun", "Worker::run"}, "run", "Worker::run"},
      {{"rerun", "running"}, "run", "rerun"},
      {{"Run", "alpha"}, "run", std::nullopt},  // case-sensitive
      {{"a::", "b", ""}, "", ""},
      {{"a", "b::"}, "", "b::"},
      {{"a", "b"}, "", "a"},
  };
  for (const Case& c : cases) {
    std::vector<NodeRow> rows;
    for (const auto& name : c.names) rows.push_back(row(name));
    auto found = find_node_by_name(rows, c.query);
    ASSERT_EQ(found.has_value(), c.found.has_value()) << c.query;
    if (found) {
      EXPECT_EQ(found->name, *c.found);
    }
  }
}

// The root lies one level below the temporary folder, so a test can place a file outside the
// project and still inside that folder.
class NumberedLines : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  std::filesystem::path root() { return dir.path() / "root"; }
  void SetUp() override { std::filesystem::create_directories(root()); }
  void write(const std::string& relative, const std::string& content) {
    std::filesystem::create_directories((root() / relative).parent_path());
    // Binary mode keeps bytes such as \r\n and 0xff as given, and the temporary stream closes at
    // the end of the statement, so the content is on disk before it is read.
    std::ofstream(root() / relative, std::ios::binary) << content;
  }
};

TEST_F(NumberedLines, RangesAreCutToTheFile) {
  write("src/a.rs", "one\r\ntwo\nthree");
  struct Case {
    std::uint64_t first, last;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {2, 10, "   2 | two\n   3 | three"},
      {0, 2, "   1 | one\n   2 | two"},
      {9, 12, ""},
      {3, 2, ""},
      {10, 0, ""},  // a first far past the last does not stop anything
  };
  for (const Case& c : cases) EXPECT_EQ(read_numbered_lines(root(), "src/a.rs", c.first, c.last), c.expected);
  EXPECT_EQ(read_numbered_lines(root(), "./src/a.rs", 1, 1), "   1 | one");
  EXPECT_EQ(read_numbered_lines(root(), (root() / "src/a.rs").string(), 1, 1), "   1 | one");
}

TEST_F(NumberedLines, WideNumbersTakeTheRoomTheyNeed) {
  std::string text;
  for (int i = 1; i <= 10000; ++i) text += "x\n";
  write("big.txt", text);
  EXPECT_EQ(read_numbered_lines(root(), "big.txt", 10000, 10000), "10000 | x");
  // The text is cut after the first bar only, so bars in the source survive; without a bar it
  // comes back whole.
  EXPECT_EQ(numbered_source_text("   7 | a | b"), "a | b");
  EXPECT_EQ(numbered_source_text("no bar"), "no bar");
}

TEST_F(NumberedLines, FailuresNameTheResolvedPathAndTheReason) {
  // The bytes 0xff and 0xfe occur nowhere in valid UTF-8.
  write("bad.txt", "\xff\xfe");
  const std::string base = root().string();
  EXPECT_EQ(read_numbered_lines(root(), "missing.rs", 1, 2).error(),
            "Failed to read " + base + "/missing.rs: No such file or directory (os error 2)");
  EXPECT_EQ(read_numbered_lines(root(), "bad.txt", 1, 2).error(),
            "Failed to read " + base + "/bad.txt: stream did not contain valid UTF-8");
  // Files outside the project root are refused, however they are named.
  write("../outside.txt", "secret");
  EXPECT_EQ(read_numbered_lines(root(), "../outside.txt", 1, 2).error(),
            "Failed to read " + base + "/../outside.txt: path is outside the project root");
  // An absolute path replaces the root when joined to it, so the message shows it without the
  // base.
  EXPECT_EQ(read_numbered_lines(root(), "/etc/passwd", 1, 2).error(),
            "Failed to read /etc/passwd: path is outside the project root");
}

}  // namespace
}  // namespace handlers_core
