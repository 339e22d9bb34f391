// Cutting real documents: Markdown by headings, CSV into row tables, other
// text (JSON, YAML, TOML included) into paragraphs, and the stored ids.
#include "parse/doc_parser/chunk_document.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using doc_parser::ChunkedDocument;
using testing_support::TempDir;

// heading | text of every chunk, for compact comparisons.
std::vector<std::string> headed_texts(const ChunkedDocument& document) {
  std::vector<std::string> out;
  // A chunk without a heading gives a row that begins with the bar, such as "|one".
  for (const auto& chunk : document.chunks) out.push_back(chunk.heading + "|" + chunk.text);
  return out;
}

// The temporary directory is also the root, so ids come from the name alone. A failure here is not
// fatal: the caller goes on with an empty document, which is why tests check the number of chunks
// with ASSERT before they index them.
ChunkedDocument chunk(const TempDir& dir, std::string_view name, std::string_view content) {
  auto path = dir.write(name, content);
  auto document = doc_parser::chunk_document(path, dir.path());
  EXPECT_TRUE(document.has_value()) << (document ? "" : document.error().message());
  return document ? *document : ChunkedDocument{};
}

// Each paragraph repeats one letter, starting at 'a', so count should stay within 26. Blank lines
// stand only between paragraphs, which makes the size count * bytes_each + 2 * (count - 1).
std::string paragraphs_of(std::size_t count, std::size_t bytes_each) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += "\n\n";
    text += std::string(bytes_each, static_cast<char>('a' + i));
  }
  return text;
}

TEST(DocChunker, MarkdownSectionsFollowHeadings) {
  TempDir dir;
  // These cases pin the heading rule: a hash at the start of a line heads even with no space after
  // it, one behind leading spaces is text, text before the first heading has an empty heading, and
  // a heading without a body gives no chunk.
  struct Case {
    std::string_view content;
    std::vector<std::string> expected;
  } cases[] = {
      {"intro text\n# First\nbody\n", {"|intro text", "First|body"}},
      {"# One\n# Two\nonly two\n", {"Two|only two"}},                // no empty chunk for One
      {"## Setup\nrun it\n#Word\nnext\r\n", {"Setup|run it", "Word|next"}},
      {"# Code\n```\n# not a comment\n```\n", {"Code|```", "not a comment|```"}},  // a hash line always heads
      {"# Title\n  # indented stays text\n", {"Title|# indented stays text"}},
      {"", {}},
      {"# Only a heading", {}},
  };
  for (const Case& c : cases) {
    ChunkedDocument document = chunk(dir, "guide.md", c.content);
    EXPECT_EQ(headed_texts(document), c.expected) << c.content;
    // The count is a field of its own beside the list, so it is checked separately.
    EXPECT_EQ(document.chunk_count, c.expected.size());
    for (const auto& row : document.chunks) EXPECT_EQ(row.chunk_type, "section");
  }
}

TEST(DocChunker, LongMarkdownSectionsAreCutAtTheLastBlankLineOnly) {
  TempDir dir;
  // Eight paragraphs of 500 bytes: cut each time the buffer reaches 1600.
  ChunkedDocument cut = chunk(dir, "long.markdown", "# Big\n" + paragraphs_of(8, 498));
  // The letters alone take 8 * 498 = 3984 bytes, more than two chunks of 1600 can hold.
  ASSERT_GT(cut.chunks.size(), 2u);
  for (const auto& row : cut.chunks) {
    EXPECT_EQ(row.heading, "Big");
    EXPECT_LE(row.text.size(), doc_parser::kMaxChunkBytes);
  }
  std::size_t letters = 0;  // nothing is lost but white space
  // Newlines are left out because a blank line survives inside a chunk but vanishes where a cut
  // falls.
  for (const auto& row : cut.chunks) letters += row.text.size() - std::count(row.text.begin(), row.text.end(), '\n');
  EXPECT_EQ(letters, 8u * 498);

  // 4000 bytes without a blank line stay one chunk.
  std::string no_breaks;
  for (int i = 0; i < 40; ++i) no_breaks += std::string(99, 'x') + "\n";
  ChunkedDocument whole = chunk(dir, "flat.md", "# Flat\n" + no_breaks);
  ASSERT_EQ(whole.chunks.size(), 1u);
  // 40 lines of 99 letters and the 39 newlines between them make 3960 + 39; the last newline is
  // trimmed. A Markdown section can therefore be larger than kMaxChunkBytes.
  EXPECT_EQ(whole.chunks[0].text.size(), 3999u);
}

TEST(DocChunker, CsvBecomesTablesOfTwentyRowsUnderTheHeader) {
  TempDir dir;
  std::string csv = "id,name\n";
  // 45 data rows split into 20, 20 and 5. The headings count them from 1 and leave out the header
  // line.
  for (int row = 1; row <= 45; ++row) csv += std::to_string(row) + ",n" + std::to_string(row) + "\n";
  ChunkedDocument document = chunk(dir, "data.csv", csv);
  ASSERT_EQ(document.chunks.size(), 3u);
  EXPECT_EQ(document.chunks[0].heading, "rows 1-20");
  EXPECT_EQ(document.chunks[1].heading, "rows 21-40");
  EXPECT_EQ(document.chunks[2].heading, "rows 41-45");
  EXPECT_EQ(document.chunks[2].text, "id,name\n41,n41\n42,n42\n43,n43\n44,n44\n45,n45");
  for (const auto& row : document.chunks) {
    EXPECT_EQ(row.chunk_type, "table");
    // The header is repeated in every table, so each chunk can be read without the others.
    EXPECT_TRUE(row.text.starts_with("id,name\n"));
  }
  // A header with no rows under it gives no table at all.
  EXPECT_TRUE(chunk(dir, "header.csv", "id,name\n").chunks.empty());
}

TEST(DocChunker, OtherTextsSplitIntoParagraphs) {
  TempDir dir;
  // The extension is matched by case, so README.MD and table.CSV are plain text here, as is a file
  // named just ".md". A blank line made of CRLF does not split paragraphs, while extra newlines
  // and text of only white space leave no empty chunks.
  struct Case {
    std::string_view name;
    std::string_view content;
    std::vector<std::string> expected;
  } cases[] = {
      {"notes.txt", "one\n\ntwo\n\n\nthree\r\n\r\nstill three", {"|one", "|two", "|three\r\n\r\nstill three"}},
      {"README.MD", "# Not a heading\n\nbody", {"|# Not a heading", "|body"}},
      {"config.json", "{\n  \"a\": 1\n}\n\n{\"b\": 2}", {"|{\n  \"a\": 1\n}", "|{\"b\": 2}"}},
      {"ci.yaml", "a: 1\nb: 2\n\n\n\nc: 3\n", {"|a: 1\nb: 2", "|c: 3"}},
      {"Cargo.toml", "[package]\nname = \"x\"\n\n[dependencies]\n", {"|[package]\nname = \"x\"", "|[dependencies]"}},
      {"table.CSV", "h\n1", {"|h\n1"}},
      {".md", "# x\n\ny", {"|# x", "|y"}},
      {"blank.txt", " \n\n\t\n\n", {}},
  };
  for (const Case& c : cases) {
    ChunkedDocument document = chunk(dir, c.name, c.content);
    EXPECT_EQ(headed_texts(document), c.expected) << c.name;
    for (const auto& row : document.chunks) EXPECT_EQ(row.chunk_type, "paragraph");
  }
}

TEST(DocChunker, LongParagraphsAreCutIntoByteSizedPieces) {
  TempDir dir;
  // A single run with no break is cut by size alone: 3300 = 1600 + 1600 + 100.
  ChunkedDocument document = chunk(dir, "long.txt", std::string(3300, 'z'));
  ASSERT_EQ(document.chunks.size(), 3u);
  EXPECT_EQ(document.chunks[0].text.size(), 1600u);
  EXPECT_EQ(document.chunks[1].text.size(), 1600u);
  EXPECT_EQ(document.chunks[2].text.size(), 100u);
  EXPECT_EQ(document.chunks[2].chunk_index, 2u);
  EXPECT_EQ(document.chunks[2].id, document.doc_id + "_2");

  // A cut through a two-byte character leaves replacement characters, never
  // an invalid text.
  std::string accents = "a";
  // The leading one-byte letter puts each accented character at an odd offset. The one at bytes
  // 1599 and 1600 therefore straddles the cut, and the 2001 bytes fall into pieces of 1600 and
  // 401.
  for (int i = 0; i < 1000; ++i) accents += "\u00E9";
  ChunkedDocument cut = chunk(dir, "accents.txt", accents);
  ASSERT_EQ(cut.chunks.size(), 2u);
  // Each half of the split character becomes its own replacement character. That takes three bytes
  // in UTF-8, so the first text grows to 1599 + 3 = 1602 bytes, slightly past the cut size.
  EXPECT_TRUE(cut.chunks[0].text.ends_with("\u00E9\uFFFD"));
  EXPECT_TRUE(cut.chunks[1].text.starts_with("\uFFFD\u00E9"));
}

TEST(DocChunker, DocumentFieldsAndTokenCounts) {
  TempDir dir;
  ChunkedDocument document = chunk(dir, "docs/guide/setup.md", "seven b");
  EXPECT_EQ(document.doc_id, "docs_guide_setup_md");
  EXPECT_EQ(document.title, "setup.md");
  // The source file keeps the full path, root included, while the id drops the root.
  EXPECT_EQ(document.source_file, (dir.path() / "docs/guide/setup.md").string());
  ASSERT_EQ(document.chunks.size(), 1u);
  EXPECT_EQ(document.chunks[0].token_count, 1u);  // 7 bytes / 4
  EXPECT_EQ(document.chunks[0].id, "docs_guide_setup_md_0");
  EXPECT_EQ(document.chunks[0].doc_id, document.doc_id);
  EXPECT_EQ(document.chunks[0].source_file, document.source_file);
  // Trimming goes beyond ASCII: the ideographic space U+3000 is removed as well.
  EXPECT_EQ(doc_parser::make_chunk("d", "f", 4, "h", "  \u3000padded text\n ", "paragraph").text, "padded text");
}

TEST(DocChunker, DocIdsDropTheRootAndSeparators) {
  // Only the strings matter here, no file is read. Leading separators are dropped, and after that
  // each other character is replaced one for one without merging, so "--" gives two underscores.
  // Letters outside ASCII stay, an invalid byte becomes one underscore, a root that does not match
  // is ignored, and the root itself gives an empty id.
  struct Case {
    std::string_view path, root, expected;
  } cases[] = {
      {"/abs/root/notes/a b.md", "/abs/root", "notes_a_b_md"},
      {"docs/guide/setup.md", "/elsewhere", "docs_guide_setup_md"},
      {"//x.md", "", "x_md"},
      {"/abs/root/übersicht/日本.md", "/abs/root", "übersicht_日本_md"},
      {"__weird--name__.txt", "", "weird__name___txt"},
      {"/abs/root", "/abs/root", ""},
      {"bad\xFFname", "", "bad_name"},
  };
  for (const Case& c : cases) EXPECT_EQ(doc_parser::doc_id(c.path, c.root), c.expected) << c.path;
}

TEST(DocChunker, UnreadableFilesAreErrors) {
  TempDir dir;
  auto missing = doc_parser::chunk_document(dir.path() / "missing.md", dir.path());
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error().message(), ::testing::HasSubstr("missing.md"));
  // The byte 0xFF never occurs in UTF-8. Invalid input rejects the whole file, unlike a character
  // split by a cut, which is replaced.
  auto binary = doc_parser::chunk_document(dir.write("blob.txt", "ok\xFF\xFE"), dir.path());
  ASSERT_FALSE(binary.has_value());
  EXPECT_THAT(binary.error().message(), ::testing::HasSubstr("UTF-8"));
}

}  // namespace
