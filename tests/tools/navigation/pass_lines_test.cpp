// The lines the tools show for the analysis passes' nodes, against the
// source: files indexed for real (parser, graph builder and every per-file
// pass, as the index worker runs them) and read back from the store at the
// line every tool shows, first on a small fixture naming one node of each kind, then on files of
// Debian's Python standard library against Python's own `ast` (each
// `return` and `raise` at its statement's line, each variable at a line
// that binds its name).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/process.h"
#include "base/text.h"
#include "index/file_passes.h"
#include "mcp/graph_snapshot_nodes.h"
#include "parse/file_graph.h"
#include "parse/line_base.h"
#include "parse/parse_source_file.h"
#include "tools/navigation/nav_fixture.h"

namespace {

namespace fs = std::filesystem;

// One stored node: its type, name and shown first line.
struct Shown {
  std::string type;
  std::string name;
  std::int64_t line = 0;
};

// Indexes the files (root-relative path -> text) as the index worker does
// and returns code_toc's full listing of each, by path.
class IndexedForReal {
 public:
  explicit IndexedForReal(const nav_testing::ProjectFiles& files) {
    for (const auto& [relative, content] : files) {
      const fs::path disk = fixture_.write(relative, content);
      auto parsed = parser::parse_source_file("./" + relative, content);
      EXPECT_TRUE(parsed) << relative;
      if (!parsed) continue;
      graph::FileGraph graph = graph::build_file_graph(*parsed);
      indexing::append_file_passes(disk, content, *parsed, graph);
      for (const auto& node : graph.nodes) {
        types_[node.name].insert(node.node_type);
        if (node.node_type == "variable")
          variables_[relative].push_back(
              {node.node_type, node.name, graph::display_line(static_cast<std::int64_t>(node.start_line), node.node_type)});
      }
      EXPECT_TRUE(fixture_.backend().replace_file_graph(graph)) << relative;
    }
  }

  // The stored nodes of one file other than its FILE node, each at the
  // one-based line the tools show for it (graph::display_line), in store
  // order. The listings leave the passes' nodes out, so the lines are read
  // where every tool reads them.
  std::vector<Shown> listed(const std::string& relative) {
    auto rows = fixture_.backend().all_nodes();
    EXPECT_TRUE(rows) << rows.error().message();
    std::vector<Shown> out;
    for (const backend::NodeRow& row : rows.value_or(std::vector<backend::NodeRow>{}))
      if (row.file_path == "./" + relative && row.node_type != "FILE")
        out.push_back({row.node_type, row.name, graph::display_line(row.start_line, row.node_type)});
    return out;
  }

  // The node types stored under a name.
  const std::set<std::string>& types_of(const std::string& name) { return types_[name]; }
  // The variables stored for a file, at the line graph::display_line gives.
  const std::vector<Shown>& variables_of(const std::string& relative) { return variables_[relative]; }

 private:
  nav_testing::NavFixture fixture_{nav_testing::ProjectFiles{}};
  std::map<std::string, std::set<std::string>> types_;
  std::map<std::string, std::vector<Shown>> variables_;
};

// The one-based line of the first line of `text` holding `needle`.
std::int64_t line_of(std::string_view text, std::string_view needle) {
  std::int64_t number = 0;
  for (std::string_view line : base::split_lines(text)) {
    ++number;
    if (line.find(needle) != std::string_view::npos) return number;
  }
  return 0;
}

constexpr std::string_view kPython = R"(import os
from flask import request


def _noop(arg):
    debug = settings.DEBUG
    value = os.environ.get("HOME")
    cur.execute("SELECT id FROM users")
    for item in arg:
        while item:
            item -= 1
    try:
        pass
    except OSError as err:
        raise ValueError(err)
    q = request.args
    db.execute(q)
    return value
)";

constexpr std::string_view kJavaScript = R"(const fs = require('fs');

function load(path) {
  const text = fs.readFileSync(path);
  if (!text) {
    throw new Error('empty');
  }
  return text;
}
)";

TEST(PassLines, EveryKindOfPassNodeIsListedAtItsSourceLine) {
  IndexedForReal project({{"m.py", std::string(kPython)}, {"load.js", std::string(kJavaScript)}});
  struct Case {
    const char* file;
    const char* type;
    const char* name;
    const char* text;  // what the shown line holds
  };
  const Case cases[] = {
      {"m.py", "FUNCTION", "_noop", "def _noop(arg):"},
      {"m.py", "variable", "arg", "def _noop(arg):"},  // a parameter
      {"m.py", "variable", "value", "value = os.environ"},
      {"m.py", "variable", "item", "for item in arg:"},
      {"m.py", "variable", "q", "q = request.args"},
      {"m.py", "table", "users", "SELECT id FROM users"},
      {"m.py", "block", "for", "for item in arg:"},
      {"m.py", "block", "while", "while item:"},
      {"m.py", "block", "try", "try:"},
      {"m.py", "block", "raise_statement", "raise ValueError(err)"},
      {"m.py", "block", "return", "return value"},
      {"m.py", "taint_sink", "sql", "db.execute(q)"},
      {"m.py", "envvar", "HOME", "os.environ.get(\"HOME\")"},
      {"m.py", "configkey", "DEBUG", "settings.DEBUG"},
      {"load.js", "FUNCTION", "load", "function load(path)"},
      {"load.js", "variable", "path", "function load(path)"},
      {"load.js", "variable", "text", "const text ="},
      {"load.js", "block", "if", "if (!text)"},
      {"load.js", "block", "throw_statement", "throw new Error"},
      {"load.js", "block", "return", "return text;"},
  };
  std::map<std::string, std::vector<Shown>> listings;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.type + " " + c.name);
    auto& listing = listings.try_emplace(c.file, project.listed(c.file)).first->second;
    EXPECT_TRUE(project.types_of(c.name).contains(c.type));
    const std::string_view source = std::string_view(c.file) == "m.py" ? kPython : kJavaScript;
    std::vector<std::int64_t> shown;
    for (const Shown& entry : listing)
      if (entry.name == c.name) shown.push_back(entry.line);
    std::string all;
    for (const Shown& entry : listing) all += entry.name + "@" + std::to_string(entry.line) + " ";
    ASSERT_FALSE(shown.empty()) << all;
    EXPECT_NE(std::find(shown.begin(), shown.end(), line_of(source, c.text)), shown.end())
        << "shown at " << shown.front() << ", source line " << line_of(source, c.text);
  }
  // Every kind the passes store is among the cases (no pass stores a
  // "parameter" node: parameters are the def-use pass's variables).
  std::set<std::string> covered;
  for (const Case& c : cases) covered.insert(c.type);
  for (std::string_view type : mcp::kPassNodeTypes)
    if (type != "parameter") {
      EXPECT_TRUE(covered.contains(std::string(type))) << type;
    }
}

// Prints per file "return\tline", "raise\tline" and "bind\tname\tline" for
// every line on which a name is bound (assignment and loop targets,
// parameters, which the def-use pass defines at their function's first
// line, imports, definitions, exception names, globals). The control-flow
// pass does not enter the cases of a `match` statement: statements there
// have no block of their own and are left out.
constexpr const char* kGroundTruth = R"(
import ast, sys
def unentered(tree):
    out = set()
    for node in ast.walk(tree):
        parts = []
        if type(node).__name__ == 'Match':
            parts = node.cases
        for part in parts:
            out.update(id(inner) for inner in ast.walk(part))
    return out
for path in sys.argv[1:]:
    with open(path, 'rb') as f:
        tree = ast.parse(f.read())
    print('file\t' + path)
    skipped = unentered(tree)
    for node in ast.walk(tree):
        if isinstance(node, ast.Return) and id(node) not in skipped:
            print(f'return\t{node.lineno}')
        elif isinstance(node, ast.Raise) and id(node) not in skipped:
            print(f'raise\t{node.lineno}')
        elif isinstance(node, ast.Name) and not isinstance(node.ctx, ast.Load):
            for line in range(node.lineno, node.end_lineno + 1):
                print(f'bind\t{node.id}\t{line}')
        elif isinstance(node, ast.arg):
            print(f'bind\t{node.arg}\t{node.lineno}')
        elif isinstance(node, ast.alias):
            print(f'bind\t{(node.asname or node.name).split(".")[0]}\t{node.lineno}')
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            print(f'bind\t{node.name}\t{node.lineno}')
        elif isinstance(node, ast.ExceptHandler) and node.name:
            print(f'bind\t{node.name}\t{node.lineno}')
        elif isinstance(node, (ast.Global, ast.Nonlocal)):
            for name in node.names:
                print(f'bind\t{name}\t{node.lineno}')
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.Lambda)):
            for arg in ast.walk(node.args):
                if isinstance(arg, ast.arg):
                    print(f'bind\t{arg.arg}\t{node.lineno}')
)";

TEST(PassLines, StatementsAndVariablesOfTheStandardLibraryStandWhereAstPutsThem) {
  const std::vector<std::string> files = {"urllib/parse.py", "json/decoder.py", "csv.py", "_pyio.py",
                                          "argparse.py"};
  const fs::path corpus = "/usr/lib/python3.11";
  std::error_code error;
  if (!fs::is_directory(corpus, error)) GTEST_SKIP() << corpus << " is not installed";
  if (!base::program_on_path("python3")) GTEST_SKIP() << "python3 is not installed";
  nav_testing::ProjectFiles texts;
  base::ProcessRequest truth;
  truth.argv = {"python3", "-c", kGroundTruth};
  for (const std::string& file : files) {
    auto text = base::read_file(corpus / file);
    ASSERT_TRUE(text) << file;
    texts[file] = *text;
    truth.argv.push_back((corpus / file).string());
  }
  auto listed = base::run_process(truth);
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed->exit_code, 0) << listed->stderr_text;

  struct Truth {
    std::multiset<std::int64_t> returns, raises;
    std::map<std::string, std::set<std::int64_t>> binds;
  };
  std::map<std::string, Truth> truths;
  Truth* current = nullptr;
  for (std::string_view line : base::split_lines(listed->stdout_text)) {
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
      const std::size_t tab = line.find('\t', start);
      fields.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (fields[0] == "file") current = &truths[fs::relative(fields[1], corpus).string()];
    else if (fields[0] == "return") current->returns.insert(std::stoll(fields[1]));
    else if (fields[0] == "raise") current->raises.insert(std::stoll(fields[1]));
    else current->binds[fields[1]].insert(std::stoll(fields[2]));
  }

  IndexedForReal project(texts);
  std::size_t variables = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const Truth& truth_of_file = truths[file];
    std::multiset<std::int64_t> returns, raises;
    std::set<std::pair<std::string, std::int64_t>> listed;
    for (const Shown& entry : project.listed(file)) {
      listed.emplace(entry.name, entry.line);
      if (entry.name == "return") returns.insert(entry.line);
      else if (entry.name == "raise_statement") raises.insert(entry.line);
    }
    // Each variable is listed at a line that binds its name.
    std::string misplaced;
    for (const Shown& variable : project.variables_of(file)) {
      ++variables;
      auto binds = truth_of_file.binds.find(variable.name);
      if (!listed.contains({variable.name, variable.line}) || binds == truth_of_file.binds.end() ||
          !binds->second.contains(variable.line))
        misplaced += " " + variable.name + "@" + std::to_string(variable.line);
    }
    EXPECT_EQ(misplaced, "") << "variables away from a binding line";
    // The statements stand at exactly the lines ast gives them.
    auto difference = [](const std::multiset<std::int64_t>& a, const std::multiset<std::int64_t>& b) {
      std::string text;
      for (std::int64_t line : a)
        if (a.count(line) != b.count(line)) text += " " + std::to_string(line);
      return text;
    };
    EXPECT_EQ(difference(returns, truth_of_file.returns) + " /" + difference(truth_of_file.returns, returns), " /")
        << "return lines listed only / only in ast";
    EXPECT_EQ(difference(raises, truth_of_file.raises) + " /" + difference(truth_of_file.raises, raises), " /")
        << "raise lines listed only / only in ast";
  }
  EXPECT_GT(variables, 500u);
}

}  // namespace
