// The real daemon of an indexed project, enrolled through a marker in a
// temporary HOME, dials the fake console over verified TLS, greets it and
// answers its graph, summary and template requests from the project's
// graph; the console's 4401 then ends the agent with its one stderr line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "dispatch/indexed_project_fixture.h"
#include "remote/enrollment_marker_record.h"
#include "remote/fake_console.h"
#include "support/eventually.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using remote_testing::ConsoleStep;
using remote_testing::FakeConsole;

class DaemonConsole : public report_testing::IndexedProject {
 protected:
  fs::path home() const { return dir_.path() / "home"; }
  base::ProcessOutput daemon(const std::string& verb) const {
    auto env = this->env();
    env["SSL_CERT_FILE"] = ca_.ca_pem().string();
    return testing_support::run_cvn({.args = {"daemon", verb, "-p", project().string()},
                                     .cwd = project(),
                                     .env = env,
                                     .unset_env = {"CV_REMOTE_READONLY", "CV_REMOTE_API_BASE"}});
  }
  void enroll(unsigned short port) const {
    ASSERT_TRUE(remote::write_enrollment_marker(home() / ".cvn/remote/enrolled.json",
                                                {"2026-01-02T03:04:05Z", "ann@box",
                                                 "https://localhost:" + std::to_string(port), false}));
  }

  remote_testing::TestCa ca_{dir_.path(), "console"};
};

// Stops the project's daemon when the test leaves, before the fake console
// is taken down.
struct DaemonStopper {
  std::function<void()> stop;
  ~DaemonStopper() { stop(); }
};

json frame_of(const std::vector<std::string>& received, const std::string& type) {
  for (const auto& text : received) {
    json frame = json::parse(text, nullptr, false);
    if (frame.is_object() && frame.value("type", "") == type) return frame;
  }
  return {};
}

TEST_F(DaemonConsole, TheEnrolledDaemonGreetsAndAnswersFromTheIndexedGraph) {
  FakeConsole console(
      ca_.issue("localhost"),
      std::vector<ConsoleStep>{
          {R"({"type":"graph_request","id":"g1"})", 1},
          {R"({"type":"summary_request","id":"s1"})", 1},
          {R"({"type":"template_analyze","id":"t1","spec":{"roles":[{"id":"api","match":{"path_starts_with":["api/"],"kind":"function"}}],)"
           R"("rules":[{"id":"no-inner-calls","violation":{"edge":{"from":"api","to":"api","kind":"calls"}}}]}})",
           1}},
      4401);
  enroll(console.port());
  DaemonStopper stopper{[this] { (void)daemon("stop"); }};
  auto started = daemon("start");
  ASSERT_EQ(started.exit_code, 0) << started.stderr_text;

  ASSERT_TRUE(testing_support::eventually([&] { return console.finished(); }, std::chrono::seconds(60)));
  const auto received = console.received();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_TRUE(received[0].starts_with(R"({"type":"hello","device_fp":"ann@box","project_key":")")) << received[0];

  const json graph = frame_of(received, "graph_response");
  ASSERT_TRUE(graph.is_object()) << received[1];
  EXPECT_EQ(graph["id"], "g1");
  EXPECT_FALSE(graph.contains("truncated"));
  std::map<std::string, std::string> file_of;  // function name to file
  std::map<std::string, std::string> id_of;
  for (const auto& node : graph["nodes"])
    if (node["kind"] == "FUNCTION") {
      file_of[node["name"]] = node.value("file", "");
      id_of[node["name"]] = node["id"];
    }
  EXPECT_EQ(file_of["tool_search"], "api/server.py");
  EXPECT_NE(std::find(graph["edges"].begin(), graph["edges"].end(),
                      json{{"from", id_of["tool_search"]}, {"to", id_of["helper"]}, {"kind", "CALLS"}}),
            graph["edges"].end())
      << graph["edges"].dump();

  const json summary = frame_of(received, "summary_response");
  ASSERT_TRUE(summary.is_object()) << received[2];
  EXPECT_FALSE(summary.contains("error"));
  EXPECT_EQ(summary["stats"]["nodes"], graph["nodes"].size());
  EXPECT_EQ(summary["stats"]["edges"], graph["edges"].size());
  json helper;
  for (const auto& entry : summary["top_called"])
    if (entry["name"] == "helper") helper = entry;
  ASSERT_TRUE(helper.is_object()) << summary["top_called"].dump();
  EXPECT_EQ(helper["file"], "api/server.py");
  EXPECT_EQ(helper["kind"], "FUNCTION");
  EXPECT_NE(std::find(summary["patterns"].begin(), summary["patterns"].end(),
                      json{{"label", "API layer"}, {"detail", "routes / handlers / api directories"}}),
            summary["patterns"].end())
      << summary["patterns"].dump();

  const json templates = frame_of(received, "template_analysis");
  ASSERT_TRUE(templates.is_object()) << received[3];
  EXPECT_EQ(templates["errors"], json::array());
  EXPECT_EQ(templates["node_count"], graph["nodes"].size());
  EXPECT_EQ(templates["roles"][id_of["tool_search"]], "api");
  EXPECT_EQ(templates["roles"][id_of["helper"]], "api");
  bool caught = false;
  for (const auto& violation : templates["violations"])
    caught = caught || (violation["from_node"] == id_of["tool_search"] && violation["to_node"] == id_of["helper"]);
  EXPECT_TRUE(caught) << templates["violations"].dump();

  // The console refused the machine: the agent says so once and stays away.
  EXPECT_TRUE(testing_support::eventually([&] {
    return report_testing::slurp(project() / ".cvn/daemon.log").find("rejected (4401)") != std::string::npos;
  })) << report_testing::slurp(project() / ".cvn/daemon.log");
  EXPECT_TRUE(fs::exists(home() / ".cvn/remote/enrolled.json"));
}

}  // namespace
