// Toolchain and Python linter detection from the files in a project root,
// the syntax-check scripts' capped status, a run cut at its limit and a
// program that is not installed; the guard of the writing tools.
#include "tools/workflow/toolchain_runs.h"

#include <gtest/gtest.h>

#include "mcp/server_state.h"
#include "support/temp_dir.h"
#include "tools/workflow/build_tools.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

TEST(ToolchainDetection, FirstManifestAndLinterConfigurationDecide) {
  struct Case {
    Files files;
    std::string toolchain;
    std::string linter;  // name and arguments, or "" for none
  };
  const std::vector<Case> cases = {
      {{}, "unknown", ""},
      {{{"Cargo.toml", ""}, {"package.json", "{}"}}, "cargo", ""},
      {{{"requirements.txt", ""}}, "python", ""},
      {{{"Makefile", ""}}, "make", ""},
      {{{"go.mod", ""}, {"setup.py", ""}}, "go", ""},
      {{{"pyproject.toml", "[tool.ruff]\n[tool.black]\n"}}, "python", "ruff check ."},
      {{{"setup.cfg", "[flake8]\n[mypy]\n"}}, "unknown", "flake8 ."},
      {{{"pyproject.toml", "[tool.black]\n"}, {"mypy.ini", ""}}, "python", "black --check ."},
      {{{".pylintrc", ""}}, "unknown", ""},  // a pylint configuration without any Python file
      {{{".pylintrc", ""}, {"mypy.ini", ""}}, "unknown", "mypy ."},
      {{{"pylintrc", ""}, {"pkg/a.py", ""}}, "unknown", "pylint <root>/pkg/a.py"},
      {{{"setup.cfg", "[mypy]\n"}}, "unknown", "mypy ."},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir.path() / "root");
    for (const auto& [name, content] : c.files) dir.write("root/" + name, content);
    const auto root = dir.path() / "root";
    EXPECT_EQ(handlers_build::detect_toolchain(root), c.toolchain);
    auto linter = handlers_build::detect_python_linter(root);
    std::string shown;
    if (linter) {
      shown = linter->name;
      for (const std::string& arg : linter->args) shown += " " + (arg.starts_with(root.string()) ? "<root>" + arg.substr(root.string().size()) : arg);
      EXPECT_EQ(linter->program, linter->name);
    }
    EXPECT_EQ(shown, c.linter) << (c.files.empty() ? "" : c.files.front().first);
  }
}

TEST(ToolchainTools, RequestLimitsCoverTheChainedChildren) {
  using namespace std::chrono_literals;
  mcp::ToolTable table;
  handlers_build::register_toolchain_tools(table);
  const nlohmann::json none = nlohmann::json::object();
  EXPECT_EQ(table.limit_for("code_build", none), mcp::RequestLimit::fixed(250s));
  EXPECT_EQ(table.limit_for("code_test", none), mcp::RequestLimit::fixed(250s));
  EXPECT_EQ(table.limit_for("code_lint", none), mcp::RequestLimit::fixed(130s));
  const std::vector<std::pair<nlohmann::json, int>> exec = {
      {none, 60}, {{{"timeout", 500}}, 120}, {{{"timeout", 0.2}}, 1}, {{{"timeout", 7}}, 7},
      {{{"timeout", -4}}, 60}, {{{"timeout", "5"}}, 60}, {{{"timeout", 119.5}}, 120},
  };
  for (const auto& [arguments, seconds] : exec) {
    EXPECT_EQ(handlers_build::exec_timeout_seconds(arguments), seconds) << arguments.dump();
    EXPECT_EQ(table.limit_for("code_exec", arguments), mcp::RequestLimit::fixed(std::chrono::seconds(seconds + 10)));
  }
}

TEST(ToolchainTools, WritingToolsStopOnTheGuard) {
  mcp::McpServerState state;
  state.root = "/work/some/project";
  state.root_moved = true;
  const auto guard = mcp::destructive_tool_guard(state);
  ASSERT_TRUE(guard);
  auto context = mcp::RequestContext::unlimited();
  for (auto tool : {handlers_build::code_build, handlers_build::code_lint, handlers_build::code_test,
                    handlers_build::code_exec}) {
    auto result = tool(state, {{"toolchain", "cargo"}, {"cmd", "echo hi"}}, context);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), *guard);
  }
}

TEST(ToolchainRuns, SyntaxCheckStatusIsCappedAndACutRunSaysSo) {
  testing_support::TempDir dir;
  for (int i = 0; i < 256; ++i) dir.write("bad" + std::to_string(i) + ".py", "def (:\n");
  dir.write("ok.py", "x = 1\n");
  const auto context = mcp::RequestContext::unlimited();
  auto checked = handlers_build::run_tool(context, dir.path(), "python3", {"-c", handlers_build::build_syntax_check_script()}, 60);
  EXPECT_EQ(checked.exit_code, 255) << "256 failures must not read as a pass";
  EXPECT_TRUE(checked.stdout_text.starts_with(
      "Warning: no build system detected -- running syntax check only\nChecking 257 .py file(s)...\n"))
      << checked.stdout_text;
  EXPECT_NE(checked.stderr_text.find("SyntaxError: bad0.py: "), std::string::npos);

  testing_support::TempDir clean;
  clean.write("a/b.py", "y = 2\n");
  auto linted = handlers_build::run_tool(context, clean.path(), "python3", {"-c", handlers_build::lint_syntax_check_script()}, 60);
  EXPECT_EQ(linted.exit_code, 0);
  EXPECT_EQ(linted.stdout_text, "Warning: no linter configured -- running syntax check only\nAll files OK (syntax only)\n");

  auto cut = handlers_build::run_tool(context, clean.path(), "sh", {"-c", "echo partial >&2; sleep 30"}, 1);
  EXPECT_EQ(cut.exit_code, -1);
  EXPECT_EQ(cut.stderr_text, "partial\nsh timed out after 1s");
  auto missing = handlers_build::run_tool(context, clean.path(), "no-such-tool-here", {}, 5);
  EXPECT_EQ(missing.exit_code, -1);
  EXPECT_EQ(missing.stderr_text, "Failed to run 'no-such-tool-here': No such file or directory");
}

}  // namespace
