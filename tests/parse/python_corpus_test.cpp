// Robustness over a real corpus: every Python file of the installed
// standard library parses, and the results keep the walker's invariants
// (lines inside the file, parents that name an entity of the file). Skipped
// where that library is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "parse/parse_source_file.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCorpus = "/usr/lib/python3.11";
// The whole library is about 670 files; the cap keeps the run short should
// a larger installation sit there.
constexpr std::size_t kMaxFiles = 1500;

std::vector<fs::path> python_files(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error) && it->path().extension() == ".py") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  if (files.size() > kMaxFiles) {
    // An even spread over the sorted list rather than its first folders.
    std::vector<fs::path> sample;
    for (std::size_t i = 0; i < kMaxFiles; ++i) sample.push_back(files[i * files.size() / kMaxFiles]);
    files = std::move(sample);
  }
  return files;
}

TEST(PythonCorpus, EveryStandardLibraryFileParsesWithSoundResults) {
  std::error_code error;
  if (!fs::is_directory(kCorpus, error)) GTEST_SKIP() << kCorpus << " is not installed";
  std::vector<fs::path> files = python_files(kCorpus);
  if (files.empty()) GTEST_SKIP() << "no Python files under " << kCorpus;

  parser::ParserCache cache;
  std::size_t entities = 0;
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = parser::parse_source_file(cache, path, source);
    ASSERT_TRUE(parsed.has_value()) << path << ": " << parsed.error().message();
    const parser::ParsedFile& file = *parsed;
    ASSERT_FALSE(file.entities.empty()) << path;
    ASSERT_EQ(file.entities.front().kind, parser::NodeKind::File) << path;
    std::uint64_t last_row = file.entities.front().end_line;

    std::set<std::string> names;
    for (const auto& e : file.entities) names.insert(e.name);
    for (const auto& e : file.entities) {
      EXPECT_FALSE(e.name.empty()) << path << " row " << e.start_line;
      EXPECT_LE(e.start_line, e.end_line) << path << ": " << e.name;
      EXPECT_LE(e.end_line, last_row) << path << ": " << e.name;
      if (e.parent) {
        EXPECT_TRUE(names.contains(*e.parent)) << path << ": parent " << *e.parent;
      }
    }
    for (const auto& c : file.calls) {
      EXPECT_GE(c.line, 1u) << path << ": " << c.callee;
      EXPECT_LE(c.line, last_row + 1) << path << ": " << c.callee;
    }
    entities += file.entities.size();
  }
  // The library defines thousands of classes and functions; a walker that
  // stopped finding them would fall far below this.
  EXPECT_GT(entities, files.size() * 5);
}

}  // namespace
