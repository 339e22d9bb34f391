// A class whose field holds an object literal of callbacks named like the
// class's own methods (`configuration = { onClose: () => null }` beside
// `onClose()`): "Owner.member" names the class's method, the literal's
// function lying in the class's rows notwithstanding. Through the built
// `cvn mcp` over its pipes.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/served_session.h"

namespace {

using nlohmann::json;
using nav_testing::jsonrpc_request;

std::string call(int id, const std::string& tool, const std::string& name) {
  return jsonrpc_request(id, "tools/call", {{"name", tool}, {"arguments", {{"name", name}}}});
}

TEST(ServedLiteralMembers, AnOwnersMemberIsItsMethodBeforeAFieldsLiteralFunction) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(
      dir.path(), {{root,
                    {{"src/socket.ts",
                      "export class Socket {\n"
                      "  configuration = {\n"
                      "    onClose: () => null,\n"
                      "    onOpen: () => null,\n"
                      "  }\n"
                      "  onClose(event: string) {\n"
                      "    return event.length\n"
                      "  }\n"
                      "}\n"},
                     {"src/stream.js",
                      "class Stream {\n"
                      "  constructor () {\n"
                      "    this.hooks = {\n"
                      "      end: (s) => s,\n"
                      "    }\n"
                      "  }\n"
                      "  end (chunk) {\n"
                      "    return chunk\n"
                      "  }\n"
                      "}\n"
                      "module.exports = { Stream }\n"}}}});

  std::string input = nav_testing::session_opening();
  input += call(2, "code_get", "Socket.onClose");
  input += call(3, "code_signature", "Socket.onClose");
  input += call(4, "code_get", "Stream.end");
  input += call(5, "code_get", "Socket.onOpen");
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 5u);
  auto text = [&](int id) { return answers[id]["result"]["content"][0]["text"].get<std::string>(); };

  EXPECT_NE(text(2).find("onClose(event: string)"), std::string::npos) << text(2);
  EXPECT_EQ(text(2).find("() => null"), std::string::npos) << text(2);
  EXPECT_NE(text(3).find("onClose(event: string)"), std::string::npos) << text(3);
  EXPECT_NE(text(4).find("end (chunk)"), std::string::npos) << text(4);
  // With no method of the name, the literal's function is still the answer.
  EXPECT_NE(text(5).find("onOpen: () => null"), std::string::npos) << text(5);
}

// No class stands for a variable holding an object literal of functions
// (`export const RowPagination: Feature = {..}`, a literal bound inside a
// function): "Owner.member" is the literal's function of that name, and
// only that one.
TEST(ServedLiteralMembers, AVariablesLiteralFunctionIsNamedThroughTheVariable) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(
      dir.path(), {{root,
                    {{"src/features.ts",
                      "export const RowPagination: Feature = {\n"
                      "  getInitialState: (state: State): State => {\n"
                      "    return { ...state, page: 0 }\n"
                      "  },\n"
                      "}\n"
                      "export const RowSorting = {\n"
                      "  getInitialState(state: State) {\n"
                      "    return { ...state, sort: [] }\n"
                      "  },\n"
                      "} as const\n"
                      "export function drag(doc: Document) {\n"
                      "  const touchEvents = {\n"
                      "    moveHandler: (e: TouchEvent) => e.preventDefault(),\n"
                      "  }\n"
                      "  doc.addEventListener('touchmove', touchEvents.moveHandler)\n"
                      "}\n"},
                     {"src/handlers.js",
                      "let handlers\n"
                      "handlers = {\n"
                      "  open: function (x) { return x + 1 },\n"
                      "}\n"
                      "module.exports = { handlers }\n"}}}});

  struct Case {
    std::string tool, name, shown, not_shown;
  };
  const std::vector<Case> cases = {
      {"code_get", "RowPagination.getInitialState", "page: 0", "sort: []"},
      {"code_get", "RowSorting.getInitialState", "sort: []", "page: 0"},
      {"code_signature", "RowPagination.getInitialState", "getInitialState: (state: State)", "sort"},
      {"code_get", "touchEvents.moveHandler", "moveHandler: (e: TouchEvent)", "not found"},
      {"code_get", "handlers.open", "open: function (x)", "not found"},
      // A name no literal is bound to is no owner of the function.
      {"code_get", "RowFiltering.getInitialState", "not found", "page: 0"},
  };
  std::string input = nav_testing::session_opening();
  for (std::size_t i = 0; i < cases.size(); ++i) input += call(static_cast<int>(i) + 2, cases[i].tool, cases[i].name);
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const json& answer = answers[static_cast<int>(i) + 2];
    const std::string text = answer.contains("result") ? answer["result"]["content"][0]["text"].get<std::string>()
                                                       : answer.dump();
    EXPECT_NE(text.find(cases[i].shown), std::string::npos) << cases[i].tool << " " << cases[i].name << ": " << text;
    EXPECT_EQ(text.find(cases[i].not_shown), std::string::npos) << cases[i].tool << " " << cases[i].name << ": " << text;
  }
}

}  // namespace
