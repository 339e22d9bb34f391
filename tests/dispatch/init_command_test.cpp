// `cvn init` run as the user runs it, in a temporary HOME: the files a
// fresh project gets (byte for byte where their text is fixed), the
// summary, a second run that changes nothing it should not, files that
// are extended rather than replaced, --force, and the refusals.
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/process.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "workspace/agent_instructions.h"
#include "workspace/init_steps.h"
#include "workspace/project_files.h"
#include "workspace/project_registry.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be read yields a marker text, so a comparison fails with a readable message
// instead of ending the test.
std::string slurp(const fs::path& file) { return base::read_file(file).value_or("<missing>"); }

// Builds the whole expected standard output, so an extra or missing line fails the comparison. The
// defaults describe a run in which the hooks, the 7 commands and the 2 skills were all placed.
std::string summary(const std::string& name, const std::string& mcp_json, const std::string& claude_md,
                    const std::string& ignore_file, const std::string& gitignore,
                    const std::string& claude_dir = "7 slash commands + 2 skills",
                    const std::string& hooks = "installed (this project only)",
                    const std::string& heading = "✓ Corvane initialized") {
  return "\n" + heading + " · " + name +
         "\n\n  Wired into THIS project only (init-gated — nothing global):\n"
         "    .mcp.json    " + mcp_json + "\n"
         "    CLAUDE.md    " + claude_md + "\n"
         "    .claude/     " + claude_dir + "\n"
         "    hooks        " + hooks + "\n"
         "    .cvnignore   " + ignore_file + "\n"
         "    .gitignore   " + gitignore + "\n"
         "\n  Next → restart your AI client (or run /mcp → reconnect) so it picks up\n"
         "         .mcp.json and loads the cvn tools.\n";
}

// The exact text of a newly made file: two-space indent, keys in alphabetical order, no newline at
// the end. The path goes in unescaped, so it must hold no quote or backslash.
std::string mcp_json_for(const fs::path& dir) {
  return "{\n  \"mcpServers\": {\n    \"corvane\": {\n      \"args\": [\n        \"mcp\",\n        \"-p\",\n        \"" +
         dir.string() + "\"\n      ],\n      \"command\": \"cvn\"\n    }\n  }\n}";
}

// Each test gets its own HOME and project folder. The folder name has capitals, a space, a dash
// and a dot, so it exercises the derivation of the graph name.
class Init : public ::testing::Test {
 protected:
  fs::path home() const { return dir_.path() / "home"; }
  fs::path project() const { return dir_.path() / "My App-Web.io"; }
  // Just the project folder is made. Unless a test creates it, HOME does not exist yet, and init
  // has to make the folders it needs there.
  void SetUp() override { fs::create_directories(project()); }

  base::ProcessOutput init(std::vector<std::string> args = {}, std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), "init");
    // Set after the caller's variables, so no test can point the run at another HOME by passing
    // its own.
    env["HOME"] = home().string();
    return testing_support::run_cvn(
        {.args = std::move(args), .cwd = project(), .env = env, .unset_env = {"CV_DIAGRAMS_UPLOAD"}});
  }
  void write(const std::string& name, const std::string& content) {
    // A fatal assertion in a helper leaves the helper, not the test that called it, so a failed
    // write is reported and the test goes on.
    ASSERT_TRUE(base::write_file_atomically(project() / name, content));
  }
  // Reads the file anew at each call, so it shows the latest run. If the file is missing, the
  // marker text is not JSON and parse throws.
  nlohmann::json config() { return nlohmann::json::parse(slurp(project() / ".cvn.json")); }

  testing_support::TempDir dir_;
};

TEST_F(Init, FreshRepositoryGetsEveryFileAndASecondRunChangesNothingElse) {
  ASSERT_TRUE(base::run_process({.argv = {"git", "init", "-q", project().string()}})->success());
  auto first = init();
  EXPECT_EQ(first.exit_code, 0) << first.stderr_text;
  EXPECT_EQ(first.stderr_text, "");
  EXPECT_EQ(first.stdout_text, summary("My App-Web.io", "created", "created", "created", "created"));

  EXPECT_EQ(slurp(project() / "CLAUDE.md"), workspace::CLAUDE_MD_TEMPLATE);
  EXPECT_EQ(slurp(project() / ".cvnignore"), workspace::init_ignore_text());
  // The line above compares with the same function the program can use, so both could change
  // together unnoticed. The fixed size catches that.
  EXPECT_EQ(slurp(project() / ".cvnignore").size(), 331u);
  EXPECT_EQ(slurp(project() / ".gitignore"), "# corvane / code graph generated data\n.cvn/\n");
  EXPECT_EQ(slurp(project() / ".mcp.json"), mcp_json_for(project()));
  EXPECT_EQ(config()["name"], "My App-Web.io");
  // Letters are lowered, the space, dash and dot each become an underscore, and _code is appended.
  EXPECT_EQ(config()["graph_name"], "my_app_web_io_code");
  EXPECT_EQ(config()["backend"], "local");
  // Indexing a non-const JSON object gives null for an absent key as well, so this holds whether
  // the key is missing or written as null.
  EXPECT_TRUE(config()["diagrams_auto_upload"].is_null());
  auto registry = workspace::ProjectRegistry::load(home() / ".config/cvn/projects.json");
  ASSERT_TRUE(registry);
  ASSERT_EQ(registry->projects.size(), 1u);
  EXPECT_EQ(registry->projects[0].path, project());
  EXPECT_EQ(registry->projects[0].graph_name, "my_app_web_io_code");

  // The snapshot is taken between the two runs, so the loop below compares bytes and not merely
  // the words of the summary.
  std::map<std::string, std::string> placed;
  for (const char* name : {"CLAUDE.md", ".cvnignore", ".gitignore", ".mcp.json", ".cvn.json"})
    placed[name] = slurp(project() / name);
  auto second = init();
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.stdout_text, summary("My App-Web.io", "already configured", "already up to date", "already exists",
                                        "already excludes .cvn/"));
  for (const auto& [name, content] : placed) EXPECT_EQ(slurp(project() / name), content) << name;
  // Running again must not add a second registry entry for the same path.
  EXPECT_EQ(workspace::ProjectRegistry::load(home() / ".config/cvn/projects.json")->projects.size(), 1u);
}

TEST_F(Init, ClientsHooksAndSlashCommandsJoinTheRunAndAPlainClaudeFileOnlyWarns) {
  // The .cursor folder in HOME is what sets this run apart from the plain one above. PATH is
  // narrowed to an empty folder and the two system ones, so programs elsewhere on the machine do
  // not count.
  fs::create_directories(home() / ".cursor");
  fs::create_directories(dir_.path() / "bin");
  auto fresh = init({}, {{"PATH", (dir_.path() / "bin").string() + ":/usr/bin:/bin"}});
  EXPECT_EQ(fresh.exit_code, 0) << fresh.stderr_text;
  EXPECT_TRUE(slurp(home() / ".cursor/mcp.json").find("\"corvane\"") != std::string::npos);
  // A file written outside the project is told, and "nothing global" is not claimed.
  EXPECT_EQ(fresh.stdout_text.find("nothing global"), std::string::npos) << fresh.stdout_text;
  EXPECT_NE(fresh.stdout_text.find("  User-wide settings of the AI clients found on this machine:\n"
                                   "    Cursor       created its settings with the entry\n"),
            std::string::npos)
      << fresh.stdout_text;
  // Cursor already has its entry from the first run, so nothing outside the project is written and
  // the usual wording returns.
  EXPECT_NE(init({}, {{"PATH", (dir_.path() / "bin").string() + ":/usr/bin:/bin"}}).stdout_text.find("nothing global"),
            std::string::npos);
  const std::string settings = slurp(project() / ".claude/settings.json");
  // The search starts at the space before hook, which leaves the program's path in front of it
  // open.
  EXPECT_NE(settings.find(" hook recall-nudge # corvane-hooks"), std::string::npos) << settings;
  EXPECT_TRUE(fs::exists(project() / ".claude/commands/qv.md"));
  EXPECT_TRUE(fs::exists(project() / ".claude/skills/squad/SKILL.md"));

  testing_support::TempDir other;
  // This second project shares HOME with the first, where the Cursor entry already exists. That is
  // why the plain summary() text, with its "nothing global" line, fits the run below.
  const fs::path plain = other.path() / "plain";
  fs::create_directories(plain);
  // A regular file where a folder is needed makes every path below it fail with "Not a directory",
  // for root as well, which permission bits would not ensure.
  ASSERT_TRUE(base::write_file_atomically(plain / ".claude", "not a folder"));
  auto warned = testing_support::run_cvn(
      {.args = {"init"}, .cwd = plain, .env = {{"HOME", home().string()}}, .unset_env = {"CV_DIAGRAMS_UPLOAD"}});
  // What did not happen is in the heading, the exit status and the error.
  EXPECT_EQ(warned.exit_code, 1) << warned.stderr_text;
  EXPECT_TRUE(warned.stderr_text.starts_with("warning: could not install per-project hooks (cannot create " +
                                             (plain / ".claude").string()))
      << warned.stderr_text;
  EXPECT_NE(warned.stderr_text.find("warning: could not write .claude/commands/impact.md: Not a directory\n"),
            std::string::npos)
      << warned.stderr_text;
  // The hooks count as one failure and the commands and skills together as another, hence 2,
  // although 7 + 2 = 9 files were not written.
  EXPECT_EQ(warned.stdout_text, summary("plain", "created", "created", "created", "created",
                                        "0 slash commands + 0 skills", "FAILED — run `cvn hooks`",
                                        "✗ Corvane initialized with 2 failures"));
  EXPECT_NE(warned.stderr_text.find("cvn init did not finish wiring the project: hooks not installed (cannot create "),
            std::string::npos)
      << warned.stderr_text;
  EXPECT_NE(warned.stderr_text.find("; 9 slash command or skill files not written (.claude/"), std::string::npos)
      << warned.stderr_text;
  EXPECT_EQ(slurp(plain / ".claude"), "not a folder");
}

TEST_F(Init, ExistingFilesAreExtendedAndKeepWhatTheyHeld) {
  // The blank lines and the indent in front are there to be trimmed: the expected file has "My
  // notes" directly after the separator.
  write("CLAUDE.md", "\n\n  My notes\n");
  // Three newlines at the end shrink to a single blank line before the added section.
  write(".gitignore", "node_modules\n\n\n");
  // The name here has no n. Such a file counts as the ignore file, so the summary says "already
  // exists" and no .cvnignore is placed beside it.
  write(".cvignore", "legacy\n");
  // The key z stands before mcpServers on purpose: a file parsed and dumped again with sorted keys
  // would put mcpServers first and fail the byte comparison below.
  write(".mcp.json", R"({"z": 1, "mcpServers": {"other": {"command": "x"}}})");
  auto out = init();
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_EQ(out.stdout_text, summary("My App-Web.io", "updated (corvane entry added)", "updated (instructions prepended)",
                                     "already exists", "updated (added .cvn/)"));
  EXPECT_EQ(slurp(project() / "CLAUDE.md"), std::string(workspace::CLAUDE_MD_TEMPLATE) + "\n\n---\n\nMy notes\n");
  EXPECT_EQ(slurp(project() / ".gitignore"), "node_modules\n\n# corvane / code graph generated data\n.cvn/\n");
  EXPECT_FALSE(fs::exists(project() / ".cvnignore"));
  auto servers = nlohmann::json::parse(slurp(project() / ".mcp.json"));
  EXPECT_EQ(servers["z"], 1);
  EXPECT_EQ(servers["mcpServers"]["other"]["command"], "x");
  // The outer parentheses are needed because the commas inside the braces would otherwise split
  // the macro's arguments.
  EXPECT_EQ(servers["mcpServers"]["corvane"]["args"], (nlohmann::json{"mcp", "-p", project().string()}));
  // The user's file keeps its layout and key order; only the entry is new.
  EXPECT_EQ(slurp(project() / ".mcp.json"),
            R"({"z": 1, "mcpServers": {"other": {"command": "x"}, "corvane": {"args":["mcp","-p",)" +
                nlohmann::json(project().string()).dump() + R"(],"command":"cvn"}}})");

  // The block is recognised: running again does not put it in front twice.
  const std::string once = slurp(project() / "CLAUDE.md");
  EXPECT_EQ(init().exit_code, 0);
  EXPECT_EQ(slurp(project() / "CLAUDE.md"), once);
}

TEST_F(Init, RecognisedOrUnusableContentIsLeftAlone) {
  // The older heading stands after an intro line, so the block must be found inside the file and
  // not just at its start. Without --force an older block is kept as it is.
  const std::string notes = "intro\n" + std::string(workspace::kOlderInstructionBlockHeading) + "\nold block\n";
  // The *.cg line is enough for the run to report the folder as excluded and to add nothing.
  const std::string ignore = "dist\n*.cg\nbuild\n";
  // Here corvane is an argument of a server called x, not the name of a server, and the file still
  // counts as configured.
  const std::string servers = R"({"mcpServers": {"x": {"args": ["--name", "corvane"]}}})";
  write("CLAUDE.md", notes);
  write(".gitignore", ignore);
  write(".mcp.json", servers);
  auto out = init();
  EXPECT_EQ(out.stdout_text, summary("My App-Web.io", "already configured", "already up to date", "created",
                                     "already excludes .cvn/"));
  EXPECT_EQ(slurp(project() / "CLAUDE.md"), notes);
  EXPECT_EQ(slurp(project() / ".gitignore"), ignore);
  EXPECT_EQ(slurp(project() / ".mcp.json"), servers);

  // One text is not JSON at all; the other is valid JSON without mcpServers. Neither may be
  // rewritten without --force.
  for (const std::string& unusable : {std::string("{not json"), std::string(R"({"servers": {}})")}) {
    write(".mcp.json", unusable);
    auto again = init();
    // The client would not load the tools: the run says it is not done.
    EXPECT_EQ(again.exit_code, 1);
    // The search ends at the opening parenthesis because the reason that follows is not fixed
    // here.
    EXPECT_NE(again.stdout_text.find("    .mcp.json    left unchanged ("), std::string::npos) << again.stdout_text;
    EXPECT_NE(again.stdout_text.find("✗ Corvane initialized with 1 failure · "), std::string::npos) << again.stdout_text;
    EXPECT_NE(again.stderr_text.find("cvn init did not finish wiring the project: .mcp.json left unchanged ("),
              std::string::npos)
        << again.stderr_text;
    EXPECT_EQ(slurp(project() / ".mcp.json"), unusable);
  }
}

TEST_F(Init, ForceRewritesTheBlockAndTheServerEntryKeepingOtherServers) {
  const std::string older = "# Corvane — Code Graph MCP\nan old copy\n\n---\n\n# Ours\nrules not committed yet\n";
  write("CLAUDE.md", older);
  write(".mcp.json", R"({"mcpServers": {"other": {"command": "x"}}})");
  auto out = init({"--force"});
  // With --force the .mcp.json line reads "created" even though the file existed and its other
  // server is kept.
  EXPECT_EQ(out.stdout_text, summary("My App-Web.io", "created",
                                     "overwritten (--force); the earlier text is kept in CLAUDE.md.orig", "created",
                                     "created"));
  EXPECT_EQ(slurp(project() / "CLAUDE.md"), workspace::CLAUDE_MD_TEMPLATE);
  // The project's own instructions under the older block were replaced
  // with no copy anywhere; each forced run keeps its own copy, and a file
  // that is the block already needs none.
  EXPECT_EQ(slurp(project() / "CLAUDE.md.orig"), older);
  write("CLAUDE.md", "# hand-made\n");
  // CLAUDE.md.orig is taken by the first forced run, so the copy goes to the suffix .2 and the
  // first copy must stay untouched.
  EXPECT_NE(init({"--force"}).stdout_text.find("the earlier text is kept in CLAUDE.md.orig.2\n"), std::string::npos);
  EXPECT_EQ(slurp(project() / "CLAUDE.md.orig"), older);
  EXPECT_EQ(slurp(project() / "CLAUDE.md.orig.2"), "# hand-made\n");
  // CLAUDE.md now equals the template. The newline in the searched text rules out the "earlier
  // text is kept" ending.
  EXPECT_NE(init({"--force"}).stdout_text.find("    CLAUDE.md    overwritten (--force)\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(project() / "CLAUDE.md.orig.3"));
  auto servers = nlohmann::json::parse(slurp(project() / ".mcp.json"));
  EXPECT_EQ(servers["mcpServers"]["other"]["command"], "x");
  EXPECT_TRUE(servers["mcpServers"].contains("corvane"));

  // A file --force cannot keep is copied aside before it is replaced.
  write(".mcp.json", "{broken");
  // The same kind of broken file gives exit status 1 without --force. Here it is moved out of the
  // way and the run succeeds.
  EXPECT_EQ(init({"-f"}).exit_code, 0);
  EXPECT_EQ(slurp(project() / ".mcp.json"), mcp_json_for(project()));
  bool kept = false;
  // The end of the copy's name varies, so it is found by prefix and content. The second condition
  // reads just the files whose prefix matches.
  for (const auto& entry : fs::directory_iterator(project()))
    kept |= entry.path().filename().string().starts_with(".mcp.json.bad-") && slurp(entry.path()) == "{broken";
  EXPECT_TRUE(kept);
}

TEST_F(Init, ForceLeavesAFileItCannotCopyAsideUnchanged) {
  // An unreadable .mcp.json cannot be copied aside, so --force must not
  // replace it. The run is an unprivileged user's, whom the bits bind.
  fs::create_directories(home());
  write(".mcp.json", "precious, unreadable");
  // The tree is handed over after the files are written and before the bits are taken away, so the
  // run finds its HOME and project in place.
  testing_support::hand_over(dir_.path());
  const fs::path file = project() / ".mcp.json";
  if (testing_support::running_as_root()) {
    // Changing the owner back to root needs root, hence the condition. The child is then not the
    // owner and cannot grant itself access to the file.
    ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
  }
  // Replacing a file by rename depends on the folder's permissions, not on the file's own bits.
  // These bits block reading alone, so an unchanged file shows that init held back.
  fs::permissions(file, fs::perms::none);

  base::ProcessRequest request;
  // The request is built by hand because the prefix that drops privileges has to stand before the
  // program in the argument list.
  request.argv = testing_support::unprivileged_prefix();
  request.argv.push_back(testing_support::cvn_binary());
  request.argv.push_back("init");
  request.argv.push_back("-f");
  request.cwd = project();
  request.set_env = {{"HOME", home().string()}};
  request.unset_env = {"CV_DIAGRAMS_UPLOAD"};
  auto out = base::run_process(request);
  // The bits must come back before slurp reads the file below, or an unprivileged test run would
  // get the marker text. Doing it before the assertion covers a failed start too.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->exit_code, 1) << out->stderr_text;
  EXPECT_NE(out->stdout_text.find("    .mcp.json    left unchanged (could not copy it aside: "), std::string::npos)
      << out->stdout_text;
  EXPECT_EQ(slurp(file), "precious, unreadable");
  for (const auto& entry : fs::directory_iterator(project()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".mcp.json.bad-")) << entry.path();
}

TEST_F(Init, BackendNamesAndRefusals) {
  EXPECT_EQ(init({"--backend", "server", "--name", "demo"}).exit_code, 0);
  // "server" is accepted as another word for "shared", and the configuration stores the latter.
  EXPECT_EQ(config()["backend"], "shared");
  EXPECT_EQ(config()["name"], "demo");
  EXPECT_EQ(config()["graph_name"], "demo_code");

  // The first run left its files here. Emptying the folder lets the checks below show that a
  // refused run writes nothing.
  fs::remove_all(project());
  fs::create_directories(project());
  // "Local" is refused like an unknown name, so the match is case-sensitive.
  for (const char* backend : {"Local", "mysql"}) {
    auto out = init({"--backend", backend});
    EXPECT_EQ(out.exit_code, 1);
    EXPECT_EQ(out.stderr_text, std::string("Error: Invalid backend '") + backend +
                                   "'. Use 'local' (default, embedded) or 'shared' (server-backed).\n");
    EXPECT_TRUE(fs::is_empty(project())) << backend;
  }

  // No usable name: "project" with a warning; a folder that does not exist
  // ends the run when the configuration is written, and nothing is created.
  auto missing = init({"missing/.."});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_TRUE(missing.stderr_text.starts_with("  Warning: could not detect project name — using 'project'\n"
                                              "           Pass --name to set it: cvn init . --name my-project\n"
                                              "Error: "))
      << missing.stderr_text;
  EXPECT_FALSE(fs::exists(project() / "missing"));
  EXPECT_TRUE(fs::is_empty(project()));
}

TEST_F(Init, DiagramUploadIsOfferedOnlyWhenAskedForAndNotAlreadyDoneInCi) {
  // The capital extension is deliberate: this workflow must not count as the CI upload.
  write(".github/workflows/ci.YML", "uses: corvane/diagrams-action@v1\n");
  auto out = init({}, {{"CV_DIAGRAMS_UPLOAD", " Yes "}});
  EXPECT_EQ(out.stdout_text.find("CI workflow detected"), std::string::npos) << "the extension test is exact";
  EXPECT_TRUE(config()["diagrams_auto_upload"].is_null()) << "no terminal: no question";

  write(".github/workflows/ci.yml", "uses: corvane/diagrams-action@v1\n");
  // The project already has a configuration from the first run, with no choice recorded. Finding
  // the workflow now must still store false, which differs from the null of an undecided project.
  out = init({}, {{"CV_DIAGRAMS_UPLOAD", "1"}});
  EXPECT_TRUE(out.stdout_text.starts_with("  CI workflow detected (corvane/diagrams-action) — diagrams will be pushed "
                                          "from GitHub Actions, local watcher will not upload.\n"))
      << out.stdout_text;
  EXPECT_EQ(config()["diagrams_auto_upload"], false);
}

TEST(InitNaming, NamesAndGraphNames) {
  using workspace::init::project_naming;
  EXPECT_EQ(project_naming("/srv/app/", std::nullopt).name, "app");
  EXPECT_EQ(project_naming("/srv/app", std::string("given name")).name, "given name");
  // None of these paths ends in a folder name: the root and the empty text have none, and the
  // others end in dots.
  for (const char* unusable : {"/", "x/..", "x/.", ""}) {
    auto naming = project_naming(unusable, std::nullopt);
    EXPECT_EQ(naming.name, "project") << unusable;
    EXPECT_TRUE(naming.fallback) << unusable;
  }
  // A folder really called project gives the same name as the fallback, so just the flag can tell
  // whether the warning is due.
  EXPECT_FALSE(project_naming("/srv/project", std::nullopt).fallback);
  EXPECT_EQ(workspace::init::graph_name_for("My App-Web.io"), "my_app_web_io_code");
  // Lowering covers letters outside ASCII, and such letters stay in the name; the space alone
  // becomes an underscore.
  EXPECT_EQ(workspace::init::graph_name_for("ÄRGER Ω"), "ärger_ω_code");
}

}  // namespace
