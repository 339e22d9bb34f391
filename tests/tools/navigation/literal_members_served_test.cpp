// A class whose field holds an object literal of callbacks named like the
// class's own methods (`configuration = { onClose: () => null }` beside
// `onClose()`): "Owner.member" names the class's method, the literal's
// function lying in the class's rows notwithstanding. Through the built
// `cvn mcp` over its pipes.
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

}  // namespace
