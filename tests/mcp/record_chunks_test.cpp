// Records taken in chunk by chunk come out whole and in order, whatever
// the count: none, within the first chunk, across the growing chunks and
// past the largest; a drained or moved-from run is empty.
#include "mcp/record_chunks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Row {
  std::uint32_t type;
  std::uint32_t file;
  std::int64_t start_line;
  std::int64_t end_line;
};

std::vector<Row> rows(std::size_t count) {
  std::vector<Row> made;
  for (std::size_t i = 0; i < count; ++i)
    made.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i * 7), static_cast<std::int64_t>(i) - 5,
                    static_cast<std::int64_t>(i * i)});
  return made;
}

TEST(RecordChunks, RecordsComeOutInOrderWhateverTheirCount) {
  // 64 KiB first chunk of 24-byte rows, doubling to 8 MiB.
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2730}, std::size_t{2731},
                            std::size_t{100'000}, std::size_t{800'000}}) {
    SCOPED_TRACE(count);
    const std::vector<Row> expected = rows(count);
    mcp::RecordChunks<Row> chunks;
    for (const Row& row : expected) chunks.push_back(row);
    ASSERT_EQ(chunks.size(), count);
    mcp::RecordChunks<Row> moved = std::move(chunks);
    EXPECT_TRUE(chunks.empty());
    std::vector<Row> out(count);
    moved.drain_into(out.data());
    EXPECT_TRUE(moved.empty());
    for (std::size_t i = 0; i < count; ++i)
      ASSERT_EQ(std::tie(out[i].type, out[i].file, out[i].start_line, out[i].end_line),
                std::tie(expected[i].type, expected[i].file, expected[i].start_line, expected[i].end_line))
          << i;
  }
}

TEST(RecordChunks, RunsAppendedAcrossChunkBoundsStayWhole) {
  // Runs of 1 to 999 bytes: many straddle a chunk's end.
  std::string expected;
  mcp::RecordChunks<char> text;
  for (std::size_t run = 0; expected.size() < (20u << 20); ++run) {
    const std::string piece(1 + run * 37 % 999, static_cast<char>('a' + run % 26));
    text.append(piece.data(), piece.size());
    expected += piece;
  }
  ASSERT_EQ(text.size(), expected.size());
  std::string out(expected.size(), '\0');
  std::size_t visits = 0;
  std::size_t at = 0;
  text.drain([&](const char* bytes, std::size_t count) {
    out.replace(at, count, bytes, count);
    at += count;
    ++visits;
  });
  EXPECT_GT(visits, 3u);
  EXPECT_EQ(out, expected);
  EXPECT_TRUE(text.empty());
}

}  // namespace
