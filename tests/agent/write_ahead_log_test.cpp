// Opening the orchestrator's log: the folder and the file made, the highest
// valid sequence found, nothing already in the file lost or changed, the
// system's own text when the folder cannot be made, and the flush.
#include "agent/write_ahead_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "agent/orchestrator.h"
#include "base/atomic_file.h"
#include "base/text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Opens the log over folders and files prepared in different states and checks the sequence it
// starts from, the bytes left on disk and the error texts. Each test has its own temporary folder
// and builds file content from complete entry lines, which it then joins, cuts or spoils. Two
// tests go through the orchestrator to see how it passes on a failed open and what it does with
// logging off. The last one opens the log repeatedly while threads append to the same file with
// plain system calls.
std::string entry_line(std::uint64_t sequence) {
  return fmt::format(
      R"({{"sequence":{},"timestamp":[1,0,1],"operation":{{"TaskRelease":{{"task_id":"t","agent_id":"a"}}}},"checksum":0}})",
      sequence);
}

// Returns the result unopened, so a test can look at the error as well as the log. Each call
// brings its own clock, so two opens share only the file.
auto open_log(const fs::path& dir) { return agent::WriteAheadLog::open(dir, std::make_shared<agent::HybridLogicalClock>()); }

TEST(WriteAheadLog, MissingFolderAndFileAreMadeEmpty) {
  testing_support::TempDir dir;
  // Two folder levels are missing, so making only the last one would not be enough.
  auto log = open_log(dir.path() / "a" / "b");
  ASSERT_TRUE(log) << log.error();
  EXPECT_EQ((*log)->sequence(), 0u);
  EXPECT_EQ((*log)->path(), dir.path() / "a" / "b" / "tasks.wal");
  EXPECT_TRUE(fs::is_regular_file((*log)->path()));
  EXPECT_EQ(fs::file_size((*log)->path()), 0u);
}

TEST(WriteAheadLog, HighestValidSequenceWinsAndNothingIsLost) {
  testing_support::TempDir dir;
  // Out of order, CRLF, an invalid line, a line that is not UTF-8 and a torn
  // last line (a writer that crashed mid-line).
  const std::string content = entry_line(3) + "\n" + entry_line(9) + "\r\n" + "not json\n" + "\xff" + entry_line(50) +
                              "\n\n" + entry_line(5) + "\n" + entry_line(77).substr(0, 40);
  dir.write("wal/tasks.wal", content);
  auto log = open_log(dir.path() / "wal");
  ASSERT_TRUE(log) << log.error();
  // Valid are 3, 9 and 5, so the highest wins rather than the last. 50 stands behind a bad byte
  // and 77 is cut after 40 characters; counting either would give a larger number.
  EXPECT_EQ((*log)->sequence(), 9u);
  EXPECT_EQ(base::read_file(dir.path() / "wal" / "tasks.wal").value(), content);  // never truncated
}

TEST(WriteAheadLog, WhollyInvalidFileGivesZero) {
  testing_support::TempDir dir;
  // None of the three lines is an entry: the second is valid JSON but lacks fields, and the third
  // holds two entries without a line feed between them, so neither 8 nor 9 counts.
  dir.write("w/tasks.wal", "garbage\n{\"sequence\":4}\n" + entry_line(8) + entry_line(9) + "\n");
  auto log = open_log(dir.path() / "w");
  ASSERT_TRUE(log);
  EXPECT_EQ((*log)->sequence(), 0u);
}

TEST(WriteAheadLog, LongLinesAcrossTheReadBuffer) {
  testing_support::TempDir dir;
  // The id alone is 20000 bytes and the larger sequence stands in the long line. If that line were
  // parsed in pieces, none would read and the result would be 4 instead of 12.
  std::string big_id(20000, 'x');
  std::string line = fmt::format(
      R"({{"sequence":12,"timestamp":[1,0,1],"operation":{{"TaskRelease":{{"task_id":"{}","agent_id":"a"}}}},"checksum":0}})",
      big_id);
  dir.write("w/tasks.wal", line + "\n" + entry_line(4) + "\n");
  auto log = open_log(dir.path() / "w");
  ASSERT_TRUE(log);
  EXPECT_EQ((*log)->sequence(), 12u);
}

TEST(WriteAheadLog, FolderBelowARegularFileFailsWithTheSystemText) {
  testing_support::TempDir dir;
  dir.write("plain", "x");
  // A folder cannot be made below a regular file. Linux reports this as ENOTDIR, number 20, and
  // the text must come through unchanged.
  auto log = open_log(dir.path() / "plain" / "wal");
  ASSERT_FALSE(log);
  EXPECT_EQ(log.error(), "Not a directory (os error 20)");
}

TEST(WriteAheadLog, OrchestratorReportsWalError) {
  testing_support::TempDir dir;
  dir.write("plain", "x");
  auto made = agent::Orchestrator::create({.wal_dir = dir.path() / "plain" / "wal"});
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().kind, agent::OrchestratorError::Kind::WALError);
  EXPECT_EQ(made.error().display(), "WAL error: Not a directory (os error 20)");
  // The raw string needs the delimiter `x` because the text itself contains `)"`, which would end
  // a plain raw string early.
  EXPECT_EQ(made.error().debug(), R"x(WALError("Not a directory (os error 20)"))x");
}

TEST(WriteAheadLog, DisabledLogTouchesNothing) {
  testing_support::TempDir dir;
  // The folder does not exist beforehand, so even creating it without writing a log would be
  // noticed below.
  auto made = agent::Orchestrator::create({.wal_dir = dir.path() / "never", .wal_enabled = false});
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)->wal(), nullptr);
  EXPECT_FALSE(fs::exists(dir.path() / "never"));
}

TEST(WriteAheadLog, SyncFlushesAndSucceedsOnceClosed) {
  testing_support::TempDir dir;
  auto log = open_log(dir.path());
  ASSERT_TRUE(log);
  EXPECT_TRUE((*log)->sync());
  (*log)->close();
  // After `close` a flush still reports success, so callers need not track whether the log is
  // open.
  EXPECT_TRUE((*log)->sync());
}

TEST(WriteAheadLog, LinesOtherWritersAppendWhileOpenAreKept) {
  // Writers appending whole lines at once, while the log is opened over and
  // over: every line survives, none is torn.
  testing_support::TempDir dir;
  // The path is spelled out because a writer may create the file before the log is first opened.
  const fs::path path = dir.path() / "tasks.wal";
  constexpr int kWriters = 4, kLines = 200;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      // O_APPEND makes the system place each write at the current end of the file, so writers with
      // separate descriptors do not overwrite each other. That is also why a line goes out in one
      // `write`, line feed included.
      int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      for (int i = 1; i <= kLines; ++i) {
        // Gives every line its own number: writer 0 takes 1 to 200, writer 3 takes 601 to 800. The
        // highest is therefore also the number of lines, 4 * 200 = 800.
        std::string line = entry_line(static_cast<std::uint64_t>(w * kLines + i)) + "\n";
        ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      }
      ::close(fd);
    });
  }
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(open_log(dir.path()));
  // All writers must be done before the last open, or its sequence could be below 800.
  for (auto& writer : writers) writer.join();
  auto log = open_log(dir.path());
  ASSERT_TRUE(log);
  EXPECT_EQ((*log)->sequence(), static_cast<std::uint64_t>(kWriters * kLines));
  std::string text = base::read_file(path).value();
  int valid = 0;
  // Each readable line adds one. Two lines run together or one cut short would not read, so the
  // count would miss 800 even if the highest sequence were right.
  for (auto line : base::split_lines(text)) valid += agent::read_wal_entry(line).has_value();
  EXPECT_EQ(valid, kWriters * kLines);
}

}  // namespace
