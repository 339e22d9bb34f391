// The local memory store on a private HOME: file names, the line reader,
// private modes, rewrites, ids, the import marker, and two processes
// appending and rewriting one namespace at once.
#include "memory/local_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "memory/local_memory_import.h"
#include "memory/memory_home.h"

namespace {

using local_memory::LocalMemoryEntry;
using memory_testing::mode_of;

LocalMemoryEntry entry(std::string id, std::string text = "note") {
  return LocalMemoryEntry{std::move(id), std::move(text), {}, "2025-01-02T03:04:05+00:00", "p", {}, "", "", ""};
}

// The ids of the memories a reader shows for `name`, in file order.
std::vector<std::string> loaded_ids(const std::string& name) {
  std::vector<std::string> out;
  const auto loaded = local_memory::load_entries(name);
  EXPECT_TRUE(loaded) << loaded.error().message();
  if (loaded)
    for (const auto& e : *loaded) out.push_back(e.id);
  return out;
}

TEST(LocalMemoryNames, NamespaceToFileName) {
  memory_testing::MemoryHome home;
  struct Case {
    std::string name;
    std::string file;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"my project/v1.2", "my_project_v1_2.jsonl"},
      {"a_b", "a_b.jsonl"},
      {"a-b", "a-b.jsonl"},
      {"Über-Plan", "Über-Plan.jsonl"},
      {"../etc", "___etc.jsonl"},
      {"server__x", "server__x.jsonl"},
      {"", ""},
      {std::string(129, 'a'), ""},
      {std::string(128, 'a'), std::string(128, 'a') + ".jsonl"},
  };
  for (const auto& c : cases) {
    auto path = local_memory::namespace_path(c.name);
    if (c.file.empty()) {
      EXPECT_FALSE(path) << c.name;
      continue;
    }
    ASSERT_TRUE(path) << c.name << ": " << path.error().one_line();
    EXPECT_EQ(*path, home.memory_dir() / c.file);
  }
  EXPECT_EQ(local_memory::sanitize_namespace("日本 語"), "日本_語");
  EXPECT_EQ(mode_of(home.home.path() / ".cvn"), 0700u);
  EXPECT_EQ(mode_of(home.memory_dir()), 0700u);
}

TEST(LocalMemoryNames, AnOpenCvnFolderIsMadePrivate) {
  memory_testing::MemoryHome home;
  std::filesystem::create_directories(home.home.path() / ".cvn");
  std::filesystem::permissions(home.home.path() / ".cvn", std::filesystem::perms(0755));
  ASSERT_TRUE(local_memory::namespace_path("n"));
  EXPECT_EQ(mode_of(home.home.path() / ".cvn"), 0700u);  // tightened
  EXPECT_EQ(local_memory::namespace_path_text("n"), (home.memory_dir() / "n.jsonl").string());
  EXPECT_EQ(local_memory::namespace_path_text(""), "<unset>");
}

TEST(LocalMemoryLines, ReaderSkipsWhatIsNoEntry) {
  memory_testing::MemoryHome home;
  ASSERT_TRUE(local_memory::namespace_path("n"));
  std::ofstream(home.memory_dir() / "n.jsonl")
      << "\n   \n"
      << "{not json}\n"
      << R"({"id":"no_project","text":"t","tags":[],"created_at":"c"})" << "\n"
      << R"(["arr","t",["x"],"c","p"])" << "\r\n"
      << R"({"zzz":1,"project":"p","id":"extra","text":"t","tags":[],"created_at":"c"})" << "\n"
      << R"({"id":"nullvec","text":"t","tags":[],"created_at":"c","project":"p","embedding":null})" << "\n"
      << R"({"id":"full","text":"t","tags":["a"],"created_at":"c","project":"p","embedding":[0.5],)"
      << R"("embedding_model":"m","category":"todo","status":"open"})";
  auto loaded = local_memory::load_entries("n");
  ASSERT_TRUE(loaded) << loaded.error().one_line();
  std::vector<std::string> ids;
  for (const auto& e : *loaded) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"arr", "extra", "full"}));
  EXPECT_EQ((*loaded)[0].tags, std::vector<std::string>{"x"});
  EXPECT_TRUE((*loaded)[1].embedding.empty());
  EXPECT_EQ((*loaded)[2].embedding, std::vector<float>{0.5F});
  EXPECT_EQ((*loaded)[2].status, "open");

  EXPECT_TRUE(local_memory::load_entries("never_written")->empty());
  // A line that is not UTF-8 is no entry either; the file's other lines still read.
  std::ofstream(home.memory_dir() / "bad.jsonl")
      << "\xff\xfe\n" << R"({"id":"ok","text":"t","tags":[],"created_at":"c","project":"p"})" << "\n";
  auto bad = local_memory::load_entries("bad");
  ASSERT_TRUE(bad) << bad.error().one_line();
  ASSERT_EQ(bad->size(), 1u);
  EXPECT_EQ(bad->front().id, "ok");
}

TEST(LocalMemoryFiles, AppendRewriteAndModesArePrivate) {
  memory_testing::MemoryHome home;
  ASSERT_TRUE(local_memory::append_entry("n", entry("a")));
  auto with_nan = entry("b");
  with_nan.embedding = {1.0F, std::nanf("")};
  with_nan.embedding_model = "m";
  ASSERT_TRUE(local_memory::append_entry("n", with_nan));
  auto content = base::read_file(home.memory_dir() / "n.jsonl");
  EXPECT_EQ(*content,
            R"({"id":"a","text":"note","tags":[],"created_at":"2025-01-02T03:04:05+00:00","project":"p","embedding":[],)"
            R"("embedding_model":"","category":"","status":""})"
            "\n"
            R"({"id":"b","text":"note","tags":[],"created_at":"2025-01-02T03:04:05+00:00","project":"p","embedding":[],)"
            R"("embedding_model":"","category":"","status":""})"
            "\n");
  EXPECT_EQ(mode_of(home.memory_dir() / "n.jsonl"), 0600u);
  EXPECT_EQ(mode_of(home.memory_dir() / "n.lock"), 0600u);

  ASSERT_TRUE(local_memory::modify_entries("n", [](std::vector<LocalMemoryEntry>& entries) -> base::Result<bool> {
    entries.erase(entries.begin());
    return true;
  }));
  EXPECT_EQ(local_memory::load_entries("n")->size(), 1u);
  ASSERT_TRUE(local_memory::modify_entries("n", [](std::vector<LocalMemoryEntry>& entries) -> base::Result<bool> {
    entries.clear();
    return true;
  }));
  EXPECT_EQ(*base::read_file(home.memory_dir() / "n.jsonl"), "");
  EXPECT_EQ(mode_of(home.memory_dir() / "n.jsonl"), 0600u);
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(home.memory_dir()))
    names.insert(item.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"n.jsonl", "n.lock"}));

  // A lock of another namespace does not let a rewrite through.
  auto other = local_memory::lock_namespace("other");
  ASSERT_TRUE(other);
  EXPECT_FALSE(local_memory::rewrite_entries(*other, "n", {}));
}

// A namespace lock held past the wait (a holder stopped while it held it)
// is an error naming the store and the lock, instead of a wait the served
// tool gives up on while its write is still to come.
TEST(LocalMemoryFiles, ALockHeldTooLongIsAnErrorNotAWaitWithoutEnd) {
  memory_testing::MemoryHome home;
  ASSERT_TRUE(local_memory::append_entry("n", entry("a")));
  const int holder = ::open((home.memory_dir() / "n.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  auto refused = local_memory::lock_namespace("n", std::chrono::milliseconds(100));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().one_line(), "the memory store n is locked: " + (home.memory_dir() / "n.lock").string() +
                                            " is held by another process, which kept it for more than 100 ms");
  ::close(holder);
  EXPECT_TRUE(local_memory::lock_namespace("n", std::chrono::milliseconds(100)));
}

// A writer stopped inside its line (a crash, a full disk) leaves the file
// without its last line feed: the next memory still stands on a line of
// its own, and a rewrite (a delete) keeps the broken line rather than
// dropping it with what a reader cannot show. A stop inside a multi-byte
// character leaves a line that is not UTF-8; it must not make the whole
// file unreadable.
TEST(LocalMemoryFiles, ABrokenLastLineLosesNoMemoryToTheNextAppendOrRewrite) {
  const std::vector<std::string> broken_lines = {
      R"({"id":"half","text":"cut o)",
      "{\"id\":\"half\",\"text\":\"cut inside \xe2\x80",
  };
  for (const std::string& broken : broken_lines) {
    SCOPED_TRACE(broken);
    memory_testing::MemoryHome home;
    ASSERT_TRUE(local_memory::append_entry("n", entry("a")));
    {
      std::ofstream out(home.memory_dir() / "n.jsonl", std::ios::app);
      out << broken;
    }
    ASSERT_TRUE(local_memory::append_entry("n", entry("b", "after the break")));
    ASSERT_TRUE(local_memory::append_entry("n", entry("c")));
    auto ids = [] { return loaded_ids("n"); };
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c"}));

    ASSERT_TRUE(local_memory::modify_entries("n", [](std::vector<LocalMemoryEntry>& entries) -> base::Result<bool> {
      entries.erase(entries.begin());
      return true;
    }));
    EXPECT_EQ(ids(), (std::vector<std::string>{"b", "c"}));
    const std::string content = *base::read_file(home.memory_dir() / "n.jsonl");
    EXPECT_NE(content.find("\n" + broken + "\n"), std::string::npos) << content;
  }
}

// A file saved by an editor as "UTF-8 with BOM" (and with its line ends
// turned to CRLF) still shows its first memory, and a rewrite keeps that
// memory once: not a second time as a line no reader shows.
TEST(LocalMemoryFiles, AByteOrderMarkHidesNoMemory) {
  memory_testing::MemoryHome home;
  ASSERT_TRUE(local_memory::append_entry("n", entry("a", "first")));
  ASSERT_TRUE(local_memory::append_entry("n", entry("b")));
  const auto file = home.memory_dir() / "n.jsonl";
  std::string edited = "\xEF\xBB\xBF";
  const std::string written = *base::read_file(file);
  for (std::string_view line : base::split_lines(written)) edited += std::string(line) + "\r\n";
  ASSERT_TRUE(base::write_file_atomically(file, edited, {.mode = std::filesystem::perms(0600)}));
  auto ids = [] { return loaded_ids("n"); };
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(local_memory::modify_entries("n", [](std::vector<LocalMemoryEntry>& entries) -> base::Result<bool> {
    entries.pop_back();
    return true;
  }));
  EXPECT_EQ(ids(), (std::vector<std::string>{"a"}));
  const std::string content = *base::read_file(file);
  EXPECT_EQ(content.find("\"id\":\"a\""), content.rfind("\"id\":\"a\"")) << content;
}

TEST(LocalMemoryFiles, IdsAndTheImportMarker) {
  memory_testing::MemoryHome home;
  std::string a = local_memory::new_memory_id();
  std::string b = local_memory::new_memory_id();
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::regex_match(a, std::regex("mem_[1-9][0-9]*_[0-9a-f]{8}"))) << a;
  EXPECT_TRUE(std::regex_match(local_memory::now_rfc3339(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00)")));

  EXPECT_FALSE(local_memory::is_graph_imported("n"));
  ASSERT_TRUE(local_memory::mark_graph_imported("n"));
  EXPECT_TRUE(local_memory::is_graph_imported("n"));
  EXPECT_EQ(mode_of(home.memory_dir() / "n.graph_imported"), 0600u);
  EXPECT_FALSE(local_memory::is_graph_imported(""));
}

TEST(LocalMemoryFiles, ImportCopiesOnceWithProvenance) {
  memory_testing::MemoryHome home;
  auto source = entry("orig1", "first");
  source.tags = {"x", "imported"};
  source.embedding = {0.25F};
  source.category = "todo";
  std::vector<LocalMemoryEntry> picked = {source, entry("orig2", "second")};
  auto counts = local_memory::import_entries("src", "dst", picked);
  ASSERT_TRUE(counts) << counts.error().one_line();
  EXPECT_EQ(*counts, (local_memory::ImportCounts{2, 0}));
  auto again = local_memory::import_entries("src", "dst", picked);
  EXPECT_EQ(*again, (local_memory::ImportCounts{0, 2}));
  auto copies = *local_memory::load_entries("dst");
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_NE(copies[0].id, "orig1");
  EXPECT_EQ(copies[0].project, "dst");
  EXPECT_EQ(copies[0].created_at, source.created_at);
  EXPECT_EQ(copies[0].embedding, source.embedding);
  EXPECT_EQ(copies[0].tags, (std::vector<std::string>{"x", "imported", "from:src", "src-id:orig1"}));
  EXPECT_EQ(local_memory::existing_source_ids("dst"), (std::set<std::string>{"orig1", "orig2"}));
}

// Two processes share one namespace: one appends, the other loads and
// rewrites (dropping its own marker lines) in a loop. Without the lock an
// append landing between a load and its rename is lost.
TEST(LocalMemoryConcurrency, AppendsSurviveConcurrentRewrites) {
  memory_testing::MemoryHome home;
  constexpr int kRounds = 150;
  ASSERT_TRUE(local_memory::namespace_path("shared"));
  auto run_child = [&](bool appender) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    for (int i = 0; i < kRounds; ++i) {
      if (appender) {
        if (!local_memory::append_entry("shared", entry("keep_" + std::to_string(i)))) ::_exit(2);
      } else {
        auto ok = local_memory::modify_entries("shared", [&](std::vector<LocalMemoryEntry>& entries) -> base::Result<bool> {
          std::erase_if(entries, [](const LocalMemoryEntry& e) { return e.id.starts_with("drop_"); });
          entries.push_back(entry("drop_" + std::to_string(i)));
          return true;
        });
        if (!ok) ::_exit(3);
      }
    }
    ::_exit(0);
  };
  pid_t appender = run_child(true);
  pid_t rewriter = run_child(false);
  for (pid_t pid : {appender, rewriter}) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto content = base::read_file(home.memory_dir() / "shared.jsonl");
  std::set<std::string> kept;
  for (auto line : base::split_lines(*content)) {
    auto read = records::from_text<LocalMemoryEntry>(line);
    ASSERT_TRUE(read) << "torn line: " << line;
    if (read->id.starts_with("keep_")) kept.insert(read->id);
  }
  EXPECT_EQ(kept.size(), static_cast<size_t>(kRounds));
}

}  // namespace
