// The quality tools that work on files: annotations (views, saves, the
// legacy location, a damaged file kept aside, concurrent saves) and the
// test-mention search through Debian's rg (names read as text, not as
// options or patterns).
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "quality/annotations.h"
#include "quality/test_mentions.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using handlers_quality::code_annotate;
using nlohmann::json;

TEST(Annotations, SaveViewDeleteAndKeyOrder) {
  testing_support::TempDir dir;
  EXPECT_EQ(*code_annotate(dir.path(), json{{"name", "zeta"}}), "No annotation for `zeta`.\n\n");
  // Looking up a name is enough for the folder to be there, even though nothing was saved.
  EXPECT_TRUE(fs::is_directory(dir.path() / ".cvn"));
  EXPECT_EQ(*code_annotate(dir.path(), json{{"name", "zeta"}, {"note", "slow"}}), "Annotation saved for `zeta`:\n> slow");
  // An empty note is still a note and is stored; only leaving the argument out makes the call a
  // view.
  EXPECT_TRUE(code_annotate(dir.path(), json{{"name", "Alpha"}, {"note", ""}}));
  // Keys are sorted bytewise, so "Alpha" comes before "zeta" although it was saved later. The file
  // is indented by two spaces and has no final newline.
  EXPECT_EQ(*base::read_file(dir.path() / ".cvn/annotations.json"), "{\n  \"Alpha\": \"\",\n  \"zeta\": \"slow\"\n}");
  EXPECT_EQ(*code_annotate(dir.path(), json{{"name", "zeta"}}), "## Annotation: `zeta`\n\nslow");
  // Names are case-sensitive: "ZETA" does not find "zeta", and the answer lists what exists to
  // help with such slips.
  EXPECT_EQ(*code_annotate(dir.path(), json{{"name", "ZETA"}}),
            "No annotation for `ZETA`.\n\n**Existing annotations:**\n  \u2022 Alpha\n  \u2022 zeta\n");
  // `delete` wins over a note given in the same call; the note "x" is not saved.
  EXPECT_EQ(*code_annotate(dir.path(), json{{"name", "zeta"}, {"delete", true}, {"note", "x"}}),
            "Annotation for `zeta` deleted.");
  // Deleting what is not there is an ordinary answer, whereas the missing or empty name below is
  // an error.
  EXPECT_EQ(*code_annotate(dir.path(), json{{"name", "zeta"}, {"delete", true}}), "No annotation found for `zeta`.");
  EXPECT_EQ(code_annotate(dir.path(), json{{"note", "x"}}).error(), "Missing 'name' argument");
  EXPECT_EQ(code_annotate(dir.path(), json{{"name", ""}, {"note", "x"}}).error(), "Missing 'name' argument");
  // The rejected calls changed nothing, and deleting "zeta" left the other entry alone.
  EXPECT_EQ(*base::read_file(dir.path() / ".cvn/annotations.json"), "{\n  \"Alpha\": \"\"\n}");
}

TEST(Annotations, LegacyFileStaysInUse) {
  testing_support::TempDir dir;
  // Only the older location has a file, so saves must go on there and keep its entries. Starting a
  // second file in .cvn would split the notes over two places.
  dir.write(".dedi-divur/annotations.json", R"({"old": "kept"})");
  EXPECT_TRUE(code_annotate(dir.path(), json{{"name", "new"}, {"note", "n"}}));
  EXPECT_FALSE(fs::exists(dir.path() / ".cvn/annotations.json"));
  EXPECT_EQ(*base::read_file(dir.path() / ".dedi-divur/annotations.json"),
            "{\n  \"new\": \"n\",\n  \"old\": \"kept\"\n}");
}

TEST(Annotations, DamagedFileIsKeptAsideBeforeTheFirstSave) {
  testing_support::TempDir dir;
  dir.write(".cvn/annotations.json", "{\"a\": 1, broken");
  // For a view, a damaged file counts as empty; "a" is not salvaged from its readable beginning.
  EXPECT_EQ(*code_annotate(dir.path(), json{{"name", "a"}}), "No annotation for `a`.\n\n");
  EXPECT_TRUE(code_annotate(dir.path(), json{{"name", "b"}, {"note", "fresh"}}));
  std::vector<std::string> aside;
  for (const auto& entry : fs::directory_iterator(dir.path() / ".cvn"))
    if (entry.path().filename().string().starts_with("annotations.json.bad-")) aside.push_back(entry.path());
  // Exactly one copy after a view and a save: the damaged text is set aside once, and its bytes
  // are checked unchanged below.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(*base::read_file(aside[0]), "{\"a\": 1, broken");
  EXPECT_EQ(*base::read_file(dir.path() / ".cvn/annotations.json"), "{\n  \"b\": \"fresh\"\n}");
}

TEST(Annotations, ConcurrentSavesAreAllKept) {
  testing_support::TempDir dir;
  std::vector<std::thread> writers;
  // `i` is captured by value because the loop goes on changing it while the threads run. `dir` may
  // be captured by reference, since the threads are joined before it is destroyed.
  for (int i = 0; i < 16; ++i)
    writers.emplace_back([&, i] {
      EXPECT_TRUE(code_annotate(dir.path(), json{{"name", "n" + std::to_string(i)}, {"note", "v"}}));
    });
  for (auto& writer : writers) writer.join();
  auto saved = json::parse(*base::read_file(dir.path() / ".cvn/annotations.json"));
  // Each save reads the whole file, adds its key and writes it back. Two that overlapped unguarded
  // would lose a key and leave fewer than 16.
  EXPECT_EQ(saved.size(), 16u) << saved.dump();
}

TEST(TestMentions, NamesAreSearchedAsText) {
  testing_support::TempDir dir;
  dir.write("src/api.test.ts", "import { $http } from './http';\ntest('-x flag', () => {\n  $http.get();\n});\n");
  dir.write("pkg/getter_test.go", "func TestGetter(t *testing.T) { getter() }\n");
  // Holds both "$http" and "-x" but is no test file, so the exact answers below also prove that it
  // is left out.
  dir.write("src/api.ts", "$http -x\n");

  auto dollar = handlers_quality::code_test_for(dir.path(), json{{"name", "$http"}});
  ASSERT_TRUE(dollar);
  EXPECT_EQ(*dollar, "## Tests for `$http`\n\n**./src/api.test.ts**\n  \u2022 Line 1\n  \u2022 Line 3\n\n");
  // A leading dash must not reach rg as an option. With `include_code` the entries show path, line
  // number and source text instead of bullets.
  auto dash = handlers_quality::code_test_for(dir.path(), json{{"name", "-x"}, {"include_code", true}});
  ASSERT_TRUE(dash);
  EXPECT_EQ(*dash, "## Tests for `-x`\n\n**./src/api.test.ts**\n  ./src/api.test.ts:2 test('-x flag', () => {\n\n");
  // Part of a word is enough: "get" is found in the call getter() of the Go test.
  auto substring = handlers_quality::code_test_for(dir.path(), json{{"name", "get"}});
  ASSERT_TRUE(substring);
  EXPECT_NE(substring->find("**./pkg/getter_test.go**\n  \u2022 Line 1\n"), std::string::npos) << *substring;
  EXPECT_EQ(*handlers_quality::code_test_for(dir.path(), json{{"name", "nowhere"}}),
            "No tests found for `nowhere`.\n\nSearched patterns: *.spec.ts, *.test.ts, *_test.go, *_test.py, etc.\n\n"
            "**Tip:** This function may need tests!");
  EXPECT_EQ(handlers_quality::code_test_for(dir.path(), json::object()).error(), "Missing 'name' argument");
  // An empty name matches every line of every test file: no name at all.
  EXPECT_EQ(handlers_quality::code_test_for(dir.path(), json{{"name", ""}}).error(), "Missing 'name' argument");
}

TEST(TestMentions, TestsOfEveryLanguageAndInTestFoldersAreFoundOnce) {
  testing_support::TempDir dir;
  // Each path is recognised by a different sign, such as a folder name or a file suffix.
  // "test/helpers.h" counts by its folder alone, while "tests/store/queries_test.cpp" fits by both
  // folder and suffix and must still be listed once.
  const char* tests[] = {"tests/store/queries_test.cpp", "src/PoolTest.java", "Pool.Tests/PoolTests.cs",
                         "lib/pool_unittest.cc", "test/helpers.h", "src/pool.test.ts"};
  for (const char* file : tests) dir.write(file, "// drain_pool\n");
  dir.write("src/pool.cpp", "void drain_pool() {}\n");  // the definition is no test
  auto found = handlers_quality::code_test_for(dir.path(), json{{"name", "drain_pool"}});
  ASSERT_TRUE(found);
  for (const char* file : tests) {
    const std::string heading = fmt::format("**./{}**\n  \u2022 Line 1\n", file);
    const std::size_t at = found->find(heading);
    EXPECT_NE(at, std::string::npos) << file << "\n" << *found;
    // The search starts one past the first hit, so it finds only a repetition. Had there been no
    // hit, npos + 1 wraps to 0 and the whole text is searched again, again without a match.
    EXPECT_EQ(found->find(heading, at + 1), std::string::npos) << "listed twice: " << file;
  }
  EXPECT_EQ(found->find("src/pool.cpp"), std::string::npos) << *found;
}

}  // namespace
