#include "conductor/commit_graphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <tuple>

#include "backend/graph_location.h"
#include "conductor/contract_lister.h"
#include "conductor/git_blobs.h"
#include "conductor/git_helpers.h"
#include "conductor/premerge_gate.h"
#include "conductor/worktree_graph.h"
#include "plan/git_repo.h"
#include "support/scoped_env.h"
#include "workspace/project_config_record.h"

namespace {

using plan_testing::GitRepo;
namespace fs = std::filesystem;

using NodeKey = std::tuple<std::string, std::string, std::string, std::string, std::int64_t, std::int64_t>;
using EdgeKey = std::tuple<std::string, std::string, std::string, std::int64_t>;

std::vector<NodeKey> nodes_of(const backend::Backend& graph) {
  std::vector<NodeKey> out;
  auto nodes = graph.all_nodes();
  EXPECT_TRUE(nodes) << nodes.error().message();
  if (!nodes) return out;
  // Owner and import nodes are shared by the files that own or import
  // alike and keep the path of whichever file the index wrote last, in any
  // order: their path is no part of what a commit decides.
  for (const auto& n : *nodes) {
    const bool shared = n.node_type == "owner" || n.node_type == "IMPORT";
    out.emplace_back(n.id, n.name, n.node_type, shared ? "" : n.file_path, shared ? 0 : n.start_line,
                     shared ? 0 : n.end_line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<EdgeKey> edges_of(const backend::Backend& graph) {
  std::vector<EdgeKey> out;
  auto edges = graph.all_edges();
  EXPECT_TRUE(edges) << edges.error().message();
  if (!edges) return out;
  for (const auto& e : *edges) out.emplace_back(e.source, e.target, e.relation, e.call_line);
  std::sort(out.begin(), out.end());
  return out;
}

// The rows only `a` holds (gtest prints at most 32 elements of a vector).
template <typename Row>
std::vector<Row> only_in(const std::vector<Row>& a, const std::vector<Row>& b) {
  std::vector<Row> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

template <typename Row>
void expect_same_rows(const std::vector<Row>& from_git, const std::vector<Row>& from_checkout) {
  EXPECT_EQ(only_in(from_git, from_checkout), std::vector<Row>{}) << "only in the graph from git";
  EXPECT_EQ(only_in(from_checkout, from_git), std::vector<Row>{}) << "only in the checkout's graph";
  EXPECT_EQ(from_git.size(), from_checkout.size());
}

class CommitGraphsTest : public ::testing::Test {
 protected:
  CommitGraphsTest() {
    tmp_ = repo_.temp() / "tmp";
    cache_ = repo_.temp() / "cache";
    fs::create_directories(tmp_);
    env_.set("TMPDIR", tmp_.string());
    env_.set("CVN_CACHE_ROOT", cache_.string());
    env_.set("CV_EMBED_PROVIDER", "none");
  }

  // What an index walk of a checkout must leave out or take, and a call
  // across files, a link and a rule file the index passes read.
  void write_project() {
    repo_.write("src/util.py", "def helper(x):\n    return x\n");
    repo_.write("src/app.py", "from util import helper\n\n\ndef run():\n    return helper(1)\n");
    repo_.write(".gitignore", "ignored.py\nlogs/\n");
    repo_.write("sub/.gitignore", "local_*.py\n");
    repo_.write("sub/b.py", "def b():\n    return 2\n");
    repo_.write("sub/local_a.py", "def local_a():\n    return 1\n");
    repo_.write("ignored.py", "def ignored():\n    return 0\n");
    repo_.write("logs/x.py", "def logged():\n    return 0\n");
    repo_.write("generated/g.py", "def gen():\n    return 0\n");
    repo_.write("fixtures/f.py", "def fixture():\n    return 0\n");
    repo_.write(".hidden/h.py", "def hidden():\n    return 0\n");
    repo_.write("node_modules/m.js", "function m() { return 1; }\n");
    repo_.write("web/app.js", "function start() { return go(); }\nfunction go() { return 1; }\n");
    repo_.write("web/app.min.js", "function s(){return 1}\n");
    repo_.write("CODEOWNERS", "*.py @team\n");
    repo_.write("README.md", "# fixture\n");
    // Enough files that the second commit's changes stay under a quarter:
    // its graph is then rewritten file by file from the first's, not
    // indexed whole.
    for (int i = 0; i < 24; ++i)
      repo_.write("pkg/m" + std::to_string(i) + ".py",
                  "from util import helper\n\n\ndef m" + std::to_string(i) + "():\n    return helper(" +
                      std::to_string(i) + ")\n");
    fs::create_symlink("src/util.py", repo_.root() / "link.py");
    repo_.git({"add", "-A"});
    repo_.git({"add", "-f", "ignored.py", "logs/x.py", "sub/local_a.py"});
    repo_.git({"commit", "-q", "-m", "project"});
  }

  // Every scratch folder and its graph folder are gone again.
  void expect_nothing_left() {
    for (const auto& entry : fs::directory_iterator(tmp_))
      EXPECT_FALSE(entry.path().filename().string().starts_with("cvn-conductor-")) << entry.path();
    if (fs::exists(cache_ / "projects")) {
      for (const auto& entry : fs::directory_iterator(cache_ / "projects"))
        EXPECT_FALSE(entry.path().filename().string().starts_with("cvn-conductor-")) << entry.path();
    }
  }

  // Both commits' graphs from git equal the graphs of their checkouts.
  void expect_checkout_graphs(const std::string& base, const std::string& head) {
    auto base_id = *conductor::rev_parse(repo_.root(), base);
    auto head_id = *conductor::rev_parse(repo_.root(), head);
    {
      auto graphs = conductor::commit_graphs(repo_.root(), base, base_id, head, head_id);
      ASSERT_TRUE(graphs) << graphs.error().message();
      for (auto [side, revision] : {std::pair{&graphs->base, base}, std::pair{&graphs->head, head}}) {
        SCOPED_TRACE(revision);
        auto checkout = conductor::scratch_graph(repo_.root(), revision);
        ASSERT_TRUE(checkout) << checkout.error().message();
        auto from_git = nodes_of(side->graph.backend);
        EXPECT_FALSE(from_git.empty());
        expect_same_rows(from_git, nodes_of(checkout->graph.backend));
        expect_same_rows(edges_of(side->graph.backend), edges_of(checkout->graph.backend));
      }
    }
    expect_nothing_left();
  }

  GitRepo repo_;
  testing_support::ScopedEnv env_;
  fs::path tmp_, cache_;
};

TEST_F(CommitGraphsTest, EqualTheGraphsOfCheckoutsWithAndWithoutARepositoryGraph) {
  write_project();
  repo_.git({"tag", "one"});
  // The second commit brings its own settings: an exclude list and an
  // ignore file of its own, a changed call and a removed file.
  workspace::ProjectConfig config = workspace::ProjectConfig::defaults();
  config.exclude_paths = {"fixtures"};
  repo_.write(".cvn.json", config.to_json_pretty());
  repo_.write(".cvnignore", "generated\n");
  repo_.write("src/app.py", "from util import helper\n\n\ndef run(y):\n    return helper(y) + helper(2)\n");
  fs::remove(repo_.root() / "sub/b.py");
  repo_.commit_all("settings");

  {
    SCOPED_TRACE("no repository graph");
    expect_checkout_graphs("one", "HEAD");
  }
  {
    SCOPED_TRACE("a repository graph of edits neither commit holds");
    repo_.write("src/util.py", "def helper(x, y):\n    return x\n\n\ndef more():\n    return helper(1, 2)\n");
    repo_.write("extra.py", "def helper():\n    return 3\n");
    {
      auto indexed = conductor::open_worktree_graph({"repo", repo_.root(), "", false});
      ASSERT_TRUE(indexed) << indexed.error().message();
    }
    fs::remove(repo_.root() / "extra.py");
    repo_.git({"checkout", "-q", "--", "src/util.py"});
    expect_checkout_graphs("one", "HEAD");
  }
}

// A changed function with callers in many kept files: far more calls are
// due to be linked again than one group of a live store's resolution
// takes, and the scratch graph links them in larger groups. Its links must
// still be a full index's, and the repository's own graph stays as it was.
TEST_F(CommitGraphsTest, ManyDueCallersLinkAsAFullIndexDoes) {
  repo_.write("util.py", "def helper(x):\n    return x\n\n\ndef other():\n    return 0\n");
  for (int i = 0; i < 160; ++i)
    repo_.write("callers/c" + std::to_string(i) + ".py",
                "from util import helper, other\n\n\ndef c" + std::to_string(i) +
                    "():\n    return helper(1) + helper(2) + other()\n");
  repo_.commit_all("callers");
  repo_.git({"tag", "one"});
  repo_.write("util.py", "def helper(x, y):\n    return x\n\n\ndef helper2():\n    return helper(1, 2)\n");
  repo_.write("callers/c0.py", "from util import helper2\n\n\ndef c0():\n    return helper2()\n");
  repo_.commit_all("signature");
  repo_.git({"checkout", "-q", "one"});
  std::vector<NodeKey> stored_nodes;
  std::vector<EdgeKey> stored_edges;
  {
    auto indexed = conductor::open_worktree_graph({"repo", repo_.root(), "", false});
    ASSERT_TRUE(indexed) << indexed.error().message();
    stored_nodes = nodes_of(indexed->backend);
    stored_edges = edges_of(indexed->backend);
  }
  // The store and the working tree show "one"; each direction has one
  // side rewritten.
  expect_checkout_graphs("one", "main");
  expect_checkout_graphs("main", "one");
  auto after = conductor::open_worktree_graph({"repo", repo_.root(), "", false});
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_EQ(nodes_of(after->backend), stored_nodes);
  EXPECT_EQ(edges_of(after->backend), stored_edges);
}

// The copies of the repository's graph start before the commits are
// resolved: a failure afterwards still leaves no scratch folder or graph.
TEST_F(CommitGraphsTest, FailuresWhileTheCopiesAreMadeLeaveNothing) {
  write_project();
  {
    auto indexed = conductor::open_worktree_graph({"repo", repo_.root(), "", false});
    ASSERT_TRUE(indexed) << indexed.error().message();
  }
  repo_.git({"checkout", "-q", "--orphan", "other"});
  repo_.write("lone.py", "def lone():\n    return 1\n");
  repo_.git({"commit", "-q", "-m", "unrelated"});
  repo_.git({"checkout", "-q", "main"});
  auto no_lister = [](const fs::path&, std::string_view, std::string_view)
      -> base::Result<std::vector<conductor::ChangedContract>> { return std::vector<conductor::ChangedContract>{}; };
  struct Case {
    std::string base, head, error_start;
  };
  for (const Case& c : std::vector<Case>{{"main", "no-such-branch", "git rev-parse no-such-branch failed in "},
                                         {"main", "other", "git merge-base "},
                                         {"main", "main", ""}}) {
    SCOPED_TRACE(c.head);
    auto report = conductor::semantic_conflicts(repo_.root(), c.base, c.head, no_lister);
    if (c.error_start.empty()) {
      ASSERT_TRUE(report) << report.error().message();
      EXPECT_TRUE(report->conflicts.empty());
    } else {
      ASSERT_FALSE(report);
      EXPECT_TRUE(report.error().message().starts_with(c.error_start)) << report.error().message();
    }
    expect_nothing_left();
  }
}

// With the store at one side's commit (the usual CI run: the store at
// HEAD), that side reads the repository's own graph under one read
// snapshot, not a copy: its graph is a checkout's, the gate's answer is
// the one full indexes of both commits give, and a write to the store
// meanwhile (a server taking in an edit) is not seen by it.
TEST_F(CommitGraphsTest, TheSideTheStoreShowsReadsItUnderOneSnapshot) {
  repo_.write("util.py", "def helper(x):\n    return x\n");
  repo_.write("a.py", "from util import helper\n\n\ndef a():\n    return helper(1)\n");
  for (int i = 0; i < 10; ++i)
    repo_.write("pkg/m" + std::to_string(i) + ".py", "def m" + std::to_string(i) + "():\n    return 0\n");
  repo_.commit_all("base");
  repo_.git({"checkout", "-q", "-b", "feature"});
  repo_.write("util.py", "def helper(x, y):\n    return x\n");
  repo_.write("a.py", "from util import helper\n\n\ndef a():\n    return helper(1, 2)\n");
  repo_.commit_all("helper takes y");
  repo_.git({"checkout", "-q", "main"});
  repo_.write("b.py", "from util import helper\n\n\ndef b():\n    return helper(2)\n");
  repo_.commit_all("a caller of the old form");
  {
    auto indexed = conductor::open_worktree_graph({"repo", repo_.root(), "", false});
    ASSERT_TRUE(indexed) << indexed.error().message();
  }
  const fs::path store = backend::graph_db_path(repo_.root());
  expect_checkout_graphs("feature", "main");
  expect_checkout_graphs("main", "feature");

  const auto lister = conductor::default_contract_lister();
  auto conflicts_of = [&](const std::string& base, const std::string& head) {
    auto report = conductor::semantic_conflicts(repo_.root(), base, head, lister);
    EXPECT_TRUE(report) << report.error().message();
    return report ? report->conflicts : std::vector<conductor::SemanticConflict>{};
  };
  auto with_store = conflicts_of("feature", "main");
  auto reversed_with_store = conflicts_of("main", "feature");
  ASSERT_EQ(with_store.size(), 1u);
  EXPECT_EQ(with_store[0].symbol, "helper");
  EXPECT_EQ(with_store[0].kind, conductor::ConflictKind::BrokenCaller);
  ASSERT_EQ(reversed_with_store.size(), 1u);
  {
    SCOPED_TRACE("no repository graph: both commits indexed in full");
    testing_support::ScopedEnv elsewhere;
    elsewhere.set("CVN_CACHE_ROOT", (repo_.temp() / "other-cache").string());
    EXPECT_EQ(conflicts_of("feature", "main"), with_store);
    EXPECT_EQ(conflicts_of("main", "feature"), reversed_with_store);
  }
  expect_nothing_left();

  // The store changes while the graphs are held: the side reading it does
  // not see the change, a new reader of the store does.
  auto feature_id = *conductor::rev_parse(repo_.root(), "feature");
  auto main_id = *conductor::rev_parse(repo_.root(), "main");
  auto graphs = conductor::commit_graphs(repo_.root(), "feature", feature_id, "main", main_id);
  ASSERT_TRUE(graphs) << graphs.error().message();
  ASSERT_EQ(graphs->head.graph.backend.graph_file(), store);
  EXPECT_NE(graphs->base.graph.backend.graph_file(), store);
  const auto held_nodes = nodes_of(graphs->head.graph.backend);
  const auto held_edges = edges_of(graphs->head.graph.backend);
  repo_.write("b.py", "from util import helper\n\n\ndef b():\n    return helper(2)\n\n\ndef late():\n    return 1\n");
  {
    auto indexed = conductor::open_worktree_graph({"repo", repo_.root(), "", false});
    ASSERT_TRUE(indexed) << indexed.error().message();
    auto named = indexed->backend.all_nodes();
    ASSERT_TRUE(named);
    EXPECT_TRUE(std::any_of(named->begin(), named->end(), [](const auto& n) { return n.name == "late"; }));
  }
  EXPECT_EQ(nodes_of(graphs->head.graph.backend), held_nodes);
  EXPECT_EQ(edges_of(graphs->head.graph.backend), held_edges);
  auto write = graphs->head.graph.backend.delete_file("./b.py");
  EXPECT_FALSE(write);
  EXPECT_EQ(nodes_of(graphs->head.graph.backend), held_nodes);
}

TEST(GitBlobs, ReadsBlobsNamesThemAndRefusesWhatGitLacks) {
  GitRepo repo;
  repo.write("a.txt", "alpha\n");
  repo.write("b.bin", std::string("nul\0byte\n", 9));
  repo.commit_all("files");
  auto tree = conductor::list_tree(repo.root(), "HEAD");
  ASSERT_TRUE(tree) << tree.error().message();
  std::erase_if(*tree, [](const auto& entry) { return entry.path != "a.txt" && entry.path != "b.bin"; });
  ASSERT_EQ(tree->size(), 2u);
  std::vector<std::string> oids;
  for (const auto& entry : *tree) {
    EXPECT_TRUE(entry.regular_file());
    oids.push_back(entry.oid);
  }
  oids.push_back(oids.front());  // asked twice, read once
  auto blobs = conductor::read_blobs(repo.root(), oids);
  ASSERT_TRUE(blobs) << blobs.error().message();
  ASSERT_EQ(blobs->size(), 2u);
  for (const auto& entry : *tree) {
    const std::string& content = *blobs->at(entry.oid);
    EXPECT_EQ(conductor::git_blob_id(content), entry.oid) << entry.path;
    EXPECT_EQ(content, entry.path == "a.txt" ? "alpha\n" : std::string("nul\0byte\n", 9));
  }

  auto missing = conductor::read_blobs(repo.root(), {std::string(40, '0')});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find("is missing"), std::string::npos) << missing.error().message();
  EXPECT_FALSE(conductor::read_blobs(repo.root(), {"HEAD\nHEAD"}));
  EXPECT_FALSE(conductor::list_tree(repo.root(), "no-such-commit"));
}

}  // namespace
