// `cvn stats` through the built binary: the embedded report of an indexed
// project, of a project never indexed, and the shared-backend report when
// the graph service cannot be reached.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "index/index_project_fixture.h"
#include "support/run_cvn.h"
#include "workspace/project_config_record.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class StatsCommandTest : public testing_support::IndexProjectTest {
 protected:
  base::ProcessOutput stats() const {
    return testing_support::run_cvn({.args = {"stats", "-p", root().string()},
                                     .env = {{"CVN_CACHE_ROOT", std::getenv("CVN_CACHE_ROOT")},
                                             {"HOME", std::getenv("HOME")},
                                             {"XDG_CACHE_HOME", std::getenv("XDG_CACHE_HOME")}}});
  }
};

TEST_F(StatsCommandTest, ReportsTheIndexedGraph) {
  write_fixture();
  ASSERT_TRUE(index().written.has_value());
  auto counts = open().counts();
  ASSERT_TRUE(counts.has_value());

  auto out = stats();
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_THAT(out.stdout_text, MatchesRegex("cvn stats \u2014 proj\n  Backend: local\n\n"
                                            "File size: [0-9]+ bytes \\([0-9]+\\.[0-9] KB\\)\n\n"
                                            "Graph contents:\n  Nodes: [0-9]+\n  Edges: [0-9]+\n\n"
                                            "Last index: just now\nTracked files: 5\n"));
  EXPECT_THAT(out.stdout_text, HasSubstr(fmt::format("  Nodes: {}\n  Edges: {}\n", counts->nodes, counts->edges)));
}

TEST_F(StatsCommandTest, ProjectNeverIndexedHasNoGraphFile) {
  write("a.py", "def a():\n    return 1\n");
  auto out = stats();
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_EQ(out.stdout_text,
            "cvn stats \u2014 proj\n  Backend: local\n\n\n\u26a0 No graph file yet. Open this project in your AI "
            "client \u2014 the MCP server indexes it automatically on first run.\n");
}

TEST_F(StatsCommandTest, SharedBackendUnreachableDegradesIntoReportLines) {
  std::filesystem::create_directories(root());
  workspace::ProjectConfig config = workspace::ProjectConfig::defaults();
  config.name = "shared-proj";
  config.backend = "falkor";
  config.redis_port = 1;
  ASSERT_TRUE(config.save(root()).has_value());

  auto out = stats();
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_THAT(out.stdout_text, HasSubstr("cvn stats \u2014 shared-proj\n  Backend: shared\n\nDependencies:\n"
                                         "  \u2717 Graph service (localhost:1) - connection failed: "));
  EXPECT_THAT(out.stdout_text, HasSubstr("  \u2717 Graph service - skipped (graph service not connected)\n"));
  EXPECT_THAT(out.stdout_text, HasSubstr("  \u2713 ripgrep - ripgrep "));
  EXPECT_THAT(out.stdout_text, HasSubstr("  \u2713 git - git version "));
  EXPECT_THAT(out.stdout_text,
              HasSubstr("Graph: (unavailable \u2014 graph service not connected)\n\n  Shared backend: make sure your "
                        "graph service is reachable on the configured port.\n\nLocal:\n  \u2713 .cvn.json\n"
                        "  \u2717 .cvn/structure.json\n  \u2717 .cvn/annotations.json\n"));
}

}  // namespace
