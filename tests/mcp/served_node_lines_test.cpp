// The built `cvn mcp` over its pipes on a project in six languages: every
// node of a file the graph stores (definitions, control-flow blocks, def-use
// variables) holds the zero-based row of its line, so any reader that adds
// one to a stored row shows the line the source has, and the tools that
// name a variable's place point at it.
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

using mcp_testing::answer_to;
using mcp_testing::tool_call;
using nlohmann::json;

struct Fixture {
  const char* path;
  const char* text;
};

const Fixture kFiles[] = {
    {"app.py",
     "import os\n\n\nclass Store:\n    def __init__(self, root):\n        self.root = root\n\n"
     "    @property\n    def size(self):\n        total = 0\n        for name in os.listdir(self.root):\n"
     "            total = total + len(name)\n        return total\n\n\n"
     "def render(value, indent=2):\n    text = str(value)\n    if indent:\n        return text.strip()\n"
     "    return text\n"},
    {"util.js",
     "export function parse(text) {\n  const lines = text.split(\"\\n\");\n  let count = 0;\n"
     "  for (const line of lines) {\n    count = count + line.length;\n  }\n  return count;\n}\n"},
    {"main.go",
     "package main\n\nimport \"fmt\"\n\nfunc add(a int, b int) int {\n\tsum := a + b\n\treturn sum\n}\n\n"
     "func main() {\n\tx := add(1, 2)\n\tfmt.Println(x)\n}\n"},
    {"lib.rs", "fn helper(n: i32) -> i32 {\n    let m = n * 2;\n    if m > 4 {\n        return m;\n    }\n    m + 1\n}\n"},
    {"calc.c", "static int twice(int n) {\n    int r = n * 2;\n    return r;\n}\n"},
    {"Shop.java",
     "public class Shop {\n    public int total(int[] prices) {\n        int sum = 0;\n"
     "        for (int p : prices) {\n            sum = sum + p;\n        }\n        return sum;\n    }\n}\n"},
};

// The one-based line `number` of a fixture file; empty past its end.
std::string line_of(const std::string& path, std::int64_t number) {
  for (const Fixture& file : kFiles) {
    if (path != std::string("./") + file.path) continue;
    std::string text = file.text;
    std::int64_t line = 1;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      if (line == number) return text.substr(start, end - start);
      start = end + 1;
      ++line;
    }
  }
  return "";
}

bool holds_word(const std::string& line, const std::string& word) {
  return std::regex_search(line, std::regex("(^|[^A-Za-z0-9_])" + word + "($|[^A-Za-z0-9_])"));
}

// The rows of a read-only query, asked again while the start-up index runs.
json rows_of(mcp_testing::McpChild& child, int& id, const std::string& query) {
  for (int attempt = 0; attempt < 600; ++attempt) {
    child.send(tool_call(++id, "code_query", {{"query", query}}));
    const json answer = answer_to(child, id, std::chrono::seconds(150));
    if (!answer.is_object() || !answer.contains("result")) return json::array();
    std::string texts;
    for (const json& item : answer["result"]["content"]) texts += item.value("text", "") + "\n";
    if (texts.find("start-up index") == std::string::npos) {
      const json parsed = json::parse(answer["result"]["content"][0].value("text", ""), nullptr, false);
      if (parsed.is_object() && parsed.contains("rows")) return parsed["rows"];
      ADD_FAILURE() << texts;
      return json::array();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "the start-up index did not end";
  return json::array();
}

TEST(ServedNodeLines, EveryNodeOfAFileHoldsTheRowOfItsLineInEveryLanguage) {
  testing_support::TempDir dir;
  for (const Fixture& file : kFiles) dir.write(std::string("project/") + file.path, file.text);
  mcp_testing::McpChild child(dir.path() / "project", {{"CV_NO_DAEMON", "1"}});
  mcp_testing::open_session(child);
  int id = 1;

  const json nodes = rows_of(child, id, "?[name, t, f, s, e] := *code_node{name, node_type: t, file_path: f, "
                                        "start_line: s, end_line: e}, is_in(t, ['variable', 'block', 'FUNCTION', "
                                        "'METHOD', 'CLASS'])");
  std::map<std::string, int> checked;
  for (const json& row : nodes) {
    const std::string name = row[0], type = row[1], path = row[2];
    const std::int64_t shown = row[3].get<std::int64_t>() + 1;
    const std::string line = line_of(path, shown);
    SCOPED_TRACE(fmt::format("{} {} at {}:{}: \"{}\"", type, name, path, shown, line));
    if (type == "variable" || type == "block") EXPECT_EQ(row[4], row[3]);
    if (type == "block") {
      EXPECT_NE(line.find_first_not_of(" \t"), std::string::npos);  // a statement, never a blank line
      if (name == "return" || name == "if" || name == "for") EXPECT_TRUE(holds_word(line, name));
    } else {
      EXPECT_TRUE(holds_word(line, name));
    }
    ++checked[path + " " + type];
  }
  // Every language gave variables and blocks to judge.
  for (const Fixture& file : kFiles)
    for (const char* type : {"variable", "block"})
      EXPECT_GT(checked[fmt::format("./{} {}", file.path, type)], 0) << file.path << " " << type;

  // The def-use edges keep the one-based line of the definition.
  const json edges = rows_of(child, id, "?[f, v, l] := *code_edge{source: s, target, relation, target_name: v, "
                                        "call_line: l}, relation = 'DEF_USE', *code_node{id: target, file_path: f}");
  EXPECT_FALSE(edges.empty());
  for (const json& row : edges) {
    const std::string line = line_of(row[0], row[2].get<std::int64_t>());
    EXPECT_TRUE(holds_word(line, row[1])) << row.dump() << " \"" << line << "\"";
  }

  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0) << child.stderr_text();
}

}  // namespace
