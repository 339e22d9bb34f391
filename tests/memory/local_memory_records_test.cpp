// Lines of the local memory store: memories, reinforcements and skill
// recommendations, and the namespace file-name check.
#include "memory/local_memory_records.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using memory::LocalMemoryEntry;

// Checks how memory, reinforcement and skill records turn into one line of JSON and back, and
// which namespace names may become a file name. records::from_text reads a line into a struct or
// gives an error with its position, records::to_compact writes the struct out again, and
// memory::to_json_line writes it too but refuses floats that JSON cannot hold. The tests share
// only constants, so they can run in any order. The two strings here are one memory in its
// shortest and its full form.
const std::string kFiveKeys =
    R"({"id":"mem_1_00aa","text":"t","tags":["x"],"created_at":"2025-01-02T03:04:05+00:00","project":"p"})";
const std::string kNineKeys =
    R"({"id":"mem_1_00aa","text":"t","tags":["x"],"created_at":"2025-01-02T03:04:05+00:00","project":"p",)"
    R"("embedding":[],"embedding_model":"","category":"","status":""})";

TEST(LocalMemoryEntryLine, RequiredKeysOnlyReadWithDefaultsAndWriteAllNine) {
  auto entry = records::from_text<LocalMemoryEntry>(kFiveKeys);
  ASSERT_TRUE(entry) << entry.error().message();
  EXPECT_EQ(*entry, (LocalMemoryEntry{"mem_1_00aa", "t", {"x"}, "2025-01-02T03:04:05+00:00", "p", {}, "", "", ""}));
  // Reading and then writing is not byte for byte the same: the five-key line comes back with the
  // four optional keys spelled out at their empty defaults.
  EXPECT_EQ(records::to_compact(*entry), kNineKeys);
  // The array form goes by position, so only fields at the end can be left out: five elements fill
  // id to project.
  auto array = records::from_text<LocalMemoryEntry>(R"(["mem_1_00aa","t",["x"],"2025-01-02T03:04:05+00:00","p"])");
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_EQ(*array, *entry);
}

// A float is written with the fewest digits that read back to the same float: 0.1F gives 0.1, not
// the longer digits of its double value, and 1.0F keeps its .0. Equality after the round trip
// rests on this.
TEST(LocalMemoryEntryLine, FullEntryRoundTripsWithShortestFloats) {
  LocalMemoryEntry entry{"m", "note \"q\"\n", {}, "c", "p", {0.1F, 1.0F, -2.5F}, "nomic", "todo", "done"};
  const std::string line =
      R"({"id":"m","text":"note \"q\"\n","tags":[],"created_at":"c","project":"p","embedding":[0.1,1.0,-2.5],)"
      R"("embedding_model":"nomic","category":"todo","status":"done"})";
  EXPECT_EQ(records::to_compact(entry), line);
  auto back = records::from_text<LocalMemoryEntry>(line);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, entry);
  // Keys may come in any order, and an unknown one is skipped with its nested value. It is not
  // kept, so writing the record again loses it. The category is free text at this level.
  auto extra = records::from_text<LocalMemoryEntry>(
      R"({"zzz":{"a":[1]},"status":"open","category":"anything","id":"m","text":"","tags":[],"created_at":"","project":""})");
  ASSERT_TRUE(extra) << extra.error().message();
  EXPECT_EQ(extra->category, "anything");
  EXPECT_EQ(records::to_compact(*extra).find("zzz"), std::string::npos);
}

struct ErrorCase {
  std::string text;
  std::string error;
};

TEST(LocalMemoryRecordLines, RefusedLinesGiveTheReaderTexts) {
  // Columns count from 1. A missing field shows only at the closing brace, column 52, while a
  // repeated key is refused at the colon after it, column 15. The length text names nine elements
  // though five are enough. kFiveKeys has 98 characters, so the x after the space stands at column
  // 100; changing that sample moves the number.
  const std::vector<ErrorCase> entries = {
      {R"({"id":"m","text":"t","created_at":"c","project":"p"})", "missing field `tags` at line 1 column 52"},
      {R"(["m","t",[],"c"])", "invalid length 4, expected struct LocalMemoryEntry with 9 elements at line 1 column 16"},
      {R"({"id":"m","id":"n"})", "duplicate field `id` at line 1 column 15"},
      {R"({"id":"m","text":"t","tags":[],"created_at":"c","project":"p","embedding":null})",
       "invalid type: null, expected a sequence at line 1 column 78"},
      {R"("m")", "invalid type: string \"m\", expected struct LocalMemoryEntry at line 1 column 3"},
      {kFiveKeys + " x", "trailing characters at line 1 column 100"},
  };
  for (const auto& c : entries) {
    auto read = records::from_text<LocalMemoryEntry>(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message(), c.error) << c.text;
  }
  // seq must fit an unsigned 32-bit integer, 0 to 4294967295, so -1 and 4294967296 sit just
  // outside its two ends. The column is the number's last character: 23 characters come before it,
  // so -1 ends at 25 and the ten digits at 33.
  const std::vector<ErrorCase> reinforcements = {
      {R"({"memory_id":"m","seq":-1,"action":"a","text":"t","at":"x"})",
       "invalid value: integer `-1`, expected u32 at line 1 column 25"},
      {R"({"memory_id":"m","seq":4294967296,"action":"a","text":"t","at":"x"})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 33"},
      {R"({"memory_id":"m","action":"a","text":"t","at":"x"})", "missing field `seq` at line 1 column 50"},
      {R"(["m",1,"a","t"])", "invalid length 4, expected struct Reinforcement with 5 elements at line 1 column 15"},
  };
  for (const auto& c : reinforcements) {
    auto read = records::from_text<memory::Reinforcement>(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message(), c.error) << c.text;
  }
  auto skill = records::from_text<memory::SkillRec>(R"({"stack":"rust","skill":"s","note":"n","weight":"1","at":"t"})");
  ASSERT_FALSE(skill);
  EXPECT_EQ(skill.error().message(), "invalid type: string \"1\", expected f32 at line 1 column 51");
}

TEST(LocalMemoryRecordLines, ReinforcementAndSkillRoundTrip) {
  memory::Reinforcement r{"m1", 7, "correct", "wrong date", "2025-01-02T03:04:05+00:00"};
  const std::string line = R"({"memory_id":"m1","seq":7,"action":"correct","text":"wrong date","at":"2025-01-02T03:04:05+00:00"})";
  EXPECT_EQ(records::to_compact(r), line);
  EXPECT_EQ(records::from_text<memory::Reinforcement>(line).value(), r);
  // A whole number is accepted for the float weight, unlike the quoted "1" refused above, and is
  // written back as 1.0. The output is the object form even though an array was read.
  auto skill = records::from_text<memory::SkillRec>(R"(["rust","testing","why",1,"t"])");
  ASSERT_TRUE(skill) << skill.error().message();
  EXPECT_EQ(*skill, (memory::SkillRec{"rust", "testing", "why", 1.0F, "t"}));
  EXPECT_EQ(records::to_compact(*skill), R"({"stack":"rust","skill":"testing","note":"why","weight":1.0,"at":"t"})");
  EXPECT_EQ(records::to_compact(memory::SkillRec{"a", "b", "", 0.9F, ""}),
            R"({"stack":"a","skill":"b","note":"","weight":0.9,"at":""})");
}

TEST(LocalMemoryRecordLines, NonFiniteFloatsAreRefusedRatherThanWrittenAsNull) {
  LocalMemoryEntry entry{"m", "t", {}, "c", "p", {0.5F}, "", "", ""};
  EXPECT_EQ(memory::to_json_line(entry).value(), records::to_compact(entry));
  // The NaN stands behind a finite 0.5, so checking the first element alone would not catch it.
  // The error names the memory by its id, m.
  entry.embedding.push_back(std::nanf(""));
  auto refused = memory::to_json_line(entry);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "memory m: embedding holds a value that is not finite");
  memory::SkillRec rec{"rust", "testing", "", std::numeric_limits<float>::infinity(), ""};
  EXPECT_FALSE(memory::to_json_line(rec));
  rec.weight = 0.5F;
  EXPECT_EQ(memory::to_json_line(rec).value(), R"({"stack":"rust","skill":"testing","note":"","weight":0.5,"at":""})");
  EXPECT_EQ(memory::to_json_line(memory::Reinforcement{"m", 1, "a", "t", "x"}),
            R"({"memory_id":"m","seq":1,"action":"a","text":"t","at":"x"})");
}

// A bad name is refused here, not repaired: local_memory::namespace_path turns spaces, slashes and
// dots into underscores, while this check fails on "a b". Letters outside ASCII pass, and 129
// characters are too many.
TEST(MemoryNamespaceFileName, OnlyOnePlainComponentPasses) {
  EXPECT_EQ(memory::namespace_file_name("my_project_v1_2").value(), "my_project_v1_2.jsonl");
  EXPECT_EQ(memory::namespace_file_name("server__notes").value(), "server__notes.jsonl");
  EXPECT_EQ(memory::namespace_file_name("Über-Plan_日本").value(), "Über-Plan_日本.jsonl");
  EXPECT_FALSE(memory::namespace_file_name(std::string(129, 'a')));
  EXPECT_FALSE(memory::namespace_file_name("a b"));
  for (std::string_view bad : {"", "..", "../x", "a/b", "/etc/passwd", ".hidden", "a\\b"})
    EXPECT_FALSE(memory::namespace_file_name(bad)) << bad;
}

}  // namespace
