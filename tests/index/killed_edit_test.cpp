// A server killed (SIGKILL) between the commit of an edit's new symbols
// and the rest of its write leaves the new functions beside the file's old
// rows: the function the edit lost, the old lines, the old calls. The next
// start finds the file changed, or marked written when its text was put
// back as the last index saw it, and writes it whole again: the graph ends
// as a clean index of the files gives it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include <spdlog/spdlog.h>

#include "backend/graph_location.h"
#include "index/graph_rows.h"
#include "index/index_project_fixture.h"
#include "index/index_state.h"
#include "index/structure_cache.h"
#include "index/watch/file_index_pass.h"

namespace {

class KilledEdit : public testing_support::IndexProjectTest {
 protected:
  bool has_function(const std::string& name) const {
    auto nodes = open().all_nodes();
    if (!nodes) return false;
    for (const auto& node : *nodes)
      if (node.name == name && node.node_type == "FUNCTION") return true;
    return false;
  }
};

TEST_F(KilledEdit, AnEditWhoseRestWasDueWhenTheServerDiedIsSettledByTheNextStart) {
  spdlog::set_level(spdlog::level::warn);
  auto version = [](const std::string& letter, const std::string& first) {
    return "int " + first + "_" + letter + "(int n) { return base(n); }\nint kept_" + letter +
           "(int n) {\n  if (n > 1)\n    return base(n) * 2;\n  return 0;\n}\n";
  };
  write("lib.c", "int base(int n) { return n + 1; }\n");
  write("a.c", version("a", "gone"));
  write("b.c", version("b", "gone"));
  auto first = index();
  ASSERT_TRUE(first.written.has_value()) << first.written.error().message();

  // Both files edited; b.c is put back as the index saw it while no server runs.
  write("a.c", "\n" + version("a", "added"));
  write("b.c", "\n" + version("b", "added"));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto graph = backend::Backend::connect("datalog", root(), config());
    if (!graph) _exit(1);
    indexing::StructureCache cache(root(), {});
    (void)cache.load_or_scan_structure();
    parser::ParserCache parsers;
    const std::filesystem::path marks = indexing::index_state_file_path(backend::graph_db_path(root()), root());
    std::vector<std::unique_ptr<watcher::FlowRowsDue>> due(2);
    const char* keys[] = {"./a.c", "./b.c"};
    for (int i = 0; i < 2; ++i) {
      // As a worker does it: the file marked written first, the rest left
      // due for another edit on its way.
      const auto outcome = watcher::index_file(
          keys[i], parsers, *graph, cache, std::nullopt, &due[i],
          [&] { indexing::mark_written_since_state(marks, keys[i]); }, [] { return true; });
      if (outcome != watcher::IndexOutcome::Indexed || !due[i] || !due[i]->symbols_rest_due()) _exit(1);
    }
    ::kill(::getpid(), SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: its edits did not leave their rest due";
  for (const char* name : {"added_a", "gone_a", "added_b", "gone_b"})
    EXPECT_TRUE(has_function(name)) << name << ": the new functions beside the old rows";

  write("b.c", version("b", "gone"));
  auto next = index();
  ASSERT_TRUE(next.written.has_value()) << next.written.error().message();
  EXPECT_FALSE(has_function("gone_a"));
  EXPECT_FALSE(has_function("added_b"));
  EXPECT_EQ(testing_support::differences(testing_support::rows_of(open()),
                                         testing_support::clean_index_of(root(), temp_.path() / "clean")),
            "")
      << next.err;
}

}  // namespace
