// `code_owners` and `code_policy` over a real embedded store and real files:
// the three owner modes (path, symbol, summary) with the last-author
// fallback from a real git repository with a fixed author, the candidate
// order (a non-UTF-8 CODEOWNERS passed over), the summary's counts, the cap
// of twenty owners and the coverage; the policy list and verdicts.
#include "tools/analysis/governance_tools.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/process.h"
#include "support/temp_dir.h"
#include "tools/analysis/analysis_graph.h"

namespace {

using analysis_testing::AnalysisGraph;
using analysis_testing::node;
using handlers_analysis::handle_code_owners;
using handlers_analysis::handle_code_policy;
using nlohmann::json;

void git(const std::filesystem::path& root, std::vector<std::string> args) {
  base::ProcessRequest request;
  request.argv = {"git", "-c", "user.name=Ada Lovelace", "-c", "user.email=ada@example.com",
                  "-c", "commit.gpgsign=false"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = root;
  request.set_env = {{"GIT_CONFIG_GLOBAL", "/dev/null"}, {"GIT_CONFIG_NOSYSTEM", "1"}};
  auto ran = base::run_process(request);
  ASSERT_TRUE(ran && ran->success()) << (ran ? ran->stderr_text : ran.error().message());
}

TEST(CodeOwners, PathSymbolAndSummaryModes) {
  testing_support::TempDir dir;
  const auto root = dir.path();
  dir.write("src/a.rs", "fn a() {}\n");
  dir.write("src/gen/g.rs", "fn g() {}\n");
  dir.write("README.md", "hi\n");
  git(root, {"init", "-q"});
  git(root, {"add", "."});
  git(root, {"commit", "-q", "-m", "first"});
  // A non-UTF-8 first candidate is passed over for the next one.
  dir.write("CODEOWNERS", "* @broken \xff\n");
  dir.write(".github/CODEOWNERS", "* @all # everyone\nsrc/** @core @perf\nsrc/gen/**\n");

  AnalysisGraph graph({node("a", "handler", "FUNCTION", "./src/a.rs"), node("g", "gen", "FUNCTION", "./src/gen/g.rs"),
                       node("r", "README.md", "FILE", "./README.md"), node("x", "orphan", "FUNCTION", "")},
                      {});
  graph.set_root(root);

  EXPECT_EQ(*graph.call(handle_code_owners, {{"path", "src\\a.rs"}, {"symbol", "gen"}}),
            "Ownership of src\\a.rs\n  owners: @core, @perf\n  source: .github/CODEOWNERS\n");
  // The last match names nobody: git's last author answers.
  EXPECT_EQ(*graph.call(handle_code_owners, {{"symbol", "gen"}}),
            "Ownership of src/gen/g.rs\n  owners: Ada Lovelace (git blame — last author)\n  source: git log\n");
  EXPECT_EQ(*graph.call(handle_code_owners, {{"path", "nowhere/new.rs"}, {"name", "x"}}),
            "Ownership of nowhere/new.rs\n  owners: @all\n  source: .github/CODEOWNERS\n");

  const std::string summary =
      "CODEOWNERS (.github/CODEOWNERS): 3 rule(s) over 3 source file(s)\n\nOwnership by file count:\n"
      "      1  @all\n      1  @core\n      1  @perf\n\n  1 file(s) unowned (66% covered)\n";
  EXPECT_EQ(*graph.call(handle_code_owners, json::object()), summary);
  // An unknown symbol, or a symbol of the wrong type (`name` then ignored), gives the summary.
  EXPECT_EQ(*graph.call(handle_code_owners, {{"symbol", "nobody"}}), summary);
  EXPECT_EQ(*graph.call(handle_code_owners, {{"symbol", 3}, {"name", "handler"}}), summary);
  EXPECT_EQ(*graph.call(handle_code_owners, json::array()), summary);
}

TEST(CodeOwners, NoFileNoHistoryTopTwentyAndEmptyGraph) {
  testing_support::TempDir dir;
  AnalysisGraph empty({}, {});
  empty.set_root(dir.path());
  EXPECT_EQ(*empty.call(handle_code_owners, json::object()),
            "No CODEOWNERS file found (looked in CODEOWNERS, .github/, docs/, .gitlab/). Pass a `path` to fall back "
            "to git-blame ownership.");
  EXPECT_EQ(*empty.call(handle_code_owners, {{"path", "a.rs"}}),
            "Ownership of a.rs\n  owners: (none — no CODEOWNERS match, no git history)\n");
  // A file outside the project has no owner of the project's to tell: not
  // "no git history", as if it were an unowned file of its own.
  EXPECT_EQ(empty.call(handle_code_owners, {{"path", "/etc/passwd"}}).error(),
            "/etc/passwd: path is outside the project root");
  EXPECT_EQ(empty.call(handle_code_owners, {{"path", "../other/a.rs"}}).error(),
            "../other/a.rs: path is outside the project root");
  dir.write("docs/CODEOWNERS", "* @x\n");
  EXPECT_EQ(*empty.call(handle_code_owners, json::object()),
            "CODEOWNERS (docs/CODEOWNERS): 1 rule(s) over 0 source file(s)\n\nOwnership by file count:\n\n"
            "  0 file(s) unowned (0% covered)\n");

  // 25 owners, owner k owning the k+1 files of folder k, until a last rule
  // hands folder 24 to owner 0: the twenty largest counts are listed.
  std::string rules;
  std::vector<parser::CodeNode> nodes;
  for (int k = 0; k < 25; ++k) {
    rules += fmt::format("d{:02}/** @o{:02}\n", k, k);
    for (int f = 0; f <= k; ++f) nodes.push_back(node(fmt::format("n{}_{}", k, f), "x", "FILE", fmt::format("./d{:02}/{}.rs", k, f)));
  }
  dir.write("docs/CODEOWNERS", rules + "d24/** @o00\n");
  AnalysisGraph big(nodes, {});
  big.set_root(dir.path());
  const std::string text = *big.call(handle_code_owners, json::object());
  EXPECT_NE(text.find("over 325 source file(s)"), std::string::npos) << text;
  EXPECT_NE(text.find("Ownership by file count:\n     26  @o00\n     24  @o23\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      6  @o05\n\n  0 file(s) unowned (100% covered)\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("@o04"), std::string::npos) << text;
  EXPECT_EQ(text.find("@o24"), std::string::npos) << text;
}

TEST(CodePolicy, ListVerdictsAndMissingFile) {
  testing_support::TempDir dir;
  AnalysisGraph graph({}, {});
  graph.set_root(dir.path());
  const std::string missing =
      "No policy file found (looked for .cvn/policy.toml). Declare [[rule]] entries with pattern / kind "
      "(frozen|protected|approval|blast_cap) / owners.";
  EXPECT_EQ(*graph.call(handle_code_policy, {{"path", "a.rs"}}), missing);

  // A file or rule that gives no rule is named after the answer: the
  // answer alone would call a path its owner meant to freeze unprotected.
  dir.write(".github/policy.toml", "not toml [");
  const std::string broken = *graph.call(handle_code_policy, json::object());
  EXPECT_TRUE(broken.starts_with("Policy (.github/policy.toml): 0 rule(s)\n\u26A0 .github/policy.toml: not valid TOML ("))
      << broken;
  EXPECT_TRUE(broken.ends_with("), so none of its rules is read\n")) << broken;
  const std::string unjudged = *graph.call(handle_code_policy, {{"path", "a.rs"}});
  EXPECT_TRUE(unjudged.starts_with("no policy applies to a.rs\n\u26A0 .github/policy.toml: not valid TOML (")) << unjudged;

  dir.write(".github/policy.toml",
            "[[rule]]\npattern = \"a.rs\"\nkind = \"freeze\"\n[[rule]]\nkind = \"frozen\"\n"
            "[[rule]]\npattern = \"b.rs\"\nkind = \"frozen\"\n");
  const std::string dropped =
      "\u26A0 .github/policy.toml: rule 1 is ignored: a.rs: unknown kind 'freeze' (frozen|protected|approval|blast_cap)\n"
      "\u26A0 .github/policy.toml: rule 2 is ignored: no pattern\n";
  EXPECT_EQ(*graph.call(handle_code_policy, json::object()),
            "Policy (.github/policy.toml): 1 rule(s)\n  b.rs [Frozen]\n" + dropped);
  EXPECT_EQ(*graph.call(handle_code_policy, {{"path", "a.rs"}}), "no policy applies to a.rs\n" + dropped);
  EXPECT_EQ(*graph.call(handle_code_policy, {{"path", "b.rs"}}), "b.rs: FROZEN\n" + dropped);
  dir.write(".github/policy.toml", "[[rules]]\npattern = \"a.rs\"\n");
  EXPECT_EQ(*graph.call(handle_code_policy, {{"path", "a.rs"}}),
            "no policy applies to a.rs\n\u26A0 .github/policy.toml: no [[rule]] tables, so no rule is read\n");

  dir.write("corvane.policy.toml",
            "[[rule]]\npattern = \"src/**\"\nkind = \"frozen\"\nowners = [\"@core\"]\n"
            "[[rule]]\npattern = \"*.rs\"\nkind = \"blast_cap\"\nmax_blast = 10\nnote = \"hot path\"\n"
            "owners = [\"@core\", \"@perf\"]\n[[rule]]\npattern = \"docs/\"\nkind = \"approval\"\n");
  EXPECT_EQ(*graph.call(handle_code_policy, {{"path", 7}}),
            "Policy (corvane.policy.toml): 3 rule(s)\n  src/** [Frozen] owners=@core\n"
            "  *.rs [BlastCap] owners=@core,@perf — hot path\n  docs/ [ApprovalRequired]\n");
  EXPECT_EQ(*graph.call(handle_code_policy, {{"path", "./src/lib.rs"}}),
            "./src/lib.rs: FROZEN; BLAST CAP (hot path) [max 10 dependents]; approval required from @core, @perf");
  EXPECT_EQ(*graph.call(handle_code_policy, {{"path", "docs/guide/intro.md"}}),
            "docs/guide/intro.md: APPROVAL REQUIRED");
}

}  // namespace
