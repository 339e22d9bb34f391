// The ignore file: which file is read and how its lines become patterns.
#include "index/ignore_patterns.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using indexing::IgnorePatterns;

TEST(IgnorePatterns, LinesAreTrimmedAndCommentsSkipped) {
  testing_support::TempDir dir;
  // Five lines give three patterns: the comment and the blank line yield none, the spaces, tab and
  // carriage return around a pattern go, and the leading `!` stays.
  dir.write(".cvnignore", "# generated code\n\n  vendor/  \n\t*.proto\r\n!keep.rs\n");
  // The caller's patterns come first, then the file's in their order.
  EXPECT_EQ(indexing::load_ignore_patterns(dir.path(), {"node_modules"}),
            (IgnorePatterns{"node_modules", "vendor/", "*.proto", "!keep.rs"}));
}

TEST(IgnorePatterns, TheLegacyFileIsReadOnlyWhenTheNewOneIsAbsent) {
  testing_support::TempDir both;
  both.write(".cvnignore", "new\n");
  both.write(".cvignore", "old\n");
  // The two files are not merged: `old` would show up here if both were read.
  EXPECT_EQ(indexing::load_ignore_patterns(both.path(), {}), IgnorePatterns{"new"});

  testing_support::TempDir legacy;
  legacy.write(".cvignore", "old\n");
  EXPECT_EQ(indexing::load_ignore_patterns(legacy.path(), {}), IgnorePatterns{"old"});

  testing_support::TempDir none;
  // With neither file present, the caller's patterns come back alone.
  EXPECT_EQ(indexing::load_ignore_patterns(none.path(), {"a"}), IgnorePatterns{"a"});
}

}  // namespace
