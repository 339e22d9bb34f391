// The pool's sizing and progress rules, and one worker job on real files:
// the size limit (exactly at it is indexed), invalid UTF-8 and the parsed
// bytes' digests.
#include <gtest/gtest.h>

#include "index/content_digest.h"
#include "index/index_pool.h"
#include "support/temp_dir.h"

namespace {

TEST(PoolWorkerCount, GrowsWithFilesUpToOneFewerThanTheProcessors) {
  struct Case {
    std::size_t files, cpus, workers;
  };
  const Case cases[] = {{1, 16, 2}, {3000, 8, 7}, {3000, 16, 10}, {899, 64, 2}, {900, 4, 3},
                        {599, 16, 2}, {5000, 1, 2}, {5000, 2, 2},  {5000, 4, 3}};
  for (const auto& c : cases)
    EXPECT_EQ(indexing::pool_worker_count(c.files, c.cpus), c.workers) << c.files << " files, " << c.cpus << " cpus";
}

TEST(ProgressLine, EveryFiftiethJobAndTheLast) {
  std::vector<std::uint64_t> shown;
  for (std::uint64_t done = 1; done <= 120; ++done)
    if (indexing::progress_line_due(done, 120)) shown.push_back(done);
  EXPECT_EQ(shown, (std::vector<std::uint64_t>{50, 100, 120}));
}

TEST(IndexOneFile, SizeLimitEncodingAndDigests) {
  testing_support::TempDir dir;
  const std::string text = "def f():\n    return 1\n";
  auto path = dir.write("a.py", text);
  parser::ParserCache parsers;
  indexing::PoolFile file{.disk_path = path, .key = "./a.py"};

  auto at_limit = indexing::index_one_file(parsers, file, text.size());
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(at_limit->graph.file_path, "./a.py");
  EXPECT_EQ(at_limit->content_hash, indexing::blake3_hex(text));
  EXPECT_EQ(at_limit->content_digest, indexing::bytes_digest(text));
  EXPECT_EQ(at_limit->signatures.size(), 1u);

  EXPECT_FALSE(indexing::index_one_file(parsers, file, text.size() - 1).has_value());

  auto bad = dir.write("b.py", std::string("x = '\xff'\n"));
  EXPECT_FALSE(indexing::index_one_file(parsers, {.disk_path = bad, .key = "./b.py"}, 1000).has_value());
  EXPECT_FALSE(indexing::index_one_file(parsers, {.disk_path = dir.path() / "gone.py", .key = "./gone.py"}, 1000)
                   .has_value());
}

}  // namespace
