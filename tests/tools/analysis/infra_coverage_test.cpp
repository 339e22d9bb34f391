// `code_infra` over a real project tree: candidates (Dockerfile.prod,
// api.Dockerfile), skipped folders and depth, the summary's counts and the
// coverage join, the lookup, and secret values kept out of the answer.
#include "tools/analysis/infra_coverage.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tools/analysis/analysis_graph.h"

namespace {

using analysis_testing::node;
using nlohmann::json;

constexpr const char* kCompose =
    "services:\n"
    "  db:\n"
    "    image: postgres:16\n"
    "    environment:\n"
    "      - POSTGRES_DB=app\n"
    "      - DB_PASSWORD=hunter2\n"
    "      - DATABASE_URL=postgres://db/app\n";

constexpr const char* kSecret =
    "apiVersion: v1\nkind: Secret\nmetadata:\n  name: api-token\ndata:\n  API_TOKEN: c2VjcmV0\n";

class CodeInfra : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("docker-compose.yml", kCompose);
    dir.write("deploy/Dockerfile.prod", "FROM node:20\nEXPOSE 8080\n");
    dir.write("api.Dockerfile", "FROM python:3.12\n");
    dir.write("k8s/secret.yaml", kSecret);
    dir.write("node_modules/x/docker-compose.yml", "services:\n  hidden:\n    image: hidden:1\n");
    // With the next file this brackets the depth limit: counting the file name, this path has nine
    // parts and is left out, while the one below has eight and is scanned.
    dir.write("1/2/3/4/5/6/7/8/docker-compose.yml", "services:\n  deep:\n    image: deep:1\n");
    dir.write("1/2/3/4/5/6/7/docker-compose.yml", "services:\n  shallow:\n    image: shallow:1\n");
    // A linked worktree of the project's repository: a second checkout.
    dir.write(".git/worktrees/wt/commondir", "../..\n");
    // A linked worktree has a `.git` file, not a folder, and its gitdir is the absolute path
    // inside this run's temp folder. The "../.." in commondir leads from .git/worktrees/wt back to
    // .git, which ties both checkouts to one repository.
    dir.write("wt/.git", "gitdir: " + (dir.path() / ".git/worktrees/wt").string() + "\n");
    dir.write("wt/docker-compose.yml", "services:\n  twice:\n    image: twice:1\n");
    graph.set_root(dir.path());
  }
  testing_support::TempDir dir;
  analysis_testing::AnalysisGraph graph{{node("e1", "DATABASE_URL", "envvar", "a.py", 0, 0),
                                         node("e2", "REDIS_URL", "envvar", "a.py", 1, 1)},
                                        {}};
};

TEST_F(CodeInfra, LookupHidesSecretValuesAndFindsByPart) {
  // "DB" ends one name and starts the other, so finding both rows takes a match on any part of the
  // name.
  const std::string db = *graph.call(handlers_analysis::handle_code_infra, json{{"name", "DB"}});
  EXPECT_NE(db.find("[compose/env] POSTGRES_DB=app — docker-compose.yml:5\n"), std::string::npos) << db;
  EXPECT_NE(db.find("[compose/env] DB_PASSWORD — docker-compose.yml:6\n"), std::string::npos) << db;
  EXPECT_EQ(db.find("hunter2"), std::string::npos) << db;
  // Image tags hold a colon, so this one lookup lists images from every scanned file and shows
  // which files the scan reached.
  const std::string images = *graph.call(handlers_analysis::handle_code_infra, json{{"name", ":"}});
  EXPECT_NE(images.find("node:20"), std::string::npos) << images;      // Dockerfile.prod is scanned
  EXPECT_NE(images.find("python:3.12"), std::string::npos) << images;  // api.Dockerfile too
  EXPECT_NE(images.find("shallow:1"), std::string::npos) << images;    // eight levels down
  EXPECT_EQ(images.find("deep:1 "), std::string::npos) << images;      // nine levels down
  EXPECT_EQ(images.find("hidden"), std::string::npos) << images;
  EXPECT_EQ(images.find("twice"), std::string::npos) << images;
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_infra, json{{"name", "nothing-here"}}),
            "Nothing named 'nothing-here' is provided by infra.");
}

TEST_F(CodeInfra, SummaryJoinsCodeReadsWithProvisions) {
  // A name that is not a string counts as no name, which gives the summary instead of a lookup.
  const std::string text = *graph.call(handlers_analysis::handle_code_infra, json{{"name", 7}});
  EXPECT_TRUE(text.starts_with("Infrastructure: ")) << text;
  EXPECT_NE(text.find("\nConfig coverage (env vars, code ↔ infra):\n"
                      "  read by code but NOT provided by infra (1): REDIS_URL\n"),
            std::string::npos)
      << text;
  // The compose file provides three variables and the Secret one; DATABASE_URL is read by code, so
  // 4 - 1 = 3 remain, sorted by name. Images are no config keys and stay out.
  EXPECT_NE(text.find("  provided by infra but NOT read by code (3): API_TOKEN, DB_PASSWORD, POSTGRES_DB\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("compose×"), std::string::npos) << text;
  EXPECT_NE(text.find("k8s×"), std::string::npos) << text;
}

TEST(CodeInfraEmpty, PlainYamlIsNotInfrastructure) {
  testing_support::TempDir dir;
  dir.write("config.yml", "log_level: debug\n");
  analysis_testing::AnalysisGraph graph({}, {});
  graph.set_root(dir.path());
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_infra, json::object()),
            "No infrastructure-as-code files found (Dockerfile, docker-compose, K8s manifests, .github/workflows, "
            ".gitlab-ci.yml, *.tf).");
}

TEST(CodeInfraSummary, NoReadsLine) {
  handlers_analysis::InfraScanResult scan;
  scan.scanned_files = 2;
  scan.provisions.push_back({"API_KEY", "c.yml", std::nullopt, infra::kSecret, infra::kCompose, 3});
  // The image is added second but listed first under kinds, so that line does not follow insertion
  // order. It counts as a provision, yet not in the coverage part, which holds API_KEY alone. The
  // header's file count comes from scanned_files: it says 2 although both rows name c.yml.
  scan.provisions.push_back({"nginx", "c.yml", std::nullopt, infra::kImage, infra::kCompose, 2});
  EXPECT_EQ(handlers_analysis::render_infra_summary(scan, {}),
            "Infrastructure: 2 provision(s) across 2 file(s)\n  providers: compose×2\n  kinds: image×1, secret×1\n"
            "\nConfig coverage (env vars, code ↔ infra):\n"
            "  (no env-var reads in the code graph to join against)\n"
            "  provided by infra but NOT read by code (1): API_KEY\n");
}

}  // namespace
