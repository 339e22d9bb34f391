// Content digests: SipHash-1-3 against reference values (computed with
// CPython's own SipHash-1-3 under zero keys), BLAKE3 against its published
// vectors, and what an unreadable file gives.
#include "index/content_digest.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

TEST(ContentDigest, SipHashOfLengthAndBytesMatchesReference) {
  EXPECT_EQ(indexing::bytes_digest(""), 13646096770106105413ull);
  EXPECT_EQ(indexing::bytes_digest("hello"), 9754003402134539932ull);
}

TEST(ContentDigest, Blake3MatchesPublishedVectors) {
  EXPECT_EQ(indexing::blake3_hex(""), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
  EXPECT_EQ(indexing::blake3_hex("abc"), "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

TEST(ContentDigest, FilesDigestTheirBytesAndUnreadableOnesGiveNothing) {
  testing_support::TempDir dir;
  auto file = dir.write("a.py", "hello");
  EXPECT_EQ(indexing::file_digest(file), indexing::bytes_digest("hello"));
  EXPECT_EQ(indexing::blake3_file_hex(file), indexing::blake3_hex("hello"));
  EXPECT_EQ(indexing::file_digest(dir.path() / "missing.py"), 0u);
  EXPECT_EQ(indexing::file_digest(dir.path()), 0u);  // a folder is not a file
  EXPECT_FALSE(indexing::blake3_file_hex(dir.path() / "missing.py"));
}

}  // namespace
