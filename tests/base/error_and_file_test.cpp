#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/text.h"
#include "support/temp_dir.h"

namespace {

TEST(Error, ContextPushesTheMessageIntoTheCauses) {
  base::Error inner("disk full");
  base::Error outer = inner.context("writing state").context("saving plan");
  EXPECT_EQ(outer.message(), "saving plan");
  EXPECT_EQ(outer.causes(), (std::vector<std::string>{"writing state", "disk full"}));
  EXPECT_EQ(outer.one_line(), "saving plan: writing state: disk full");
}

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporaryFile) {
  testing_support::TempDir dir;
  auto target = dir.path() / "sub" / "state.json";
  ASSERT_TRUE(base::write_file_atomically(target, "one"));
  ASSERT_TRUE(base::write_file_atomically(target, "two"));
  EXPECT_EQ(*base::read_file(target), "two");
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(target.parent_path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(AtomicFile, PartsAreWrittenInOrderAsOneFile) {
  testing_support::TempDir dir;
  auto target = dir.path() / "doc.json";
  const std::string_view parts[] = {"{\n", "", "  \"a\": 1", "\n}"};
  ASSERT_TRUE(base::write_file_atomically(target, parts));
  EXPECT_EQ(*base::read_file(target), "{\n  \"a\": 1\n}");
}

// A folder, or a file whose read fails, is an error naming the path, never
// empty text; a file larger than one read comes back whole.
TEST(ReadFile, ReadsWholeFilesAndFailsWhereAReadFails) {
  testing_support::TempDir dir;
  std::string big(200000, 'x');
  big[123456] = '\0';
  dir.write("big", big);
  EXPECT_EQ(*base::read_file(dir.path() / "big"), big);
  dir.write("empty", "");
  EXPECT_EQ(*base::read_file(dir.path() / "empty"), "");
  const struct {
    std::filesystem::path path;
    std::string reason;
  } failing[] = {{dir.path(), "Is a directory"}, {dir.path() / "missing", "No such file or directory"}};
  for (const auto& c : failing) {
    auto read = base::read_file(c.path);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error().message(), "reading " + c.path.string() + ": " + c.reason);
  }
}

TEST(AtomicFile, ExplicitModeIsAppliedAndFailureKeepsTheOldFile) {
  testing_support::TempDir dir;
  auto target = dir.path() / "secret";
  ASSERT_TRUE(base::write_file_atomically(target, "key", {.mode = std::filesystem::perms(0600)}));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A target whose folder cannot be created fails without touching anything.
  dir.write("blocker", "file");
  auto blocked = base::write_file_atomically(dir.path() / "blocker" / "x", "y");
  EXPECT_FALSE(blocked);
  EXPECT_EQ(*base::read_file(dir.path() / "blocker"), "file");
}

TEST(AtomicFile, AWriterDroppedBeforeItsCommitLeavesTheOldFileAndNoSibling) {
  testing_support::TempDir dir;
  auto target = dir.path() / "export.json";
  ASSERT_TRUE(base::write_file_atomically(target, "old"));
  auto entries = [&] {
    std::size_t count = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++count;
    return count;
  };
  {
    auto writer = base::AtomicFileWriter::open(target);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->append("half of a "));
    EXPECT_EQ(entries(), 2u);  // the sibling exists while it is written
  }
  EXPECT_EQ(*base::read_file(target), "old");
  EXPECT_EQ(entries(), 1u);

  auto writer = base::AtomicFileWriter::open(target);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->append("new "));
  ASSERT_TRUE(writer->append("text"));
  ASSERT_TRUE(writer->commit());
  EXPECT_EQ(*base::read_file(target), "new text");
  EXPECT_EQ(entries(), 1u);
  EXPECT_FALSE(writer->append("more"));  // closed once committed
  EXPECT_FALSE(writer->commit());
}

// A large write whose pages leave the cache as it goes (an export) holds
// every byte written, in order, past several flush steps.
TEST(AtomicFile, AWriteThatDropsItsPagesKeepsEveryByte) {
  testing_support::TempDir dir;
  const auto target = dir.path() / "export.json";
  auto writer = base::AtomicFileWriter::open(target, {.drop_written_pages = true});
  ASSERT_TRUE(writer);
  std::string expected;
  std::string piece(std::size_t{1} << 20, ' ');
  for (int step = 0; step < 100; ++step) {
    for (std::size_t at = 0; at < piece.size(); at += 4096) piece[at] = static_cast<char>('a' + (step + at) % 26);
    ASSERT_TRUE(writer->append(piece));
    expected += piece;
  }
  ASSERT_TRUE(writer->commit());
  EXPECT_TRUE(*base::read_file(target) == expected);
}

// A long write that a stop signal ends (Ctrl-C during an export) leaves
// neither its temporary sibling nor a changed target, and the process still
// ends by that signal; a write committed before the signal stays. Each case
// runs in a child that writes, says so on a pipe and waits for the signal.
TEST(AtomicFile, AStopSignalDuringAWriteRemovesTheSiblingAndStillEndsTheProcess) {
  for (const bool committed : {false, true}) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      testing_support::TempDir dir;
      const auto target = dir.path() / "export.json";
      ASSERT_TRUE(base::write_file_atomically(target, "old"));
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        auto writer = base::AtomicFileWriter::open(target, {.removed_when_stopped = true});
        if (!writer || !writer->append("half of a document")) ::_exit(2);
        if (committed && !writer->commit()) ::_exit(3);
        if (::write(ready[1], "w", 1) != 1) ::_exit(4);
        for (;;) ::pause();
      }
      ::close(ready[1]);
      char byte = 0;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child could not write";
      ::close(ready[0]);
      ASSERT_EQ(::kill(child, signal), 0);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
      std::vector<std::string> names;
      for (auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
      EXPECT_EQ(names, std::vector<std::string>{"export.json"}) << "signal " << signal;
      EXPECT_EQ(*base::read_file(target), committed ? "half of a document" : "old");
    }
  }
}

// A write the file system refuses part way (here the file size limit,
// as a full disk would) fails, and leaves neither the sibling nor a changed
// target; run in a child, whose limit ends with it.
// Runs `body` in a child whose files may not grow past 4096 bytes (as a
// full disk would stop them), the limit ending with the child; the child's
// exit status, or -1 when it did not exit.
int exit_status_under_size_limit(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit {4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(AtomicFile, AWriteRefusedPartWayLeavesTheOldFileAndNoSibling) {
  testing_support::TempDir dir;
  const auto target = dir.path() / "export.json";
  ASSERT_TRUE(base::write_file_atomically(target, "old"));
  EXPECT_EQ(exit_status_under_size_limit([&] {
              auto writer = base::AtomicFileWriter::open(target, {.removed_when_stopped = true});
              if (!writer || !writer->append(std::string(3000, 'x'))) return 3;
              if (writer->append(std::string(3000, 'y'))) return 4;  // past the limit: must fail
              if (writer->commit()) return 5;                          // and stay failed
              return 0;
            }),
            0);
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"export.json"});
  EXPECT_EQ(*base::read_file(target), "old");
}

// A log whose last line was cut short gets its next record on a line of
// its own; an intact or empty log is only appended to.
TEST(AtomicFile, ALogLineAppendedAfterACutLineStartsALineOfItsOwn) {
  testing_support::TempDir dir;
  const auto log = dir.path() / "log.jsonl";
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {{"", "{\"b\":2}\n"},
                        {"{\"a\":1}\n", "{\"a\":1}\n{\"b\":2}\n"},
                        {"{\"a\":1}\n{\"cut", "{\"a\":1}\n{\"cut\n{\"b\":2}\n"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(base::write_file_atomically(log, c.before));
    int fd = ::open(log.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(base::append_log_line(fd, "{\"b\":2}\n"));
    ::close(fd);
    EXPECT_EQ(*base::read_file(log), c.after) << c.before;
  }
}

// A record the file system refuses part way (the size limit here, as a
// full disk would) fails and takes its written part back: the log keeps
// its whole lines and no broken one. Run in a child, whose limit ends with
// it.
TEST(AtomicFile, ALogLineRefusedPartWayLeavesNoBrokenLine) {
  testing_support::TempDir dir;
  const auto log = dir.path() / "log.jsonl";
  const std::string kept = std::string(4000, 'a') + "\n";
  ASSERT_TRUE(base::write_file_atomically(log, kept));
  EXPECT_EQ(exit_status_under_size_limit([&] {
              int fd = ::open(log.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
              if (fd < 0) return 3;
              if (base::append_log_line(fd, std::string(200, 'b') + "\n")) return 4;  // past the limit: must fail
              return 0;
            }),
            0);
  EXPECT_EQ(*base::read_file(log), kept);
}

TEST(Text, Utf8ValidationAndLossyDecoding) {
  EXPECT_TRUE(base::is_valid_utf8("plain ✓ é"));
  EXPECT_FALSE(base::is_valid_utf8("\xff"));
  EXPECT_FALSE(base::is_valid_utf8("\xc3"));          // truncated
  EXPECT_FALSE(base::is_valid_utf8("\xc0\xaf"));      // overlong
  EXPECT_FALSE(base::is_valid_utf8("\xed\xa0\x80"));  // surrogate
  EXPECT_EQ(base::lossy_utf8("a\xffz"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(base::trim("  x y \n"), "x y");
}

}  // namespace
