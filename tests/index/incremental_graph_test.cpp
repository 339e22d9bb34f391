// The graph an index run leaves after edits equals a clean index of the
// same files (its cross-file TAINTS edges too, with that pass on): a small
// project in Python and JavaScript, and one in C++,
// go through seeded random sequences of edits, renames, deletions, new
// files and git branch checkouts, each followed by the automatic index
// run; after every step the stored nodes and edges (calls with their
// targets, imports, bases) are those of a fresh index of a copy of the
// files, and no edge points from or at a node the graph does not hold. Sequences it once found failing are
// kept as fixed cases below.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "base/atomic_file.h"
#include "base/process.h"
#include "index/graph_rows.h"
#include "index/index_project_fixture.h"
#include "store/datalog_store.h"
#include "support/test_git.h"

namespace {

namespace fs = std::filesystem;

using testing_support::GraphRows;

// Names the generated files define and call: a few of each, so that files
// keep defining, removing and calling the same names.
const std::vector<std::string> kFunctions = {"alpha", "bravo", "charlie", "delta", "echo"};
const std::vector<std::string> kClasses = {"Shape", "Square", "Circle", "Widget"};
const std::vector<std::string> kMethods = {"area", "draw", "save"};
const std::vector<std::string> kPythonFiles = {"py/a.py", "py/b.py", "py/sub/c.py", "py/sub/d.py", "py/e.py"};
const std::vector<std::string> kScriptFiles = {"js/a.js", "js/b.js", "js/lib/c.js", "js/lib/d.js"};
// C++ headers and sources: which of the same-named functions a call ends
// at depends on the headers the caller's file sees, through other headers
// too.
const std::vector<std::string> kHeaderFiles = {"cc/a.h", "cc/b.h", "cc/sub/c.h", "cc/sub/d.h"};
const std::vector<std::string> kCppFiles = {"cc/x.cpp", "cc/sub/y.cpp", "cc/a.cpp"};
const std::vector<std::string> kNamespaces = {"left", "right"};
// C in the kernel's shape: headers hold `static inline` fallbacks of names
// that sources define, and which one a call ends at hangs on the headers
// the definition's source sees, through other headers too.
const std::vector<std::string> kCHeaderFiles = {"c/a.h", "c/b.h", "c/sub/c.h", "c/sub/d.h"};
const std::vector<std::string> kCFiles = {"c/x.c", "c/sub/y.c", "c/a.c"};
// Go: a package's files declare structs whose fields (embedded ones too)
// hold the package's and an imported package's types, methods on them,
// and functions that call through fields, locals and constructors; where
// a call ends depends on what the other files declare.
const std::vector<std::string> kGoFiles = {"go/p/a.go", "go/p/b.go", "go/p/c.go", "go/q/d.go", "go/q/e.go"};
const std::vector<std::string> kFields = {"a", "b", "c"};
// Sinks of three kinds, for the sequences that follow taint across files.
const std::vector<std::string> kSinks = {"os.system", "cursor.execute", "eval"};

class Generator {
 public:
  // `typed`: C++ files also declare structs with fields and methods, and
  // functions returning them whose results `auto` locals hold. `tainted`:
  // Python functions take an untrusted `request` now and then, pass their
  // parameter on in their calls and hand it to a sink, so that what
  // reaches a sink runs through other files' functions.
  // `repeated`: Python and JavaScript functions now and then call one
  // callee again a line or two later, on another argument, so that one
  // call edge holds several lines that edits add, move and take away.
  // `namespaced`: C++ functions lie in one of two namespaces now and then,
  // and calls name one of them, so that which same-named function a call
  // ends at follows the namespaces as they move.
  explicit Generator(std::uint32_t seed, bool typed = false, bool tainted = false, bool repeated = false,
                     bool namespaced = false)
      : random_(seed), typed_(typed), tainted_(tainted), repeated_(repeated), namespaced_(namespaced) {}

  std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }
  bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }
  const std::string& any(const std::vector<std::string>& names) { return names[pick(names.size())]; }

  std::string source(const std::string& path) {
    if (path.ends_with(".py")) return python();
    if (path.ends_with(".js")) return script();
    if (path.ends_with(".go")) return go(path.starts_with("go/q/"));
    if (path.starts_with("c/")) return c(path);
    return cpp(path.ends_with(".h"));
  }

  // The include lines of a C++ file.
  std::string includes() {
    std::ostringstream out;
    for (const std::string& include : some({"a.h", "b.h", "sub/c.h", "sub/d.h", "c.h"}, 2))
      out << "#include \"" << include << "\"\n";
    return out.str();
  }

 private:
  std::vector<std::string> some(const std::vector<std::string>& names, std::size_t most) {
    std::vector<std::string> chosen;
    for (std::size_t i = pick(most + 1); i > 0; --i) chosen.push_back(any(names));
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    return chosen;
  }

  std::string python() {
    std::ostringstream out;
    for (const std::string& name : some(kFunctions, 2))
      out << "from " << any({"a", "b", "sub.c"}) << " import " << name << "\n";
    if (chance(20)) out << "# a comment that moves every line\n";
    out << "\n";
    for (const std::string& name : some(kFunctions, 3)) {
      const std::string param = tainted_ && chance(40) ? "request" : "x";
      out << "def " << name << "(" << param << "):\n";
      if (tainted_ && chance(30)) out << "    " << any(kSinks) << "(" << param << ")\n";
      for (const std::string& callee : some(kFunctions, 2)) {
        out << "    " << callee << "(" << param << ")\n";
        if (repeated_ && chance(40)) out << (chance(50) ? "    y = 1\n" : "") << "    " << callee << "(y)\n";
      }
      if (chance(30)) out << "    " << any(kClasses) << "()\n";
      out << "    return x\n\n";
    }
    for (const std::string& name : some(kClasses, 2)) {
      // Now and then the same class twice in one file, as real files do.
      for (int copy = chance(15) ? 2 : 1; copy > 0; --copy) {
        out << "class " << name;
        if (chance(60)) out << "(" << any(kClasses) << ")";
        out << ":\n";
        auto methods = some(kMethods, 2);
        if (methods.empty()) out << "    pass\n";
        for (const std::string& method : methods) {
          out << "    def " << method << "(self):\n";
          if (chance(40)) out << "        super()." << method << "()\n";
          if (chance(40)) out << "        self." << any(kMethods) << "()\n";
          for (const std::string& callee : some(kFunctions, 1)) out << "        " << callee << "(1)\n";
          out << "        return 1\n";
        }
        out << "\n";
      }
    }
    return out.str();
  }

  std::string script() {
    std::ostringstream out;
    for (const std::string& name : some(kFunctions, 2))
      out << "const { " << name << " } = require('./" << any({"a", "b", "lib/c"}) << "');\n";
    if (chance(20)) out << "// a comment that moves every line\n";
    out << "\n";
    for (const std::string& name : some(kFunctions, 3)) {
      out << "function " << name << "(x) {\n";
      for (const std::string& callee : some(kFunctions, 2)) {
        out << "  " << callee << "(x);\n";
        if (repeated_ && chance(40)) out << (chance(50) ? "  x += 1;\n" : "") << "  " << callee << "(x + 1);\n";
      }
      if (chance(30)) out << "  new " << any(kClasses) << "();\n";
      out << "  return x;\n}\n\n";
    }
    for (const std::string& name : some(kClasses, 2)) {
      out << "class " << name;
      if (chance(60)) out << " extends " << any(kClasses);
      out << " {\n";
      for (const std::string& method : some(kMethods, 2)) {
        out << "  " << method << "() {\n";
        if (chance(40)) out << "    super." << method << "();\n";
        if (chance(40)) out << "    this." << any(kMethods) << "();\n";
        for (const std::string& callee : some(kFunctions, 1)) out << "    " << callee << "(1);\n";
        out << "    return 1;\n  }\n";
      }
      out << "}\n\n";
    }
    out << "module.exports = {};\n";
    return out.str();
  }

  // Headers include other headers by their path below cc/ or by their
  // name in the same folder; each file defines a few of the shared names.
  std::string cpp(bool header) {
    std::ostringstream out;
    out << includes();
    if (chance(20)) out << "// a comment that moves every line\n";
    out << "\n";
    if (typed_ && header) out << structs();
    std::vector<std::string> names = some(kFunctions, 3);
    if (names.empty()) names.push_back(any(kFunctions));
    for (const std::string& name : names) {
      const std::string returned = typed_ && chance(50) ? any(kClasses) + "*" : "int";
      const std::string space = namespaced_ && chance(60) ? any(kNamespaces) : "";
      if (!space.empty()) out << "namespace " << space << " {\n";
      out << (header ? "inline " : "") << returned << " " << name << "(int x) {\n";
      for (const std::string& callee : some(kFunctions, 3))
        out << "  " << (namespaced_ && chance(50) ? any(kNamespaces) + "::" : "") << callee << "(x);\n";
      if (typed_)
        out << "  auto made = " << any(kFunctions) << "(x);\n  made->" << any(kMethods) << "(x);\n  made->part->"
            << any(kMethods) << "(x);\n";
      out << "  return " << (returned == "int" ? "x" : "nullptr") << ";\n}\n\n";
      if (!space.empty()) out << "}\n";
    }
    return out.str();
  }

  // A header's functions are `static inline` fallbacks of two shared
  // names; a source defines them too (now and then `static`), and a
  // function of its own that calls them. The other sources see a.h, whose
  // stem says a.c implements it, while a.c sees it, or not, through the
  // headers it includes.
  std::string c(const std::string& path) {
    const bool header = path.ends_with(".h");
    std::ostringstream out;
    if (!header && path != "c/a.c") out << "#include \"a.h\"\n";
    out << includes();
    if (chance(20)) out << "// a comment that moves every line\n";
    out << "\n";
    for (const std::string& name : some({"alpha", "bravo"}, 2)) {
      out << (header ? "static inline " : chance(20) ? "static " : "") << "int " << name << "(int x)\n{\n";
      out << "\treturn " << (header ? "0" : "x") << ";\n}\n\n";
    }
    if (!header) out << "int use_" << ++own_names_ << "(int x)\n{\n\talpha(x);\n\tbravo(x);\n\treturn x;\n}\n";
    return out.str();
  }

  // Structs whose fields hold other structs; some have methods (a C++
  // header), some only fields (a header read as C).
  std::string structs() {
    std::ostringstream out;
    for (const std::string& name : some(kClasses, 2)) {
      out << "struct " << name << " {\n  struct " << any(kClasses) << "* part;\n";
      for (const std::string& method : some(kMethods, 2)) out << "  int " << method << "(int x) { return x; }\n";
      out << "};\n";
    }
    return out.str();
  }

  std::string go(bool imported) {
    std::ostringstream out;
    // A file built here or elsewhere only: which of the package's
    // same-named definitions a call runs depends on the lines.
    if (chance(30)) out << "//go:build " << (chance(50) ? "linux" : "windows") << "\n\n";
    out << "package " << (imported ? "q" : "p") << "\n\n";
    if (!imported) out << "import \"example.com/go/q\"\n\n";
    if (chance(20)) out << "// a comment that moves every line\n";
    auto type = [&] { return std::string(chance(50) ? "*" : "") + (!imported && chance(40) ? "q." : "") + any(kClasses); };
    for (const std::string& name : some(kClasses, 2)) {
      out << "type " << name << " struct {\n";
      if (chance(40)) out << "\t" << type() << "\n";
      for (const std::string& field : some(kFields, 2))
        out << "\t" << field << " " << (chance(25) ? "[]" : "") << type() << "\n";
      out << "}\n\n";
    }
    if (chance(30)) out << "type Getter interface {\n\tGet() " << type() << "\n}\n\n";
    for (const std::string& name : some(kClasses, 2))
      for (const std::string& method : some(kMethods, 2)) out << "func (x *" << name << ") " << method << "() {}\n\n";
    for (const std::string& name : some(kFunctions, 3)) {
      const bool pair = chance(30);
      out << "func " << name << "(v " << type() << ") "
          << (pair ? "(" + type() + ", " + type() + ")" : type()) << " {\n";
      for (int call = static_cast<int>(pick(3)); call > 0; --call) {
        switch (pick(9)) {
          case 8:
            out << "\tfor _, e := range v." << any(kFields) << " {\n\t\te." << any(kMethods) << "()\n\t}\n";
            break;
          case 4: out << "\tvar g Getter\n\tg.Get()." << any(kMethods) << "()\n"; break;
          case 5: out << "\tu := any(v).(*" << any(kClasses) << ")\n\tu." << any(kMethods) << "()\n"; break;
          case 6: out << "\t_, s := " << any(kFunctions) << "(nil)\n\ts." << any(kMethods) << "()\n"; break;
          case 7:
            out << "\tswitch t := any(v).(type) {\n\tcase " << type() << ":\n\t\tt." << any(kMethods)
                << "()\n\tdefault:\n\t\tt." << any(kMethods) << "()\n\t}\n";
            break;
          case 0: out << "\tv." << any(kMethods) << "()\n"; break;
          case 1: out << "\tv." << any(kFields) << "." << any(kMethods) << "()\n"; break;
          case 2: out << "\tv." << any(kFields) << "." << any(kFields) << "." << any(kMethods) << "()\n"; break;
          default: out << "\tw := " << any(kFunctions) << "(nil)\n\tw." << any(kMethods) << "()\n"; break;
        }
      }
      out << (pair ? "\treturn nil, nil\n}\n\n" : "\treturn nil\n}\n\n");
    }
    return out.str();
  }

  std::mt19937 random_;
  int own_names_ = 0;
  bool typed_ = false;
  bool tainted_ = false;
  bool repeated_ = false;
  bool namespaced_ = false;
};

class IncrementalGraph : public testing_support::IndexProjectTest {
 protected:
  void SetUp() override {
    if (!base::program_on_path("git")) GTEST_SKIP() << "git is not installed";
    spdlog::set_level(spdlog::level::warn);
    fs::create_directories(root());
    git({"init", "-q", "-b", "main"});
  }

  void git(std::vector<std::string> args) const { testing_support::run_test_git(root(), std::move(args)); }

  // The project's source files now, as paths below the root.
  std::vector<std::string> sources() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root())) {
      const std::string relative = entry.path().lexically_relative(root()).generic_string();
      if (relative.starts_with(".git") || relative.starts_with(".cvn")) continue;
      if (entry.is_regular_file() && (relative.ends_with(".py") || relative.ends_with(".js") ||
                                      relative.ends_with(".h") || relative.ends_with(".cpp") ||
                                      relative.ends_with(".c") ||
                                      relative.ends_with(".go")))
        found.push_back(relative);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // The automatic run on the project's own graph, then the comparison.
  void check(const std::string& step) {
    backend::Backend graph = open();
    // As the start-up repair of lost links does: every caller due at once,
    // relinked over the links the graph holds.
    if (relink_every_caller_) {
      ASSERT_NE(graph.embedded_store(), nullptr);
      ASSERT_TRUE(graph.embedded_store()->mark_all_links_due()) << step;
    }
    auto run = index(graph);
    ASSERT_TRUE(run.written.has_value()) << step << ": " << run.written.error().message();
    GraphRows got = testing_support::rows_of(graph);
    GraphRows want = testing_support::clean_index_of(root(), temp_.path() / "clean" / std::to_string(++clean_runs_));
    const std::string dangling = testing_support::dangling_edges(got);
    EXPECT_TRUE(dangling.empty()) << step << ": edges without a node:\n" << dangling;
    const std::string differing = testing_support::differences(got, want);
    EXPECT_TRUE(differing.empty()) << step << ": against a clean index:\n" << differing << run.err;
    // The cross-file pass's edges are the TAINTS edges without a call line.
    for (const auto& [source, target, relation, line] : want.edges)
      if (relation == "TAINTS" && line == 0) ++interproc_edges_seen_;
    later_lines_seen_ += want.later_lines.size();
  }

  void put(const std::string& path, const std::string& text) const { write(path, text); }

  // One random step; its description.
  std::string random_step(Generator& generator) {
    std::vector<std::string> files = sources();
    const std::size_t kind = generator.pick(100);
    if (files.empty() || kind < 15) {
      std::vector<std::string> free;
      for (const auto* pool : pools_)
        for (const std::string& path : *pool)
          if (!fs::exists(root() / path)) free.push_back(path);
      if (free.empty()) return random_step(generator);
      const std::string& path = generator.any(free);
      put(path, generator.source(path));
      return "add " + path;
    }
    const std::string& path = generator.any(files);
    if (kind < 35 && (path.ends_with(".h") || path.ends_with(".cpp") || path.ends_with(".c"))) {
      // Other includes, the same definitions: no name changes, but what the
      // file and its includers see does.
      std::istringstream text(base::read_file(root() / path).value_or(""));
      std::string kept;
      for (std::string line; std::getline(text, line);)
        if (!line.starts_with("#include")) kept += line + "\n";
      put(path, generator.includes() + kept);
      return "include again " + path;
    }
    if (kind < 55) {
      put(path, generator.source(path));
      return "edit " + path;
    }
    if (kind < 65) {
      // The same text one line lower: every node moves, none changes.
      auto text = base::read_file(root() / path);
      put(path, (path.ends_with(".py") ? "#\n" : "//\n") + text.value_or(""));
      return "shift " + path;
    }
    if (kind < 75) {
      const auto& pool = path.ends_with(".py")   ? kPythonFiles
                         : path.ends_with(".js") ? kScriptFiles
                         : path.starts_with("c/") ? (path.ends_with(".h") ? kCHeaderFiles : kCFiles)
                         : path.ends_with(".h")  ? kHeaderFiles
                         : path.ends_with(".go") ? kGoFiles
                                                 : kCppFiles;
      std::vector<std::string> free;
      for (const std::string& other : pool)
        if (!fs::exists(root() / other)) free.push_back(other);
      if (free.empty()) return random_step(generator);
      const std::string& to = generator.any(free);
      fs::create_directories((root() / to).parent_path());
      fs::rename(root() / path, root() / to);
      return "rename " + path + " " + to;
    }
    if (kind < 85) {
      remove(path);
      return "delete " + path;
    }
    // Commit what is there and switch to the other branch.
    git({"add", "-A"});
    git({"commit", "-q", "--allow-empty", "-m", "step"});
    const std::string to = branch_ == "main" ? "topic" : "main";
    if (branches_.insert(to).second) git({"checkout", "-q", "-b", to});
    else git({"checkout", "-q", to});
    branch_ = to;
    return "checkout " + to;
  }

  // Seeds 1 to 6, thirty steps each, up to the first that fails.
  void run_six_sequences() {
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
      SCOPED_TRACE(fmt::format("seed {}", seed));
      run_sequence(seed, 30);
      if (HasFailure()) return;
    }
  }

  void run_sequence(std::uint32_t seed, int steps) {
    Generator generator(seed, typed_cpp_, tainted_python_, repeated_calls_, namespaced_cpp_);
    for (const std::string& path : first_files_) put(path, generator.source(path));
    std::vector<std::string> done = {"initial files"};
    check(fmt::format("seed {} step 0", seed));
    for (int step = 1; step <= steps && !HasFailure(); ++step) {
      done.push_back(random_step(generator));
      check(fmt::format("seed {} step {} ({})", seed, step, fmt::join(done, ", ")));
    }
  }

  // Whether the C++ files declare structs and `auto` locals, and the
  // Python files pass untrusted values on to sinks (Generator).
  bool typed_cpp_ = false;
  bool namespaced_cpp_ = false;
  bool tainted_python_ = false;
  bool repeated_calls_ = false;
  // Whether each run relinks every caller, besides taking the step's files.
  bool relink_every_caller_ = false;
  // The files a sequence may make, and those it starts with.
  std::vector<const std::vector<std::string>*> pools_ = {&kPythonFiles, &kScriptFiles};
  std::vector<std::string> first_files_ = {kPythonFiles[0], kPythonFiles[2], kScriptFiles[0], kScriptFiles[2]};
  int clean_runs_ = 0;
  std::size_t interproc_edges_seen_ = 0;
  std::size_t later_lines_seen_ = 0;
  std::string branch_ = "main";
  std::set<std::string> branches_ = {"main"};
};

// The sequences the random ones first failed on, kept as they were found
// (before the graph kept its links and shared nodes whole).
TEST_F(IncrementalGraph, SequencesOnceFoundFailingLeaveTheGraphOfACleanIndex) {
  struct Step {
    const char* what;
    std::function<void()> apply;
  };
  const std::vector<Step> steps = {
      {"two files import os, one calls the other",
       [&] {
         put("py/a.py", "import os\n\n\ndef alpha(x):\n    return x\n");
         put("py/b.py", "import os\n\n\ndef bravo(x):\n    return alpha(x)\n");
         put("py/sub/c.py", "def charlie(x):\n    return alpha(x)\n");
         put("js/a.js", "class Shape {}\nfunction draw() {\n  return paint(1);\n}\nmodule.exports = {};\n");
         put("js/lib/c.js", "class Square extends Shape {}\nfunction paint(x) {\n  return x;\n}\n");
       }},
      // The import node went with the file that showed it, and b.py's
      // import pointed at nothing; the call into a.py stayed.
      {"the file that showed the import is deleted", [&] { remove("py/a.py"); }},
      {"another file takes the import and the name",
       [&] { put("py/0.py", "import os\n\n\ndef alpha(x):\n    return 0\n"); }},
      // charlie's call stayed on the old alpha instead of the nearer one.
      {"a nearer definition appears", [&] { put("py/sub/d.py", "def alpha(x):\n    return 2\n"); }},
      {"the nearer one is renamed", [&] { put("py/sub/d.py", "def alpha2(x):\n    return 2\n"); }},
      {"the base class moves to another file",
       [&] {
         put("js/a.js", "function draw() {\n  return paint(1);\n}\nmodule.exports = {};\n");
         put("js/b.js", "class Shape {}\nfunction paint(x) {\n  return 0;\n}\n");
       }},
      {"a branch with other definitions is checked out and back",
       [&] {
         git({"add", "-A"});
         git({"commit", "-q", "-m", "one"});
         git({"checkout", "-q", "-b", "other"});
         remove("js/b.js");
         put("py/b.py", "def bravo(x):\n    return charlie(x)\n");
         git({"add", "-A"});
         git({"commit", "-q", "-m", "two"});
         check("on the other branch");
         git({"checkout", "-q", "main"});
       }},
  };
  for (const Step& step : steps) {
    step.apply();
    check(step.what);
    if (HasFailure()) return;
  }
}

TEST_F(IncrementalGraph, RandomSequencesOfChangesLeaveTheGraphOfACleanIndex) {
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    run_sequence(seed, 30);
    if (HasFailure()) return;
  }
}

// Callers that call one callee on several lines: after each run every
// call edge holds the lines a clean index gives it, the first and the
// later ones, across files too.
TEST_F(IncrementalGraph, RandomSequencesOfRepeatedCallsLeaveTheGraphOfACleanIndex) {
  repeated_calls_ = true;
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    run_sequence(seed, 25);
    if (HasFailure()) return;
  }
  EXPECT_GT(later_lines_seen_, 0u) << "no call edge of the sequences held a later line";
}

// Every caller relinked at once (the repair of lost links) over the links
// the graph holds, after each step and with no step at all: the links the
// files made themselves stay. A method's call of its class's own method
// (`self.files()`) shared its line with a call of another name that the
// resolver decides (`.is_file()`), and went with that one's link.
// The same holds for a relink of the callers an edit makes due: another
// file that comes to define the name the resolver decides.
TEST_F(IncrementalGraph, ARelinkOfEveryCallerLeavesTheGraphOfACleanIndex) {
  put("py/a.py",
      "class Traversable:\n    def is_file(self):\n        return False\n\n"
      "    def joinpath(self, child):\n        return self\n\n\n"
      "class Resources:\n    def files(self):\n        return Traversable()\n\n"
      "    def is_resource(self, path):\n        return self.files().joinpath(path).is_file()\n");
  put("py/b.py", "def helper():\n    return 1\n");
  check("a method calls its own class's method on a line the resolver decides");
  put("py/b.py", "class Path:\n    def is_file(self):\n        return True\n");
  check("another file defines the name the resolver decides");
  relink_every_caller_ = true;
  check("every caller relinked");
  check("every caller relinked again with no change");
  if (HasFailure()) return;
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    run_sequence(seed, 20);
    if (HasFailure()) return;
  }
}

// The later lines of each call edge from `caller`'s node into a node of
// `callee`, by the callee's file.
std::map<std::string, std::string> later_lines_of(const GraphRows& rows, std::string_view caller,
                                                  std::string_view callee) {
  std::map<std::string, std::pair<std::string, std::string>> nodes;  // id -> (name, file)
  for (const auto& node : rows.nodes) nodes[std::get<0>(node)] = {std::get<1>(node), std::get<3>(node)};
  std::map<std::string, std::string> found;
  for (const auto& [source, target, relation, line] : rows.edges) {
    auto from = nodes.find(source);
    auto to = nodes.find(target);
    if (relation != "CALLS" || from == nodes.end() || to == nodes.end() || from->second.first != caller ||
        to->second.first != callee)
      continue;
    std::string lines = std::to_string(line);
    for (const auto& [s, t, later] : rows.later_lines)
      if (s == source && t == target) lines += "," + later;
    found[to->second.second] = lines;
  }
  return found;
}

// Calls of one callee on three lines, within a file and across files:
// the edge keeps the first line and the later ones; an edit that takes
// the middle call away drops its line alone, and one that takes all but
// one leaves the plain edge, as a clean index of each state has it.
TEST_F(IncrementalGraph, EditsOfRepeatedCallsKeepEveryLineLeft) {
  put("py/a.py", "def alpha(x):\n    return x\n");
  put("py/b.py",
      "from a import alpha\n\n\ndef local(x):\n    return x\n\n\ndef bravo(x):\n    alpha(1)\n    local(1)\n"
      "    alpha(2)\n    local(2)\n    alpha(3)\n    return local(3)\n");
  check("three calls of each");
  GraphRows rows = testing_support::rows_of(open());
  EXPECT_EQ(later_lines_of(rows, "bravo", "alpha"), (std::map<std::string, std::string>{{"./py/a.py", "9,11,13"}}));
  EXPECT_EQ(later_lines_of(rows, "bravo", "local"), (std::map<std::string, std::string>{{"./py/b.py", "10,12,14"}}));

  put("py/b.py",
      "from a import alpha\n\n\ndef local(x):\n    return x\n\n\ndef bravo(x):\n    alpha(1)\n    local(1)\n"
      "    alpha(3)\n    return local(3)\n");
  check("the middle calls taken away");
  rows = testing_support::rows_of(open());
  EXPECT_EQ(later_lines_of(rows, "bravo", "alpha"), (std::map<std::string, std::string>{{"./py/a.py", "9,11"}}));
  EXPECT_EQ(later_lines_of(rows, "bravo", "local"), (std::map<std::string, std::string>{{"./py/b.py", "10,12"}}));

  put("py/b.py",
      "from a import alpha\n\n\ndef local(x):\n    return x\n\n\ndef bravo(x):\n    alpha(1)\n    return local(1)\n");
  check("one call of each left");
  rows = testing_support::rows_of(open());
  EXPECT_EQ(later_lines_of(rows, "bravo", "alpha"), (std::map<std::string, std::string>{{"./py/a.py", "9"}}));
  EXPECT_EQ(later_lines_of(rows, "bravo", "local"), (std::map<std::string, std::string>{{"./py/b.py", "10"}}));
}

// Seeds 5 to 10 run in turn on one project once failed: at seed 6 step 12
// a super call left on no target when a base class came into being in a
// third file (`super.draw()` in a Circle whose Shape appeared, extending a
// Square that has draw); at seed 10 step 28 a call of a name required
// through a file whose own requires changed (a.js's `charlie` of
// `require('./b')`, b.js then requiring './lib/c').
TEST_F(IncrementalGraph, RandomSequencesOnceFoundFailingLeaveTheGraphOfACleanIndex) {
  for (std::uint32_t seed : {5u, 6u, 7u, 8u, 9u, 10u}) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    run_sequence(seed, 30);
    if (HasFailure()) return;
  }
}

// How many CALLS edges (or edges of `relation`) from `caller` end in
// `file` (a stored path).
std::size_t calls_into(const GraphRows& rows, std::string_view caller, std::string_view file,
                       std::string_view relation = "CALLS") {
  std::map<std::string, std::pair<std::string, std::string>> nodes;  // id -> (name, file)
  for (const auto& node : rows.nodes) nodes[std::get<0>(node)] = {std::get<1>(node), std::get<3>(node)};
  std::size_t count = 0;
  for (const auto& edge : rows.edges) {
    if (std::get<2>(edge) != relation) continue;
    auto source = nodes.find(std::get<0>(edge));
    auto target = nodes.find(std::get<1>(edge));
    if (source != nodes.end() && target != nodes.end() && source->second.first == caller &&
        target->second.second == file)
      ++count;
  }
  return count;
}

// Each of `callers` has as many CALLS edges into each file as `counts` say.
void expect_calls_into(const GraphRows& rows, std::initializer_list<const char*> callers,
                       std::initializer_list<std::pair<std::string_view, std::size_t>> counts) {
  for (const char* caller : callers)
    for (const auto& [file, count] : counts) EXPECT_EQ(calls_into(rows, caller, file), count) << caller << " into " << file;
}

// TypeScript calls typed through another file's declarations (what a
// function returns, the parameter type a callee gives its callback, a
// class's or an object type's fields, a function type's alias) follow
// that file when its declarations change, though the calls' names do not.
TEST_F(IncrementalGraph, TypeScriptCallsThroughDeclaredTypesFollowTheirDeclarations) {
  auto declarations = [&](const std::string& type) {
    put("ts/make.ts", "import { Box } from './box';\nimport { Crate } from './crate';\n"
                      "export function make(): " + type + " { return new " + type + "(); }\n"
                      "export function operate(init: (box: " + type + ") => void) {}\n"
                      "export class Holder {\n  constructor(init: (box: " + type + ") => void) {}\n}\n"
                      "export class Shelf {\n  box: " + type + "\n}\n"
                      "export type Match = { box: " + type + " }\n"
                      "export type Handler = (box: " + type + ") => void\n"
                      "export function listen(handler: Handler) {}\n");
  };
  put("ts/box.ts", "export class Box {\n  open() {}\n}\n");
  put("ts/crate.ts", "export class Crate {\n  open() {}\n}\n");
  declarations("Box");
  // `holds` calls nothing whose declaration changes but the constructor,
  // which it names by its class.
  put("ts/use.ts", "import { make, operate, Holder } from './make';\n"
                   "export function opens() { make().open(); }\n"
                   "export function handles() { operate((b) => { b.open(); }); }\n"
                   "export function holds() { return new Holder((b) => { b.open(); }); }\n");
  // Fields of another file's class and type, and a callback typed by an
  // alias, whose declarations change with the rest.
  put("ts/reach.ts", "import { Shelf, Match, listen } from './make';\n"
                     "export class Reach {\n  #shelf: Shelf\n  shelved(): void { this.#shelf.box.open(); }\n}\n"
                     "export function matched(m: Match) { m.box.open(); }\n"
                     "export function listens() { listen((b) => b.open()); }\n");
  check("a return type and callbacks' parameter types name Box");
  for (const char* caller : {"opens", "handles", "holds", "shelved", "matched", "listens"}) {
    GraphRows rows = testing_support::rows_of(open());
    EXPECT_EQ(calls_into(rows, caller, "./ts/box.ts"), 1u) << caller;
  }
  declarations("Crate");
  check("they name Crate now");
  for (const char* caller : {"opens", "handles", "holds", "shelved", "matched", "listens"}) {
    GraphRows rows = testing_support::rows_of(open());
    EXPECT_EQ(calls_into(rows, caller, "./ts/crate.ts"), 1u) << caller;
    EXPECT_EQ(calls_into(rows, caller, "./ts/box.ts"), 0u) << caller;
  }
}

// A JavaScript module called as a function is the module its exports hand
// on, and only that: the caller follows when the module starts or stops
// handing one on, though neither the caller nor any called name changes.
TEST_F(IncrementalGraph, JavaScriptCallsOfAModuleFollowWhatItsExportsHandOn) {
  put("js/bind/implementation.js", "module.exports = function bind(that) {\n  return that;\n};\n");
  put("js/hasown/index.js", "var bind = require('../bind/implementation');\nmodule.exports = bind.call(Object);\n");
  put("js/main.js", "var hasOwn = require('./hasown');\nfunction check(o) {\n  return hasOwn(o, 'x');\n}\n");
  check("hasown makes its exports of bind");
  EXPECT_EQ(calls_into(testing_support::rows_of(open()), "check", "./js/bind/implementation.js"), 0u);
  put("js/hasown/index.js", "module.exports = require('../bind/implementation');\n");
  check("hasown hands bind on");
  EXPECT_EQ(calls_into(testing_support::rows_of(open()), "check", "./js/bind/implementation.js"), 1u);
  put("js/hasown/index.js", "var bind = require('../bind/implementation');\nmodule.exports = bind.call(Object);\n");
  check("it makes its exports of bind again");
  EXPECT_EQ(calls_into(testing_support::rows_of(open()), "check", "./js/bind/implementation.js"), 0u);
}

// A Go import path under the module a go.mod names is the folder it gives:
// the index run reads the go.mod beside the sources, and an edit of its
// module line, its removal and its return each relink the calls whose
// imports it moves, though no Go file changes.
TEST_F(IncrementalGraph, GoCallsFollowTheirModulesGoMod) {
  put("go.mod", "module github.com/spf13/cobra\n\ngo 1.15\n");
  put("command.go", "package cobra\n\nfunc Gen() {}\n");
  put("cobra/decoy.go", "package cobra\n\nfunc Gen() {}\n");
  put("doc/md_docs.go", "package doc\n\nimport \"github.com/spf13/cobra\"\n\nfunc GenMarkdown() {\n\tcobra.Gen()\n}\n");
  check("the module is the project's root");
  expect_calls_into(testing_support::rows_of(open()), {"GenMarkdown"}, {{"./command.go", 1}, {"./cobra/decoy.go", 0}});
  put("go.mod", "module github.com/other/cobra\n");
  check("the module line names another module");
  expect_calls_into(testing_support::rows_of(open()), {"GenMarkdown"}, {{"./command.go", 0}, {"./cobra/decoy.go", 1}});
  put("go.mod", "module github.com/spf13/cobra\n");
  check("it names the root's module again");
  expect_calls_into(testing_support::rows_of(open()), {"GenMarkdown"}, {{"./command.go", 1}, {"./cobra/decoy.go", 0}});
  remove("go.mod");
  check("the go.mod is gone");
  expect_calls_into(testing_support::rows_of(open()), {"GenMarkdown"}, {{"./command.go", 0}, {"./cobra/decoy.go", 1}});
}

// A C# project file's `<Using>` items open its namespaces to the files
// under it: an edit that adds, drops or brings one back, and the project
// file's removal, each relink the calls it moves, though no C# file
// changes.
TEST_F(IncrementalGraph, CSharpCallsFollowTheirProjectFilesUsings) {
  put("App/Model/Subject.cs",
      "namespace App.Model\n{\n    public class Subject\n    {\n        public void Next(int v) { }\n    }\n}\n");
  put("App/Ui/Runner.cs",
      "using Lib.Reactive;\nnamespace App.Ui\n{\n    public class Runner\n    {\n"
      "        public void Param(Subject p) { p.Next(2); }\n    }\n}\n");
  const auto project = [&](const std::string& items) {
    put("App/App.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\">\n  <ItemGroup>\n" + items + "  </ItemGroup>\n</Project>\n");
  };
  project("    <Using Include=\"App.Model\" />\n");
  check("the project file opens App.Model");
  EXPECT_EQ(calls_into(testing_support::rows_of(open()), "Param", "./App/Model/Subject.cs"), 1u);
  project("    <Using Include=\"App.Other\" />\n");
  check("it opens another namespace instead");
  EXPECT_EQ(calls_into(testing_support::rows_of(open()), "Param", "./App/Model/Subject.cs"), 0u);
  project("    <Using Include=\"App.Model\" />\n");
  check("it opens App.Model again");
  EXPECT_EQ(calls_into(testing_support::rows_of(open()), "Param", "./App/Model/Subject.cs"), 1u);
  remove("App/App.csproj");
  check("the project file is gone");
  EXPECT_EQ(calls_into(testing_support::rows_of(open()), "Param", "./App/Model/Subject.cs"), 0u);
}

// A `Directory.Build.props` above a project opens its `<Using>` items to
// the project's files as the project file does: its edit, its removal and
// a `Directory.Build.targets` in its place each relink the calls it moves.
TEST_F(IncrementalGraph, CSharpCallsFollowTheBuildImportsAboveTheirProject) {
  put("App/Model/Subject.cs",
      "namespace App.Model\n{\n    public class Subject\n    {\n        public void Next(int v) { }\n    }\n}\n");
  put("App/Ui/Runner.cs",
      "using Lib.Reactive;\nnamespace App.Ui\n{\n    public class Runner\n    {\n"
      "        public void Param(Subject p) { p.Next(2); }\n    }\n}\n");
  put("App/App.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\">\n</Project>\n");
  const auto imported = [&](const std::string& name, const std::string& space) {
    put(name, "<Project>\n  <ItemGroup>\n    <Using Include=\"" + space + "\" />\n  </ItemGroup>\n</Project>\n");
  };
  const auto linked = [&] { return calls_into(testing_support::rows_of(open()), "Param", "./App/Model/Subject.cs"); };
  imported("Directory.Build.props", "App.Model");
  check("the props file opens App.Model");
  EXPECT_EQ(linked(), 1u);
  imported("Directory.Build.props", "App.Other");
  check("it opens another namespace instead");
  EXPECT_EQ(linked(), 0u);
  remove("Directory.Build.props");
  imported("Directory.Build.targets", "App.Model");
  check("a targets file opens App.Model in its place");
  EXPECT_EQ(linked(), 1u);
  remove("Directory.Build.targets");
  check("the targets file is gone");
  EXPECT_EQ(linked(), 0u);
}

// The implicit usings a `Directory.Build.props` enables reach a project's
// calls and base lists until the project file turns them off or removes
// one; each edit of either file relinks both, though no C# file changes.
TEST_F(IncrementalGraph, CSharpCallsAndBasesFollowTheChainOfBuildFiles) {
  put("App/Polyfill/Ring.cs",
      "namespace System.Collections.Generic\n{\n    public class RingBase\n    {\n"
      "        public void Advance(int v) { }\n    }\n}\n");
  put("App/Ui/Runner.cs",
      "using System.Text;\nnamespace App.Ui\n{\n    public class Runner : RingBase\n    {\n"
      "        public void Param(RingBase p) { p.Advance(2); }\n    }\n}\n");
  put("Directory.Build.props", "<Project>\n  <PropertyGroup><ImplicitUsings>enable</ImplicitUsings></PropertyGroup>\n</Project>\n");
  const auto project = [&](const std::string& body) {
    put("App/App.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\">\n" + body + "</Project>\n");
  };
  const auto linked = [&](std::string_view relation) {
    return calls_into(testing_support::rows_of(open()), relation == "CALLS" ? "Param" : "Runner",
                      "./App/Polyfill/Ring.cs", relation);
  };
  project("");
  check("the props file enables the implicit usings");
  EXPECT_EQ(linked("CALLS"), 1u);
  EXPECT_EQ(linked("EXTENDS"), 1u);
  project("  <PropertyGroup><ImplicitUsings>disable</ImplicitUsings></PropertyGroup>\n");
  check("the project turns them off");
  EXPECT_EQ(linked("CALLS"), 0u);
  EXPECT_EQ(linked("EXTENDS"), 0u);
  project("");
  check("it leaves them on again");
  EXPECT_EQ(linked("CALLS"), 1u);
  EXPECT_EQ(linked("EXTENDS"), 1u);
  project("  <ItemGroup><Using Remove=\"System.Collections.Generic\" /></ItemGroup>\n");
  check("it removes the one that opens the polyfill's namespace");
  EXPECT_EQ(linked("CALLS"), 0u);
  EXPECT_EQ(linked("EXTENDS"), 0u);
  remove("Directory.Build.props");
  project("  <PropertyGroup><ImplicitUsings>enable</ImplicitUsings></PropertyGroup>\n");
  check("the props file is gone, the project enables them itself");
  EXPECT_EQ(linked("CALLS"), 1u);
  EXPECT_EQ(linked("EXTENDS"), 1u);
}

// A Python import inside a function binds names of that function (and of
// the functions nested in it) alone: its calls go where it says, the rest
// of the module never sees it, and a module whose function imports a name
// it defines itself still hands its own definition to its importers.
// Moving an import into a function or out of one, with every definition
// as it was, relinks what the module's importers reach through it.
TEST_F(IncrementalGraph, PythonImportsInsideFunctionsBindTheirOwnNames) {
  put("py/tools.py", "def helper():\n    return 1\n");
  put("py/other.py", "def helper():\n    return 2\n");
  put("py/user.py",
      "def uses_local():\n    from tools import helper\n    return helper()\n\n\n"
      "def nested_outer():\n    from other import helper\n    def inner():\n        return helper()\n"
      "    return inner()\n");
  auto utils = [&](bool inside) {
    // The same definitions on the same lines, the import in a function or
    // at the module's level after them (where it replaces `pformat`).
    put("py/utils.py", std::string("def pformat(obj):\n    return repr(obj)\n\n\n") +
                           (inside ? "def other():\n    from pprint import pformat\n"
                                   : "from pprint import pformat\ndef other():\n") +
                           "    return pformat(1)\n");
  };
  utils(true);
  put("py/caller.py", "from utils import pformat\n\ndef show(x):\n    return pformat(x)\n");
  check("imports inside functions");
  GraphRows rows = testing_support::rows_of(open());
  EXPECT_EQ(calls_into(rows, "uses_local", "./py/tools.py"), 1u);
  EXPECT_EQ(calls_into(rows, "inner", "./py/other.py"), 1u);
  EXPECT_EQ(calls_into(rows, "inner", "./py/tools.py"), 0u);
  EXPECT_EQ(calls_into(rows, "show", "./py/utils.py"), 1u);
  EXPECT_EQ(calls_into(rows, "other", "./py/utils.py"), 0u);  // pprint's
  // The file still imports what its functions import.
  std::size_t user_imports = 0;
  for (const auto& [source, target, relation, line] : rows.edges)
    if (relation == "IMPORTS" && source.find("user_py_file") != std::string::npos) ++user_imports;
  EXPECT_EQ(user_imports, 2u);

  utils(false);
  check("the import moved to the module's level");
  rows = testing_support::rows_of(open());
  EXPECT_EQ(calls_into(rows, "show", "./py/utils.py"), 0u);
  utils(true);
  check("the import moved back into the function");
  rows = testing_support::rows_of(open());
  EXPECT_EQ(calls_into(rows, "show", "./py/utils.py"), 1u);

  put("py/user.py",
      "from tools import helper\n\n\n\n\ndef nested_outer():\n    from other import helper\n"
      "    def inner():\n        return helper()\n    return inner()\n");
  check("the function's import became the module's");
  rows = testing_support::rows_of(open());
  EXPECT_EQ(calls_into(rows, "inner", "./py/other.py"), 1u);
}

// What a Python function's import reaches beyond the function: a field it
// sets to an object of the imported class is typed in every method, a name
// it declares `global` is the module's, and a class made inside it sees
// its names in its methods.
TEST_F(IncrementalGraph, PythonImportsInsideFunctionsReachWhatTheyBind) {
  put("py/conn.py", "class Listener:\n    def close(self):\n        pass\n\n\ndef dumps(obj):\n    return obj\n");
  put("py/sharer.py",
      "class Sharer:\n    def start(self):\n        from conn import Listener\n        self._listener = Listener()\n\n"
      "    def stop(self):\n        self._listener.close()\n\n\n"
      "def serialise(obj):\n    return xml.dumps(obj)\n\n\n"
      "def install():\n    global xml\n    import conn as xml\n\n\n"
      "def serve():\n    import conn\n    class Server(object):\n        def __init__(self):\n"
      "            conn.Listener()\n    return Server()\n");
  check("a field, a global and a class inside a function");
  GraphRows rows = testing_support::rows_of(open());
  EXPECT_EQ(calls_into(rows, "stop", "./py/conn.py"), 1u);
  EXPECT_EQ(calls_into(rows, "serialise", "./py/conn.py"), 1u);
  EXPECT_EQ(calls_into(rows, "__init__", "./py/conn.py"), 1u);
}

// Python calls typed through another file (what a function's annotation
// says it returns, a class a module takes from a module outside the
// project or defines itself) follow that file when it changes, though the
// calls' names do not.
TEST_F(IncrementalGraph, PythonCallsThroughOtherFilesDeclarationsFollowThem) {
  auto maker = [&](const std::string& annotation) {
    put("py/make.py", "from box import Box\nfrom crate import Crate\n\ndef make()" + annotation + ":\n    pass\n");
  };
  put("py/box.py", "class Box:\n    def open(self):\n        pass\n");
  put("py/crate.py", "class Crate:\n    def open(self):\n        pass\n    def getvalue(self):\n        pass\n");
  put("py/io.py", "from _io import StringIO\n");
  maker(" -> Box");
  put("py/use.py", "from make import make\nimport box\nimport io\n\ndef opens():\n    made = make()\n"
                   "    made.open()\n\ndef reads():\n    buffer = io.StringIO()\n    buffer.getvalue()\n");
  check("make returns a Box; io's StringIO is _io's");
  GraphRows rows = testing_support::rows_of(open());
  EXPECT_EQ(calls_into(rows, "opens", "./py/box.py"), 1u);
  EXPECT_EQ(calls_into(rows, "reads", "./py/crate.py"), 0u);
  maker(" -> Crate");
  put("py/io.py", "class StringIO:\n    def getvalue(self):\n        pass\n");
  check("make returns a Crate; io defines StringIO");
  rows = testing_support::rows_of(open());
  EXPECT_EQ(calls_into(rows, "opens", "./py/crate.py"), 1u);
  EXPECT_EQ(calls_into(rows, "opens", "./py/box.py"), 0u);
  EXPECT_EQ(calls_into(rows, "reads", "./py/io.py"), 2u);  // the class made and its method
  maker("");
  put("py/io.py", "from _io import StringIO\n");
  check("make says nothing; io's StringIO is _io's again");
  rows = testing_support::rows_of(open());
  EXPECT_EQ(calls_into(rows, "reads", "./py/io.py"), 0u);
  // Unknown again: the match by name, the file's own import first.
  EXPECT_EQ(calls_into(rows, "opens", "./py/crate.py"), 0u);
}

// A Python call on an object whose class's hierarchy lacks the method is
// decided alike whether or not the class's bases are linked yet: the
// start-up index links them beside the calls, a later run finds them
// linked. And an object a function of a project module makes (a factory,
// as `threading.RLock()` is) is of the class the function returns: the
// module's own class when one alone has the method, else unknown; never
// a class named like the function in another module, nor a method
// matched by name.
TEST_F(IncrementalGraph, PythonCallsDecideAlikeWhetherOrNotTheBasesAreLinkedYet) {
  const std::string use =
      "import handler\nimport threads\nfrom locks import Lock\n\ndef run():\n    held = Lock()\n"
      "    held.acquire()\n\ndef made():\n    lock = threads.Lock()\n    lock.acquire()\n    lock.release()\n";
  put("py/locks.py", "class Base:\n    pass\n\nclass Lock(Base):\n    pass\n");
  put("py/handler.py", "class Handler:\n    def acquire(self):\n        pass\n    def release(self):\n        pass\n");
  put("py/threads.py", "class _PyLock:\n    def release(self):\n        pass\n\ndef Lock():\n    return make_lock()\n");
  put("py/use.py", use);
  for (const std::string step : {"first index", "use.py rewritten, the bases linked by then"}) {
    if (step != "first index") put("py/use.py", "#\n" + use);
    check(step);
    const GraphRows rows = testing_support::rows_of(open());
    EXPECT_EQ(calls_into(rows, "run", "./py/handler.py"), 1u) << step;
    EXPECT_EQ(calls_into(rows, "made", "./py/handler.py"), 0u) << step;
    EXPECT_EQ(calls_into(rows, "made", "./py/locks.py"), 0u) << step;
    EXPECT_EQ(calls_into(rows, "made", "./py/threads.py"), 2u) << step;  // the factory and its class's release
  }
}

// A class wanted by name is the nearest one, whatever other calls of the
// run read first: a package's own vendored copy of a module, not another
// package's, whether the run links every call or only those of a few
// rewritten files (which read the other copy first).
TEST_F(IncrementalGraph, PythonClassesWantedByNameAreTheNearestWhateverTheRunReadFirst) {
  const std::string markers = "class Marker:\n    def evaluate(self):\n        pass\n";
  put("pr/__init__.py", "from pr.extern import packaging\n\ndef evaluate_marker(text):\n"
                        "    marker = packaging.markers.Marker(text)\n    return marker.evaluate()\n");
  put("pr/extern/__init__.py", "names = ('packaging',)\n");
  put("pr/_vendor/packaging/markers.py", markers);
  put("pp/_vendor/packaging/markers.py", markers);
  const std::string use = "from pp._vendor.packaging.markers import Marker\n\ndef go():\n    Marker().evaluate()\n";
  put("pp/use.py", use);
  for (const std::string step : {"first index", "pp rewritten"}) {
    if (step != "first index") {
      put("pp/use.py", "#\n" + use);
      put("pp/_vendor/packaging/markers.py", "#\n" + markers);
    }
    check(step);
    const GraphRows rows = testing_support::rows_of(open());
    EXPECT_EQ(calls_into(rows, "evaluate_marker", "./pr/_vendor/packaging/markers.py"), 1u) << step;
    EXPECT_EQ(calls_into(rows, "evaluate_marker", "./pp/_vendor/packaging/markers.py"), 0u) << step;
  }
}

// A call whose class's method lies many bases up, each base in a file of
// its own, is linked when only its own file is rewritten too: a run of
// few calls reads the bases one round after another, where the whole
// run's other calls had read most of them already.
TEST_F(IncrementalGraph, PythonCallsThroughALongChainOfBasesAreLinkedByARunOfOneFile) {
  constexpr int kLevels = 8;
  put("py/chain/base0.py", "class Base0:\n    def deep(self):\n        pass\n");
  for (int level = 1; level <= kLevels; ++level)
    put(fmt::format("py/chain/base{}.py", level),
        fmt::format("from chain.base{0} import Base{0}\n\nclass Base{1}(Base{0}):\n    pass\n", level - 1, level));
  const std::string use = fmt::format("from chain.base{0} import Base{0}\n\ndef reach():\n    leaf = Base{0}()\n"
                                      "    leaf.deep()\n",
                                      kLevels);
  put("py/use.py", use);
  for (const std::string step : {"first index", "use.py rewritten"}) {
    if (step != "first index") put("py/use.py", "#\n" + use);
    check(step);
    EXPECT_EQ(calls_into(testing_support::rows_of(open()), "reach", "./py/chain/base0.py"), 1u) << step;
  }
}

// A call linked through a chain of bases to a method several bases up
// (the shape of Twisted's reactors: `sut.timeout()` of a PortableGIReactor
// reaching ReactorBase through SelectReactor) goes when a base in the
// middle goes, though neither the caller's file nor the method's changed,
// and comes back with it.
TEST_F(IncrementalGraph, PythonCallsThroughAChainOfBasesFollowABaseInTheMiddle) {
  put("tw/internet/__init__.py", "");
  put("tw/internet/base.py", "class Mixin:\n    pass\n\nclass ReactorBase(Mixin):\n    def timeout(self):\n"
                             "        return None\n");
  put("tw/internet/posixbase.py", "from twisted.internet.base import ReactorBase\n\n"
                                  "class PosixReactorBase(ReactorBase):\n    pass\n");
  const std::string select = "from twisted.internet import posixbase\n\n_extraBase = object\n\n"
                             "class SelectReactor(posixbase.PosixReactorBase, _extraBase):\n    pass\n";
  put("tw/internet/_glibbase.py", "from twisted.internet import selectreactor\n\n"
                                  "class PortableGlibReactorBase(selectreactor.SelectReactor):\n"
                                  "    def simulate(self):\n        pass\n");
  put("tw/internet/gireactor.py", "from twisted.internet import _glibbase\n\n"
                                  "class PortableGIReactor(_glibbase.PortableGlibReactorBase):\n    pass\n");
  put("tw/internet/test/test_glibbase.py",
      "try:\n    from twisted.internet import gireactor as _gireactor\nexcept ImportError:\n    gireactor = None\n"
      "else:\n    gireactor = _gireactor\n\nclass GlibReactorBaseTests:\n    def test_simulate(self):\n"
      "        sut = gireactor.PortableGIReactor(useGtk=False)\n        self.assertIs(None, sut.timeout())\n"
      "        sut.simulate()\n");
  const std::pair<std::string, std::string> steps[] = {
      {"first index", select}, {"the middle base emptied", "# emptied\n"}, {"the middle base back", select}};
  for (const auto& [step, middle] : steps) {
    put("tw/internet/selectreactor.py", middle);
    check(step);
    EXPECT_EQ(calls_into(testing_support::rows_of(open()), "test_simulate", "./tw/internet/base.py"),
              middle == select ? 1u : 0u)
        << step;
  }
}

// A module that fills its names at run time declares its variables in its
// `.pyi` stub only: a call through one (`config = context.config`, then
// `config.get_section()`) follows the stub as it changes, though neither
// the caller's file nor the module's `.py` changed.
TEST_F(IncrementalGraph, PythonCallsThroughAVariableOnlyAStubDeclaresFollowTheStub) {
  put("py/alembic/__init__.py", "");
  put("py/alembic/config.py", "class Config:\n    def get_section(self, name):\n        return name\n\n\n"
                              "class Other:\n    def get_section(self, name):\n        return name\n");
  put("py/alembic/context.py", "from .proxy import install\n\ninstall(globals())\n");
  put("py/alembic/proxy.py", "def install(g):\n    pass\n");
  put("py/alembic/env.py", "from alembic import context\n\nconfig = context.config\n\n\ndef run():\n"
                           "    return config.get_section(\"x\")\n");
  for (const std::string held : {"Config", "Other", "Config"}) {
    put("py/alembic/context.pyi", "from .config import Config, Other\n\nconfig: " + held + "\n");
    check("the stub says " + held);
    EXPECT_EQ(calls_into(testing_support::rows_of(open()), "run", "./py/alembic/config.py"), 1u) << held;
  }
}

// A module's variable holding an object (`status = err`, `err =
// _log_manager.stderr_writer`) or naming another module's class (`Writer =
// _writers.ConsoleWriter`), or what an unannotated function returns,
// called through from another file, directly
// and through `from pkg.log import status`: the calls follow what the module
// says it holds as it changes, though no name of the module changes.
TEST_F(IncrementalGraph, PythonCallsThroughAModulesVariablesFollowWhatTheyHold) {
  auto logger = [&](const std::string& status, const std::string& made = "ConsoleWriter()") {
    put("py/pkg/log.py",
        "from writers import ConsoleWriter\nfrom other import Other\n\n"
        "class _LogManager:\n    def __init__(self):\n        self.stderr_writer = ConsoleWriter()\n"
        "        self.other_writer = Other()\n\n"
        "_log_manager = _LogManager()\nerr = _log_manager.stderr_writer\nstatus = " + status + "\n"
        "import writers as _writers\nWriter = _writers.ConsoleWriter\n\ndef make():\n    return " + made + "\n");
  };
  put("py/writers.py", "class ConsoleWriter:\n    def Print(self, *tokens):\n        pass\n");
  put("py/other.py", "class Other:\n    def Print(self):\n        pass\n");
  logger("err");
  put("py/pkg/__init__.py", "");
  put("py/use.py", "from pkg import log\nfrom pkg.log import status\n\ndef shows():\n    log.status.Print()\n\n"
                   "def tells():\n    status.Print()\n\ndef errs():\n    log.err.Print()\n\n"
                   "def aliases():\n    log.Writer.Print(None)\n\ndef made():\n    w = log.make()\n    w.Print()\n");
  check("status is the writer the manager made");
  GraphRows rows = testing_support::rows_of(open());
  for (const char* caller : {"shows", "tells", "errs", "aliases", "made"}) {
    EXPECT_EQ(calls_into(rows, caller, "./py/writers.py"), 1u) << caller;
    EXPECT_EQ(calls_into(rows, caller, "./py/other.py"), 0u) << caller;
  }
  logger("_log_manager.other_writer", "Other()");
  check("status is the manager's other writer; make returns an Other");
  rows = testing_support::rows_of(open());
  expect_calls_into(rows, {"shows", "tells", "made"}, {{"./py/writers.py", 0u}, {"./py/other.py", 1u}});
  EXPECT_EQ(calls_into(rows, "errs", "./py/writers.py"), 1u);
  EXPECT_EQ(calls_into(rows, "aliases", "./py/writers.py"), 1u);
  logger("None");
  check("status holds nothing the module says");
  rows = testing_support::rows_of(open());
  expect_calls_into(rows, {"shows", "tells"}, {{"./py/writers.py", 0u}, {"./py/other.py", 0u}});
}

// Calls on what a Python method returns, unannotated (`return d` of a
// local made by a class, a classmethod's `return cls()`) or annotated as a
// quoted generic (`-> "Deferred[int]"`), on a local given it or on the call
// itself, and calls of a class nested in another (`Outer.Inner()`): each
// reaches the class's method, and follows the method as it is rewritten.
TEST_F(IncrementalGraph, PythonCallsOnWhatMethodsReturnFollowTheMethods) {
  put("py/proto.py", "class Deferred:\n    def addCallback(self, cb):\n        pass\n\n"
                     "def succeed(result) -> \"Deferred[int]\":\n    return Deferred()\n");
  put("py/other.py", "class Other:\n    def addCallback(self, cb):\n        pass\n");
  auto factory = [&](const std::string& made) {
    put("py/factory.py", "from proto import Deferred\nfrom other import Other\n\nclass Factory:\n"
                         "    def build(self, addr):\n        d = " + made + "\n        return d\n\n"
                         "    @classmethod\n    def make(cls):\n        return cls()\n\n"
                         "    def run(self):\n        pass\n\n"
                         "class Outer:\n    class Inner:\n        def poke(self):\n            pass\n");
  };
  factory("Deferred()");
  put("py/use.py", "import proto\nfrom factory import Factory, Outer\n\n"
                   "def built():\n    f = Factory()\n    xs = f.build(None)\n    xs.addCallback(1)\n\n"
                   "def chained(f: Factory):\n    f.build(None).addCallback(1)\n\n"
                   "def made():\n    Factory.make().run()\n\n"
                   "def succeeded():\n    d = proto.succeed(1)\n    d.addCallback(2)\n\n"
                   "def nested():\n    inner = Outer.Inner()\n    inner.poke()\n");
  check("build returns a Deferred");
  GraphRows rows = testing_support::rows_of(open());
  expect_calls_into(rows, {"built", "chained"}, {{"./py/proto.py", 1u}, {"./py/other.py", 0u}});
  expect_calls_into(rows, {"succeeded"}, {{"./py/proto.py", 2u}, {"./py/other.py", 0u}});  // succeed, addCallback
  EXPECT_EQ(calls_into(rows, "made", "./py/factory.py"), 2u);   // make, run
  EXPECT_EQ(calls_into(rows, "nested", "./py/factory.py"), 2u);  // Inner, poke
  factory("Other()");
  check("build returns an Other");
  rows = testing_support::rows_of(open());
  expect_calls_into(rows, {"built", "chained"}, {{"./py/proto.py", 0u}, {"./py/other.py", 1u}});
  factory("None");
  check("build returns nothing the file says");
}

// Rust calls on values another file's declarations type (a builder's
// `build()` result, a variant's field of its enum) follow that file as it
// is rewritten, the graph equal to a clean index's at each step.
TEST_F(IncrementalGraph, RustCallsThroughOtherFilesDeclarationsFollowThem) {
  put("src/lib.rs", "pub mod hir;\npub mod other;\npub mod user;\n");
  put("src/other.rs", "pub struct Other;\nimpl Other {\n    pub fn parse(&self) {}\n    pub fn negate(&self) {}\n}\n");
  auto hir = [&](const std::string& built, const std::string& held) {
    put("src/hir.rs", "use crate::other::Other;\npub struct Parser;\nimpl Parser {\n    pub fn parse(&self) {}\n"
                      "    pub fn negate(&self) {}\n}\npub struct Builder;\nimpl Builder {\n"
                      "    pub fn build(&self) -> " + built + " { loop {} }\n}\npub enum Kind {\n    Class(" + held +
                      "),\n}\n");
  };
  hir("Parser", "Parser");
  put("src/user.rs", "use crate::hir::{Builder, Kind};\nfn built(b: Builder) {\n    b.build().parse();\n}\n"
                     "fn held(k: Kind) {\n    match k {\n        Kind::Class(c) => c.negate(),\n    }\n}\n");
  // (`built` calls `build` of hir.rs too.)
  check("build gives a Parser, the variant holds one");
  GraphRows rows = testing_support::rows_of(open());
  expect_calls_into(rows, {"built"}, {{"./src/hir.rs", 2u}, {"./src/other.rs", 0u}});
  expect_calls_into(rows, {"held"}, {{"./src/hir.rs", 1u}, {"./src/other.rs", 0u}});
  hir("Other", "Other");
  check("build gives an Other, the variant holds one");
  rows = testing_support::rows_of(open());
  expect_calls_into(rows, {"built"}, {{"./src/hir.rs", 1u}, {"./src/other.rs", 1u}});
  expect_calls_into(rows, {"held"}, {{"./src/hir.rs", 0u}, {"./src/other.rs", 1u}});
  hir("u8", "u8");
  check("build gives a number, the variant holds one");
  rows = testing_support::rows_of(open());
  expect_calls_into(rows, {"built"}, {{"./src/hir.rs", 1u}, {"./src/other.rs", 0u}});
  expect_calls_into(rows, {"held"}, {{"./src/hir.rs", 0u}, {"./src/other.rs", 0u}});
}

// A call through an associated type of a bound (`I::Error::empty()` of
// `I: StreamOnce`, whose `type Error: ParseError;` another file declares)
// follows that declaration as it is rewritten, the graph equal to a clean
// index's at each step.
TEST_F(IncrementalGraph, RustCallsThroughAnAssociatedTypeFollowItsBound) {
  put("src/lib.rs", "pub mod error;\npub mod other;\npub mod stream;\npub mod user;\n");
  put("src/error.rs", "pub trait ParseError: Sized {\n    fn empty() -> Self;\n}\n");
  put("src/other.rs", "pub trait Other: Sized {\n    fn empty() -> Self;\n}\n");
  auto stream = [&](const std::string& bound) {
    put("src/stream.rs", "use crate::error::ParseError;\nuse crate::other::Other;\npub trait StreamOnce {\n"
                         "    type Error: " + bound + ";\n}\n");
  };
  stream("ParseError");
  put("src/user.rs", "use crate::stream::StreamOnce;\npub fn fail<I: StreamOnce>() -> I::Error {\n"
                     "    I::Error::empty()\n}\n");
  check("Error is bounded by ParseError");
  GraphRows rows = testing_support::rows_of(open());
  expect_calls_into(rows, {"fail"}, {{"./src/error.rs", 1u}, {"./src/other.rs", 0u}});
  stream("Other");
  check("Error is bounded by Other");
  rows = testing_support::rows_of(open());
  expect_calls_into(rows, {"fail"}, {{"./src/error.rs", 0u}, {"./src/other.rs", 1u}});
  stream("Copy");
  check("Error is bounded by a library trait");
  rows = testing_support::rows_of(open());
  expect_calls_into(rows, {"fail"}, {{"./src/error.rs", 0u}, {"./src/other.rs", 0u}});
}

// A `with` binds what entering its manager gives, as the manager's own
// file says it (a class's `__enter__`, a function's `ContextManager[Foo]`):
// the calls on it follow that file as it is rewritten, the graph equal to
// a clean index's at each step.
TEST_F(IncrementalGraph, PythonCallsOnWhatAWithEntersFollowTheManager) {
  auto scope = [&](const std::string& entered) {
    put("py/scope.py", "from other import Other\n\nclass Scope:\n    def __enter__(self):\n        return " + entered +
                           "\n\n    def cancel(self):\n        pass\n");
  };
  auto make = [&](const std::string& held) {
    put("py/make.py", "from typing import ContextManager\nfrom scope import Scope\nfrom other import Other\n\n"
                      "def opened() -> ContextManager[" + held + "]:\n    return build()\n");
  };
  put("py/other.py", "class Other:\n    def cancel(self):\n        pass\n");
  scope("self");
  make("Scope");
  put("py/use.py", "from scope import Scope\nfrom make import opened\n\ndef f():\n    with Scope() as s:\n"
                   "        s.cancel()\n\ndef g():\n    with opened() as o:\n        o.cancel()\n");
  check("Scope enters itself, opened holds a Scope");
  GraphRows rows = testing_support::rows_of(open());
  expect_calls_into(rows, {"f"}, {{"./py/scope.py", 2u}, {"./py/other.py", 0u}});  // Scope, cancel
  expect_calls_into(rows, {"g"}, {{"./py/scope.py", 1u}, {"./py/other.py", 0u}});
  scope("Other()");
  check("Scope enters an Other");
  rows = testing_support::rows_of(open());
  expect_calls_into(rows, {"f"}, {{"./py/scope.py", 1u}, {"./py/other.py", 1u}});
  make("Other");
  check("opened holds an Other");
  rows = testing_support::rows_of(open());
  expect_calls_into(rows, {"g"}, {{"./py/scope.py", 0u}, {"./py/other.py", 1u}});
  scope("None");
  check("Scope enters nothing the file says");
  rows = testing_support::rows_of(open());
  EXPECT_EQ(calls_into(rows, "f", "./py/other.py"), 0u);
}

// `value.to_header()` on an object nothing types, in a file that imports
// one module with such a method itself and sees another through the
// package it imports: several are in sight, so no edge, however few of
// the file's calls a run links (a rewrite of one module makes only that
// call due, whose run had not read what the package hands on).
TEST_F(IncrementalGraph, PythonGuessByNameCountsWhatTheImportedPackageHandsOn) {
  auto cache = [&](const std::string& extra) {
    put("wz/ds/cache.py", "class Cache:\n" + extra + "    def to_header(self):\n        pass\n");
  };
  put("wz/__init__.py", "");
  put("wz/ds/__init__.py", "from .range import ContentRange as ContentRange\nfrom .cache import Cache as Cache\n");
  put("wz/ds/range.py", "class ContentRange:\n    def to_header(self):\n        pass\n");
  cache("");
  put("wz/resp.py", "from .ds import ContentRange\nfrom .ds.cache import Cache\n\n\nclass Response:\n"
                    "    def set_range(self, value):\n        self.h = value.to_header()\n\n"
                    "    def make(self):\n        return ContentRange()\n");
  check("two methods of the name in sight");
  expect_calls_into(testing_support::rows_of(open()), {"set_range"}, {{"./wz/ds/cache.py", 0u}, {"./wz/ds/range.py", 0u}});
  cache("    def _del_value(self, key):\n        pass\n\n");
  check("the module the file imports itself rewritten");
  expect_calls_into(testing_support::rows_of(open()), {"set_range"}, {{"./wz/ds/cache.py", 0u}, {"./wz/ds/range.py", 0u}});
}

// `for r in self.rows()` of a method annotated `-> list[Row]`, Row another
// file's class: the loop's calls reach Row's method, and follow the
// annotation and the class as their files are rewritten.
TEST_F(IncrementalGraph, PythonCallsOnALoopsElementFollowTheAnnotationAndTheClass) {
  auto row = [&](const std::string& body) { put("py/rows.py", "class Row:\n" + body); };
  auto table = [&](const std::string& held) {
    put("py/table.py", "from rows import Row\nfrom other import Other\n\nclass Table:\n    def rows(self) -> 'list[" + held +
                           "]':\n        return []\n\n    def cancel(self):\n        pass\n\n    def each(self):\n"
                           "        for r in self.rows():\n            r.cancel()\n");
  };
  put("py/other.py", "class Other:\n    def cancel(self):\n        pass\n");
  row("    def cancel(self):\n        pass\n");
  table("Row");
  check("rows holds Rows");
  GraphRows rows = testing_support::rows_of(open());
  expect_calls_into(rows, {"each"}, {{"./py/rows.py", 1u}, {"./py/other.py", 0u}, {"./py/table.py", 1u}});  // rows()
  table("Other");
  check("rows holds Others");
  rows = testing_support::rows_of(open());
  expect_calls_into(rows, {"each"}, {{"./py/rows.py", 0u}, {"./py/other.py", 1u}, {"./py/table.py", 1u}});
  table("Row");
  row("    def cancel(self):\n        pass\n\n    def close(self):\n        pass\n");
  check("rows holds Rows again, their file rewritten");
  rows = testing_support::rows_of(open());
  expect_calls_into(rows, {"each"}, {{"./py/rows.py", 1u}, {"./py/other.py", 0u}, {"./py/table.py", 1u}});
}

// A call through a module's object and a chain of its classes' fields
// (`props.VALUES.core.project.Get()`: `VALUES = _Sections()`, whose
// `__init__` gives it a `core`, whose `project` is what an inherited
// `_Add` returns) reaches the last field's class's method, and follows the
// fields as the module is rewritten.
TEST_F(IncrementalGraph, PythonCallsThroughAChainOfClassFieldsFollowTheFields) {
  auto props = [&](const std::string& core) {
    put("py/props.py", "class _Property:\n    def Get(self):\n        pass\n\n"
                       "class _Section:\n    def _Add(self, name):\n        prop = _Property()\n        return prop\n\n"
                       "class _SectionCore(_Section):\n    def __init__(self):\n"
                       "        self.project = self._Add('project')\n\n"
                       "class _Sections:\n    def __init__(self):\n        self.core = " + core + "\n\n"
                       "VALUES = _Sections()\n");
  };
  put("py/other.py", "class _Property:\n    def Get(self):\n        pass\n");
  props("_SectionCore()");
  put("py/use.py", "import props\n\ndef get():\n    props.VALUES.core.project.Get()\n");
  check("core is a _SectionCore");
  GraphRows rows = testing_support::rows_of(open());
  EXPECT_EQ(calls_into(rows, "get", "./py/props.py"), 1u);
  EXPECT_EQ(calls_into(rows, "get", "./py/other.py"), 0u);
  props("None");
  check("core holds nothing the module says");
  rows = testing_support::rows_of(open());
  EXPECT_EQ(calls_into(rows, "get", "./py/props.py"), 0u);
  props("(\n            _SectionCore()\n        )");
  check("core is a _SectionCore again, wrapped");
  rows = testing_support::rows_of(open());
  EXPECT_EQ(calls_into(rows, "get", "./py/props.py"), 1u);
}

// `namedtype.NamedTypes()` in a file whose `namedtype` comes from a
// star-imported module's own import: the call reaches that module's class,
// and no longer once the star-imported module stops importing it.
TEST_F(IncrementalGraph, PythonCallsThroughAModuleAStarImportBringsFollowIt) {
  put("py/types/__init__.py", "");
  put("py/types/namedtype.py", "class NamedTypes:\n    def __init__(self, *a):\n        pass\n");
  put("py/mods/__init__.py", "");
  put("py/mods/r1.py", "from types import namedtype\n\nclass Base:\n    pass\n");
  put("py/mods/r2.py", "from mods.r1 import *\n\ndef build():\n    namedtype.NamedTypes(1)\n");
  check("r1 imports namedtype");
  EXPECT_EQ(calls_into(testing_support::rows_of(open()), "build", "./py/types/namedtype.py"), 1u);
  put("py/mods/r1.py", "class Base:\n    pass\n");
  check("r1 no longer imports it");
  EXPECT_EQ(calls_into(testing_support::rows_of(open()), "build", "./py/types/namedtype.py"), 0u);
}

// A module that imports one name from either of two modules under a
// platform test (Twisted's stdio: its StandardIO is `_win32stdio`'s or
// `_posixstdio`'s) hands its callers the same one of the two whatever the
// run had read when it decided. When one platform module's class is
// renamed and named so again, the run that relinks the class's callers
// links that module's own calls too, and so has read its imports before
// the other module's, where a clean index reads both at once (it linked
// the callers to `_win32stdio`'s class once it came back).
TEST_F(IncrementalGraph, PythonCallsOfANameImportedUnderAPlatformTestEndAtOneModuleWhateverTheRunReadFirst) {
  put("tw/__init__.py", "");
  put("tw/internet/__init__.py", "");
  put("tw/conch/__init__.py", "");
  put("tw/runtime.py", "class Platform:\n    def isWindows(self):\n        return False\n\nplatform = Platform()\n");
  put("tw/internet/stdio.py",
      "from tw.runtime import platform\n\nif platform.isWindows():\n"
      "    from tw.internet._win32stdio import StandardIO\nelse:\n"
      "    from tw.internet._posixstdio import StandardIO\n");
  // Each platform's module calls into the project, so that its file's
  // imports are read when its calls are linked.
  const std::string io = "from tw.runtime import platform\n\nclass StandardIO:\n    def __init__(self, proto):\n"
                         "        platform.isWindows()\n        self.proto = proto\n";
  put("tw/internet/_posixstdio.py", io);
  put("tw/internet/_win32stdio.py", io);
  const std::string use = "from tw.internet import stdio\n\ndef serve(proto):\n    stdio.StandardIO(proto)\n";
  put("tw/conch/stdio.py", use);
  check("first index");
  auto into_either = [&] {
    const GraphRows rows = testing_support::rows_of(open());
    return calls_into(rows, "serve", "./tw/internet/_posixstdio.py") +
           calls_into(rows, "serve", "./tw/internet/_win32stdio.py");
  };
  EXPECT_EQ(into_either(), 1u);
  for (const char* platform_module : {"tw/internet/_win32stdio.py", "tw/internet/_posixstdio.py"}) {
    std::string renamed = io;
    renamed.replace(renamed.find("StandardIO"), 10, "StandardIOLater");
    put(platform_module, renamed);
    check(std::string(platform_module) + "'s class renamed");
    put(platform_module, io);
    check(std::string(platform_module) + "'s class named so again");
    EXPECT_EQ(into_either(), 1u) << platform_module;
  }
}

// Python whose untrusted values reach sinks through other files'
// functions, with the cross-file taint pass on: after each run the TAINTS
// edges are a clean index's too, though the runs parse only the files that
// changed while an edge may come or go in any file.
TEST_F(IncrementalGraph, RandomSequencesWithCrossFileTaintLeaveTheGraphOfACleanIndex) {
  testing_support::ScopedVariable taint("CV_TAINT_INTERPROC", "1");
  pools_ = {&kPythonFiles};
  first_files_ = {kPythonFiles[0], kPythonFiles[1], kPythonFiles[2]};
  tainted_python_ = true;
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    run_sequence(seed, 30);
    if (HasFailure()) return;
  }
  EXPECT_GT(interproc_edges_seen_, 0u) << "the sequences never reached a sink across files";
}

// The cross-file taint edges follow changes in files other than the
// caller's: a sink taken out of the callee, a callee of the same name
// added elsewhere, the callee's file deleted, a branch checked out where
// the caller passes the value on through one more file. (The first
// sequences found failing, handle's edge kept or missed while only its
// callees' files changed.) Files that take no part keep each change below
// the share of the files for which a run indexes everything again.
TEST_F(IncrementalGraph, CrossFileTaintFollowsTheCalleesFiles) {
  testing_support::ScopedVariable taint("CV_TAINT_INTERPROC", "1");
  for (int filler = 0; filler < 8; ++filler)
    put(fmt::format("lib/part{}.py", filler), fmt::format("def part{0}(x):\n    return x\n", filler));
  const std::string caller = "def handle(request):\n    save(request)\n";
  const std::string sql = "def save(q):\n    cursor.execute(q)\n";
  put("app/views.py", caller);
  put("app/db.py", sql);
  check("handle reaches sql through save");
  put("app/db.py", "def save(q):\n    return q\n");
  check("save no longer executes its query");
  put("app/shell.py", "import os\n\ndef save(cmd):\n    os.system(cmd)\n");
  check("another save runs a command");
  put("app/db.py", sql);
  check("both saves reach a sink");
  remove("app/shell.py");
  check("the command's file deleted");
  git({"add", "-A"});
  git({"commit", "-q", "-m", "one"});
  git({"checkout", "-q", "-b", "relay"});
  put("app/views.py", "def handle(request):\n    relay(request)\n");
  put("app/relay.py", "def relay(x):\n    save(x)\n");
  git({"add", "-A"});
  git({"commit", "-q", "-m", "two"});
  check("on a branch where a relay passes it on");
  git({"checkout", "-q", "main"});
  check("back on main");
  EXPECT_GT(interproc_edges_seen_, 0u);
}

// C++ alone: headers that include each other and define the same names,
// with steps that change a file's includes and nothing else.
TEST_F(IncrementalGraph, RandomSequencesOfHeaderChangesLeaveTheGraphOfACleanIndex) {
  pools_ = {&kHeaderFiles, &kCppFiles};
  first_files_ = {kHeaderFiles[0], kHeaderFiles[1], kHeaderFiles[2], kHeaderFiles[3], kCppFiles[0], kCppFiles[1]};
  run_six_sequences();
}

// C++ functions of one name in two namespaces, moved between them and out
// of them: a call that names a namespace ends at that namespace's function
// as the files are now.
TEST_F(IncrementalGraph, RandomSequencesOfNamespaceChangesLeaveTheGraphOfACleanIndex) {
  pools_ = {&kHeaderFiles, &kCppFiles};
  first_files_ = {kHeaderFiles[0], kHeaderFiles[1], kHeaderFiles[2], kCppFiles[0], kCppFiles[1]};
  namespaced_cpp_ = true;
  run_six_sequences();
}

// C alone: which of a name's header fallback and source definition a call
// ends at follows what the definition's source sees, as includes change
// and files come, go and move.
TEST_F(IncrementalGraph, RandomSequencesOfCHeaderFallbacksLeaveTheGraphOfACleanIndex) {
  pools_ = {&kCHeaderFiles, &kCFiles};
  first_files_ = {kCHeaderFiles[0], kCHeaderFiles[1], kCHeaderFiles[2], kCFiles[0], kCFiles[1], kCFiles[2]};
  run_six_sequences();
}

// C++ with structs whose fields, methods and returning functions come, go
// and change: calls on what a function returns and through the fields
// after it follow the declarations as they are now.
TEST_F(IncrementalGraph, RandomSequencesOfReturnTypeAndFieldChangesLeaveTheGraphOfACleanIndex) {
  // The sequences change the return types of functions with many callers:
  // the alerts would wait in the process's queue for a later test's receiver.
  testing_support::ScopedVariable quiet("CVN_PROPAGATE_ALERT_THRESHOLD", "1000000000");
  pools_ = {&kHeaderFiles, &kCppFiles};
  first_files_ = {kHeaderFiles[0], kHeaderFiles[1], kHeaderFiles[2], kCppFiles[0], kCppFiles[1]};
  typed_cpp_ = true;
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    run_sequence(seed, 30);
    if (HasFailure()) return;
  }
}

// Go alone: calls through struct fields, embedded fields, locals, type
// switches, range loops and functions' results (later ones too), whose types other
// files of the package, or of the package it imports, declare and write
// again, in files whose build lines come, go and change.
TEST_F(IncrementalGraph, RandomSequencesOfGoChangesLeaveTheGraphOfACleanIndex) {
  // The sequences change the signatures of methods with many callers: the
  // alerts would wait in the process's queue for a later test's receiver.
  testing_support::ScopedVariable quiet("CVN_PROPAGATE_ALERT_THRESHOLD", "1000000000");
  pools_ = {&kGoFiles};
  first_files_ = {kGoFiles[0], kGoFiles[1], kGoFiles[3]};
  run_six_sequences();
}

// A header whose plain id stem another path holds (sound/ac97_codec.h
// beside sound/ac97/codec.h, which clean alike) bears a separate one. The
// runs of a few files still see it where its includers include it, as the
// clean index does: the type a declaration names there and the inline a
// function calls stay linked when the naming header is written again, and
// when a header the defining one includes goes (every includer due).
TEST_F(IncrementalGraph, CHeadersOfASeparateIdStemStayLinkedByTheRunsOfAFewFiles) {
  put("include/sound/ac97/codec.h", "struct ac97_codec_device {\n\tint number;\n};\n");
  put("include/linux/device.h", "struct device {\n\tint id;\n};\n");
  put("include/sound/ac97_codec.h",
      "#include <linux/device.h>\n\nstruct snd_ac97 {\n\tstruct device *dev;\n};\n\n"
      "static inline int snd_ac97_number(struct snd_ac97 *ac97)\n{\n\treturn ac97->dev->id;\n}\n");
  const std::string user =
      "#include <sound/ac97_codec.h>\n\nstatic inline int ucb1400_number(struct snd_ac97 *ac97)\n{\n"
      "\treturn snd_ac97_number(ac97);\n}\n";
  put("include/linux/ucb1400.h", user);
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"a header names a type of, and calls an inline of, a header of a separate stem", [] {}},
      {"the naming header is written again", [&] { put("include/linux/ucb1400.h", "/* moved */\n" + user); }},
      {"a header the defining one includes goes", [&] { remove("include/linux/device.h"); }},
  };
  for (const auto& [what, apply] : steps) {
    apply();
    check(what);
    GraphRows rows = testing_support::rows_of(open());
    EXPECT_EQ(calls_into(rows, "ucb1400_number", "./include/sound/ac97_codec.h", "USES_TYPE"), 1u) << what;
    EXPECT_EQ(calls_into(rows, "ucb1400_number", "./include/sound/ac97_codec.h"), 1u) << what;
    if (HasFailure()) return;
  }
}

// Of one header's twins under `#if (BITS_PER_LONG < 64)`, a call made in
// another header that sees them only through a source including both ends
// at the one a 64-bit build compiles, whether or not the same run decides
// a call whose caller includes the twins' header (the reading of that
// caller's headers was what told the twins apart): without one, in a run
// of a few files or in a clean index alike, the first twin won.
TEST_F(IncrementalGraph, CallsOfAHeadersWordSizeTwinsEndAtTheSameTwinWhateverTheRunDecides) {
  put("fs/ext4/ext4.h", "#if (BITS_PER_LONG < 64)\nstatic inline int test_state(int b) { return 1; }\n#else\n"
                        "static inline int test_state(int b) { return 2; }\n#endif\n");
  const std::string xattr = "static inline int lock_xattr(int b)\n{\n\treturn test_state(b);\n}\n";
  put("fs/ext4/xattr.h", xattr);
  put("fs/ext4/inode.c", "#include \"ext4.h\"\n#include \"xattr.h\"\nint evict(int b) { return test_state(b); }\n");
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"a source that includes both calls the twins too", [] {}},
      {"the calling header alone is written again", [&] { put("fs/ext4/xattr.h", "/* moved */\n" + xattr); }},
      {"and the source's call goes", [&] { put("fs/ext4/inode.c", "#include \"ext4.h\"\n#include \"xattr.h\"\n"); }},
      {"the calling header is written again once more", [&] { put("fs/ext4/xattr.h", xattr); }},
  };
  for (const auto& [what, apply] : steps) {
    apply();
    check(what);
    // The zero-based rows of the twins lock_xattr's calls end at: the
    // `#else` one stands on the fourth line.
    GraphRows rows = testing_support::rows_of(open());
    std::map<std::string, std::pair<std::string, std::uint64_t>> nodes;  // id -> (name, start row)
    for (const auto& node : rows.nodes) nodes[std::get<0>(node)] = {std::get<1>(node), std::get<4>(node)};
    std::vector<std::uint64_t> ends;
    for (const auto& edge : rows.edges)
      if (std::get<2>(edge) == "CALLS" && nodes[std::get<0>(edge)].first == "lock_xattr")
        ends.push_back(nodes[std::get<1>(edge)].second);
    EXPECT_EQ(ends, std::vector<std::uint64_t>{3}) << what;
    if (HasFailure()) return;
  }
}

// A specialization of a class template calling another's member through
// the template's name and other arguments (`Codec<float>::read` in
// `Codec<Finite>::read`): which specialization those arguments pick, the
// name does not say, and the pick by name among the project's methods of
// every specialization hung on what the run had read: a clean index and a
// run of the calling header alone ended it at different ones. It ends at
// the primary template's method where the caller's file defines one, else
// nowhere.
TEST_F(IncrementalGraph, ACallOfAnotherSpecializationOfItsOwnTemplateEndsAtThePrimaryOrNowhereWhateverTheRunReads) {
  put("src/records/codec.h", "#pragma once\nnamespace records {\ntemplate <typename T, typename = void>\nstruct Codec;\n"
                             "template <>\nstruct Codec<bool> {\n  static int read(int& r, bool& out) { return 0; }\n};\n"
                             "template <typename F>\nstruct Codec<F, typename F::floating> {\n"
                             "  static int read(int& r, F& out) { return 1; }\n};\n}  // namespace records\n");
  put("src/agent/role.h", "#pragma once\n#include \"records/codec.h\"\nnamespace agent {\nstruct Role {\n  int v;\n};\n}\n"
                          "template <>\nstruct records::Codec<agent::Role> {\n  static int read(int& r, agent::Role& out);\n};\n");
  put("src/agent/role.cpp", "#include \"agent/role.h\"\nnamespace records {\n"
                            "int Codec<agent::Role>::read(int& r, agent::Role& out) {\n"
                            "  bool flag = false;\n  return Codec<bool>::read(r, flag) + out.v;\n}\n}\n");
  const std::string finite = "#pragma once\n#include \"agent/role.h\"\nnamespace agent {\nstruct Finite {\n  float value;\n};\n}\n"
                             "template <>\nstruct records::Codec<agent::Finite> {\n"
                             "  static int read(int& r, agent::Finite& out) { return Codec<float>::read(r, out.value); }\n};\n";
  put("src/agent/finite.h", finite);
  // Partial specializations naming the primary template this file defines,
  // and a full specialization of it.
  put("src/records/value.h", "#pragma once\ntemplate <typename T>\nstruct Value {\n  static bool exists() { return true; }\n};\n"
                             "template <typename T>\nstruct Value<const T> {\n  static bool exists() { return Value<T>::exists(); }\n};\n"
                             "template <>\nstruct Value<int> {\n  static bool exists() { return false; }\n};\n"
                             "template <typename T>\nstruct Value<T*> {\n  static bool exists() { return Value<int>::exists(); }\n};\n");
  put("src/agent/use.cpp", "#include \"agent/finite.h\"\nint use(int& r, agent::Finite& f) {\n"
                           "  return records::Codec<agent::Finite>::read(r, f);\n}\n");
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"a clean index", [] {}},
      {"the calling header alone is written again", [&] { put("src/agent/finite.h", "// moved\n" + finite); }},
      {"and the out-of-class definition's file", [&] {
         put("src/agent/role.cpp", "// moved\n#include \"agent/role.h\"\nnamespace records {\n"
                                   "int Codec<agent::Role>::read(int& r, agent::Role& out) { return out.v; }\n}\n");
       }},
  };
  for (const auto& [what, apply] : steps) {
    apply();
    check(what);
    GraphRows rows = testing_support::rows_of(open());
    std::map<std::string, std::string> files;  // id -> file
    for (const auto& node : rows.nodes) files[std::get<0>(node)] = std::get<3>(node);
    // Neither specialization's call of another ends anywhere; the call of
    // one from outside the template, which names its own, still does, and
    // so do those of a template's specializations defined beside their
    // caller: of exactly the arguments named (`Value<int>`, whose `exists`
    // starts on the twelfth line), else the primary's (on the fourth).
    std::map<std::string, std::int64_t> rows_of;  // id -> zero-based start row
    for (const auto& node : rows.nodes) rows_of[std::get<0>(node)] = std::get<4>(node);
    std::size_t from_specializations = 0, from_outside = 0;
    std::vector<std::int64_t> into_primary;
    for (const auto& edge : rows.edges)
      if (std::get<2>(edge) == "CALLS") {
        const std::string& from = files[std::get<0>(edge)];
        from_specializations += from == "./src/agent/finite.h" || from == "./src/agent/role.cpp";
        from_outside += from == "./src/agent/use.cpp" && files[std::get<1>(edge)] == "./src/agent/finite.h";
        if (from == "./src/records/value.h") into_primary.push_back(rows_of[std::get<1>(edge)]);
      }
    EXPECT_EQ(from_specializations, 0u) << what;
    EXPECT_EQ(from_outside, 1u) << what;
    std::sort(into_primary.begin(), into_primary.end());
    EXPECT_EQ(into_primary, (std::vector<std::int64_t>{3, 11})) << what;
    if (HasFailure()) return;
  }
}

// A call written inside a macro's argument (`make_value(1)` handed to
// `RETURN_OR_THROW` as its result) beside the same name handed on bare (as
// the type the macro calls): node-addon-api writes `Value(_env, result)`
// and `Value` so in every `Object::Get`. A run of the file alone took the
// written call's link away with the bare one's, which the macro, defined
// in a header the file does not include, never calls; a clean index kept
// it.
TEST_F(IncrementalGraph, ACallWrittenInAMacrosArgumentKeepsItsLinkBesideTheSameNameHandedOnBare) {
  const std::string macros =
      "#define THROW_IF_FAILED(env, status, ...) \\\n  if ((status) != 0) {                    \\\n"
      "    return __VA_ARGS__;                   \\\n  }\n\n"
      "#define MAYBE_THROW_IF_FAILED(env, status, type) \\\n  THROW_IF_FAILED(env, status, type())\n\n"
      "#define RETURN_OR_THROW(env, status, result, type) \\\n  MAYBE_THROW_IF_FAILED(env, status, type);  \\\n"
      "  return result;\n\n#include \"napi-inl.h\"\n";
  put("napi.h", macros);
  const std::string inl =
      "inline int make_value(int v) {\n  return v;\n}\n\ninline int get(int env, int status) {\n"
      "  RETURN_OR_THROW(env, status, make_value(1), make_value);\n}\n";
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"the header and its inline part", [] {}},
      {"the inline part written again", [&] { put("napi-inl.h", inl + "// again\n"); }},
      {"the macros' header written again", [&] { put("napi.h", "// again\n" + macros); }},
  };
  put("napi-inl.h", inl);
  for (const auto& [what, apply] : steps) {
    apply();
    check(what);
    EXPECT_EQ(calls_into(testing_support::rows_of(open()), "get", "./napi-inl.h"), 1u) << what;
    if (HasFailure()) return;
  }
}

}  // namespace
