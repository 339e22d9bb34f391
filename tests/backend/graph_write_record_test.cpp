// The record a watching process keeps of its graph writes, and what a
// server in another process can take from it: the moves it has not seen,
// only when the record is of the same writer and still holds all of them.
#include "backend/graph_write_record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "base/atomic_file.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace {

using Files = std::set<std::string>;

backend::GenerationMove node_move(std::uint64_t generation, std::optional<Files> files) {
  return {.generation = generation, .nodes = true, .files = std::move(files)};
}

// Generations 10..13: a file, relinked callers, any nodes, other relations.
backend::GraphWriteRecord sample() {
  return {.writer = "w1",
          .generation = 13,
          .reach = 9,
          .stamp = "store code_node=a code_edge=b",
          .moves = {node_move(10, Files{"./a.c", ""}),
                    {.generation = 11, .callers = Files{"id1"}},
                    node_move(12, std::nullopt),
                    {.generation = 13, .callers = Files{}, .other_relations = true}}};
}

std::vector<std::uint64_t> generations(const std::vector<backend::GenerationMove>& moves) {
  std::vector<std::uint64_t> out;
  for (const auto& move : moves) out.push_back(move.generation);
  return out;
}

TEST(GraphWriteRecord, ReadBackAsWrittenAndBrokenFilesAreErrors) {
  testing_support::TempDir dir;
  const auto path = dir.path() / "graph_writes.json";
  EXPECT_EQ(backend::read_graph_write_record(path).value(), std::nullopt) << "a missing record is no record";

  base::write_file_atomically(path, backend::graph_write_record_text(sample())).value();
  const auto read = backend::read_graph_write_record(path).value();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->writer, "w1");
  EXPECT_EQ(read->stamp, "store code_node=a code_edge=b");
  ASSERT_EQ(generations(read->moves), (std::vector<std::uint64_t>{10, 11, 12, 13}));
  EXPECT_EQ(read->moves[0].files, (Files{"", "./a.c"}));
  EXPECT_FALSE(read->moves[1].nodes);
  EXPECT_EQ(read->moves[1].callers, Files{"id1"});
  EXPECT_EQ(read->moves[2].files, std::nullopt) << "a move naming nothing stays unnamed";
  EXPECT_TRUE(read->moves[3].other_relations);

  for (const char* broken : {"", "{\"writer\": \"w1\"", "[1]", "{\"writer\": 3, \"generation\": 1}",
                             "{\"writer\":\"w\",\"generation\":1,\"reach\":0,\"stamp\":\"s\",\"moves\":[{}]}"}) {
    SCOPED_TRACE(broken);
    base::write_file_atomically(path, broken).value();
    EXPECT_FALSE(backend::read_graph_write_record(path));
  }
}

TEST(GraphWriteRecord, MovesAfterWhatWasSeenOnlyWhenTheRecordHoldsThemAll) {
  struct Case {
    const char* what;
    std::string writer;
    std::uint64_t seen;
    std::optional<std::vector<std::uint64_t>> expected;
  };
  const std::vector<Case> cases = {
      {"seen at the reach", "w1", 9, std::vector<std::uint64_t>{10, 11, 12, 13}},
      {"seen in the middle", "w1", 11, std::vector<std::uint64_t>{12, 13}},
      {"seen the newest", "w1", 13, std::vector<std::uint64_t>{}},
      {"seen before the reach: moves were dropped", "w1", 8, std::nullopt},
      {"seen past the newest: another run of the writer", "w1", 14, std::nullopt},
      {"another writer", "w2", 11, std::nullopt},
      {"no writer seen yet", "", 11, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto moves = backend::moves_after(sample(), c.writer, c.seen);
    ASSERT_EQ(moves.has_value(), c.expected.has_value());
    if (moves) {
      EXPECT_EQ(generations(*moves), *c.expected);
    }
  }
  auto gap = sample();
  gap.moves.erase(gap.moves.begin() + 1);
  EXPECT_EQ(backend::moves_after(gap, "w1", 9), std::nullopt) << "a record that lost a move tells nothing";
}

// The reader's copies patch from its own journal: a repeated move names
// the same files there as it did in the writer's.
TEST(GraphWriteRecord, ARepeatedMoveNamesItsFilesInThisProcessJournal) {
  const std::uint64_t before = backend::node_generation();
  backend::repeat_generation_move(node_move(1, Files{"./x.c"}));
  EXPECT_EQ(backend::files_written_since(before), Files{"./x.c"});
  const std::uint64_t edges_at = backend::graph_generation();
  backend::repeat_generation_move({.generation = 2, .callers = Files{"caller"}});
  const auto written = backend::written_since_generation(edges_at);
  ASSERT_TRUE(written);
  EXPECT_TRUE(written->files.empty());
  EXPECT_EQ(written->callers, Files{"caller"});
  backend::repeat_generation_move(node_move(3, std::nullopt));
  EXPECT_EQ(backend::files_written_since(before), std::nullopt);
}

// The recorder keeps the file current with the store's stamp after each
// move, and takes it away when it stops.
TEST(GraphWriteRecord, TheRecorderWritesEachMoveWithTheStoresStamp) {
  testing_support::TempDir dir;
  auto graph = backend::Backend::open_scratch(dir.path() / "store");
  ASSERT_TRUE(graph) << graph.error().one_line();
  auto shared = std::make_shared<const backend::Backend>(std::move(*graph));
  const auto path = backend::graph_write_record_path(*shared);
  ASSERT_TRUE(path);
  auto recorder = backend::GraphWriteRecorder::start(shared);
  ASSERT_TRUE(recorder);
  std::optional<backend::GraphWriteRecord> first;
  ASSERT_TRUE(testing_support::eventually([&] {
    auto read = backend::read_graph_write_record(*path);
    if (read && *read) first = std::move(*read);
    return first.has_value();
  }));
  const std::string stamp = shared->graph_stamp().value().value();
  EXPECT_EQ(first->stamp, stamp);

  const std::uint64_t moved = backend::bump_graph_generation_for_files({"./y.c"});
  std::optional<std::vector<backend::GenerationMove>> after;
  ASSERT_TRUE(testing_support::eventually([&] {
    auto read = backend::read_graph_write_record(*path);
    if (!read || !*read || (*read)->generation < moved) return false;
    EXPECT_EQ((*read)->writer, first->writer);
    after = backend::moves_after(**read, first->writer, first->generation);
    return true;
  }));
  ASSERT_TRUE(after);
  ASSERT_EQ(after->size(), 1u);
  EXPECT_EQ(after->front().files, Files{"./y.c"});
  // Withdrawn (a process that ends without destructors does so first),
  // the record goes and no later move writes it again.
  recorder->withdraw();
  EXPECT_FALSE(std::filesystem::exists(*path));
  (void)backend::bump_graph_generation_for_files({"./z.c"});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(std::filesystem::exists(*path));
  recorder.reset();
  EXPECT_FALSE(std::filesystem::exists(*path));

  // A server that replaces another starts its recorder before the one it
  // replaces stops: the record the newer one wrote is left to it.
  auto replaced = backend::GraphWriteRecorder::start(shared);
  ASSERT_TRUE(testing_support::eventually([&] { return std::filesystem::exists(*path); }));
  backend::GraphWriteRecord newer = sample();
  newer.writer = "the newer server";
  base::write_file_atomically(*path, backend::graph_write_record_text(newer)).value();
  replaced.reset();
  auto left = backend::read_graph_write_record(*path);
  ASSERT_TRUE(left && *left);
  EXPECT_EQ((*left)->writer, "the newer server");
}

}  // namespace
