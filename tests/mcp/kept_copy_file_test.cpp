// The kept copy file: what a reader takes back, and which files it refuses
// or passes over as not a copy of this graph.
#include "mcp/kept_copy_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sys/wait.h>
#include <unistd.h>

#include "support/ended_process.h"
#include "support/temp_dir.h"

namespace {

// Two 4-byte fields and one 8-byte field make 16 bytes with no gaps between them, so the 12 bytes
// stored under "odd" cannot be read as whole records.
struct Record {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::int64_t c = 0;
};

std::filesystem::path write_sample(const std::filesystem::path& folder, std::string_view stamp) {
  static const std::vector<Record> records = {{1, 2, -3}, {4, 5, 6}};
  static const std::vector<std::uint32_t> odd = {7, 8, 9};  // 12 bytes: padded
  mcp::KeptCopyWriter writer;
  writer.add<Record>("records", records);
  writer.add<std::uint32_t>("odd", odd);
  writer.add_text("text", "a\nb");
  writer.add_number("count", 42);
  const auto path = folder / "copy";
  // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
  // returns a path.
  EXPECT_TRUE(writer.write(path, stamp));
  return path;
}

TEST(KeptCopyFile, ReadsBackWhatWasWrittenForItsStamp) {
  testing_support::TempDir dir;
  const auto path = write_sample(dir.path(), "stamp-1");
  auto reader = mcp::KeptCopyReader::open(path, "stamp-1");
  // Opening has three outcomes: an error, a good result holding null when there is no copy for
  // this stamp, and a usable reader. Both layers must be checked before the reader is used.
  ASSERT_TRUE(reader && *reader) << (reader ? "" : reader.error().message());
  auto records = (*reader)->array<Record>("records");
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].c, -3);
  EXPECT_EQ((*records)[1].b, 5u);
  auto odd = (*reader)->array<std::uint32_t>("odd");
  ASSERT_TRUE(odd);
  EXPECT_EQ(std::vector<std::uint32_t>(odd->begin(), odd->end()), (std::vector<std::uint32_t>{7, 8, 9}));
  EXPECT_EQ(*(*reader)->text("text"), "a\nb");
  EXPECT_EQ(*(*reader)->number("count"), 42u);
  EXPECT_FALSE((*reader)->text("missing"));
  // An entry is not handed out as another kind: the name exists, but it was stored as text.
  EXPECT_FALSE((*reader)->number("text"));
  // Three records of 4 bytes are no whole 8-byte records.
  EXPECT_FALSE((*reader)->array<Record>("odd"));

  // An array outlives its reader: it keeps the mapping.
  auto kept = std::move(*odd);
  // This destroys the reader inside the result, so the read below works only if the moved array
  // holds the mapping itself.
  reader->reset();
  EXPECT_EQ(kept[2], 9u);
}

TEST(KeptCopyFile, AnotherStampOrNoFileIsNoCopyAndADamagedFileAnError) {
  testing_support::TempDir dir;
  auto none = mcp::KeptCopyReader::open(dir.path() / "absent", "s");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, nullptr);

  const auto path = write_sample(dir.path(), "stamp-1");
  auto other = mcp::KeptCopyReader::open(path, "stamp-2");
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, nullptr);

  // The intact bytes are kept in memory because each round below overwrites the same file.
  std::string whole;
  {
    std::ifstream in(path, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::vector<std::pair<std::string, std::string>> damaged = {
      {"cut short", whole.substr(0, whole.size() - 9)},
      {"cut inside the magic", whole.substr(0, 4)},
      {"bytes after the end", whole + std::string(8, '\0')},
      {"not a copy at all", "#!/bin/sh\necho hello\n"},
  };
  for (const auto& [label, bytes] : damaged) {
    {
      // Truncation removes the bytes of the previous round, and the inner scope closes the stream
      // so that everything is on file before it is opened again.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    // The stamp is the one the sample was written with, so a refusal comes from the damaged bytes
    // and not from a stamp mismatch.
    auto opened = mcp::KeptCopyReader::open(path, "stamp-1");
    EXPECT_FALSE(opened) << label;
  }
}

// Only the file name is searched, so a ".tmp." in the folder's own path does not count.
std::vector<std::string> temp_siblings(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().find(".tmp.") != std::string::npos)
      names.push_back(entry.path().filename().string());
  return names;
}

// A large copy is being written when the process starts to end: once the
// gate is closed no temporary sibling remains, and the file is either
// whole or absent; a write after the close does not start.
TEST(KeptCopyFile, AClosedGateStopsTheWriteUnderWayAndLeavesNoTemporaryFile) {
  testing_support::TempDir dir;
  // 96 << 20 is 100,663,296 bytes, enough to make it likely that the write is still running when
  // the gate closes.
  const std::vector<char> large(std::size_t{96} << 20, 'x');
  mcp::KeptCopyWriter writer;
  writer.add<char>("large", large);
  mcp::KeptCopyWrites gate;
  const auto path = dir.path() / "copy";
  // The task borrows the writer, path and gate by reference. They are declared before the future,
  // whose destructor waits for the task, so they outlive it even if the test leaves early.
  auto written = std::async(std::launch::async, [&] { return writer.write(path, "s", gate); });
  // Wait until the temporary file shows up; the second condition ends the loop if the write
  // finishes before it was ever seen.
  while (temp_siblings(dir.path()).empty() && written.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    std::this_thread::yield();
  EXPECT_TRUE(gate.close(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
  EXPECT_EQ(temp_siblings(dir.path()), std::vector<std::string>{});
  // Timing decides whether the write finished or was stopped, so both ends are accepted, each with
  // its own check: a full array, or the ending message and no file.
  const base::Status status = written.get();
  if (status) {
    auto reader = mcp::KeptCopyReader::open(path, "s");
    ASSERT_TRUE(reader && *reader);
    EXPECT_EQ((*reader)->array<char>("large")->size(), large.size());
  } else {
    EXPECT_NE(status.error().message().find("the process is ending"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path));
  }

  // The gate stays closed, so the same writer and path are refused from now on.
  EXPECT_FALSE(writer.write(path, "s", gate));
  EXPECT_EQ(temp_siblings(dir.path()), std::vector<std::string>{});
}

// Only the siblings of the named file whose writer no longer runs are
// removed: a live writer's (this process's, its parent's) and other files
// stay.
TEST(KeptCopyFile, StaleTemporarySiblingsOfEndedWritersAreRemoved) {
  testing_support::TempDir dir;
  const std::string dead = std::to_string(testing_support::ended_process_id());
  // The flag tells whether the file must remain. A name is removable only if it is the given file
  // name, ".tmp.", the id of an ended process, a dot and a number; the one that stops after the
  // process id stays.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"navigation.copy.tmp." + dead + ".0", false},
      {"navigation.copy.tmp." + dead + ".17", false},
      {"navigation.copy.tmp." + std::to_string(::getpid()) + ".3", true},
      {"navigation.copy.tmp." + std::to_string(::getppid()) + ".0", true},
      {"navigation.copy", true},
      {"navigation.copy.tmp.notapid.0", true},
      {"navigation.copy.tmp." + dead, true},
      {"other.copy.tmp." + dead + ".0", true},
  };
  for (const auto& [name, kept] : cases) dir.write(name, "bytes");
  mcp::remove_stale_kept_copy_temps(dir.path() / "navigation.copy");
  for (const auto& [name, kept] : cases) EXPECT_EQ(std::filesystem::exists(dir.path() / name), kept) << name;
}

TEST(FlatArray, AMovedArrayStillReadsItsRecords) {
  mcp::FlatArray<int> owned(std::vector<int>{1, 2, 3});
  mcp::FlatArray<int> moved = std::move(owned);
  EXPECT_EQ(moved.size(), 3u);
  EXPECT_EQ(moved[2], 3);
  // Reading the source after the move is deliberate: it must report empty and not still refer to
  // records it has given away.
  EXPECT_TRUE(owned.empty());
}

}  // namespace
