// The built `cvn mcp` over its pipes on small projects shaped like the
// code agents ask about: a Django class-based view traced through the
// methods Django calls for it, with the other route of its path named; the
// signature of a function whose parameters take a line each.
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

using mcp_testing::answer_to;
using mcp_testing::text_of;
using mcp_testing::tool_call;

// The answer from its flow to its end, without the reminders that follow.
std::string flow_of(const std::string& answer) {
  const std::size_t from = answer.find("[CONTROLLER]");
  const std::size_t to = answer.find("\n---");
  return from == std::string::npos ? answer : answer.substr(from, to == std::string::npos ? to : to - from);
}

TEST(ServedRouteTrace, AClassBasedViewWalksTheMethodsItsFrameworkCalls) {
  testing_support::TempDir dir;
  dir.write("project/site/urls.py",
            "from django.urls import path\nfrom accounts import views\n\nurlpatterns = [\n"
            "    path('login/', views.LoginView.as_view()),\n    path('login/', views.old_login),\n]\n");
  dir.write("project/accounts/views.py",
            "class View:\n"                          // 1
            "    def dispatch(self, request):\n"     // 2
            "        return log_request(request)\n"  // 3
            "\n\n"
            "class FormView(View):\n"                // 6
            "    def get(self, request):\n"          // 7
            "        return render_form(request)\n"
            "\n"
            "    def post(self, request):\n"         // 10: overridden below
            "        return save_form(request)\n"
            "\n\n"
            "class LoginView(FormView):\n"           // 14
            "    def post(self, request):\n"         // 15
            "        return check_password(request)\n"
            "\n\n"
            "def old_login(request):\n    return None\n\n\n"
            "def log_request(request):\n    return None\n\n\n"     // 23
            "def render_form(request):\n    return None\n\n\n"     // 27
            "def save_form(request):\n    return None\n\n\n"       // 31
            "def check_password(request):\n    return None\n");   // 35
  mcp_testing::McpChild child(dir.path() / "project", {{"CV_NO_DAEMON", "1"}});
  mcp_testing::open_session(child);

  const std::string other = "1 other route(s) of this path, not traced:\n• ANY /login/ → views.old_login (site/urls.py:6)\n";
  child.send(tool_call(2, "code_route_trace", {{"route", "/login/"}, {"method", "POST"}}));
  // The view's own post, not the base's it overrides; no get for a POST.
  EXPECT_EQ(flow_of(text_of(answer_to(child, 2))),
            "[CONTROLLER] LoginView (accounts/views.py:14)\n[CONTROLLER] dispatch (accounts/views.py:2)\n"
            "[CONTROLLER] post (accounts/views.py:15)\n  │\n  ▼\n[LOGIC] log_request (accounts/views.py:23)\n"
            "[LOGIC] check_password (accounts/views.py:35)\n```\n\n## Layers Touched\n\n• controller: 2 function(s)\n"
            "• logic: 2 function(s)\n\n" + other);
  child.send(tool_call(3, "code_route_trace", {{"route", "/login"}}));
  const std::string any_method = flow_of(text_of(answer_to(child, 3)));
  EXPECT_NE(any_method.find("[CONTROLLER] get (accounts/views.py:7)\n[CONTROLLER] post (accounts/views.py:15)\n"),
            std::string::npos)
      << any_method;
  EXPECT_NE(any_method.find("[LOGIC] render_form"), std::string::npos) << any_method;
  EXPECT_EQ(any_method.find("save_form"), std::string::npos) << any_method;

  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0) << child.stderr_text();
}

// The first six lines answer, as ever, unless the parameter list runs on:
// then on to the line that closes it, and not a line of the body more.
TEST(ServedSignature, ALongParameterListIsShownToItsEnd) {
  testing_support::TempDir dir;
  std::string serve = "def serve(\n";
  for (int i = 1; i <= 9; ++i) serve += fmt::format("    option{}: int = {},\n", i, i);
  serve += ") -> None:\n    start(option1)\n";  // lines 1..11, the body on 12
  dir.write("project/server.py", serve + "\n\ndef short(a):\n    \"\"\"Doc.\"\"\"\n    return a\n");
  mcp_testing::McpChild child(dir.path() / "project", {{"CV_NO_DAEMON", "1"}});
  mcp_testing::open_session(child);

  child.send(tool_call(2, "code_signature", {{"name", "serve"}}));
  const std::string long_one = text_of(answer_to(child, 2));
  EXPECT_NE(long_one.find("   2 |     option1: int = 1,\n"), std::string::npos) << long_one;
  EXPECT_TRUE(long_one.ends_with("  10 |     option9: int = 9,\n  11 | ) -> None:")) << long_one;
  child.send(tool_call(3, "code_signature", {{"name", "short"}}));
  EXPECT_EQ(text_of(answer_to(child, 3)),
            "FUNCTION 'short' in ./server.py:15-17\n\nSignature:\n  15 | def short(a):\n  16 |     \"\"\"Doc.\"\"\"\n"
            "  17 |     return a");

  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0) << child.stderr_text();
}

}  // namespace
