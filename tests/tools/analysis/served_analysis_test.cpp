// The analysis tools through the built `cvn mcp`: registered beside the
// other families, all eighteen answer over the real pipes.
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

std::string request(int id, const std::string& method, const json& params) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump() + "\n";
}

// `cvn mcp` on the project, every folder it writes under the temp folder.
testing_support::CvnRun served_run(const testing_support::TempDir& dir, const std::filesystem::path& root) {
  testing_support::CvnRun run;
  run.args = {"mcp", root.string()};
  run.env = {{"CV_COMPRESS", "none"},
             {"CV_NO_DAEMON", "1"},
             {"CV_NO_SUPERVISE", "1"},
             {"CVN_NO_TELEMETRY", "1"},
             {"CVN_CACHE_ROOT", (dir.path() / "cache").string()},
             {"HOME", (dir.path() / "home").string()},
             {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
             {"XDG_CACHE_HOME", (dir.path() / "xdg-cache").string()},
             {"XDG_DATA_HOME", (dir.path() / "data").string()}};
  return run;
}

// The answers, by id, of `cvn mcp` on the project to the tool calls given,
// numbered from 2 after the handshake; fails the test when one is missing.
std::map<int, json> serve_calls(const testing_support::TempDir& dir, const std::filesystem::path& root,
                                const std::vector<std::pair<std::string, json>>& calls) {
  testing_support::CvnRun run = served_run(dir, root);
  std::string input =
      request(1, "initialize", {{"protocolVersion", "2024-11-05"}, {"clientInfo", {{"name", "t"}, {"version", "1"}}}}) +
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n";
  int id = 2;
  for (const auto& [tool, arguments] : calls)
    input += request(id++, "tools/call", {{"name", tool}, {"arguments", arguments}});
  run.stdin_data = std::move(input);
  const base::ProcessOutput served = testing_support::run_cvn(run);
  EXPECT_EQ(served.exit_code, 0) << served.stderr_text;
  std::map<int, json> answers;
  std::istringstream lines(served.stdout_text);
  for (std::string line; std::getline(lines, line);) {
    const json answer = json::parse(line, nullptr, false);
    if (!answer.is_discarded() && answer.contains("id")) answers[answer["id"].get<int>()] = answer;
  }
  for (int asked = 2; asked < id; ++asked)
    if (!answers.contains(asked)) ADD_FAILURE() << "no answer " << asked << "\n" << served.stdout_text;
  return answers;
}

// An answer's text, "" for an error.
std::string text_of(const json& answer) {
  if (!answer.contains("result") || !answer["result"].contains("content")) return "";
  return answer["result"]["content"][0].value("text", "");
}

// Serves `tool` once for each asked name (given as `key`) and expects each
// answer to be "{heading} {name}\n" followed by its lines; a hint of another
// tool may follow, after a rule.
void expect_answer_of_each_name(const testing_support::TempDir& dir, const std::filesystem::path& root,
                                const std::string& tool, const std::string& key, const std::string& heading,
                                const std::vector<std::pair<std::string, std::string>>& asked) {
  std::vector<std::pair<std::string, json>> calls;
  for (const auto& [name, lines] : asked) calls.push_back({tool, {{key, name}}});
  std::map<int, json> answers = serve_calls(dir, root, calls);
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const int id = static_cast<int>(i) + 2;
    ASSERT_TRUE(answers.contains(id)) << id;
    std::string text = text_of(answers[id]);
    text = text.substr(0, text.find("\n\n---"));
    EXPECT_EQ(text, heading + " " + asked[i].first + "\n" + asked[i].second) << asked[i].first;
  }
}

TEST(ServedAnalysisTools, AnswerOverThePipes) {
  testing_support::TempDir dir;
  const std::filesystem::path root = dir.path() / "project";
  dir.write("project/package.json", R"({"dependencies": {"left-pad": "1.3.0"}})");

  std::map<int, json> answers = serve_calls(dir, root,
                                            {{"code_deps", {{"name", "pad"}}},
                                             {"code_impact", {{"name", "nothing"}}},
                                             {"code_owners", json::object()},
                                             {"code_policy", {{"path", "src/a.rs"}}},
                                             {"code_service_map", {{"repos", json::array()}}},
                                             {"code_route_trace", {{"route", "/users"}}},
                                             {"code_taint_audit", json::object()}});
  ASSERT_EQ(answers.size(), 8u);
  EXPECT_NE(answers[2].dump().find("left-pad 1.3.0 [npm]"), std::string::npos) << answers[2].dump();
  EXPECT_NE(answers[3].dump().find("Symbol 'nothing' not found."), std::string::npos) << answers[3].dump();
  const std::map<int, std::string> expected = {
      {4, "No CODEOWNERS file found"},
      {5, "No policy file found"},
      {6, "Service map: 1 repo(s)"},
      {7, "[CONTROLLER] ❌ Handler not found"},
      {8, "No AI-written, internet-reachable tainted flows found."}};
  for (const auto& [id, text] : expected) {
    const std::string answer = answers[id].dump();
    EXPECT_NE(answer.find(text), std::string::npos) << answer;
    EXPECT_EQ(answer.find("\"isError\":true"), std::string::npos) << answer;
  }
}

// An agent names a Python method as "Owner.member"; the graph stores it
// under its own name, and the file holds another class's method of that
// name: each tool answers of the owner's method, never "not found".
TEST(ServedAnalysisTools, AMethodNamedThroughItsOwnerIsFound) {
  testing_support::TempDir dir;
  const std::filesystem::path root = dir.path() / "project";
  dir.write("project/app/jobs.py",
            "import os\n\n\nclass Other:\n    def start(self):\n        return 1\n\n\n"
            "class Runner:\n    def start(self):\n        home = os.environ.get(\"HOME\")\n"
            "        cmd = input()\n        os.system(cmd)\n        return home\n");
  const json symbol = {{"symbol", "Runner.start"}};
  const std::map<int, json> served = serve_calls(
      dir, root, {{"code_taint", symbol}, {"code_cfg", symbol}, {"code_dataflow", symbol}, {"code_config_deps", symbol}});
  std::map<int, std::string> answers;
  for (const auto& [id, answer] : served) answers[id] = answer.dump();
  for (int id = 2; id <= 5; ++id) {
    ASSERT_TRUE(answers.contains(id)) << id;
    EXPECT_EQ(answers[id].find("not found"), std::string::npos) << answers[id];
    EXPECT_EQ(answers[id].find("No symbol named"), std::string::npos) << answers[id];
  }
  EXPECT_NE(answers[2].find("Taint of `Runner.start` in app/jobs.py"), std::string::npos) << answers[2];
  EXPECT_NE(answers[2].find("[command] cmd (L12) → system at L13 in start"), std::string::npos) << answers[2];
  EXPECT_NE(answers[3].find("call@L13"), std::string::npos) << answers[3];
  EXPECT_NE(answers[4].find("cmd: def L12 -> use L13"), std::string::npos) << answers[4];
  EXPECT_NE(answers[5].find("HOME"), std::string::npos) << answers[5];
}

// A C function no call reaches but that a table of function pointers holds
// runs whenever the table's slot is called: code_impact names the table
// instead of "minimal impact". A name only in a comment, a string, a
// field of the same name or the documentation is no such use.
TEST(ServedAnalysisTools, ImpactNamesAFunctionStoredAsAValue) {
  testing_support::TempDir dir;
  const std::filesystem::path root = dir.path() / "project";
  dir.write("project/dev.c",
            "struct ops { int (*open)(int); };\n"
            "static int dev_open(int x) { return x + 1; }\n"
            "static int only_named(int x) { return x; }\n"
            "static const struct ops table = { .open = dev_open };\n"
            "/* only_named is named in this comment */\n"
            "const char *label = \"only_named\";\n"
            "int field(struct ops *o) { return o->only_named; }\n"
            "/* A comment over lines may say\n   table = only_named, as prose. */\n");
  dir.write("project/README.md", "Keep only_named, the helper, as it is.\n");
  // A docstring's lines read like code as well; only the list holds one.
  dir.write("project/hooks.py",
            "def shown(x):\n    \"\"\"Register it:\n\n        hooks = [shown, prose]\n    \"\"\"\n    return x\n\n\n"
            "def prose(x):\n    return x\n\n\nHOOKS = [shown]\n");
  dir.write("project/main.c",
            "extern int run(int (*f)(int));\n"
            "static int passed_on(int x) { return x; }\n"
            "int main(void) { return run(passed_on); }\n");
  std::map<int, std::string> answers;
  for (const auto& [id, answer] : serve_calls(dir, root, {{"code_impact", {{"name", "dev_open"}}},
                                                      {"code_impact", {{"name", "passed_on"}}},
                                                      {"code_impact", {{"name", "only_named"}}},
                                                      {"code_impact", {{"name", "shown"}}},
                                                      {"code_impact", {{"name", "prose"}}}}))
    answers[id] = text_of(answer);
  for (int id = 2; id <= 6; ++id) ASSERT_TRUE(answers.contains(id)) << id;
  EXPECT_NE(answers[5].find("in 1 place: "), std::string::npos) << answers[5];
  EXPECT_NE(answers[5].find("./hooks.py:13: HOOKS = [shown]"), std::string::npos) << answers[5];
  EXPECT_EQ(answers[6].find("used as a value"), std::string::npos) << answers[6];
  EXPECT_NE(answers[2].find("its name is used as a value"), std::string::npos) << answers[2];
  EXPECT_NE(answers[2].find("./dev.c:4: static const struct ops table = { .open = dev_open };"), std::string::npos)
      << answers[2];
  EXPECT_EQ(answers[2].find("minimal impact"), std::string::npos) << answers[2];
  EXPECT_NE(answers[3].find("./main.c:3: int main(void) { return run(passed_on); }"), std::string::npos)
      << answers[3];
  EXPECT_NE(answers[4].find("Changes to this symbol have minimal impact."), std::string::npos) << answers[4];
  EXPECT_EQ(answers[4].find("used as a value"), std::string::npos) << answers[4];
}

// A Python property is read, never called: code_impact and code_callers
// say so and list the lines that read it, where a getter no call edge
// reaches read as a function handed on as a value, or as unused.
TEST(ServedAnalysisTools, APythonPropertyIsToldByItsReads) {
  testing_support::TempDir dir;
  const std::filesystem::path root = dir.path() / "project";
  dir.write("project/box.py",
            "class Box:\n    @property\n    def size(self):\n        return 1\n\n\n"
            "def report(b: Box):\n    b.size = 2\n    return b.size * 2\n");
  std::map<int, std::string> answers;
  for (const auto& [id, answer] :
       serve_calls(dir, root, {{"code_impact", {{"name", "size"}}}, {"code_callers", {{"name", "size"}}}}))
    answers[id] = text_of(answer);
  for (int id = 2; id <= 3; ++id) {
    ASSERT_TRUE(answers.contains(id)) << id;
    EXPECT_NE(answers[id].find("'size' is a property of Box (./box.py:3)"), std::string::npos) << answers[id];
    EXPECT_NE(answers[id].find("1 line of the project's Python files reads `.size`"), std::string::npos) << answers[id];
    EXPECT_NE(answers[id].find("./box.py:9: return b.size * 2"), std::string::npos) << answers[id];
    EXPECT_EQ(answers[id].find("used as a value"), std::string::npos) << answers[id];
  }
}

// Two C++ classes of one name in two namespaces: the hierarchy of the name
// joins theirs, and says so with where each one is.
TEST(ServedAnalysisTools, AHierarchyOfTwoSameNamedClassesSaysItJoinsThem) {
  testing_support::TempDir dir;
  const std::filesystem::path root = dir.path() / "project";
  dir.write("project/backend/store.h",
            "namespace backend {\nclass Store {\n public:\n  virtual ~Store() {}\n};\n"
            "class DiskStore : public Store {};\n}\n");
  dir.write("project/memory/store.h",
            "namespace memory {\nclass Store {\n public:\n  virtual ~Store() {}\n};\n"
            "class JsonStore : public Store {};\n}\n");
  dir.write("project/only.h", "class Lonely {};\nclass Child : public Lonely {};\n");
  std::map<int, std::string> answers;
  for (const auto& [id, answer] : serve_calls(dir, root, {{"code_hierarchy", {{"name", "Store"}}},
                                                      {"code_type_graph", {{"name", "Store"}}},
                                                      {"code_hierarchy", {{"name", "Lonely"}}}})) answers[id] = text_of(answer);
  for (int id = 2; id <= 4; ++id) ASSERT_TRUE(answers.contains(id)) << id;
  const std::string note =
      "  (2 types are named Store: ./backend/store.h:2, ./memory/store.h:2; the lines above join their hierarchies)\n";
  EXPECT_NE(answers[2].find("extended by (descendants): DiskStore, JsonStore\n" + note), std::string::npos)
      << answers[2];
  EXPECT_NE(answers[3].find(note), std::string::npos) << answers[3];
  EXPECT_NE(answers[4].find("extended by (descendants): Child\n"), std::string::npos) << answers[4];
  EXPECT_EQ(answers[4].find("types are named"), std::string::npos) << answers[4];
}

// Python bases a library gives, beside a project class of their name
// (pyparsing's `Diagnostics(Enum)` of the standard library's Enum, and
// `OpAssoc(Enum)` reached through `from .core import *`, beside
// cryptography's `class Enum(enum.Enum)`): the library's class, named by
// its module, whose heirs are no heirs of the project's class; a base a
// star import brings from the project stays that module's class.
TEST(ServedAnalysisTools, PythonBasesALibraryGivesAreNoProjectClassOfTheirName) {
  testing_support::TempDir dir;
  const std::filesystem::path root = dir.path() / "project";
  dir.write("project/crypt/__init__.py", "");
  dir.write("project/crypt/utils.py", "import enum\n\nclass Enum(enum.Enum):\n    pass\n\n"
                                      "class Encoding(Enum):\n    pass\n");
  dir.write("project/pp/__init__.py", "");
  dir.write("project/pp/results.py", "class Base:\n    pass\n\nclass Results(Base):\n    pass\n");
  dir.write("project/pp/core.py", "from enum import Enum\nfrom .results import Results\n\n"
                                  "class Diagnostics(Enum):\n    pass\n");
  dir.write("project/pp/helpers.py", "from .core import *\n\nclass OpAssoc(Enum):\n    pass\n\n"
                                     "class Tail(Results):\n    pass\n");
  const std::vector<std::pair<std::string, std::string>> asked = {
      {"Diagnostics", "  extends (ancestors): enum.Enum\n"},
      {"OpAssoc", "  extends (ancestors): enum.Enum\n"},
      {"Enum", "  extends (ancestors): enum.Enum\n  extended by (descendants): Encoding\n"},
      {"Encoding", "  extends (ancestors): Enum, enum.Enum\n"},
      {"Tail", "  extends (ancestors): Base, Results\n"},
      {"enum.Enum", "  extended by (descendants): Diagnostics, Encoding, Enum, OpAssoc\n"}};
  expect_answer_of_each_name(dir, root, "code_hierarchy", "name", "Hierarchy of", asked);
}

// Two files each define a static helper: by name the report joins both
// and says so; with a file it walks from that file's helper alone, so the
// other file's caller is not counted; a file that defines none is an error.
TEST(ServedAnalysisTools, ImpactOfAStaticFunctionDefinedInTwoFiles) {
  testing_support::TempDir dir;
  const std::filesystem::path root = dir.path() / "project";
  dir.write("project/a.c", "static int helper(int x) { return x; }\nint a_api(int x) { return helper(x); }\n");
  dir.write("project/b.c", "static int helper(int x) { return x * 2; }\nint b_api(int x) { return helper(x); }\n");
  std::map<int, json> answers = serve_calls(dir, root,
                                            {{"code_impact", {{"name", "helper"}}},
                                             {"code_impact", {{"name", "helper"}, {"file", "a.c"}}},
                                             {"code_impact", {{"name", "helper"}, {"file", "c.c"}}},
                                             {"code_impact", {{"name", "helper"}, {"file", "../a.c"}}},
                                             {"code_impact", {{"name", "helper"}, {"file", (root / "a.c").string()}}}});
  for (int id = 2; id <= 6; ++id) ASSERT_TRUE(answers.contains(id)) << id;
  const auto text = [&](int id) { return text_of(answers[id]); };
  EXPECT_NE(text(2).find("Note: 2 definitions are named helper (./a.c:1, ./b.c:1); the report joins what reaches any "
                         "of them. Pass file (and line) to walk from one."),
            std::string::npos)
      << text(2);
  EXPECT_NE(text(2).find("b_api"), std::string::npos) << text(2);
  EXPECT_EQ(text(3).find("b_api"), std::string::npos) << text(3);
  EXPECT_NE(text(3).find("File: ./a.c : line 1"), std::string::npos) << text(3);
  EXPECT_EQ(text(3).find("Note: "), std::string::npos) << text(3);
  EXPECT_EQ(answers[4]["error"].value("message", ""), "No definition of 'helper' in a file matching 'c.c'")
      << answers[4].dump();
  // A file out of the project is refused as such; the absolute path of a
  // project file is that file.
  EXPECT_TRUE(answers[5]["error"].value("message", "").starts_with("File '../a.c' is outside the project "))
      << answers[5].dump();
  EXPECT_NE(text(6).find("File: ./a.c : line 1"), std::string::npos) << text(6);
  EXPECT_EQ(text(6).find("b_api"), std::string::npos) << text(6);
}

// A Flask view under @app.route and an inline Express callback are stored
// as their routes, which carry the taint flow themselves: the audit finds
// them in the file an agent wrote, and nothing in the one it did not.
TEST(ServedAnalysisTools, TheAuditFindsHandlersStoredAsTheirRoutes) {
  testing_support::TempDir dir;
  dir.write("p/app.py",
            "import os\nfrom flask import Flask, request\n\napp = Flask(__name__)\n\n\n@app.route(\"/run\")\n"
            "def run_command():\n    cmd = request.args.get(\"cmd\")\n    os.system(cmd)\n    return \"ok\"\n");
  dir.write("p/server.js",
            "const express = require('express');\nconst { exec } = require('child_process');\nconst app = express();\n\n"
            "app.get('/inline', function (req, res) {\n  exec('ls ' + req.query.dir);\n  res.send('ok');\n});\n");
  dir.write("p/human.py",
            "import os\nfrom flask import request\nfrom app import app\n\n\n@app.route(\"/ping\")\n"
            "def ping():\n    os.system(request.args.get(\"host\"))\n    return \"ok\"\n");
  const std::string entry =
      R"({"ts":"2026-12-31T10:00:00Z","tool":"code_apply_batch","op_id":"op1","author_type":"agent","agent":"builder",)"
      R"("session":"s1","message":"routes","files":["app.py","server.js"],"edit_count":2,"status":"applied"})";
  dir.write("p/.cvn/provenance.jsonl", entry + "\n");
  const std::map<int, json> answers = serve_calls(dir, dir.path() / "p", {{"code_taint_audit", json::object()}});
  ASSERT_TRUE(answers.contains(2));
  const std::string text = answers.at(2)["result"]["content"][0]["text"].get<std::string>();
  EXPECT_TRUE(text.starts_with("2 AI-written, internet-reachable taint finding(s):\n")) << text;
  EXPECT_NE(text.find("  run_command → run_command  [command sink]  — AI-written by builder\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("  GET /inline → GET /inline  ["), std::string::npos) << text;
  EXPECT_EQ(text.find("ping"), std::string::npos) << text;
}

}  // namespace

namespace {

// A C# class declared in parts over several files (`partial class`) is one
// class: an heir linked to either part has the bases and interfaces the
// other part's list names, whichever file writes the list; a class of the
// name in another namespace is none of its parts. A class named for a
// framework role (gdata's `MediaService : Service`) is a base as any is.
TEST(ServedAnalysisTools, AnHeirOfAPartialClassHasTheBasesOfEachDeclaration) {
  struct Case {
    const char* base;
    const char* listing_file;  // the part that writes the base list
    const char* other_file;
  };
  const Case cases[] = {{"Service", "a.cs", "b.cs"}, {"Service", "b.cs", "a.cs"}, {"Feed", "a.cs", "b.cs"},
                        {"Feed", "b.cs", "a.cs"}};
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    const std::filesystem::path root = dir.path() / "project";
    const std::string base = c.base, heir = "Media" + base;
    dir.write("project/versions.cs", "namespace G {\n  public interface IVersionAware { int Version { get; } }\n"
                                     "  public abstract class Handler { }\n}\n");
    dir.write("project/" + std::string(c.listing_file),
              "namespace G {\n  public partial class " + base + " : Handler, IVersionAware {\n"
              "    public int Version => 1;\n  }\n}\n");
    dir.write("project/" + std::string(c.other_file),
              "namespace G {\n  public partial class " + base + " {\n    public void Query() { }\n  }\n}\n");
    dir.write("project/other.cs",
              "namespace H {\n  public class Other { }\n  public class " + base + " : Other { }\n}\n");
    dir.write("project/media.cs", "namespace G {\n  public class " + heir + " : " + base + " { }\n}\n");
    std::map<int, std::string> answers;
    for (const auto& [id, answer] :
         serve_calls(dir, root, {{"code_hierarchy", {{"type", "IVersionAware"}}}, {"code_hierarchy", {{"type", heir}}}}))
      answers[id] = text_of(answer);
    const std::string where = base + " listed in " + c.listing_file;
    EXPECT_NE(answers[2].find("  implemented through a base: " + heir + "\n"), std::string::npos) << where << answers[2];
    // (A line lists its names in order.)
    const std::string ancestors = base < "Handler" ? base + ", Handler" : "Handler, " + base;
    EXPECT_NE(answers[3].find("  extends (ancestors): " + ancestors + "\n  implements: IVersionAware\n"),
              std::string::npos)
        << where << answers[3];
    EXPECT_EQ(answers[3].find("Other"), std::string::npos) << where << answers[3];
  }
}

// A Java base written through its outer class (`extends ImmutableMap.Builder`)
// is the Builder nested in ImmutableMap, whose own base the hierarchy goes
// on to, never the first class of the simple name (AList's `Builder
// extends Other`).
TEST(ServedAnalysisTools, AJavaBaseWrittenThroughItsOuterClassIsTheClassNestedSo) {
  testing_support::TempDir dir;
  const std::filesystem::path root = dir.path() / "project";
  dir.write("project/src/p/AList.java",
            "package p;\npublic class AList {\n  public static class Builder extends Other {}\n}\nclass Other {}\n");
  dir.write("project/src/p/ImmutableMap.java",
            "package p;\npublic class ImmutableMap {\n  public static class Builder extends Base {}\n}\nclass Base {}\n");
  dir.write("project/src/p/ImmutableBiMap.java",
            "package p;\npublic class ImmutableBiMap extends ImmutableMap {\n"
            "  static final class BiBuilder extends ImmutableMap.Builder {}\n}\n");
  std::map<int, json> answers = serve_calls(dir, root, {{"code_hierarchy", {{"type", "BiBuilder"}}}});
  ASSERT_TRUE(answers.contains(2));
  std::string text = text_of(answers[2]);
  text = text.substr(0, text.find("\n\n---"));
  EXPECT_EQ(text, "Hierarchy of BiBuilder\n  extends (ancestors): Base, Builder\n");
}

// What a Python type is used by: every parameter annotation (a defaulted
// one too, which no parameter list kept), a result read as a collection
// (`-> Iterable[Optional[Req]]`), and the fields a class keeps (made by a
// call of the class or annotated), of the file or through an import; a
// class that only calls T's constructor in a local, or tests it with
// `isinstance`, keeps no T and is no user of it.
TEST(ServedAnalysisTools, PythonTypeGraphNamesEveryDeclarationThatWritesTheType) {
  testing_support::TempDir dir;
  const std::filesystem::path root = dir.path() / "project";
  dir.write("project/pkg/__init__.py", "");
  dir.write("project/pkg/kinds.py",
            "from typing import Iterable, Optional\n\n\n"
            "class Fmt:\n    def go(self):\n        pass\n\n\n"
            "class Req:\n    pass\n\n\n"
            "class Finder:\n    def __init__(self, fmt: Optional[Fmt] = None, n: int = 0):\n        self.n = n\n\n\n"
            "class Cand:\n    def deps(self) -> Iterable[Optional[Req]]:\n        return []\n\n\n"
            "class Holder:\n    kept: Fmt\n\n    def __init__(self):\n        self.made = Req()\n\n\n"
            "class Checker:\n    def check(self, x):\n        local = Fmt()\n        return isinstance(x, Req)\n\n\n"
            "def plain(x: Fmt = Fmt()) -> None:\n    pass\n");
  dir.write("project/pkg/other.py",
            "from . import kinds\nfrom .kinds import Req\n\n\n"
            "class Queue:\n    def __init__(self):\n        self.lock = kinds.Fmt()\n\n\n"
            "def wanted(r: 'Req' = None):\n    pass\n");
  const std::vector<std::pair<std::string, std::string>> asked = {
      {"Fmt",
       "  methods: go\n  used by types: Finder, Holder, Queue\n  used by functions and variables: plain\n"},
      {"Req", "  used by types: Cand, Holder\n  used by functions and variables: wanted\n"},
      {"Holder", "  methods: __init__\n  uses types: Fmt, Req\n"},
      {"Queue", "  methods: __init__\n  uses types: Fmt\n"}};
  expect_answer_of_each_name(dir, root, "code_type_graph", "type", "Type graph of", asked);
}

// The uses of a Python, C or C++ type: the graph's users of it, then each
// line that names it as a type, classed by what the syntax tree says it is
// for (a forward reference's too); a declaration of the type, a
// construction and a comment are none.
TEST(ServedAnalysisTools, TypeUsagesOfPythonCAndCppTypes) {
  testing_support::TempDir dir;
  const std::filesystem::path root = dir.path() / "project";
  // (A use on a user's first line is listed once, as that user.)
  dir.write("project/pkg/__init__.py", "");
  dir.write("project/pkg/model.py",
            "class Order:\n    pass\n\n\n"
            "def parse_order(\n    text: str,\n) -> Order:\n    return Order()\n\n\n"
            "def total(\n    orders: list[Order],\n    extra: 'Order' = None,\n) -> int:\n    # each Order counts\n"
            "    return 0\n\n\ncurrent: Order = Order()\n\n\nclass Rush(Order):\n    pass\n");
  dir.write("project/lib/point.h", "struct point { int x; int y; };\ntypedef struct point point_t;\n");
  dir.write("project/lib/calc.c",
            "#include \"point.h\"\n\nint checked(\n    struct point *p) {\n  struct point copy = *p;\n"
            "  return copy.x;\n}\n\nstruct point *make(void);\n");
  dir.write("project/lib/shape.cpp",
            "struct Widget { int w; };\nclass Panel {\n public:\n  Widget* widget;\n};\n\n"
            "int area(\n    const Widget& w) {\n  Widget copy = w;\n  return copy.w;\n}\n");
  const std::map<int, json> answers =
      serve_calls(dir, root,
                  {{"code_type_usages", {{"name", "Order"}}},
                   {"code_type_usages", {{"name", "point"}}},
                   {"code_type_usages", {{"name", "Widget"}}},
                   {"code_type_usages", {{"name", "Order"}, {"usage_kind", "parameter"}}}});
  // (Without the notices after a rule, and the line feeds before them.)
  auto answer = [&](int id) {
    std::string text = text_of(answers.at(id));
    text.resize(std::min(text.size(), text.find("\n---")));
    while (text.ends_with('\n')) text.pop_back();
    return text;
  };
  EXPECT_EQ(answer(2),
            "TYPE USAGES\n\nType: Order\n\nFound 7 usages:\n\n"
            "## • CLASS (1)\n  • pkg/model.py:22 - Rush\n\n"
            "## • FUNCTION (2)\n  • pkg/model.py:5 - parse_order\n  • pkg/model.py:11 - total\n\n"
            "## 📤 RETURN (1)\n  • pkg/model.py:7 - ) -> Order:\n\n"
            "## 📥 PARAMETER (2)\n  • pkg/model.py:12 - orders: list[Order],\n"
            "  • pkg/model.py:13 - extra: 'Order' = None,\n\n"
            "## 📦 VARIABLE (1)\n  • pkg/model.py:19 - current: Order = Order()");
  EXPECT_EQ(answer(3),
            "TYPE USAGES\n\nType: point\n\nFound 5 usages:\n\n"
            "## • FUNCTION (1)\n  • lib/calc.c:3 - checked\n\n"
            "## 📥 PARAMETER (1)\n  • lib/calc.c:4 - struct point *p) {\n\n"
            "## 📦 VARIABLE (2)\n  • lib/calc.c:5 - struct point copy = *p;\n"
            "  • lib/point.h:2 - typedef struct point point_t;\n\n"
            "## 📤 RETURN (1)\n  • lib/calc.c:9 - struct point *make(void);");
  EXPECT_EQ(answer(4),
            "TYPE USAGES\n\nType: Widget\n\nFound 5 usages:\n\n"
            "## • CLASS (1)\n  • lib/shape.cpp:2 - Panel\n\n"
            "## • FUNCTION (1)\n  • lib/shape.cpp:7 - area\n\n"
            "## 📦 VARIABLE (2)\n  • lib/shape.cpp:4 - Widget* widget;\n  • lib/shape.cpp:9 - Widget copy = w;\n\n"
            "## 📥 PARAMETER (1)\n  • lib/shape.cpp:8 - const Widget& w) {");
  EXPECT_EQ(answer(5),
            "TYPE USAGES\n\nType: Order\nFilter: parameter only\n\nFound 4 usages:\n\n"
            "## • FUNCTION (2)\n  • pkg/model.py:5 - parse_order\n  • pkg/model.py:11 - total\n\n"
            "## 📥 PARAMETER (2)\n  • pkg/model.py:12 - orders: list[Order],\n"
            "  • pkg/model.py:13 - extra: 'Order' = None,");
}

// A TypeScript type imported for its types alone (`import type { Foo }`,
// `import { type Foo }`) is the type its users name, as a value import's is.
TEST(ServedAnalysisTools, TypeScriptTypeGraphFollowsTypeOnlyImports) {
  testing_support::TempDir dir;
  const std::filesystem::path root = dir.path() / "project";
  dir.write("project/src/foo.ts", "export interface Foo {\n  name: string;\n}\n");
  const std::vector<std::pair<std::string, std::string>> importers = {
      {"Plain", "import { Foo } from './foo.js';\n"},
      {"TypeOnly", "import type { Foo } from './foo.js';\n"},
      {"Inline", "import { type Foo } from './foo';\n"}};
  for (const auto& [name, line] : importers)
    dir.write("project/src/" + name + ".ts", line + "\nexport class " + name + "User {\n  kept: Foo;\n}\n\n" +
                                                 "export function take" + name + "(f: Foo): void {}\n");
  std::map<int, json> answers = serve_calls(dir, root, {{"code_type_graph", {{"type", "Foo"}}}});
  ASSERT_TRUE(answers.contains(2));
  const std::string text = text_of(answers[2]);
  EXPECT_NE(text.find("  used by types: InlineUser, PlainUser, TypeOnlyUser\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  used by functions and variables: takeInline, takePlain, takeTypeOnly\n"), std::string::npos)
      << text;
}

// (An interface's own method signatures and an abstract class's abstract
// methods have no node of their own; a function-typed property is no
// method, nor is another type's signature.)
TEST(ServedAnalysisTools, TypeScriptTypeGraphListsMethodsWrittenWithNoBody) {
  testing_support::TempDir dir;
  const std::filesystem::path root = dir.path() / "project";
  dir.write("project/src/scope.ts",
            "export interface ScopeProvider {\n  getScope(context: string): number;\n"
            "  getGlobalScope(): number;\n  onChange: () => void;\n}\n"
            "export interface Other {\n  unrelated(): void;\n}\n"
            "export class DefaultScopeProvider implements ScopeProvider {\n  onChange = () => {};\n"
            "  getScope(context: string): number {\n    return 1;\n  }\n"
            "  getGlobalScope(): number {\n    return 0;\n  }\n}\n");
  dir.write("project/src/calls.ts",
            "export abstract class AbstractCallProvider {\n  abstract getIncomingCalls(name: string): string[];\n"
            "  protected abstract getOutgoingCalls(): string[];\n  calls(): string[] {\n"
            "    return this.getOutgoingCalls();\n  }\n}\n");
  std::map<int, json> answers = serve_calls(dir, root,
                                            {{"code_type_graph", {{"type", "ScopeProvider"}}},
                                             {"code_type_graph", {{"type", "AbstractCallProvider"}}}});
  ASSERT_TRUE(answers.contains(2) && answers.contains(3));
  const std::string text = text_of(answers[2]);
  EXPECT_NE(text.find("  methods: getGlobalScope, getScope\n"), std::string::npos) << text;
  const std::string abstract = text_of(answers[3]);
  EXPECT_NE(abstract.find("  methods: calls, getIncomingCalls, getOutgoingCalls\n"), std::string::npos) << abstract;
}

}  // namespace
