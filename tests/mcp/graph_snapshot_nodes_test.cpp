// The snapshot's node list: every lookup must give what a plain scan of
// the rows in their order gives, whatever the names hold ("::" runs,
// repeats, empty names, texts spanning two names in its buffers).
#include "mcp/graph_snapshot_nodes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/unicode_lower.h"
#include "mcp/kept_copy_file.h"
#include "support/temp_dir.h"

namespace {

using backend::NodeRow;

// Walking from index 0 makes the lowest row win among repeated names, which is the answer each
// indexed lookup must match.
std::optional<std::size_t> scan_first(const std::vector<NodeRow>& rows, auto matches) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (matches(rows[i].name)) return i;
  return std::nullopt;
}

// Only the row's name is folded here, so the caller must pass text that is already lowered. The
// type test is exact, and an empty text matches each row that is neither FILE nor IMPORT.
std::vector<std::size_t> scan_searchable(const std::vector<NodeRow>& rows, const std::string& lowered) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].node_type != "FILE" && rows[i].node_type != "IMPORT" &&
        base::to_lower_unicode(rows[i].name).find(lowered) != std::string::npos)
      found.push_back(i);
  return found;
}

// Builds texts in rounds, each round extending the texts of the round before by one letter. With
// three letters, length 2 gives 1 + 3 + 9 = 13 texts, length 3 gives 40 and length 4 gives 121.
std::vector<std::string> every_text_up_to(std::size_t length, const std::vector<std::string>& letters) {
  std::vector<std::string> texts{""};
  for (std::size_t from = 0, size = 1; size <= length; ++size) {
    // The end is fixed before the inner loops because they append to the same vector; a bound read
    // from texts.size() would keep moving away.
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i)
      for (const std::string& letter : letters) texts.push_back(texts[i] + letter);
    from = to;
  }
  return texts;
}

// Names over a tiny alphabet, so "::" runs, repeats and overlaps are common.
std::vector<NodeRow> tangled_rows() {
  const std::vector<std::string> names = every_text_up_to(4, {"a", "B", ":"});
  const std::vector<std::string> kinds = {"FUNCTION", "FILE", "METHOD", "IMPORT", "CLASS", "variable", "block"};
  std::vector<NodeRow> rows;
  std::uint32_t seed = 7;
  for (int i = 0; i < 90; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, so a fixed seed gives the same rows on each run. The
    // pick below shifts out the low eight bits, which repeat with short periods in a generator of
    // this kind.
    seed = seed * 1103515245u + 12345u;
    const std::string& name = names[(seed >> 8) % names.size()];
    // Seven kinds and four files share no factor, so the first 28 of the 90 rows already hold each
    // pairing of kind and file.
    rows.push_back({"id" + std::to_string(i), name, kinds[i % kinds.size()], "f" + std::to_string(i % 4) + ".py",
                    i, i + 1});
  }
  return rows;
}

// The list as a server reads it back from its kept copy file.
std::shared_ptr<const mcp::SnapshotNodes> through_a_copy(const mcp::SnapshotNodes& nodes,
                                                         const testing_support::TempDir& dir) {
  mcp::KeptCopyWriter writer;
  nodes.save(writer);
  const auto path = dir.path() / "copy";
  // The copy is opened below under the same stamp it is written with. The checks here are EXPECT,
  // as ASSERT macros return without a value and cannot stand in a function that returns one.
  EXPECT_TRUE(writer.write(path, "stamp"));
  auto reader = mcp::KeptCopyReader::open(path, "stamp");
  EXPECT_TRUE(reader && *reader);
  auto loaded = mcp::SnapshotNodes::load(**reader);
  EXPECT_TRUE(loaded) << loaded.error().message();
  // The local reader goes out of scope here while the caller goes on reading the list, so the list
  // must itself keep hold of whatever it reads from.
  return *loaded;
}

// Shares is_pass_node_type with the code under test, so it checks which row is picked and not how
// types are classed.
std::optional<std::size_t> scan_first_definition(const std::vector<NodeRow>& rows, auto matches) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (matches(rows[i].name) && !mcp::is_pass_node_type(rows[i].node_type)) return i;
  return std::nullopt;
}

TEST(SnapshotNodes, LookupsAgreeWithAScanOfTheRowsBuiltOrReadFromACopy) {
  const std::vector<NodeRow> rows = tangled_rows();
  testing_support::TempDir dir;
  const auto built = mcp::SnapshotNodes::build(rows);
  // Both lists face the same checks: the one built in memory and the one that went through save
  // and load.
  for (const auto& nodes : {built, through_a_copy(*built, dir)}) {
  ASSERT_EQ(nodes->size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const mcp::KeptNode node = nodes->node(i);
    EXPECT_EQ(NodeRow(std::string(node.id), std::string(node.name), std::string(node.node_type),
                      std::string(node.file_path), node.start_line, node.end_line),
              rows[i]);
    // A round trip: from the node to its file's index, then to that file's nodes, which must hold
    // the node again.
    const auto of_file = nodes->nodes_of_file(nodes->file_index_of(i));
    EXPECT_NE(std::find(of_file.begin(), of_file.end(), i), of_file.end());
  }
  // Names have at most four letters, so "::" plus a text of three letters can end none of them:
  // those texts test the qualified lookups' empty answer.
  for (const std::string& text : every_text_up_to(3, {"a", "B", ":"})) {
    SCOPED_TRACE("text '" + text + "'");
    auto named = [&](const std::string& name) { return name == text; };
    // Nothing need stand before the "::". For the text "a" both "B::a" and "::a" match, and for
    // the empty text so does a name ending in "::".
    auto qualified = [&](const std::string& name) { return name.ends_with("::" + text); };
    EXPECT_EQ(nodes->first_named(text), scan_first(rows, named));
    auto folded = [](std::string name) {
      // The cast to unsigned char is needed because std::tolower is undefined for negative values
      // other than EOF, which a plain char may hold.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return name;
    };
    EXPECT_EQ(nodes->first_named_ignoring_ascii_case(text),
              scan_first(rows, [&](const std::string& name) { return folded(name) == folded(text); }));
    EXPECT_EQ(nodes->first_qualified_by(text), scan_first(rows, qualified));
    EXPECT_EQ(nodes->first_definition_named(text), scan_first_definition(rows, named));
    EXPECT_EQ(nodes->first_definition_qualified_by(text), scan_first_definition(rows, qualified));
    std::vector<std::size_t> every_named;
    nodes->for_each_named(text, [&](std::size_t node) { every_named.push_back(node); });
    std::vector<std::size_t> scanned_named;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].name == text) scanned_named.push_back(i);
    // Comparing vectors checks order as well as content: repeats must be visited in row order,
    // each once.
    EXPECT_EQ(every_named, scanned_named);
    // An import's node holds no line of its own: never the symbol found.
    std::optional<std::size_t> containing;
    // Only imports are passed over, so a FILE row can be the answer here, unlike in the searchable
    // scan. The match keeps case.
    for (std::size_t i = 0; i < rows.size() && !containing; ++i)
      if (rows[i].node_type != "IMPORT" && rows[i].name.find(text) != std::string::npos) containing = i;
    EXPECT_EQ(nodes->first_containing(text), containing);

    // The search takes lowered text: "aB" is asked for as "ab" and must still find a row named
    // "aB".
    const std::string lowered = base::to_lower_unicode(text);
    std::vector<std::size_t> found;
    nodes->for_each_searchable_containing(lowered, [&](std::size_t node, std::string_view lowered_name) {
      EXPECT_EQ(lowered_name, base::to_lower_unicode(rows[node].name));
      found.push_back(node);
    });
    EXPECT_EQ(found, scan_searchable(rows, lowered));
  }
  }
}

// The lowered names of a list of many slices are folded side by side: each
// name's match still comes in list order, with its own lowered name, and
// the names that fold to themselves are found among the names.
TEST(SnapshotNodes, ASearchOverManyFoldedSlicesFindsEveryNameInListOrder) {
  std::vector<NodeRow> rows;
  for (int i = 0; i < 300000; ++i) {
    // "Probe" and "ÄPROBE" change when lowered while "probe" does not, so names stored both ways
    // alternate through the list. With 97 number endings there are 291 distinct names, each
    // repeated many times.
    const char* stem = i % 3 == 0 ? "Probe" : i % 3 == 1 ? "probe" : "ÄPROBE";
    rows.push_back({"n" + std::to_string(i), stem + std::to_string(i % 97), i % 11 == 0 ? "IMPORT" : "FUNCTION",
                    "src/f" + std::to_string(i / 1000) + ".c", i % 50, i % 50});
  }
  const auto nodes = mcp::SnapshotNodes::build(rows);
  // "probe4" occurs in names of all three stems, "äprobe1" only in those of the third, and "robe9"
  // starts inside a name.
  for (const std::string lowered : {"probe4", "äprobe1", "robe9"}) {
    SCOPED_TRACE(lowered);
    std::vector<std::size_t> found;
    nodes->for_each_searchable_containing(lowered, [&](std::size_t node, std::string_view lowered_name) {
      EXPECT_EQ(lowered_name, base::to_lower_unicode(rows[node].name));
      found.push_back(node);
    });
    EXPECT_EQ(found, scan_searchable(rows, lowered));
  }
}

TEST(SnapshotNodes, KeepsEachRowsFieldsAndNeverMatchesAcrossTwoNames) {
  const std::vector<NodeRow> rows = {
      {"1", "ab", "FUNCTION", "src/a.py", 3, 9},
      {"2", "cd", "Method", "src/b.py", 0, 0},
      {"3", "ÄPFEL", "CLASS", "src/a.py", 12, 20},
  };
  const auto nodes = mcp::SnapshotNodes::build(rows);
  const mcp::KeptNode second = nodes->node(1);
  EXPECT_EQ(second.name, "cd");
  EXPECT_EQ(second.node_type, "Method");
  // The type is kept as written beside its lowered form, so neither may overwrite the other.
  EXPECT_EQ(second.lowered_type, "method");
  EXPECT_EQ(second.file_path, "src/b.py");
  EXPECT_EQ(nodes->node(2).start_line, 12);
  EXPECT_EQ(nodes->node(2).end_line, 20);

  // The names lie end to end in one buffer: "bc" spans two of them.
  EXPECT_EQ(nodes->first_containing("bc"), std::nullopt);
  std::vector<std::size_t> found;
  nodes->for_each_searchable_containing("bc", [&](std::size_t node, std::string_view) { found.push_back(node); });
  // "däp" would join the end of "cd" to the start of "äpfel", a span that can only arise among the
  // lowered names.
  nodes->for_each_searchable_containing("däp", [&](std::size_t node, std::string_view) { found.push_back(node); });
  EXPECT_TRUE(found.empty());
  nodes->for_each_searchable_containing("äp", [&](std::size_t node, std::string_view) { found.push_back(node); });
  // With braces the vector holds the single index 2; parentheses would make two zeros.
  EXPECT_EQ(found, std::vector<std::size_t>{2});
}

TEST(SnapshotNodes, AnEmptyListFindsNothing) {
  // The empty text matches any name at all, so only the absence of rows can make these lookups
  // come back empty.
  const auto nodes = mcp::SnapshotNodes::build({});
  EXPECT_EQ(nodes->first_named(""), std::nullopt);
  EXPECT_EQ(nodes->first_containing(""), std::nullopt);
  bool visited = false;
  nodes->for_each_searchable_containing("", [&](std::size_t, std::string_view) { visited = true; });
  EXPECT_FALSE(visited);
}

}  // namespace

namespace {

// Where a section's records start in a kept copy file.
std::size_t section_offset(const std::string& file, std::string_view tag) {
  // Sections follow the file's first eight bytes. Each holds an eight-byte tag size, an eight-byte
  // data size, the tag and then the data, both padded to eight bytes.
  std::size_t at = 8;
  // The outer remainder keeps sizes that are already multiples of eight: 13 becomes 16, and 16
  // stays 16.
  auto padded = [](std::uint64_t size) { return size + (8 - size % 8) % 8; };
  while (at + 16 <= file.size()) {
    std::uint64_t tag_size = 0;
    std::uint64_t data_size = 0;
    std::memcpy(&tag_size, file.data() + at, 8);
    std::memcpy(&data_size, file.data() + at + 8, 8);
    const std::string_view found(file.data() + at + 16, tag_size);
    at += 16 + padded(tag_size);
    // The position has already moved past the tag and its padding, so it is returned pointing at
    // the records. For "nodes.records", 13 letters long, that is 16 + 16 = 32 bytes after the
    // section's start.
    if (found == tag) return at;
    at += padded(data_size);
  }
  ADD_FAILURE() << "no section " << tag;
  return 0;
}

TEST(SnapshotNodes, ACopyWhoseIndexesPointOutsideTheListIsRefused) {
  testing_support::TempDir dir;
  const auto built = mcp::SnapshotNodes::build(tangled_rows());
  mcp::KeptCopyWriter writer;
  built->save(writer);
  const auto path = dir.path() / "copy";
  ASSERT_TRUE(writer.write(path, "stamp"));
  std::string whole;
  {
    std::ifstream in(path, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The first four bytes of each section: an index, a start or a type.
  for (std::string_view tag : {"nodes.records", "nodes.by_name", "nodes.definitions_by_name", "nodes.qualified",
                               "nodes.file_nodes", "nodes.file_starts", "nodes.lowered_nodes", "nodes.names.starts32"}) {
    SCOPED_TRACE(std::string(tag));
    // Each round starts from the intact bytes, so a refusal can be put down to the one section
    // damaged.
    std::string damaged = whole;
    const std::size_t at = section_offset(damaged, tag);
    // Four bytes of 0x7f read as 2139062143 in either byte order, signed or not, far beyond the 90
    // rows.
    std::memset(damaged.data() + at, 0x7f, 4);
    {
      // The inner block destroys the stream, which flushes and closes the file before the reader
      // opens it.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << damaged;
    }
    auto reader = mcp::KeptCopyReader::open(path, "stamp");
    // Opening must still succeed: the damage lies in the records, and it is load that has to
    // refuse them.
    ASSERT_TRUE(reader && *reader);
    EXPECT_FALSE(mcp::SnapshotNodes::load(**reader));
  }
}

}  // namespace
