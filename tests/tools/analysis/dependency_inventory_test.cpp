// `code_deps` over real manifests in a temp root: the summary's counts and
// ecosystem order, versionless packages, the lookup and its arguments.
#include "tools/analysis/dependency_inventory.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tools/analysis/analysis_graph.h"

namespace {

using nlohmann::json;

// The graph holds no nodes, so the packages reported can come only from the manifests under the
// root. GoogleTest builds a new fixture, and so a new directory, for each test.
class CodeDeps : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("package.json",
              R"({"dependencies": {"react": "^18.2.0", "react-dom": "^18.2.0"},
                  "devDependencies": {"jest": "29"}})");
    dir.write("Cargo.toml", "[dependencies]\nserde = \"1\"\nZeta = \"2\"\n");
    dir.write("requirements.txt", "flask\n");
    // A manifest below the root must not be read: `hidden` would make the summary's total 7
    // instead of 6, and the lookup for it expects no match.
    dir.write("packages/a/package.json", R"({"dependencies": {"hidden": "1"}})");
    graph.set_root(dir.path());
  }
  testing_support::TempDir dir;
  analysis_testing::AnalysisGraph graph{{}, {}};
};

// A `name` that is not a string gives the summary, and `package` is not used in its place. In byte
// order the capital of Zeta sorts before the small s of serde. flask, written without a version,
// shows as *.
TEST_F(CodeDeps, SummaryByEcosystemInByteOrder) {
  auto text = graph.call(handlers_analysis::handle_code_deps, json{{"name", 4}, {"package", "react"}});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "Dependencies (SBOM): 6 total — 5 prod, 1 dev — across 3 ecosystem(s)\n"
            "\ncargo (2):\n  Zeta 2\n  serde 1\n"
            "\nnpm (3):\n  jest 29  (dev)\n  react ^18.2.0\n  react-dom ^18.2.0\n"
            "\npypi (1):\n  flask *\n");
}

// The filter matches any part of a package name, so REACT finds react-dom too. `name` wins when
// both arguments are given, which is why jest is absent from the first answer; `package` counts
// when `name` is left out.
TEST_F(CodeDeps, LookupIsCaseInsensitiveAndKeepsTheWrittenFilter) {
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_deps, json{{"name", "REACT"}, {"package", "jest"}}),
            "Dependencies matching 'REACT':\n"
            "  react ^18.2.0 [npm] — package.json\n"
            "  react-dom ^18.2.0 [npm] — package.json\n");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_deps, json{{"package", "jes"}}),
            "Dependencies matching 'jes':\n  jest 29 [npm, dev] — package.json\n");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_deps, json{{"name", "hidden"}}),
            "No dependency matching 'hidden' is declared.");
  const std::string all = *graph.call(handlers_analysis::handle_code_deps, json{{"name", ""}});
  EXPECT_TRUE(all.starts_with("Dependencies matching '':\n")) << all;
  EXPECT_NE(all.find("  flask * [pypi] — requirements.txt\n"), std::string::npos) << all;
}

// A crate whose dependencies are all per platform has them all the same.
TEST(CodeDepsPlatform, CargoTargetTablesCount) {
  testing_support::TempDir dir;
  // bitflags stands in both tables with the same version and must count once, giving 2 packages
  // rather than 3.
  dir.write("Cargo.toml",
            "[dependencies]\nbitflags = \"1\"\n[target.'cfg(unix)'.dependencies]\nlibc = \"0.2\"\nbitflags = \"1\"\n");
  analysis_testing::AnalysisGraph graph({}, {});
  graph.set_root(dir.path());
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_deps, json::object()),
            "Dependencies (SBOM): 2 total — 2 prod, 0 dev — across 1 ecosystem(s)\n\ncargo (2):\n  bitflags 1\n  libc 0.2\n");
}

// The package.json exists but declares nothing, and that is answered like having no manifest. This
// answer also comes before the lookup: asking for x does not give the "No dependency matching"
// text.
TEST(CodeDepsEmpty, NoManifestsText) {
  testing_support::TempDir dir;
  dir.write("package.json", "{}");
  analysis_testing::AnalysisGraph graph({}, {});
  graph.set_root(dir.path());
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_deps, json{{"name", "x"}}),
            "No package manifests found at the project root (looked for: Cargo.toml, package.json, "
            "requirements.txt, pyproject.toml, go.mod, Gemfile, composer.json).");
}

}  // namespace
