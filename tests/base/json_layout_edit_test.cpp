// A changed document written over the user's JSON file keeps the file's
// bytes wherever nothing changed: key order, indentation (tabs, four
// spaces, one line), the last line end; what is new takes the file's
// layout, and a file that is not plain JSON is written afresh.
#include "base/json_layout_edit.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(JsonLayoutEdit, KeepsTheFileWhereNothingChanged) {
  struct Case {
    const char* why;
    std::string original;
    json updated;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a member added to four-space JSON, keys kept in their order",
       "{\n    \"mcpServers\": {\n        \"theirs\": { \"command\": \"t\" }\n    },\n    \"a\": 1\n}\n",
       {{"mcpServers", {{"theirs", {{"command", "t"}}}, {"corvane", {{"command", "cvn"}, {"args", {"mcp"}}}}}},
        {"a", 1}},
       "{\n    \"mcpServers\": {\n        \"theirs\": { \"command\": \"t\" },\n        \"corvane\": {\n"
       "            \"args\": [\n                \"mcp\"\n            ],\n            \"command\": \"cvn\"\n"
       "        }\n    },\n    \"a\": 1\n}\n"},
      {"tabs stay tabs", "{\n\t\"mcp\": {\n\t\t\"mine\": {\"type\": \"local\"}\n\t}\n}",
       {{"mcp", {{"mine", {{"type", "local"}}}, {"corvane", {{"enabled", true}}}}}},
       "{\n\t\"mcp\": {\n\t\t\"mine\": {\"type\": \"local\"},\n\t\t\"corvane\": {\n\t\t\t\"enabled\": true\n\t\t}\n\t}\n}"},
      {"a one-line file stays on one line", "{\"mcpServers\":{\"keep\":{\"command\":\"k\"}},\"theme\":\"dark\"}",
       {{"mcpServers", {{"keep", {{"command", "k"}}}, {"corvane", {{"command", "cvn"}}}}}, {"theme", "dark"}},
       "{\"mcpServers\":{\"keep\":{\"command\":\"k\"},\"corvane\":{\"command\":\"cvn\"}},\"theme\":\"dark\"}"},
      {"a member removed with its separator, the others untouched",
       "{\n  \"z\": [1,2],\n  \"corvane\": {\"x\": 1},\n  \"b\": \"s\"\n}\n", {{"z", {1, 2}}, {"b", "s"}},
       "{\n  \"z\": [1,2],\n  \"b\": \"s\"\n}\n"},
      {"the last member removed", "{\n  \"z\": 1,\n  \"corvane\": 2\n}\n", {{"z", 1}}, "{\n  \"z\": 1\n}\n"},
      {"a changed value in place, its neighbours' spelling kept",
       "{\n  \"n\": 1.50,\n  \"corvane\": {\"args\": [\"mcp\", \"-p\", \"/old\"]}\n}\n",
       {{"n", 1.5}, {"corvane", {{"args", {"mcp", "-p", "/new"}}}}},
       "{\n  \"n\": 1.50,\n  \"corvane\": {\"args\": [\"mcp\", \"-p\", \"/new\"]}\n}\n"},
      {"an element appended to an array and one taken out",
       "{\n  \"allow\": [\n    \"a\",\n    \"b\"\n  ],\n  \"deny\": [\"x\", \"y\"]\n}\n",
       {{"allow", {"a", "b", "c"}}, {"deny", {"y"}}},
       "{\n  \"allow\": [\n    \"a\",\n    \"b\",\n    \"c\"\n  ],\n  \"deny\": [\"y\"]\n}\n"},
      {"a member put into an empty object", "{\n  \"mcpServers\": {}\n}\n",
       {{"mcpServers", {{"corvane", {{"command", "cvn"}}}}}},
       "{\n  \"mcpServers\": {\n    \"corvane\": {\n      \"command\": \"cvn\"\n    }\n  }\n}\n"},
      {"Windows line ends and a byte-order mark stay", "\xEF\xBB\xBF{\r\n  \"a\": 1\r\n}\r\n",
       {{"a", 1}, {"b", {{"c", 2}}}}, "\xEF\xBB\xBF{\r\n  \"a\": 1,\r\n  \"b\": {\r\n    \"c\": 2\r\n  }\r\n}\r\n"},
      {"unicode keys and escapes are read as the library reads them",
       "{\"\\u00e9t\\u00e9\": \"caf\\u00e9\", \"k\\\"q\": 1}", {{"été", "café"}, {"k\"q", 1}, {"new", true}},
       "{\"\\u00e9t\\u00e9\": \"caf\\u00e9\", \"k\\\"q\": 1, \"new\": true}"},
  };
  for (const Case& c : cases) EXPECT_EQ(base::json_text_keeping_layout(c.original, c.updated), c.expected) << c.why;
}

TEST(JsonLayoutEdit, WritesAfreshWhatIsNotPlainJson) {
  const json updated = {{"a", 1}};
  for (const std::string original : {"{\n  // note\n  \"a\": 0\n}", "{\"a\": 0, \"a\": 2}", "{\"a\": ", "", "[1,]"})
    EXPECT_EQ(base::json_text_keeping_layout(original, updated), "{\n  \"a\": 1\n}") << original;
  // Nothing changed: the file comes back byte for byte.
  const std::string odd = "\n\n{ \"a\" :1 ,\"b\":[ ] }  \n";
  EXPECT_EQ(base::json_text_keeping_layout(odd, json{{"a", 1}, {"b", json::array()}}), odd);
}

}  // namespace
