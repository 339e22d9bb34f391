// A text column searched in pieces on several threads finds exactly the
// entries, in order, that one pass over it finds: a hit spanning two
// entries is none, whether the two lie inside a piece or either side of
// a cut between pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "mcp/kept_copy_file.h"
#include "mcp/text_column.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::size_t> one_pass(const mcp::TextColumn& column, std::string_view needle) {
  std::vector<std::size_t> found;
  column.for_each_containing(needle, [&](std::size_t entry) {
    found.push_back(entry);
    return true;
  });
  return found;
}

TEST(TextColumn, ALargeColumnSearchedInPiecesFindsWhatOnePassFinds) {
  // Past the size searched in pieces (16 MB): 1.6 M entries "…ab", "cd…",
  // "k0001234x" in turn, so "bc" only ever spans two entries.
  mcp::TextColumn::Builder builder;
  constexpr std::size_t kEntries = 1'600'000;
  for (std::size_t entry = 0; entry < kEntries; ++entry) {
    if (entry % 3 == 0) builder.append(fmt::format("{:010}ab", entry));
    else if (entry % 3 == 1) builder.append(fmt::format("cd{:010}", entry));
    else builder.append(fmt::format("k{:07}x", entry));
  }
  ASSERT_GT(builder.text_size(), 16u << 20);
  const mcp::TextColumn column = std::move(builder).finish();
  for (std::string_view needle : {"bc", "ab", "x", "k0000002x", "1299998", "dk", "99x", "nowhere"}) {
    const std::vector<std::size_t> expected = one_pass(column, needle);
    EXPECT_EQ(column.entries_containing(needle), expected) << needle;
  }
  EXPECT_TRUE(column.entries_containing("bc").empty());
  EXPECT_EQ(column.entries_containing("ab").size(), (kEntries + 2) / 3);
  EXPECT_EQ(column.entries_containing("k1299998x"), std::vector<std::size_t>{1'299'998});
  EXPECT_EQ(column.entries_containing("").size(), kEntries);
}

TEST(TextColumn, ASmallOrEmptyColumnIsSearchedInOnePass) {
  EXPECT_TRUE(mcp::TextColumn().entries_containing("a").empty());
  mcp::TextColumn::Builder builder;
  for (std::string_view text : {"vfs_read", "", "kernel_read", "vfs"}) builder.append(text);
  const mcp::TextColumn column = std::move(builder).finish();
  EXPECT_EQ(column.entries_containing("read"), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(column.entries_containing("vfs"), (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(column.entries_containing("readkernel"), std::vector<std::size_t>{});
}

TEST(TextColumn, JoinedPartsReadAsOneColumnBuiltInOrder) {
  // Empty parts (a piece whose rows were all cut away) and empty entries
  // among them, first and last included; each part is emptied once taken.
  const std::vector<std::vector<std::string>> texts = {
      {}, {"fs/a.c::f", "", "fs/a.c::g"}, {}, {""}, {"kernel/x.c::run"}, {}, {"z", "zz"}, {}};
  std::vector<mcp::TextColumn::Builder> parts(texts.size());
  mcp::TextColumn::Builder whole;
  for (std::size_t part = 0; part < texts.size(); ++part)
    for (const std::string& text : texts[part]) {
      parts[part].append(text);
      whole.append(text);
    }
  const mcp::TextColumn joined = mcp::TextColumn::joined(parts);
  const mcp::TextColumn expected = std::move(whole).finish();
  ASSERT_EQ(joined.size(), expected.size());
  for (std::size_t entry = 0; entry < expected.size(); ++entry)
    EXPECT_EQ(joined.entry(entry), expected.entry(entry)) << entry;
  EXPECT_EQ(joined.entries_containing("::"), (std::vector<std::size_t>{0, 2, 4}));
  for (const mcp::TextColumn::Builder& part : parts) EXPECT_EQ(part.size(), 0u);

  // Parts of several MB, taken in chunk by chunk: entries straddle the
  // chunks' ends and still read back whole.
  std::vector<mcp::TextColumn::Builder> large(3);
  std::vector<std::string> large_texts;
  for (std::size_t entry = 0; entry < 30'000; ++entry) {
    large_texts.push_back(fmt::format("{}:{}", std::string(entry % 701, 'x'), entry));
    large[entry % 3 == 0 ? 0 : entry < 20'000 ? 1 : 2].append(large_texts.back());
  }
  std::vector<std::string> in_part_order;
  for (std::size_t part = 0; part < 3; ++part)
    for (std::size_t entry = 0; entry < large_texts.size(); ++entry)
      if ((entry % 3 == 0 ? 0u : entry < 20'000 ? 1u : 2u) == part) in_part_order.push_back(large_texts[entry]);
  const mcp::TextColumn large_joined = mcp::TextColumn::joined(large);
  ASSERT_EQ(large_joined.size(), in_part_order.size());
  for (std::size_t entry = 0; entry < in_part_order.size(); ++entry)
    ASSERT_EQ(large_joined.entry(entry), in_part_order[entry]) << entry;

  std::vector<mcp::TextColumn::Builder> none(3);
  EXPECT_EQ(mcp::TextColumn::joined(none).size(), 0u);
  EXPECT_EQ(mcp::TextColumn::joined({}).size(), 0u);
}

TEST(TextColumn, StartsOfEitherWidthReadSearchAndComeBackFromACopyAlike) {
  // A text past 4 GiB takes 64-bit starts: the width is forced here by a
  // limit of a few bytes. Searched in chunks (past 16 MB) and in one pass.
  testing_support::TempDir dir;
  for (const std::uint64_t narrow_limit : {std::uint64_t{UINT32_MAX}, std::uint64_t{8}}) {
    SCOPED_TRACE(narrow_limit);
    std::vector<mcp::TextColumn::Builder> parts(2);
    std::vector<std::string> texts;
    for (std::size_t entry = 0; entry < 1'400'000; ++entry) {
      texts.push_back(entry % 5 == 0 ? std::string() : fmt::format("{}cd{:08}", entry % 2 ? "ab" : "", entry));
      parts[entry < 900'000 ? 0 : 1].append(texts.back());
    }
    const mcp::TextColumn column = mcp::TextColumn::joined(parts, narrow_limit);
    mcp::KeptCopyWriter writer;
    column.save(writer, "names");
    const auto path = dir.path() / "copy";
    ASSERT_TRUE(writer.write(path, "stamp"));
    auto reader = mcp::KeptCopyReader::open(path, "stamp");
    ASSERT_TRUE(reader && *reader);
    EXPECT_EQ((*reader)->has("names.starts32"), narrow_limit == UINT32_MAX);
    auto size = mcp::TextColumn::saved_size(**reader, "names");
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, texts.size());
    auto loaded = mcp::TextColumn::load(**reader, "names", texts.size());
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_FALSE(mcp::TextColumn::load(**reader, "names", texts.size() + 1));
    for (const mcp::TextColumn* read : std::vector<const mcp::TextColumn*>{&column, &*loaded}) {
      ASSERT_EQ(read->size(), texts.size());
      for (std::size_t entry : {std::size_t{0}, std::size_t{1}, std::size_t{899'999}, std::size_t{900'000},
                                texts.size() - 1})
        EXPECT_EQ(read->entry(entry), texts[entry]) << entry;
      for (std::string_view needle : {"abcd", "cd0089999", "0cd", "ab", "nowhere"})
        EXPECT_EQ(read->entries_containing(needle), one_pass(*read, needle)) << needle;
      EXPECT_EQ(read->entries_containing("cd01399999"), std::vector<std::size_t>{1'399'999});
      EXPECT_TRUE(read->entries_containing("2ab").empty());  // spans two entries
    }
  }
}

}  // namespace
