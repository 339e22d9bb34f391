// Every input schema that the built `cvn mcp` serves is valid JSON Schema
// (draft 2020-12, strict) as judged by an independent validator, npm's ajv,
// run by node on validate_schemas.mjs beside this file. Skips only when the
// npm clients are not installed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "support/npm_clients.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// The script is found through the source folder compiled in as CVN_SOURCE_DIR, so the test does
// not depend on the folder it is started from.
const std::filesystem::path kValidator = std::filesystem::path(CVN_SOURCE_DIR) / "tests/catalogue/validate_schemas.mjs";

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The `tools/list` result of `cvn mcp` on the project.
json served_tool_list(const std::filesystem::path& project) {
  // HOME is set to the folder that holds the project, so the server does not read or write the
  // home folder of whoever runs the tests. The two requests go in as one JSON object per line, and
  // their ids tell the answers apart.
  const auto run = testing_support::run_cvn(
      {.args = {"mcp", project.string()},
       .env = {{"CV_NO_DAEMON", "1"}, {"CV_NO_SUPERVISE", "1"}, {"CVN_NO_TELEMETRY", "1"}, {"HOME", project.parent_path().string()}},
       .stdin_data = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"
                     "\n"
                     R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"
                     "\n"});
  std::istringstream lines(run.stdout_text);
  for (std::string line; std::getline(lines, line);) {
    // Parsing without exceptions turns a line that is not JSON into a discarded value, which is
    // skipped. Id 2 picks the tools/list answer and passes over the answer to initialize, which
    // has id 1.
    json answer = json::parse(line, nullptr, false);
    if (!answer.is_discarded() && answer.value("id", 0) == 2) return answer["result"];
  }
  ADD_FAILURE() << "no tools/list answer; stdout:\n" << run.stdout_text << "\nstderr:\n" << run.stderr_text;
  return json();
}

base::ProcessOutput validate(const std::filesystem::path& list_file) {
  auto output = testing_support::run_node(kValidator, {testing_support::npm_folder().string(), list_file.string()});
  // A fatal ASSERT needs a function that returns void, so a failed start is recorded with
  // ADD_FAILURE and an empty output goes back to the caller.
  if (!output) {
    ADD_FAILURE() << "cannot run node: " << output.error().one_line();
    return {};
  }
  return *output;
}

class SchemaValidity : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so neither test reaches node without ajv.
  void SetUp() override {
    if (auto missing = testing_support::missing_npm_packages({"ajv"})) GTEST_SKIP() << *missing;
  }
  testing_support::TempDir dir;
};

TEST_F(SchemaValidity, EveryServedInputSchemaIsValid) {
  // A TypeScript file, so that all 129 definitions are served.
  const json list = served_tool_list(dir.write("project/main.ts", "export const x = 1;\n").parent_path());
  ASSERT_EQ(list["tools"].size(), 129u);
  write_text(dir.path() / "tools.json", list.dump());

  const auto checked = validate(dir.path() / "tools.json");
  EXPECT_EQ(checked.exit_code, 0) << checked.stdout_text << checked.stderr_text;
  // The whole output is compared, so a run that finds nothing invalid must print the summary line
  // and no more.
  EXPECT_EQ(checked.stdout_text, "129 schemas checked, 0 invalid\n") << checked.stderr_text;
}

TEST_F(SchemaValidity, InvalidSchemasAreNamed) {
  // One sound schema beside four broken ones, each in its own way: a misspelt type, a misspelt
  // keyword, a required name that is not a property, and a top level that is an array. Without
  // this test, "0 invalid" above could come from a validator that accepts anything.
  const json list = json::parse(R"({"tools":[
    {"name":"good","inputSchema":{"type":"object","properties":{"a":{"type":["string","integer"]}},"required":["a"]}},
    {"name":"bad_type","inputSchema":{"type":"objekt","properties":{}}},
    {"name":"unknown_keyword","inputSchema":{"type":"object","properties":{"a":{"type":"string","optionl":true}}}},
    {"name":"required_without_property","inputSchema":{"type":"object","properties":{},"required":["path"]}},
    {"name":"not_an_object","inputSchema":{"type":"array","items":{"type":"string"}}}]})");
  write_text(dir.path() / "tools.json", list.dump());

  const auto checked = validate(dir.path() / "tools.json");
  EXPECT_EQ(checked.exit_code, 1) << checked.stderr_text;
  EXPECT_EQ(checked.stdout_text.rfind("5 schemas checked, 4 invalid\n", 0), 0u) << checked.stdout_text;
  // The newline before the name ties it to the start of a line, so a name quoted inside another
  // schema's message does not count. The first line is the summary, so each report has a newline
  // before it.
  for (const char* name : {"bad_type:", "unknown_keyword:", "required_without_property:", "not_an_object:"})
    EXPECT_NE(checked.stdout_text.find(std::string("\n") + name), std::string::npos) << name << checked.stdout_text;
  EXPECT_EQ(checked.stdout_text.find("\ngood:"), std::string::npos);
}

}  // namespace
