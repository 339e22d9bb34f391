// The analysis tools that search the source with rg or grep: `code_imports`
// (graph, rg and grep modes, rg exiting 2 after printing matches, names
// holding ".", "(", ":" and "<" searched literally), `code_type` (blocks cut
// from rg's output, the graph fallback's one-based lines, the large form)
// and `code_type_usages` (graph users and search hits, kinds, filters).
// Each test builds the PATH it needs from links to the real programs.
#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "backend/graph_generation.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tools/analysis/analysis_graph.h"
#include "tools/analysis/importers.h"
#include "tools/navigation/search_child.h"
#include "tools/analysis/type_definition.h"
#include "tools/analysis/type_usages_tool.h"

namespace {

namespace fs = std::filesystem;
using analysis_testing::AnalysisGraph;
using analysis_testing::edge;
using analysis_testing::node;
using nlohmann::json;

const std::string kImportsHead = "📦 IMPORTS: '{}'\n──────────────────────────────────────────────────\n\n";

// A PATH folder holding links to the named programs, and scripts.
class ProgramPath {
 public:
  explicit ProgramPath(const fs::path& folder, std::initializer_list<const char*> programs) : folder_(folder) {
    fs::create_directories(folder_);
    for (const char* program : programs) fs::create_symlink(fs::path("/usr/bin") / program, folder_ / program);
    env_.set("PATH", folder_.string());
  }
  void script(const std::string& name, const std::string& body) {
    const fs::path file = folder_ / name;
    FILE* out = std::fopen(file.c_str(), "w");
    std::fputs(("#!/bin/sh\n" + body).c_str(), out);
    std::fclose(out);
    ::chmod(file.c_str(), 0755);
  }

 private:
  fs::path folder_;
  testing_support::ScopedEnv env_;
};

TEST(SearchChild, EreEscapingAndFailedRuns) {
  EXPECT_EQ(handlers_core::escape_ere("a.b(c)*+?{1}|^$[x]\\ <y>:-"), "a\\.b\\(c\\)\\*\\+\\?\\{1\\}\\|\\^\\$\\[x\\]\\\\ <y>:-");
  EXPECT_FALSE(handlers_core::search_failed({.exit_code = 2, .output = "a.ts\n"}));
  EXPECT_TRUE(handlers_core::search_failed({.exit_code = 2, .output = "\n"}));
  EXPECT_FALSE(handlers_core::search_failed({.exit_code = 1, .output = ""}));
}

// A graph of one FILE node and one IMPORT node a file, from (file, import
// text) pairs.
template <std::size_t N>
AnalysisGraph importers_graph(const char* (&imports)[N][2]) {
  std::vector<parser::CodeNode> nodes;
  std::vector<parser::CodeEdge> edges;
  for (std::size_t n = 0; n < N; ++n) {
    const std::string id = std::to_string(n);
    nodes.push_back(node("f" + id, imports[n][0], "FILE", imports[n][0]));
    nodes.push_back(node("i" + id, imports[n][1], "IMPORT", imports[n][0]));
    edges.push_back(edge("f" + id, "i" + id, parser::EdgeRelation::Imports));
  }
  return AnalysisGraph(nodes, edges);
}

TEST(CodeImports, GraphAnswerSuppressesTheSearch) {
  testing_support::TempDir dir;
  dir.write("src/other.ts", "import { format } from './format';\n");
  auto file = node("f_app", "app.ts", "FILE", "./src/app.ts");
  AnalysisGraph graph({file, node("i1", " ./Format.helper ", "IMPORT", "./src/app.ts"),
                       node("i2", "lodash/format", "IMPORT", "./src/app.ts"), node("i3", "react", "IMPORT", "./src/app.ts")},
                      {edge("f_app", "i1", parser::EdgeRelation::Imports), edge("f_app", "i2", parser::EdgeRelation::Imports),
                       edge("f_app", "i3", parser::EdgeRelation::Imports)});
  graph.set_root(dir.path());
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_imports, {{"name", "format"}}),
            fmt::format(fmt::runtime(kImportsHead), "format") +
                "Found 1 files importing 'format':\n\n  📄 src/app.ts\n     → ./Format.helper\n     → lodash/format\n");
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_imports, {{"name", 3}}).error(), "Missing 'name' argument");
  // A name that is part of every relative import lists the whole project.
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_imports, {{"name", " "}}).error(), "Missing 'name' argument");
  for (const char* dots : {".", "./", ".."})
    EXPECT_EQ(graph.call(handlers_analysis::handle_code_imports, {{"name", dots}}).error(),
              fmt::format("Invalid 'name' argument: '{}' names no module or export (give one, for example 'os.path' "
                          "or 'useState')",
                          dots));
}

// Importers past the answer's size limit end at a whole entry with the
// count left out, instead of being cut by the output cap mid-entry.
TEST(CodeImports, ALongListEndsAtAnEntryAndCountsTheFilesLeftOut) {
  testing_support::TempDir dir;
  std::vector<parser::CodeNode> nodes;
  std::vector<parser::CodeEdge> edges;
  for (int i = 0; i < 60; ++i) {
    const std::string file = fmt::format("./drivers/d{:02}.c", i);
    nodes.push_back(node(fmt::format("f{}", i), file.substr(10), "FILE", file));
    nodes.push_back(node(fmt::format("i{}", i), "linux/module.h", "IMPORT", file));
    edges.push_back(edge(fmt::format("f{}", i), fmt::format("i{}", i), parser::EdgeRelation::Imports));
  }
  AnalysisGraph graph(nodes, edges);
  graph.set_root(dir.path());
  graph.state().max_output_chars = 2500;
  const auto answer = graph.call(handlers_analysis::handle_code_imports, {{"name", "linux/module.h"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_LE(answer->size(), 2500u);
  EXPECT_NE(answer->find("Found 60 files importing 'linux/module.h':"), std::string::npos) << *answer;
  std::size_t listed = 0;
  for (std::size_t at = answer->find("\U0001f4c4 "); at != std::string::npos; at = answer->find("\U0001f4c4 ", at + 1))
    ++listed;
  ASSERT_GT(listed, 3u) << *answer;
  EXPECT_TRUE(answer->ends_with(fmt::format("     \u2192 linux/module.h\n\n... and {} more files not listed: the list "
                                            "passes the answer's size limit. Narrow it with a longer name, or search "
                                            "one folder with code_grep and its path.\n",
                                            60 - listed)))
      << *answer;
}

TEST(CodeImports, ANameIsMatchedWholeNotInsideAnother) {
  testing_support::TempDir dir;
  dir.write("a.py", "import re\n");
  dir.write("b.py", "import threading\nfrom email.headerregistry import Address\n");
  auto a = node("f_a", "a.py", "FILE", "./a.py");
  auto b = node("f_b", "b.py", "FILE", "./b.py");
  AnalysisGraph graph({a, b, node("i1", "re", "IMPORT", "./a.py"), node("i2", "threading", "IMPORT", "./b.py"),
                       node("i3", "email.headerregistry", "IMPORT", "./b.py")},
                      {edge("f_a", "i1", parser::EdgeRelation::Imports), edge("f_b", "i2", parser::EdgeRelation::Imports),
                       edge("f_b", "i3", parser::EdgeRelation::Imports)});
  graph.set_root(dir.path());
  const std::string found =
      fmt::format(fmt::runtime(kImportsHead), "re") + "Found 1 files importing 're':\n\n  📄 a.py\n     → ";
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_imports, {{"name", "re"}}), found + "re\n");
  AnalysisGraph text_only({}, {});
  text_only.set_root(dir.path());
  ProgramPath path(dir.path() / "bin-rg", {"rg"});
  EXPECT_EQ(*text_only.call(handlers_analysis::handle_code_imports, {{"name", "re"}}), found + "import re\n");
}

TEST(CodeImports, ADottedModuleIsFoundInTheFromImportsThatNameIt) {
  // `from email import utils` imports email.utils though its text never
  // holds that name, and so does a list continued on the next line by a
  // backslash; `from email import utilities` and `from emails import utils`
  // do not, nor does `from email import Utils`, a name of another case
  // (Python's modules are named in their own case).
  testing_support::TempDir dir;
  const char* imports[][2] = {{"./a.py", "import email.utils"},
                              {"./b.py", "from email import errors, utils as u"},
                              {"./c.py", "from email import (utils)"},
                              {"./d.py", "from email import utilities"},
                              {"./e.py", "from emails import utils"},
                              {"./f.py", "from email.utils import formatdate"},
                              {"./g.py", "from email import errors, \\ utils"},
                              {"./h.py", "from email import Utils"}};
  AnalysisGraph graph = importers_graph(imports);
  graph.set_root(dir.path());
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_imports, {{"name", "email.utils"}}),
            fmt::format(fmt::runtime(kImportsHead), "email.utils") +
                "Found 5 files importing 'email.utils':\n\n"
                "  📄 a.py\n     → import email.utils\n"
                "  📄 b.py\n     → from email import errors, utils as u\n"
                "  📄 c.py\n     → from email import (utils)\n"
                "  📄 f.py\n     → from email.utils import formatdate\n"
                "  📄 g.py\n     → from email import errors, \\ utils\n");
}

// Asked of a file's path, the importers are the files whose imports lead to
// that file, however each names it: a relative specifier with or without
// an extension, a type-only import, a re-export, `import a.b`, `from a
// import b`, a relative Python import. A module of the same name elsewhere
// is not it: a package's inner `subprocess.py` is no `import subprocess`,
// nor is `./other/cache` the file `src/cache.ts`.
TEST(CodeImports, AFilesPathFindsTheImportsThatLeadToIt) {
  testing_support::TempDir dir;
  dir.write("src/cache.ts", "export class Cache {}\n");
  dir.write("src/other/cache.ts", "export class Cache {}\n");
  dir.write("mail/__init__.py", "");
  dir.write("mail/utils.py", "");
  dir.write("mail/subprocess.py", "");
  dir.write("lib/helpers.rb", "");
  const char* imports[][2] = {{"./app/x.rb", "require 'vendor/lib/helpers.rb'"},
                              {"./src/client.ts", "import { Cache } from ./cache"},
                              {"./src/query.ts", "import type { Cache } from ./cache.js"},
                              {"./src/index.ts", "export { Cache } from ./cache"},
                              {"./src/deep/use.ts", "import { Cache } from ../cache"},
                              {"./src/other/use.ts", "import { Cache } from ./cache"},
                              {"./src/name.ts", "import { cache } from ./store"},
                              {"./mail/a.py", "import mail.utils"},
                              {"./mail/b.py", "from mail import errors, utils"},
                              {"./mail/c.py", "from .utils import quote"},
                              {"./mail/d.py", "import subprocess"},
                              {"./mail/e.py", "from . import subprocess"}};
  AnalysisGraph graph = importers_graph(imports);
  graph.set_root(dir.path());
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_imports, {{"name", "src/cache.ts"}}),
            fmt::format(fmt::runtime(kImportsHead), "src/cache.ts") +
                "Found 4 files importing 'src/cache.ts':\n\n"
                "  📄 src/client.ts\n     → import { Cache } from ./cache\n"
                "  📄 src/deep/use.ts\n     → import { Cache } from ../cache\n"
                "  📄 src/index.ts\n     → export { Cache } from ./cache\n"
                "  📄 src/query.ts\n     → import type { Cache } from ./cache.js\n");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_imports, {{"name", "./mail/utils.py"}}),
            fmt::format(fmt::runtime(kImportsHead), "./mail/utils.py") +
                "Found 3 files importing './mail/utils.py':\n\n"
                "  📄 mail/a.py\n     → import mail.utils\n"
                "  📄 mail/b.py\n     → from mail import errors, utils\n"
                "  📄 mail/c.py\n     → from .utils import quote\n");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_imports, {{"name", "mail/subprocess.py"}}),
            fmt::format(fmt::runtime(kImportsHead), "mail/subprocess.py") +
                "Found 1 files importing 'mail/subprocess.py':\n\n"
                "  📄 mail/e.py\n     → from . import subprocess\n");
  // A project file no import leads to: the imports that name it, from the
  // same read of the edges.
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_imports, {{"name", "lib/helpers.rb"}}),
            fmt::format(fmt::runtime(kImportsHead), "lib/helpers.rb") +
                "Found 1 files importing 'lib/helpers.rb':\n\n"
                "  📄 app/x.rb\n     → require 'vendor/lib/helpers.rb'\n");
}

// A project opened at a package's own folder: its modules import one
// another by the folder's name, which no stored path holds.
TEST(CodeImports, AFilesPathInAProjectThatIsAPackageItself) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "email";
  for (const char* file : {"__init__.py", "parser.py", "subprocess.py", "mime/__init__.py", "mime/text.py"})
    dir.write(std::string("email/") + file, "");
  const char* imports[][2] = {{"./__init__.py", "from email.parser import Parser"},
                              {"./feedparser.py", "from .parser import X"},
                              {"./mime/text.py", "from email import parser"},
                              {"./mime/base.py", "import email.mime.text"},
                              {"./mime/image.py", "from .. import parser"},
                              {"./other.py", "from emailer.parser import X"},
                              {"./events.py", "import subprocess"},
                              {"./third_party/six-stubs/moves.pyi", "from .urllib import parse"},
                              {"./typeshed/2and3/email/utils.pyi", "from .charset import Charset"}};
  AnalysisGraph graph = importers_graph(imports);
  graph.set_root(root);
  const std::string parser_importers =
      "  📄 __init__.py\n     → from email.parser import Parser\n"
      "  📄 feedparser.py\n     → from .parser import X\n"
      "  📄 mime/image.py\n     → from .. import parser\n"
      "  📄 mime/text.py\n     → from email import parser\n";
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_imports, {{"name", "parser.py"}}),
            fmt::format(fmt::runtime(kImportsHead), "parser.py") + "Found 4 files importing 'parser.py':\n\n" +
                parser_importers);
  // Relative imports stand for the root package's modules by name.
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_imports, {{"name", "email.parser"}}),
            fmt::format(fmt::runtime(kImportsHead), "email.parser") + "Found 4 files importing 'email.parser':\n\n" +
                parser_importers);
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_imports, {{"name", "mime/text.py"}}),
            fmt::format(fmt::runtime(kImportsHead), "mime/text.py") +
                "Found 1 files importing 'mime/text.py':\n\n"
                "  📄 mime/base.py\n     → import email.mime.text\n");
  // The root is a package: an absolute `import subprocess` is the
  // standard library's, not the root's own subprocess.py.
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_imports, {{"name", "subprocess.py"}})->find("events.py"),
            std::string::npos);
  // A stub tree's folder is named as no module is (a dash, a leading
  // digit): its relative imports
  // are its own tree's, none of the root package's.
  const auto root_importers = graph.call(handlers_analysis::handle_code_imports, {{"name", "email"}});
  EXPECT_NE(root_importers->find("feedparser.py"), std::string::npos) << *root_importers;
  EXPECT_EQ(root_importers->find("six-stubs"), std::string::npos) << *root_importers;
  EXPECT_EQ(root_importers->find("2and3"), std::string::npos) << *root_importers;
}

// A quoted include names the file beside its includer first, as the
// compiler reads it; only without such a file may it be any file of the name.
TEST(CodeImports, AQuotedCIncludeIsTheFileBesideItsIncluder) {
  testing_support::TempDir dir;
  dir.write("include/linux/device.h", "");
  dir.write("drivers/hfi1/device.h", "");
  const char* imports[][2] = {{"./drivers/hfi1/a.c", "#include \"device.h\""},
                              {"./drivers/net/b.c", "#include <linux/device.h>"},
                              {"./drivers/misc/c.c", "#include \"device.h\""}};
  AnalysisGraph graph = importers_graph(imports);
  graph.set_root(dir.path());
  const std::string linux_header = *graph.call(handlers_analysis::handle_code_imports, {{"name", "include/linux/device.h"}});
  EXPECT_THAT(linux_header, testing::HasSubstr("Found 2 files"));
  EXPECT_THAT(linux_header, testing::HasSubstr("drivers/net/b.c"));
  EXPECT_THAT(linux_header, testing::HasSubstr("drivers/misc/c.c"));
  EXPECT_THAT(linux_header, testing::Not(testing::HasSubstr("drivers/hfi1/a.c")));
  EXPECT_THAT(*graph.call(handlers_analysis::handle_code_imports, {{"name", "drivers/hfi1/device.h"}}),
              testing::HasSubstr("drivers/hfi1/a.c"));
}

// The importers come from a table kept with the graph: after a write each
// answer is the store's as it is now, an import the edit added shown and
// one it removed gone, both for a file's path and for a name. A pair of
// texts two imports share is listed once.
TEST(CodeImports, AnEditIsSeenByTheNextAnswer) {
  testing_support::TempDir dir;
  dir.write("src/cache.ts", "export class Cache {}\n");
  AnalysisGraph graph({node("f_a", "a.ts", "FILE", "./src/a.ts"), node("i_a", "import { Cache } from ./cache", "IMPORT", "./src/a.ts"),
                       node("i_a2", "import { Cache } from ./cache", "IMPORT", "./src/a.ts")},
                      {edge("f_a", "i_a", parser::EdgeRelation::Imports), edge("f_a", "i_a2", parser::EdgeRelation::Imports)});
  graph.set_root(dir.path());
  const auto imports = [&](const char* name) { return *graph.call(handlers_analysis::handle_code_imports, {{"name", name}}); };
  const auto file_graph = [](const char* path, std::vector<const char*> texts) {
    graph::FileGraph file;
    file.file_path = path;
    file.nodes.push_back(node(std::string("f_") + path, path, "FILE", path));
    for (std::size_t n = 0; n < texts.size(); ++n) {
      file.nodes.push_back(node(fmt::format("i_{}_{}", path, n), texts[n], "IMPORT", path));
      file.edges.push_back(edge(std::string("f_") + path, fmt::format("i_{}_{}", path, n), parser::EdgeRelation::Imports));
    }
    return file;
  };
  // Written as the indexing pass writes a file: the rows, then the
  // generation moved for that file.
  const auto write = [&](const graph::FileGraph& file) {
    ASSERT_TRUE(graph.state().backend->replace_file_graph(file));
    backend::bump_graph_generation_for_file(file.file_path);
  };
  const std::string a_line = "  📄 src/a.ts\n     → import { Cache } from ./cache\n";
  const std::string b_line = "  📄 src/b.ts\n     → import { Cache } from ./cache.js\n";
  EXPECT_EQ(imports("src/cache.ts"),
            fmt::format(fmt::runtime(kImportsHead), "src/cache.ts") + "Found 1 files importing 'src/cache.ts':\n\n" + a_line);
  write(file_graph("./src/b.ts", {"import { Cache } from ./cache.js"}));
  EXPECT_EQ(imports("src/cache.ts"), fmt::format(fmt::runtime(kImportsHead), "src/cache.ts") +
                                         "Found 2 files importing 'src/cache.ts':\n\n" + a_line + b_line);
  EXPECT_EQ(imports("Cache"), fmt::format(fmt::runtime(kImportsHead), "Cache") +
                                  "Found 2 files importing 'Cache':\n\n" + a_line + b_line);
  write(file_graph("./src/a.ts", {}));
  EXPECT_EQ(imports("src/cache.ts"),
            fmt::format(fmt::runtime(kImportsHead), "src/cache.ts") + "Found 1 files importing 'src/cache.ts':\n\n" + b_line);
  EXPECT_EQ(imports("Cache"),
            fmt::format(fmt::runtime(kImportsHead), "Cache") + "Found 1 files importing 'Cache':\n\n" + b_line);
}

TEST(CodeImports, RgGrepAndNeither) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "project";
  dir.write("project/src/lib/a.ts", "// a.b(c) helpers\nimport { x } from 'a.b(c):<T>';\n");
  dir.write("project/main.py", "from aXb(c):<T> import y\n");  // "." must not match any character
  dir.write("project/b.go", "import \"other\"\n");
  AnalysisGraph graph({}, {});
  graph.set_root(root);
  const std::string head = fmt::format(fmt::runtime(kImportsHead), "a.b(c):<T>");
  const json args = {{"name", "a.b(c):<T>"}};
  const std::string rg_found =
      head + "Found 1 files importing 'a.b(c):<T>':\n\n  📄 src/lib/a.ts\n     → import { x } from 'a.b(c):<T>';\n";
  {
    ProgramPath path(dir.path() / "bin-rg", {"rg"});
    EXPECT_EQ(*graph.call(handlers_analysis::handle_code_imports, args), rg_found);
    EXPECT_EQ(*graph.call(handlers_analysis::handle_code_imports, {{"name", "nothing"}}),
              fmt::format(fmt::runtime(kImportsHead), "nothing") + "No files import 'nothing'.\n");
  }
  {
    // rg printing its matches, then exiting 2 as after one unreadable file.
    ProgramPath path(dir.path() / "bin-rg2", {});
    path.script("rg", "/usr/bin/rg \"$@\"\nexit 2\n");
    EXPECT_EQ(*graph.call(handlers_analysis::handle_code_imports, args), rg_found);
  }
  {
    ProgramPath path(dir.path() / "bin-grep", {"grep"});
    EXPECT_EQ(*graph.call(handlers_analysis::handle_code_imports, args),
              head + "Found 1 files importing 'a.b(c):<T>':\n\n  📄 src/lib/a.ts\n");
    EXPECT_EQ(*graph.call(handlers_analysis::handle_code_imports, {{"name", "nothing"}}),
              fmt::format(fmt::runtime(kImportsHead), "nothing") + "No files import 'nothing'.\n");
  }
  {
    ProgramPath path(dir.path() / "bin-none", {});
    EXPECT_EQ(*graph.call(handlers_analysis::handle_code_imports, args),
              head + "Search failed (rg and grep both unavailable). Try: code_grep(\"import.*a.b(c):<T>\")\n");
  }
}

TEST(CodeType, BlocksFromTheSearch) {
  EXPECT_EQ(handlers_analysis::cut_definition_block("a.ts:1:type Id = string;\na.ts-2-const x = 1;\na.ts-3-y\n"),
            (std::vector<std::string_view>{"a.ts:1:type Id = string;", "a.ts-2-const x = 1;"}));
  EXPECT_TRUE(handlers_analysis::cut_definition_block("a.rs:1:pub struct P {\na.rs-2-}\n").empty());
  // A block starts at the line the pattern matched, never at a later
  // declaration of its context; a path holding dashes and digits is no
  // line number.
  EXPECT_EQ(handlers_analysis::cut_definition_block("t-1-x.ts:3:export const enum Kind {\nt-1-x.ts-4-  A,\n"
                                                    "t-1-x.ts-5-}\nt-1-x.ts-6-export interface Other {\n"
                                                    "t-1-x.ts-7-}\n"),
            (std::vector<std::string_view>{"t-1-x.ts:3:export const enum Kind {", "t-1-x.ts-4-  A,", "t-1-x.ts-5-}"}));
  EXPECT_TRUE(handlers_analysis::cut_definition_block("a.ts:3:export { Kind } from './k'\n"
                                                      "a.ts-4-export interface Other {\na.ts-5-}\n")
                  .empty());

  testing_support::TempDir dir;
  dir.write("src/user.ts", "export interface User {\n  id: string;\n  name: string;\n  age: number;\n}\nconst a = 1;\n");
  AnalysisGraph graph({}, {});
  graph.set_root(dir.path());
  ProgramPath path(dir.path() / "bin", {"rg"});
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_type, {{"name", "User"}}),
            "📐 TYPE: 'User'\n──────────────────────────────────────────────────\n\n"
            "src/user.ts:1:export interface User {\nsrc/user.ts-2-  id: string;\nsrc/user.ts-3-  name: string;\n"
            "src/user.ts-4-  age: number;\nsrc/user.ts-5-}\n");
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_type, json::object()).error(), "Missing 'name' argument");
  // A type whose name only begins with the asked one is not its definition.
  dir.write("src/types.ts", "export type ObservableInput<T> =\n  | Observable<T>\n  | string;\n");
  EXPECT_TRUE(graph.call(handlers_analysis::handle_code_type, {{"name", "Observable"}})
                  ->ends_with("Type 'Observable' not found.\n\nTry:\n  • code_grep(\"interface.*YourType\")\n  • "
                              "code_search(\"YourType\")"));
}

TEST(CodeType, GraphFallbackShowsTheDefinitionsOwnLines) {
  testing_support::TempDir dir;
  dir.write("src/geo.rs", "use std::fmt;\n\npub struct Point {\n    x: i32,\n}\nfn after() {}\n");
  std::string big = "class Big:\n";
  for (int i = 0; i < 1200; ++i) big += fmt::format("    field_{:04} = 'padding padding padding'\n", i);
  dir.write("big.py", big);
  // Rows are zero-based: rows 2..4 are the struct's lines 3..5.
  // A type whose name only holds the asked name comes first in the list: the
  // one of that very name is still the answer, the other only when asked
  // for a part of its name.
  AnalysisGraph graph({node("q", "PointPair", "STRUCT", "./src/geo.rs", 5, 5),
                       node("p", "Point", "STRUCT", "./src/geo.rs", 2, 4), node("b", "Big", "CLASS", "./big.py", 0, 1200),
                       node("f", "after", "FUNCTION", "./src/geo.rs", 5, 5)},
                      {});
  graph.set_root(dir.path());
  ProgramPath path(dir.path() / "bin", {"rg"});
  const std::string head = "📐 TYPE: '{}'\n──────────────────────────────────────────────────\n\n";
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_type, {{"name", "Point"}}),
            fmt::format(fmt::runtime(head), "Point") +
                "// STRUCT in src/geo.rs\n\n   3 | pub struct Point {\n   4 |     x: i32,\n   5 | }");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_type, {{"name", "ointPa"}}),
            fmt::format(fmt::runtime(head), "ointPa") + "// STRUCT in src/geo.rs\n\n   6 | fn after() {}");
  const std::string large = *graph.call(handlers_analysis::handle_code_type, {{"name", "Big"}});
  EXPECT_TRUE(large.starts_with(fmt::format(fmt::runtime(head), "Big") +
                                "// CLASS in big.py:1-1201\n\n   1 | class Big:\n\nBig is large (~"))
      << large;
  EXPECT_NE(large.find("Use code_get(name=\"Big\", section=\"full\")"), std::string::npos);
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_type, {{"name", "Nope"}}),
            fmt::format(fmt::runtime(head), "Nope") +
                "Type 'Nope' not found.\n\nTry:\n  • code_grep(\"interface.*YourType\")\n  • code_search(\"YourType\")");
}

// A C header defines a struct once per preprocessor branch: the first one
// is shown, listed last or not, and the answer says where the other is.
TEST(CodeType, AStructDefinedInTwoBranchesShowsTheFirstAndNamesTheOther) {
  testing_support::TempDir dir;
  dir.write("mutex.h",
            "#ifndef CONFIG_PREEMPT_RT\nstruct mutex {\n\tlong owner;\n};\n#else\nstruct mutex {\n\tint rt;\n};\n"
            "#endif\n");
  AnalysisGraph graph({node("rt", "mutex", "STRUCT", "./mutex.h", 5, 7), node("plain", "mutex", "STRUCT", "./mutex.h", 1, 3)},
                      {});
  graph.set_root(dir.path());
  ProgramPath path(dir.path() / "bin", {"rg"});
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_type, {{"name", "mutex"}}),
            "📐 TYPE: 'mutex'\n──────────────────────────────────────────────────\n\n"
            "// STRUCT in mutex.h\n\n   2 | struct mutex {\n   3 | \tlong owner;\n   4 | };"
            "\n\n// Also defined: ./mutex.h:6-8 (code_get with file and line reads another)");
}

// The search prints 20 lines after a match: an interface with more
// members, or a union over several lines, is shown whole from the graph's
// node of that very name, not cut where the context ended.
TEST(CodeType, ADefinitionTheSearchCutShortIsShownWhole) {
  EXPECT_TRUE(handlers_analysis::definition_block_is_whole({"a.ts:1:type Id = string;", "a.ts-2-"}));
  EXPECT_TRUE(handlers_analysis::definition_block_is_whole({"a.ts:1:interface A {", "a.ts-2-}"}));
  EXPECT_FALSE(handlers_analysis::definition_block_is_whole({"a.ts:1:type Input =", "a.ts-2-  | A"}));
  EXPECT_FALSE(handlers_analysis::definition_block_is_whole({"a.ts:1:interface A {", "a.ts-2-  x: 1;"}));

  testing_support::TempDir dir;
  std::string wide = "export interface Wide {\n";
  for (int i = 0; i < 25; ++i) wide += fmt::format("  field{}: number;\n", i);
  wide += "}\n";
  dir.write("src/wide.ts", wide);
  dir.write("src/input.ts", "export type Input =\n  | string\n  | number\n  | boolean;\n");
  AnalysisGraph graph({node("w", "Wide", "INTERFACE", "./src/wide.ts", 0, 26),
                       node("i", "Input", "TYPE", "./src/input.ts", 0, 3)},
                      {});
  graph.set_root(dir.path());
  ProgramPath path(dir.path() / "bin", {"rg"});
  const std::string head = "📐 TYPE: '{}'\n──────────────────────────────────────────────────\n\n";
  const std::string shown = *graph.call(handlers_analysis::handle_code_type, {{"name", "Wide"}});
  EXPECT_TRUE(shown.starts_with(fmt::format(fmt::runtime(head), "Wide") +
                                "// INTERFACE in src/wide.ts\n\n   1 | export interface Wide {\n"))
      << shown;
  EXPECT_NE(shown.find("  26 |   field24: number;\n  27 | }"), std::string::npos) << shown;
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_type, {{"name", "Input"}}),
            fmt::format(fmt::runtime(head), "Input") +
                "// TYPE in src/input.ts\n\n   1 | export type Input =\n   2 |   | string\n   3 |   | number\n"
                "   4 |   | boolean;");

  // Without a node of that name the search's block stands as it is.
  AnalysisGraph bare({}, {});
  bare.set_root(dir.path());
  const std::string cut = *bare.call(handlers_analysis::handle_code_type, {{"name", "Input"}});
  EXPECT_EQ(cut, fmt::format(fmt::runtime(head), "Input") + "src/input.ts:1:export type Input =\nsrc/input.ts-2-  | string\n");
}

TEST(CodeTypeUsages, GraphUsersSearchHitsKindsAndFilters) {
  testing_support::TempDir dir;
  AnalysisGraph graph({node("t", "User", "INTERFACE", "./src/a.ts", 0, 0), node("s", "save", "FUNCTION", "./src/a.ts", 1, 1)},
                      {edge("s", "t", parser::EdgeRelation::UsesType)});
  graph.set_root(dir.path());
  ProgramPath path(dir.path() / "bin", {"rg"});
  // Without a file to read, the graph's users are the answer.
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_type_usages, {{"name", "User"}}),
            "TYPE USAGES\n\nType: User\n\nFound 1 usages:\n\n## • FUNCTION (1)\n  • src/a.ts:2 - save\n\n");

  dir.write("src/a.ts", "export interface User { id: string }\nfunction save(user: User) {}\n"
                        "const current: User = load();\nlet list = [] as User[];\nasync function find(\n"
                        "): Promise<User> {}\nconst wide = 'ééééééééééééééééééééééééééééé' as unknown as User[];\n");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_type_usages, {{"name", "User"}}),
            "TYPE USAGES\n\nType: User\n\nFound 5 usages:\n\n"
            "## • FUNCTION (1)\n  • src/a.ts:2 - save\n\n"
            "## 📥 PARAMETER (1)\n  • src/a.ts:3 - const current: User = load();\n\n"
            "## 📦 VARIABLE (2)\n  • src/a.ts:4 - let list = [] as User[];\n"
            "  • src/a.ts:7 - const wide = 'ééééééééééééééééééééé...\n\n"
            "## 📤 RETURN (1)\n  • src/a.ts:6 - ): Promise<User> {}\n\n");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_type_usages, {{"name", "User"}, {"usage_kind", "return"}}),
            "TYPE USAGES\n\nType: User\nFilter: return only\n\nFound 2 usages:\n\n"
            "## • FUNCTION (1)\n  • src/a.ts:2 - save\n\n## 📤 RETURN (1)\n  • src/a.ts:6 - ): Promise<User> {}\n\n");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_type_usages, {{"name", "Nobody"}, {"usage_kind", "foo"}}),
            "TYPE USAGES\n\nType: Nobody\nFilter: foo only\n\n❌ No usages found.\n");
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_type_usages, {{"name", 1}}).error(), "Missing name");
}

// An interface only classes implement and other interfaces extend is used;
// a kind filter still keeps to the annotations.
TEST(CodeTypeUsages, ImplementersAndSubtypesAreUsers) {
  testing_support::TempDir dir;
  AnalysisGraph graph({node("t", "Closable", "INTERFACE", "./src/types.ts", 0, 2),
                       node("c", "Session", "CLASS", "./src/session.ts", 3, 9),
                       node("i", "Resource", "INTERFACE", "./src/types.ts", 4, 6)},
                      {edge("c", "t", parser::EdgeRelation::Implements), edge("i", "t", parser::EdgeRelation::Extends)});
  graph.set_root(dir.path());
  ProgramPath path(dir.path() / "bin", {"rg"});
  dir.write("src/types.ts", "export interface Closable {\n  close(): void;\n}\n\nexport interface Resource extends Closable {\n}\n");
  dir.write("src/session.ts", "import { Closable } from './types';\n\n\nexport class Session implements Closable {\n}\n");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_type_usages, {{"name", "Closable"}}),
            "TYPE USAGES\n\nType: Closable\n\nFound 2 usages:\n\n"
            "## • INTERFACE (1)\n  • src/types.ts:5 - Resource\n\n## • CLASS (1)\n  • src/session.ts:4 - Session\n\n");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_type_usages, {{"name", "Closable"}, {"usage_kind", "return"}}),
            "TYPE USAGES\n\nType: Closable\nFilter: return only\n\n❌ No usages found.\n");
}

// Every place the code names the type as a type is a use, written however
// the type is: inside a union, as a later type argument, behind `implements`
// or `as`; the name in a comment, a string or a value (`new User()`, an
// import) is none.
TEST(CodeTypeUsages, EveryTypePositionAndNoMention) {
  testing_support::TempDir dir;
  AnalysisGraph graph({}, {});
  graph.set_root(dir.path());
  ProgramPath path(dir.path() / "bin", {"rg"});
  dir.write("src/b.ts", "import { User } from './a';\n"
                        "// keep each user: User in the cache\n"
                        "let cache: Map<string, User>;\n"
                        "class Admin implements User { id = 'x' }\n"
                        "const guest = { id: 'g' } as User;\n"
                        "type Maybe = User | undefined;\n"
                        "const label = 'owner: User';\n"
                        "const made = new User();\n");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_type_usages, {{"name", "User"}}),
            "TYPE USAGES\n\nType: User\n\nFound 4 usages:\n\n"
            "## 📦 VARIABLE (4)\n  • src/b.ts:3 - let cache: Map<string, User>;\n"
            "  • src/b.ts:4 - class Admin implements User { id = 'x' }\n"
            "  • src/b.ts:5 - const guest = { id: 'g' } as User;\n  • src/b.ts:6 - type Maybe = User | undefined;\n\n");
}

}  // namespace
