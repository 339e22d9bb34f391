// The cross-file taint refresh across processes: the summaries one process
// made are taken by the next from the file beside the store, so a start
// over an unchanged tree parses nothing and an edit made while nothing ran
// costs the parse of that file alone, with the edges a refresh that parsed
// everything gives. A process is its store's path here: the refresh keeps
// its memory per store, so a copy of the store's folder starts as a new
// process would.
#include "index/kept_summaries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "backend/embedded_graph_store.h"
#include "base/atomic_file.h"
#include "index/interproc_refresh.h"
#include "parse/file_graph.h"
#include "store/datalog_store.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

parser::CodeNode function_node(std::string name, std::string file) {
  parser::CodeNode node;
  node.id = graph::node_id(file, parser::NodeKind::Function, name);
  node.name = std::move(name);
  node.node_type = "FUNCTION";
  node.file_path = std::move(file);
  return node;
}

// One "process": a store opened from its own folder, and what its refresh
// parsed and left.
struct Outcome {
  std::size_t parsed = 0;
  std::set<std::string> taints;
};

class KeptSummaries : public ::testing::Test {
 protected:
  void SetUp() override {
    project = dir.path() / "project";
    dir.write("project/a.py", "def h(request):\n    save(request)\n");
    dir.write("project/b.py", "def save(q):\n    cursor.execute(q)\n");
    dir.write("project/c.py", "def unrelated(x):\n    return x\n");
    fs::create_directories(dir.path() / "s0");
    auto store = datalog_store::DatalogStore::open_migrating(dir.path() / "s0" / "graph.datalog");
    ASSERT_TRUE(store.has_value());
    ASSERT_TRUE(store->put_nodes(
        {function_node("h", "./a.py"), function_node("save", "./b.py"), function_node("unrelated", "./c.py")}));
  }

  // Copies the last process's store folder (with its kept summaries unless
  // told otherwise) and refreshes there.
  Outcome start(bool with_summaries = true) {
    const fs::path from = dir.path() / ("s" + std::to_string(processes));
    const fs::path to = dir.path() / ("s" + std::to_string(++processes));
    fs::copy(from, to, fs::copy_options::recursive);
    if (!with_summaries) fs::remove(indexing::kept_summaries_path(to / "graph.datalog"));
    auto store = datalog_store::DatalogStore::open_migrating(to / "graph.datalog");
    EXPECT_TRUE(store.has_value());
    if (!store) return {};
    backend::Backend backend(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
    Outcome run;
    auto counts = indexing::refresh_interproc_taint(backend, project);
    EXPECT_TRUE(counts.has_value()) << (counts ? "" : counts.error().message());
    if (counts) run.parsed = counts->files_summarised;
    auto rows = backend.embedded_store()->run_script(
        "?[source, target] := *code_edge{source, target, relation: 'TAINTS', target_name: 'interproc'}",
        datalog::Mode::ReadOnly);
    EXPECT_TRUE(rows.has_value());
    if (rows)
      for (const datalog::Row& row : rows->rows) run.taints.insert(row[0].as_string() + " -> " + row[1].as_string());
    return run;
  }

  testing_support::TempDir dir;
  fs::path project;
  int processes = 0;
};

TEST_F(KeptSummaries, ANewProcessParsesOnlyTheFilesChangedSinceAndMatchesAWholeParse) {
  const std::string reached = function_node("h", "./a.py").id + " -> sink:sql";
  Outcome first = start(/*with_summaries=*/false);
  EXPECT_EQ(first.parsed, 3u);
  EXPECT_EQ(first.taints, std::set<std::string>{reached});

  Outcome unchanged = start();
  EXPECT_EQ(unchanged.parsed, 0u);
  EXPECT_EQ(unchanged.taints, first.taints);

  // Edited while nothing ran: the sink moves from sql to eval.
  dir.write("project/b.py", "def save(q):\n    eval(q)\n");
  Outcome edited = start();
  EXPECT_EQ(edited.parsed, 1u);
  EXPECT_EQ(edited.taints, std::set<std::string>{function_node("h", "./a.py").id + " -> sink:eval"});

  // The same store without the summaries parses everything to the same end.
  Outcome whole = start(/*with_summaries=*/false);
  EXPECT_EQ(whole.parsed, 3u);
  EXPECT_EQ(whole.taints, edited.taints);
  Outcome again = start();
  EXPECT_EQ(again.parsed, 0u);
  EXPECT_EQ(again.taints, edited.taints);
}

// A kept file that is not this program's, broken or cut short is not used:
// the next refresh parses as it would with none, and the edges are right.
TEST_F(KeptSummaries, AFileThatDoesNotReadWholeIsNotUsed) {
  Outcome first = start(/*with_summaries=*/false);
  const fs::path file = indexing::kept_summaries_path(dir.path() / ("s" + std::to_string(processes)) / "graph.datalog");
  auto text = base::read_file(file);
  ASSERT_TRUE(text.has_value());
  auto decoded = indexing::decode_summaries(*text);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->size(), 3u);
  EXPECT_EQ(indexing::encode_summaries(*decoded), *text);

  // Every shorter text fails, so does one with bytes after the end.
  for (std::size_t size = 0; size < text->size(); ++size)
    EXPECT_FALSE(indexing::decode_summaries(std::string_view(*text).substr(0, size))) << size;
  EXPECT_FALSE(indexing::decode_summaries(*text + "x"));
  std::string other_version = *text;
  other_version.replace(other_version.find(" 1 "), 3, " 0 ");
  EXPECT_FALSE(indexing::decode_summaries(other_version));
  std::string unknown_kind = *text;
  ASSERT_NE(unknown_kind.find("sql"), std::string::npos);
  unknown_kind.replace(unknown_kind.find("sql"), 3, "sqz");
  EXPECT_FALSE(indexing::decode_summaries(unknown_kind));

  ASSERT_TRUE(base::write_file_atomically(file, std::string_view(*text).substr(0, text->size() / 2)));
  Outcome broken = start();
  EXPECT_EQ(broken.parsed, 3u);
  EXPECT_EQ(broken.taints, first.taints);
}

// The kept file is the program's own: a link in its place is neither
// followed on reading nor written through.
TEST_F(KeptSummaries, ALinkInThePlaceOfTheFileIsRefused) {
  const fs::path target = dir.path() / "elsewhere";
  dir.write("elsewhere", "kept");
  const fs::path file = dir.path() / "link.taint-summaries";
  fs::create_symlink(target, file);
  EXPECT_FALSE(indexing::save_kept_summaries(file, {}));
  EXPECT_FALSE(indexing::load_kept_summaries(file));
  EXPECT_EQ(*base::read_file(target), "kept");
}

}  // namespace
