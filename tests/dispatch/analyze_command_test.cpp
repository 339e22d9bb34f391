// `cvn analyze --pr` as a CI job runs it: a real repository in a temp
// folder (Python, TypeScript, Go and Rust, a routes file, a deleted
// declaration, a non-ASCII path), indexed by the command itself, with HOME
// and the system configuration isolated so the tests can set hostile git
// options.
#include <fstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/process.h"
#include "base/text.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class AnalyzeCommand : public ::testing::Test {
 protected:
  fs::path repo() const { return dir_.path() / "repo"; }
  fs::path home() const { return dir_.path() / "home"; }

  std::map<std::string, std::string> env() const {
    return {{"HOME", home().string()},
            {"GIT_CONFIG_NOSYSTEM", "1"},
            {"GIT_AUTHOR_NAME", "Ada"},
            {"GIT_AUTHOR_EMAIL", "ada@example.com"},
            {"GIT_COMMITTER_NAME", "Ada"},
            {"GIT_COMMITTER_EMAIL", "ada@example.com"},
            {"CVN_CACHE_ROOT", (dir_.path() / "cache").string()},
            {"XDG_CACHE_HOME", (dir_.path() / "xdg").string()},
            {"QUIET_INDEX", "1"}};
  }

  void write(const std::string& relative, const std::string& content) const {
    ASSERT_TRUE(base::write_file_atomically(repo() / relative, content));
  }
  void remove(const std::string& relative) const { fs::remove(repo() / relative); }

  std::string git(std::vector<std::string> args) const {
    base::ProcessRequest request{.argv = {"git"}, .cwd = repo()};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    for (const auto& [k, v] : env()) request.set_env[k] = v;
    auto ran = base::run_process(request);
    EXPECT_TRUE(ran && ran->success()) << args.front() << ": " << (ran ? ran->stderr_text : "");
    return ran ? std::string(base::trim_white_space(ran->stdout_text)) : "";
  }
  void commit(const std::string& message) const {
    git({"add", "-A"});
    git({"commit", "-q", "-m", message});
  }

  void SetUp() override {
    fs::create_directories(repo());
    fs::create_directories(home());
    git({"init", "-q", "-b", "main"});
    std::ofstream(repo() / ".git/info/exclude", std::ios::app) << ".cvn/\n.cvn.json\n";
  }

  // A user configuration that changes what a plain `git diff` prints.
  void hostile_git_config() const {
    ASSERT_TRUE(base::write_file_atomically(home() / ".gitconfig",
                                            "[diff]\n\tnoprefix = true\n\trelative = true\n\tmnemonicPrefix = true\n"
                                            "\texternal = /bin/false\n[color]\n\tdiff = always\n\tui = always\n"
                                            "[diff \"shout\"]\n\ttextconv = tr a-z A-Z\n"));
    std::ofstream(repo() / ".git/info/attributes") << "* diff=shout\n";
  }

  base::ProcessOutput cvn(std::vector<std::string> args, const fs::path& cwd = {}) const {
    return testing_support::run_cvn(
        {.args = std::move(args), .cwd = cwd.empty() ? repo() : cwd, .env = env(), .unset_env = {"CVN_API_BASE"}});
  }

  json report(std::vector<std::string> args, const fs::path& cwd = {}) const {
    auto run = cvn(std::move(args), cwd);
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    auto parsed = json::parse(run.stdout_text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << run.stdout_text;
    return parsed;
  }

  // The polyglot project of the report tests: a base commit and a head
  // commit that adds, modifies, changes and removes declarations.
  void polyglot_history() const {
    write("py/app.py", "def greet(name):\n    return 'hi ' + name\n\n\ndef farewell(name):\n    return 'bye ' + name\n");
    write("web/routes/users.ts",
          "import { Router } from 'express';\nconst router = Router();\n\nrouter.get('/users/:id', getUser);\n\n"
          "export function getUser(req, res) {\n  return lookup(req.params.id);\n}\n\n"
          "export function lookup(id) {\n  return id;\n}\n");
    write("go/server.go", "package main\n\nfunc Start() {\n}\n\nfunc helper() {\n}\n");
    write("rs/shape.rs", "pub struct Shape {\n    pub w: i32,\n}\n\npub fn area(s: &Shape) -> i32 {\n    s.w\n}\n");
    write("lib/ab.ts", "export function ab() {\n  return 1;\n}\n");
    commit("base");
    git({"tag", "v1"});
    write("py/app.py",
          "def greet(name):\n    return 'hello ' + name\n\n\ndef farewell(name):\n    return 'bye ' + name\n\n\n"
          "def welcome(name):\n    return greet(name)\n");
    write("web/routes/users.ts",
          "import { Router } from 'express';\nconst router = Router();\n\nrouter.get('/users/:id', getUser);\n\n"
          "export function getUser(req, res) {\n  return lookup(String(req.params.id));\n}\n\n"
          "export function lookup(id) {\n  return id;\n}\n");
    write("go/server.go", "package main\n\nfunc helper() {\n}\n");
    write("rs/shape.rs",
          "pub struct Shape {\n    pub w: i32,\n    pub h: i32,\n}\n\npub fn area(s: &Shape) -> i64 {\n    s.w\n}\n");
    write("b.ts", "export function bee() {\n  return 2;\n}\n");
    write("py/na\xc3\xafve.py", "def caf\xc3\xa9():\n    return 1\n");
    commit("head");
  }

  testing_support::TempDir dir_;
};

std::map<std::string, std::string> statuses(const json& report) {
  std::map<std::string, std::string> out;
  for (const auto& s : report["touched_symbols"])
    out[s["name"].get<std::string>()] = s["kind"].get<std::string>() + " " + s["file"].get<std::string>() + " " +
                                        s["status"].get<std::string>();
  return out;
}

TEST_F(AnalyzeCommand, PolyglotChangeReportsWhatChanged) {
  polyglot_history();
  const json r = report({"analyze", "--pr", "--base", "v1"});
  EXPECT_EQ(r["schema_version"], 1);
  EXPECT_EQ(r["base"], "v1");
  EXPECT_EQ(r["head"], "HEAD");
  // The files git names: the Go file, which only lost lines, is one.
  EXPECT_EQ(r["stats"]["files_changed"], 6) << r.dump(2);
  EXPECT_EQ(statuses(r), (std::map<std::string, std::string>{
                             {"greet", "FUNCTION py/app.py modified"},
                             {"welcome", "FUNCTION py/app.py added"},
                             {"getUser", "FUNCTION web/routes/users.ts modified"},
                             {"Shape", "STRUCT rs/shape.rs modified"},
                             {"area", "FUNCTION rs/shape.rs modified"},
                             {"bee", "FUNCTION b.ts added"},
                             {"caf\xc3\xa9", "FUNCTION py/na\xc3\xafve.py added"},
                         }))
      << r.dump(2);
  EXPECT_EQ(r["breaking_changes"],
            json::parse(R"([
  {"name": "Start", "kind": "func", "file": "go/server.go", "lang": "go", "line": "func Start() {", "change": "removed"},
  {"name": "area", "kind": "fn", "file": "rs/shape.rs", "lang": "rust", "line": "pub fn area(s: &Shape) -> i32 {",
   "change": "signature_changed"}
])")) << r.dump(2);
  EXPECT_EQ(r["risk"]["level"], "high");
  EXPECT_EQ(r["risk"]["reasons"][0], "2 breaking changes to public symbols: Start, area") << r.dump(2);
  ASSERT_EQ(r["route_traces"].size(), 1u) << r.dump(2);
  const auto& trace = r["route_traces"][0];
  EXPECT_EQ(trace["route"], "/users/:id");
  EXPECT_EQ(trace["method"], "GET");
  EXPECT_EQ(trace["handler"], "getUser");
  EXPECT_EQ(trace["handler_file"], "users.ts");
  EXPECT_EQ(trace["handler_line"], 6);
  EXPECT_EQ(trace["call_chain"], json::parse(R"([{"name": "lookup", "kind": "function", "file": "users.ts", "line": 10}])"));
  for (const auto& s : r["touched_symbols"])
    if (s["name"] == "welcome") {
      EXPECT_EQ(s["line"], 9);
      EXPECT_EQ(s["risk_tags"], json::parse(R"(["new-untested"])"));
    }
  EXPECT_EQ(r["rule_violations"], json::array());
}

TEST_F(AnalyzeCommand, HostileGitSettingsChangeNothing) {
  polyglot_history();
  const json plain = report({"analyze", "--pr", "--base", "v1"});
  hostile_git_config();
  const json hostile = report({"analyze", "--pr", "--base", "v1"});
  EXPECT_EQ(hostile, plain);
  EXPECT_EQ(hostile["stats"]["symbols_changed"], 7);
  EXPECT_EQ(hostile["breaking_changes"].size(), 2u);
}

TEST_F(AnalyzeCommand, TenCallersMakeAHotPath) {
  std::string callers;
  for (int i = 0; i < 10; ++i) callers += "def use" + std::to_string(i) + "():\n    return hub()\n\n\n";
  write("app/hub.py", "def hub():\n    return 1\n\n\n" + callers);
  commit("base");
  write("app/hub.py", "def hub():\n    return 2\n\n\n" + callers);
  commit("head");
  const json r = report({"analyze", "--pr", "--max-callers", "3"});
  ASSERT_EQ(r["touched_symbols"].size(), 1u) << r.dump(2);
  const auto& hub = r["touched_symbols"][0];
  EXPECT_EQ(hub["caller_count"], 10);
  EXPECT_EQ(hub["callers"].size(), 3u);
  EXPECT_EQ(hub["callers"][0]["file"], "app/hub.py");
  EXPECT_EQ(hub["risk_tags"], json::parse(R"(["hot-path"])"));
  EXPECT_EQ(r["risk"], json::parse(R"j({"level": "medium", "reasons": ["hub has 10 callers (hot path)"]})j"));
  EXPECT_EQ(r["summary"], "1 symbol changed across 1 file. Risk: medium.");
}

// A touched method named like functions elsewhere has its own callers
// only: by name, the one caller of `Worker.run` took on the ten callers of
// another `run` and made a hot path of it. A class's record of its base is
// no touched symbol.
TEST_F(AnalyzeCommand, ANamesakesCallersAreNotTheTouchedSymbols) {
  std::string callers;
  for (int i = 0; i < 10; ++i) callers += "def use" + std::to_string(i) + "():\n    return run()\n\n\n";
  write("app/jobs.py", "def run():\n    return 1\n\n\n" + callers);
  const std::string worker_tail = "\n\n\ndef start():\n    return Worker().run()\n";
  write("app/worker.py", "class Base:\n    pass\n\n\nclass Worker(Base):\n    def run(self):\n        return 1\n" +
                             worker_tail);
  commit("base");
  write("app/worker.py", "class Base:\n    pass\n\n\nclass Worker(Base):\n    def run(self):\n        return 2\n" +
                             worker_tail);
  commit("head");
  const json r = report({"analyze", "--pr"});
  std::map<std::string, json> touched;
  for (const auto& symbol : r["touched_symbols"]) touched[symbol["name"].get<std::string>()] = symbol;
  ASSERT_TRUE(touched.contains("run")) << r.dump(2);
  for (const auto& [name, symbol] : touched) EXPECT_EQ(name.find("::extends::"), std::string::npos) << name;
  const json& run = touched["run"];
  EXPECT_EQ(run["file"], "app/worker.py");
  EXPECT_EQ(run["caller_count"], 1) << run.dump(2);
  ASSERT_EQ(run["callers"].size(), 1u);
  EXPECT_EQ(run["callers"][0]["name"], "start");
  // Its caller and the class that holds it.
  EXPECT_EQ(run["impact"]["direct"], 2) << run.dump(2);
  EXPECT_EQ(run["risk_tags"], json::array());
  EXPECT_EQ(r["risk"]["reasons"], json::parse(R"(["Worker (CLASS) is a type-shape change"])")) << r.dump(2);
}

// A change that adds a function and its test: the test is test code, not
// a symbol that lacks tests; the function it calls is tested.
// git ends the header name of a file whose name holds a blank with a tab:
// such a file's changes and removed declarations used to go unreported.
TEST_F(AnalyzeCommand, FilesWithBlanksInTheirNamesAreReported) {
  write("app/my calc.py", "def add(a, b):\n    return a + b\n");
  write("rs/my shape.rs", "pub fn gone() -> i32 {\n    1\n}\n\npub fn kept() -> i32 {\n    2\n}\n");
  commit("base");
  write("app/my calc.py", "def add(a, b):\n    return b + a\n");
  write("rs/my shape.rs", "pub fn kept() -> i32 {\n    2\n}\n");
  commit("head");
  const json r = report({"analyze", "--pr"});
  EXPECT_EQ(r["stats"]["files_changed"], 2) << r.dump(2);
  EXPECT_EQ(statuses(r), (std::map<std::string, std::string>{{"add", "FUNCTION app/my calc.py modified"}}))
      << r.dump(2);
  ASSERT_EQ(r["breaking_changes"].size(), 1u) << r.dump(2);
  EXPECT_EQ(r["breaking_changes"][0]["name"], "gone");
  EXPECT_EQ(r["breaking_changes"][0]["file"], "rs/my shape.rs");
}

TEST_F(AnalyzeCommand, TestsAChangeAddsAreNotInTheTestGap) {
  write("app/calc.py", "def add(a, b):\n    return a + b\n");
  commit("base");
  write("app/calc.py", "def add(a, b):\n    return a + b\n\n\ndef sub(a, b):\n    return a - b\n\n\ndef mul(a, b):\n    return a * b\n");
  write("tests/test_calc.py", "from app.calc import sub\n\n\ndef test_sub():\n    assert sub(3, 1) == 2\n");
  commit("head");
  const json r = report({"analyze", "--pr"});
  std::map<std::string, bool> tested;
  for (const auto& s : r["touched_symbols"]) tested[s["name"].get<std::string>()] = s["has_tests"].get<bool>();
  EXPECT_EQ(tested, (std::map<std::string, bool>{{"sub", true}, {"mul", false}, {"test_sub", true}})) << r.dump(2);
  ASSERT_EQ(r["test_gap"]["items"].size(), 1u) << r.dump(2);
  EXPECT_EQ(r["test_gap"]["items"][0]["name"], "mul");
}

// A range whose head is not the tree on disk (an older range, as each
// chapter of a narration is; or edits not yet committed): its lines are the
// head's, so the touched symbols are read from the head's text, not from
// the graph of the files as they are now.
TEST_F(AnalyzeCommand, AnOlderRangeTouchesTheSymbolsOfItsOwnLines) {
  const std::string g = "def g():\n    return 1\n";
  const std::string h = "\n\ndef h():\n    return 2\n";
  write("app/m.py", g + h);
  commit("base");
  git({"tag", "v1"});
  write("app/m.py", "def g():\n    return 10\n" + h);
  commit("change g");
  git({"tag", "v2"});
  // Later, g and h move down by eight lines.
  write("app/m.py", "def a():\n    return 0\n\n\ndef b():\n    return 0\n\n\n" + std::string("def g():\n    return 10\n") + h);
  commit("add a and b");
  auto touched = [](const json& r) {
    std::vector<std::string> names;
    for (const auto& s : r["touched_symbols"]) names.push_back(s["name"].get<std::string>() + ":" + std::to_string(s["line"].get<int>()));
    return names;
  };
  EXPECT_EQ(touched(report({"analyze", "--pr", "--base", "v1", "--head", "v2"})), std::vector<std::string>{"g:1"});
  // Uncommitted edits above the lines the last commit changed.
  write("app/m.py", "import os\n\n\n" + std::string("def a():\n    return 0\n\n\ndef b():\n    return 0\n\n\n") +
                        "def g():\n    return 10\n" + h);
  EXPECT_EQ(touched(report({"analyze", "--pr", "--base", "v2", "--head", "HEAD"})),
            (std::vector<std::string>{"a:1", "b:5"}));
}

// What a change did, told as git and the two revisions' parses tell it: a
// function written where a removed one stood is added (git aligns its lines
// with the old one's), a changed one is modified, and every file git names
// counts, also one that only lost lines or was only renamed.
TEST_F(AnalyzeCommand, ANewFunctionWhereARemovedOneStoodIsAddedAndEveryFileGitNamesCounts) {
  write("app/text.py", "def shout(text):\n    return text.upper()\n\n\ndef keep(text):\n    return text\n");
  write("app/gone.py", "def first():\n    return 1\n\n\ndef second():\n    return 2\n");
  write("app/old_name.py", "def moved():\n    return 1\n");
  commit("base");
  write("app/text.py", "def whisper(text):\n    return text.lower()\n\n\ndef keep(text):\n    return text.strip()\n");
  write("app/gone.py", "def first():\n    return 1\n");
  git({"mv", "app/old_name.py", "app/new_name.py"});
  commit("head");
  const json r = report({"analyze", "--pr"});
  EXPECT_EQ(statuses(r), (std::map<std::string, std::string>{{"whisper", "FUNCTION app/text.py added"},
                                                             {"keep", "FUNCTION app/text.py modified"}}))
      << r.dump(2);
  EXPECT_EQ(r["stats"]["symbols_added"], 1);
  EXPECT_EQ(r["stats"]["symbols_modified"], 1);
  EXPECT_EQ(r["stats"]["files_changed"], 3) << r.dump(2);
  EXPECT_TRUE(r["summary"].get<std::string>().starts_with("2 symbols changed across 3 files.")) << r["summary"];
}

TEST_F(AnalyzeCommand, SuffixOfAnotherPathTouchesNothing) {
  write("lib/ab.ts", "export function ab() {\n  return 1;\n}\n");
  write("b.ts", "export function bee() {\n  return 1;\n}\n");
  commit("base");
  write("b.ts", "export function bee() {\n  return 3;\n}\n");
  commit("head");
  const json r = report({"analyze", "--pr"});
  EXPECT_EQ(r["base"], "HEAD~1");
  EXPECT_EQ(statuses(r), (std::map<std::string, std::string>{{"bee", "FUNCTION b.ts modified"}})) << r.dump(2);
}

TEST_F(AnalyzeCommand, ProjectInARepositorySubfolder) {
  write("svc/app.py", "def serve():\n    return 1\n");
  write("other/app.py", "def serve():\n    return 1\n");
  commit("base");
  write("other/app.py", "def serve():\n    return 2\n");
  commit("outside only");
  hostile_git_config();
  json r = report({"analyze", "--pr"}, repo() / "svc");
  // The one file the commit changed lies outside the project.
  EXPECT_EQ(r["stats"]["files_changed"], 0);
  EXPECT_EQ(r["touched_symbols"], json::array()) << r.dump(2);
  write("svc/app.py", "def serve():\n    return 3\n");
  commit("inside");
  r = report({"analyze", "--pr", "--path", (repo() / "svc").string()}, repo());
  EXPECT_EQ(statuses(r), (std::map<std::string, std::string>{{"serve", "FUNCTION app.py modified"}})) << r.dump(2);
}

TEST_F(AnalyzeCommand, MarkdownRulesAndExitStatus) {
  polyglot_history();
  write(".corvane/rules.yml",
        "rules:\n  - {id: no-untested-new, level: error, message: New code needs tests, when: {is_new: true, "
        "missing_tests: true, file_matches: \"^py/\"}}\n");
  auto run = cvn({"analyze", "--pr", "--base", "v1", "--format", "MD"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_TRUE(run.stdout_text.starts_with("## Corvane impact report\n\n7 symbols changed across 6 files. Risk: high.\n\n"))
      << run.stdout_text;
  EXPECT_NE(run.stdout_text.find("\n**Custom rule violations (2):**\n- `Error` [no-untested-new] New code needs tests "
                                 "(py/app.py:9)\n- `Error` [no-untested-new] New code needs tests (py/na\xc3\xafve.py:1)\n"),
            std::string::npos)
      << run.stdout_text;
  EXPECT_NE(run.stdout_text.find("- 2 breaking changes to public symbols: Start, area\n- 2 custom-rule errors "
                                 "(.corvane/rules.yml)\n"),
            std::string::npos)
      << run.stdout_text;
  EXPECT_TRUE(run.stdout_text.ends_with("\n\n")) << "the command adds one line feed";
}

// A fresh repository has no ref at all; the history hint ("fetch
// --unshallow") would send the user the wrong way.
TEST_F(AnalyzeCommand, ARepositoryWithoutCommitsSaysSo) {
  write("a.py", "def a():\n    return 1\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"analyze", "--pr"}, std::vector<std::string>{"analyze", "--pr", "--base", "main"},
        std::vector<std::string>{"narrate", "--offline"}}) {
    auto run = cvn(args);
    EXPECT_EQ(run.exit_code, 1) << args.back();
    EXPECT_EQ(run.stderr_text, "Error: the repository at . has no commits yet: commit the work, then run again\n")
        << args.back();
    EXPECT_EQ(run.stdout_text, "") << args.back();
  }
  EXPECT_FALSE(fs::exists(repo() / "BOOK.md"));
}

TEST_F(AnalyzeCommand, RefusalsBeforeAnyDiff) {
  write("a.py", "def a():\n    return 1\n");
  commit("only");
  auto run = cvn({"analyze", "--base", "HEAD"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.stderr_text, "Error: cvn analyze currently requires --pr (only PR mode is implemented)\n");
  run = cvn({"analyze", "--pr", "--base", "HEAD", "--format", "yaml"});
  EXPECT_EQ(run.stderr_text, "Error: unknown --format `yaml` (expected json or markdown)\n");
  run = cvn({"analyze", "--pr", "--base", "nope"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.stderr_text,
            "Error: unknown git ref `nope` \u2014 try `git fetch --unshallow` or pass an existing ref\n");
  run = cvn({"analyze", "--pr", "--base=--output=x"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.stderr_text,
            "Error: unknown git ref `--output=x` \u2014 try `git fetch --unshallow` or pass an existing ref\n");
  EXPECT_FALSE(fs::exists(repo() / "x"));
  EXPECT_EQ(run.stdout_text, "");
}

}  // namespace
