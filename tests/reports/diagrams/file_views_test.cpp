// The views that read the project's files: languages, page flow, compose.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "reports/diagrams/views.h"
#include "support/temp_dir.h"
#include "workspace/agent_instructions.h"

namespace diagrams {
namespace {

using testing_support::TempDir;

// Shares are of bytes. Ten of 1000 is exactly 1.0 percent and keeps its own slice, while nine of
// 1000 is 0.9 and falls into Other. MAIN.RS shows that the extension's case does not matter.
TEST(LanguagePie, SharesAtOnePercentAndOtherSliceLast) {
  TempDir a;
  a.write("src/main.rs", std::string(990, 'x'));
  a.write("Cargo.toml", std::string(10, 'x'));
  EXPECT_EQ(language_pie(a.path(), {}), "pie showData title Languages\n    \"Rust\" : 99.0\n    \"TOML\" : 1.0\n");
  TempDir b;
  b.write("src/MAIN.RS", std::string(991, 'x'));
  b.write("Cargo.toml", std::string(9, 'x'));
  EXPECT_EQ(language_pie(b.path(), {}), "pie showData title Languages\n    \"Rust\" : 99.1\n    \"Other\" : 0.9\n");
}

TEST(LanguagePie, SkipsHiddenTopFoldersExcludedNamesBigEmptyAndUnknownFiles) {
  TempDir dir;
  dir.write(".git/x.rs", "fn a() {}");
  dir.write("vendor/lib.rs", "fn a() {}");
  dir.write("deep/vendor/lib.rs", "fn a() {}");
  // The counted files add up to 500 bytes: 300 in the two Dockerfiles, 100 of Go, and 100 of Rust
  // from src/.hidden.rs. Being hidden matters for the top folder .git, not for that file. The 5
  // MiB big.js is already too big.
  dir.write("third/party/x.go", std::string(100, 'x'));
  dir.write("Makefile", "all:");
  dir.write("LICENSE", "MIT");
  dir.write("empty.py", "");
  dir.write("big.js", std::string(5 * 1024 * 1024, 'x'));
  dir.write("src/.hidden.rs", std::string(100, 'x'));
  dir.write("app.Dockerfile", std::string(100, 'x'));
  dir.write("DOCKERFILE", std::string(200, 'x'));
  // third/party never matches one path component, so the Go file counts.
  EXPECT_EQ(language_pie(dir.path(), {"vendor/", "third/party"}),
            "pie showData title Languages\n    \"Dockerfile\" : 60.0\n    \"Go\" : 20.0\n    \"Rust\" : 20.0\n");
  // With no file of a known language the pie gets one fixed slice, and its header has no showData.
  TempDir empty;
  empty.write("LICENSE", "MIT");
  EXPECT_EQ(language_pie(empty.path(), {}), "pie title Languages\n    \"Empty project\" : 1\n");
}

// cvn's own instruction block in the root's CLAUDE.md is not the project's
// Markdown; the user's text below it, and a CLAUDE.md deeper down, are.
TEST(LanguagePie, CvnsInstructionBlockInClaudeMdIsNotCounted) {
  const std::string block(workspace::CLAUDE_MD_TEMPLATE);
  TempDir alone;
  alone.write("app.py", std::string(300, 'x'));
  alone.write("CLAUDE.md", block);
  EXPECT_EQ(language_pie(alone.path(), {}), "pie showData title Languages\n    \"Python\" : 100.0\n");
  TempDir prepended;
  prepended.write("app.py", std::string(300, 'x'));
  // Only the 100 bytes of user text count here, neither the block nor the separator after it. The
  // copy in docs counts whole, so Markdown has 100 plus the block and the total is 400 plus the
  // block.
  prepended.write("CLAUDE.md", block + "\n\n---\n\n" + std::string(100, 'u'));
  prepended.write("docs/CLAUDE.md", block);
  const std::string docs_share = fmt::format("{:.1f}", 100.0 * static_cast<double>(100 + block.size()) /
                                                           static_cast<double>(400 + block.size()));
  // The added empty component ends the root path with a separator; the root's CLAUDE.md must still
  // be recognised.
  EXPECT_EQ(language_pie(prepended.path() / "", {}),
            fmt::format("pie showData title Languages\n    \"Markdown\" : {}\n    \"Python\" : {:.1f}\n", docs_share,
                        100.0 * 300.0 / static_cast<double>(400 + block.size())));
}

// The "build" and "target" lines cvn writes mean a build tool's output, as
// the index run reads them: CMake's folder is left out, Linux's source
// folders of those names count.
TEST(LanguagePie, TheBareBuildLinesLeaveOutOnlyABuildToolsOutput) {
  TempDir dir;
  dir.write("tools/build/fixdep.c", std::string(100, 'x'));
  dir.write("drivers/target/core.c", std::string(100, 'x'));
  // CMakeCache.txt is what marks out/build as a build tool's output, so gen.py beside it is not
  // counted.
  dir.write("out/build/CMakeCache.txt", "CMAKE_BUILD_TYPE:STRING=Debug");
  dir.write("out/build/gen.py", std::string(200, 'x'));
  EXPECT_EQ(language_pie(dir.path(), {"build", "target"}), "pie showData title Languages\n    \"C\" : 100.0\n");
  // With a trailing slash the names match any folder so called, which leaves out the two C files
  // as well.
  EXPECT_EQ(language_pie(dir.path(), {"build/", "target/"}), "pie title Languages\n    \"Empty project\" : 1\n");
}

TEST(PageFlow, RoutesLinksLimitsAndTheHomeNode) {
  TempDir dir;
  // Only local links count: the https and //cdn ones are dropped, and /docs/?q=1#top is cut down
  // to /docs. The link to "/" leads to _root, a node apart from the page /index.
  dir.write("web/pages/index.tsx", "<a href=\"/about\">x</a> <Link to='/docs/?q=1#top'/> href=\"https://x.io\" "
                                   "href=\"//cdn\" href=\"/\"");
  // A page's link to itself draws no arrow, and the trailing slash of /blog/ is removed so that it
  // meets the page from blog/index.tsx.
  dir.write("web/pages/about.tsx", "navigate(\"/about\") push('/blog/')");
  // The same route as about.tsx, found under app instead of pages: both files feed one node, which
  // is how about gets its arrow to contact.
  dir.write("web/app/about.vue", "<a href=\"/contact\">");
  dir.write("web/pages/blog/index.tsx", "x");
  // This file, util.ts and the 256 KiB big.tsx are not read as pages, so neither their own nodes
  // nor /never may show up. By contrast contact and docs have no file and are drawn because a page
  // links to them.
  dir.write("web/pages/Home.TSX", "href=\"/never\"");
  dir.write("web/pages/util.ts", "href=\"/never\"");
  dir.write("web/pages/big.tsx", std::string(262144, 'x'));
  EXPECT_EQ(page_flow(dir.path(), {}),
            "flowchart LR\n"
            "  _root[\"home (/)\"]\n"
            "  about[\"/about\"]\n"
            "  blog[\"/blog\"]\n"
            "  contact[\"/contact\"]\n"
            "  docs[\"/docs\"]\n"
            "  index[\"/index\"]\n"
            "  about --> blog\n"
            "  about --> contact\n"
            "  index --> _root\n"
            "  index --> about\n"
            "  index --> docs\n");
  TempDir none;
  // A link in a file outside any pages or app folder makes no page.
  none.write("src/app.ts", "href=\"/x\"");
  EXPECT_EQ(page_flow(none.path(), {}), "flowchart LR\n  empty[\"No pages detected\"]\n");
}

TEST(PageFlow, LabelsWithQuotesAreEscaped) {
  TempDir dir;
  // Square brackets would end a Mermaid label early, so the label carries them as character codes
  // and the id goes without them.
  dir.write("site/pages/[slug].tsx", "x");
  EXPECT_EQ(page_flow(dir.path(), {}), "flowchart LR\n  slug_[\"/&#91;slug&#93;\"]\n");
}

TEST(ComposeServices, ReadsServicesRolesAndBothDependsOnForms) {
  TempDir dir;
  // Both file names exist in the folder; docker-compose.yml is the one read, so this service must
  // not appear.
  dir.write("compose.yaml", "services:\n  ignored:\n");
  // The text mixes the two forms of depends_on, a list with quoted names and a map whose deeper
  // condition line is no dependency. Items under ports must not become arrows, the tab-indented
  // line is no service, and the next top-level key, volumes, ends the services.
  dir.write("docker-compose.yml",
            "version: '3'\n"
            "services:\n"
            "  api:\n"
            "    image: x\n"
            "    depends_on:\n"
            "      - \"db\"\n"
            "      - 'worker'\n"
            "    ports:\n"
            "      - 80\n"
            "  db:\n"
            "    image: postgres\n"
            "  worker:\n"
            "    depends_on:\n"
            "      redis-db:\n"
            "        condition: service_healthy\n"
            "      web-cache:\n"
            "  my-postgres-db:\n"
            "    four:\n"
            "      - x\n"
            "\tnot_a_service:\n"
            "    nope:\n"
            "volumes:\n"
            "  late:\n");
  // Services and arrows keep the order of the file. redis-db and web-cache are only depended on,
  // so they get arrows but no box line of their own. Hyphens become underscores in ids and stay in
  // labels, and all four classDef lines are written even when a role is unused.
  EXPECT_EQ(compose_services(dir.path()),
            "flowchart LR\n"
            "  api[\"api\"]:::api\n"
            "  db[\"db\"]:::db\n"
            "  worker[\"worker\"]:::other\n"
            "  my_postgres_db[\"my-postgres-db\"]:::db\n"
            "  api --> db\n"
            "  api --> worker\n"
            "  worker --> redis_db\n"
            "  worker --> web_cache\n"
            "  classDef api fill:#9ECBFF,stroke:#000\n"
            "  classDef db fill:#7ED957,stroke:#000\n"
            "  classDef cache fill:#FFD43B,stroke:#000\n"
            "  classDef other fill:#E5E7EB,stroke:#000\n");
}

TEST(ComposeServices, FallbackTexts) {
  TempDir none;
  EXPECT_EQ(compose_services(none.path()), "flowchart LR\n  empty[\"No docker-compose found\"]\n");
  TempDir braces;
  // The file is found one folder down, and the two fallback texts tell a missing file from one
  // without services.
  braces.write("infra/docker-compose.yml", "services: {}\n");
  EXPECT_EQ(compose_services(braces.path()), "flowchart LR\n  empty[\"docker-compose found but no services parsed\"]\n");
}

}  // namespace
}  // namespace diagrams
