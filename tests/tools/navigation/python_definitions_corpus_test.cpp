// The graph against a ground truth on real code: Debian's Python standard
// library, indexed for real, holds every class and function Python's own
// `ast` module finds in it, by name, file and line. Skipped where the
// library or python3 is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "backend/backend.h"
#include "backend/watch_config.h"
#include "base/process.h"
#include "base/text.h"
#include "index/auto_index.h"
#include "parse/line_base.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCorpus = "/usr/lib/python3.11";

// Prints "path\tname\tline\tfirst decorator line" for every class and
// (async) function of every file that Python itself parses; the graph may
// start a decorated definition at its first decorator.
constexpr const char* kGroundTruth = R"(
import ast, os, sys
root = sys.argv[1]
for folder, dirs, files in os.walk(root):
    dirs.sort()
    for name in sorted(files):
        if not name.endswith('.py'):
            continue
        path = os.path.join(folder, name)
        try:
            with open(path, 'rb') as f:
                tree = ast.parse(f.read())
        except (SyntaxError, ValueError):
            continue
        relative = './' + os.path.relpath(path, root)
        for node in ast.walk(tree):
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                first = node.decorator_list[0].lineno if node.decorator_list else node.lineno
                print(f'{relative}\t{node.name}\t{node.lineno}\t{first}')
)";

std::vector<std::string> tab_fields(std::string_view line) {
  std::vector<std::string> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

void copy_python_files(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::recursive_directory_iterator it(from, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_symlink() || !it->is_regular_file() || it->path().extension() != ".py") continue;
    const fs::path target = to / fs::relative(it->path(), from);
    fs::create_directories(target.parent_path());
    fs::copy_file(it->path(), target);
  }
}

TEST(PythonDefinitionsCorpus, EveryDefinitionAstFindsIsInTheGraph) {
  std::error_code error;
  if (!fs::is_directory(kCorpus, error)) GTEST_SKIP() << kCorpus << " is not installed";
  if (!base::program_on_path("python3")) GTEST_SKIP() << "python3 is not installed";

  testing_support::ScopedEnv env;  // put back for the tests after this one
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "stdlib";
  copy_python_files(kCorpus, root);
  env.set("CVN_CACHE_ROOT", (dir.path() / "cache").string());
  env.set("QUIET_INDEX", "1");

  base::ProcessRequest truth;
  truth.argv = {"python3", "-c", kGroundTruth, root.string()};
  truth.timeout = std::chrono::minutes(5);
  auto listed = base::run_process(truth);
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed->exit_code, 0) << listed->stderr_text;

  const backend::WatchConfig config{.root = root};
  auto opened = backend::Backend::connect("datalog", root, config);
  ASSERT_TRUE(opened) << opened.error().one_line();
  auto indexed = backend::auto_index(*opened, config);
  ASSERT_TRUE(indexed) << indexed.error().one_line();
  auto nodes = opened->all_nodes();
  ASSERT_TRUE(nodes) << nodes.error().one_line();

  std::set<std::string> files;
  std::set<std::tuple<std::string, std::string, std::int64_t>> stored;
  for (const backend::NodeRow& node : *nodes) {
    if (node.node_type == "FILE") files.insert(node.file_path);
    stored.emplace(node.file_path, node.name, graph::display_line(node.start_line));
  }

  std::size_t definitions = 0;
  std::vector<std::string> missing;
  std::set<std::string> unindexed;
  for (std::string_view line : base::split_lines(listed->stdout_text)) {
    const std::vector<std::string> fields = tab_fields(line);
    ASSERT_EQ(fields.size(), 4u) << line;
    const std::string& file = fields[0];
    const std::string& name = fields[1];
    const std::int64_t at = std::stoll(fields[2]);
    const std::int64_t first_decorator = std::stoll(fields[3]);
    // Folders the indexer skips by default (venv, test data) hold no graph.
    if (!files.contains(file)) {
      unindexed.insert(file);
      continue;
    }
    ++definitions;
    if (stored.contains({file, name, at}) || stored.contains({file, name, first_decorator})) continue;
    missing.push_back(std::string(line));
  }
  // The library defines some 16,000 classes and functions in over 600 files.
  EXPECT_GT(files.size(), 600u);
  EXPECT_LT(unindexed.size(), 20u) << "files with definitions but no graph, the first: " << *unindexed.begin();
  EXPECT_GT(definitions, 15000u);
  std::string listed_missing;
  for (std::size_t i = 0; i < missing.size() && i < 20; ++i) listed_missing += "\n  " + missing[i];
  EXPECT_TRUE(missing.empty()) << missing.size() << " definitions missing:" << listed_missing;
  std::printf("%zu definitions of %zu files checked\n", definitions, files.size());
}

}  // namespace
