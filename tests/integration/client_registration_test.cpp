// Registering the MCP server entry in the nine clients, against a private
// HOME with fixture folders and a PATH of empty programs: the exact files
// written, the second run that touches nothing, and the files that must
// never be rewritten (broken, foreign shapes, links leading out of HOME).
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/json_layout_edit.h"
#include "integration/clients.h"
#include "integration/codex_config.h"
#include "integration/install_all.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using install::ConfigState;
using install::InstallOutcome;
using Kind = InstallOutcome::Kind;

// An absent file becomes the text "<missing>", which no expected content equals, so the comparison
// fails and shows why.
std::string read(const fs::path& path) { return base::read_file(path).value_or("<missing>"); }

// Two-space indent, sorted keys and no line end after the last brace. Four of the clients get
// exactly these bytes in a new file, and so does a file that held only "{}" before the entry was
// added.
constexpr const char* kStandardFile = R"({
  "mcpServers": {
    "corvane": {
      "args": [
        "mcp"
      ],
      "command": "cvn",
      "env": {}
    }
  }
})";

// A private HOME and a PATH holding only a folder of empty programs.
class ClientHome : public ::testing::Test {
 protected:
  // Replaces PATH as a whole, so clients really installed on the machine are not detected. The
  // home folder itself is not created here: a test that makes no folder runs with a HOME that does
  // not exist.
  void SetUp() override {
    env_.set("HOME", home().string());
    fs::create_directories(bin());
    env_.set("PATH", bin().string());
  }
  fs::path home() const { return dir_.path() / "home"; }
  fs::path bin() const { return dir_.path() / "bin"; }
  // Creates the missing parents too and accepts a folder that is already there, so tests may name
  // the same folder twice.
  void folder(const fs::path& relative) const { fs::create_directories(home() / relative); }
  void program(const std::string& name) const {
    std::ofstream(bin() / name).flush();
    fs::permissions(bin() / name, fs::perms(0755));
  }
  // Builds the list on the first call and keeps it in the fixture, so the returned reference stays
  // valid until the test ends. The same object is used while files change under it, so its answers
  // must come from the disk at each call.
  const install::ClientInstaller& installer(std::string_view name) {
    if (installers_.empty()) installers_ = install::all_installers();
    for (const auto& one : installers_)
      if (one->name() == name) return *one;
    // gtest reports the exception as a failure of the test, so a misspelt client name does not
    // pass unnoticed.
    throw std::runtime_error("no installer");
  }

  testing_support::TempDir dir_;
  testing_support::ScopedEnv env_;
  std::vector<std::unique_ptr<install::ClientInstaller>> installers_;
};

TEST_F(ClientHome, NineClientsGetTheirExactEntryAndASecondRunTouchesNothing) {
  // One folder for each client, as PATH offers no program here. The folder alone must be enough
  // for a client to count as installed.
  for (const char* f : {".claude", ".cursor", ".codeium", ".config/Code/User", ".config/opencode", ".continue",
                        ".config/zed", ".codex", ".gemini"})
    folder(f);
  const install::InstallResults first = install::install_all_clients();
  ASSERT_EQ(first.size(), 9u);
  // Claude Code says "already configured" on the very first run, since nothing is written for it.
  // The names are padded to the longest one and two spaces: "Claude Code" has 11 letters, so the
  // text starts 13 columns in, and "Cursor" gets seven spaces. In a list with Cursor alone it gets
  // two.
  EXPECT_EQ(install::install_results_text(first),
            "  · Claude Code  already configured\n"
            "  ✓ Cursor       created\n"
            "  ✓ Windsurf     created\n"
            "  ✓ Cline        created\n"
            "  ✓ OpenCode     created\n"
            "  ✓ Continue     created\n"
            "  ✓ Zed          created\n"
            "  ✓ Codex CLI    created\n"
            "  ✓ Gemini CLI   created\n");

  // Eight files for nine clients, as Claude Code has none. The clients differ in the name of the
  // outer key and in the shape of the entry, so each text is written out in full.
  const std::pair<const char*, std::string> files[] = {
      {".cursor/mcp.json", kStandardFile},
      {".codeium/windsurf/mcp_config.json", kStandardFile},
      {".config/Code/User/globalStorage/saoudrizwan.claude-dev/settings/cline_mcp_settings.json", kStandardFile},
      {".gemini/settings.json", kStandardFile},
      {".config/opencode/config.json",
       "{\n  \"mcp\": {\n    \"corvane\": {\n      \"command\": [\n        \"cvn\",\n        \"mcp\"\n      ],\n"
       "      \"enabled\": true,\n      \"type\": \"local\"\n    }\n  }\n}"},
      {".continue/mcpServers/corvane.json",
       "{\n  \"mcpServers\": {\n    \"corvane\": {\n      \"args\": [\n        \"mcp\"\n      ],\n"
       "      \"command\": \"cvn\",\n      \"name\": \"corvane\"\n    }\n  }\n}"},
      {".config/zed/settings.json",
       "{\n  \"context_servers\": {\n    \"corvane\": {\n      \"command\": {\n        \"args\": [\n"
       "          \"mcp\"\n        ],\n        \"env\": {},\n        \"path\": \"cvn\"\n      },\n"
       "      \"settings\": {}\n    }\n  }\n}"},
      {".codex/config.toml", "[mcp_servers.corvane]\nargs = [\"mcp\"]\ncommand = \"cvn\"\n"},
  };
  for (const auto& [relative, expected] : files) EXPECT_EQ(read(home() / relative), expected) << relative;
  // Claude Code's own settings file must not appear, although its line in the report reads like a
  // success.
  EXPECT_FALSE(fs::exists(home() / ".claude.json"));

  // Old modification times show a rewrite even within the same second.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // Set back by an hour, so that a rewrite with the same bytes would still show as a newer time in
  // the loop further down.
  for (const auto& [relative, expected] : files) fs::last_write_time(home() / relative, old_time);
  const install::InstallResults second = install::install_all_clients();
  for (const auto& [outcome, name] : second) EXPECT_EQ(outcome.kind, Kind::AlreadyConfigured) << name;
  for (const auto& [relative, expected] : files) {
    EXPECT_EQ(read(home() / relative), expected) << relative;
    EXPECT_EQ(fs::last_write_time(home() / relative), old_time) << relative;
  }
  // A fresh set of installers, so the answer comes from the files and not from anything the
  // earlier runs kept in memory.
  for (const auto& one : install::all_installers())
    if (one->name() != "Claude Code") {
      EXPECT_EQ(one->is_configured(), ConfigState::present()) << one->name();
    }
}

// Continue reads servers from its own folder of server files; its
// config.json (commented, with servers as an array) is the user's alone.
TEST_F(ClientHome, ContinueGetsAServerFileItReadsAndItsConfigStaysAsItWas) {
  folder(".continue");
  // The comment and the trailing comma make this invalid as strict JSON. An install that had to
  // parse it would fail, so the success below shows that it is not needed.
  const std::string config = "{\n  // mine\n  \"models\": [],\n  \"mcpServers\": [{\"name\": \"db\"}],\n}\n";
  base::write_file_atomically(home() / ".continue/config.json", config).value();
  const auto& continue_client = installer("Continue");
  // config.json exists and even lists a server, yet the state is "no file": only the client's own
  // server file counts.
  EXPECT_EQ(continue_client.is_configured(), ConfigState::no_file());
  EXPECT_EQ(continue_client.install(), InstallOutcome::created());
  EXPECT_EQ(read(home() / ".continue/config.json"), config);
  EXPECT_EQ(continue_client.config_path(), home() / ".continue/mcpServers/corvane.json");
  EXPECT_EQ(continue_client.is_configured(), ConfigState::present());
  EXPECT_EQ(continue_client.install(), InstallOutcome::already_configured());
}

TEST_F(ClientHome, ProgramsOnPathAndFoldersDecideDetection) {
  // What is put on PATH and into HOME, and the names that must then be detected, in the order of
  // the installer list.
  struct Case {
    std::vector<const char*> programs, folders;
    std::vector<std::string> detected;
  };
  const Case cases[] = {
      {{}, {}, {}},
      {{"claude"}, {}, {"Claude Code"}},
      {{"oc"}, {}, {"OpenCode"}},
      {{"opencode", "zed", "codex", "gemini"}, {}, {"OpenCode", "Zed", "Codex CLI", "Gemini CLI"}},
      {{}, {".config/VSCodium/User", ".codeium"}, {"Windsurf", "Cline"}},
  };
  // Each case gets its own HOME and PATH, so a program or folder from one case cannot make a
  // client appear in the next.
  for (const Case& c : cases) {
    testing_support::TempDir fresh;
    env_.set("HOME", (fresh.path() / "home").string());
    fs::create_directories(fresh.path() / "home");
    fs::create_directories(fresh.path() / "bin");
    // A PATH entry that does not exist comes first. The search has to go on past it to the folder
    // with the programs.
    env_.set("PATH", "/nonexistent:" + (fresh.path() / "bin").string());
    // Made without execute permission, yet the clients must be detected: the file being there
    // under the right name is what counts, not whether it could run.
    for (const char* p : c.programs) std::ofstream(fresh.path() / "bin" / p).flush();
    for (const char* f : c.folders) fs::create_directories(fresh.path() / "home" / f);
    std::vector<std::string> detected;
    // Built after the environment has been set for this case, and read in list order, which is why
    // the expected names are compared as a sequence and not as a set.
    for (const auto& one : install::all_installers())
      if (one->detected()) detected.emplace_back(one->name());
    EXPECT_EQ(detected, c.detected) << c.programs.size() << " programs";
  }
  // Cline with only VSCodium uses the third candidate everywhere.
  testing_support::TempDir fresh;
  env_.set("HOME", fresh.path().string());
  fs::create_directories(fresh.path() / ".config/VSCodium/User");
  const auto installers = install::all_installers();
  // Index 3 is Cline's place in the list: Claude Code, Cursor, Windsurf, Cline. A change in the
  // order of all_installers breaks this line as well as the expected reports.
  const auto& cline = *installers[3];
  // The candidates are tried against the folders that exist. Only VSCodium's is there, so the
  // path, the install and the file read back must all agree on the third one.
  const fs::path third = install::cline_settings_candidates()[2];
  EXPECT_EQ(cline.config_path(), third);
  EXPECT_EQ(cline.install(), InstallOutcome::created());
  EXPECT_EQ(read(third), kStandardFile);
}

TEST_F(ClientHome, NoClientGivesNineSkipsAndTheHint) {
  // Neither a folder nor a program exists, and HOME names a folder that was not created. That must
  // read as nine clients not installed, not as nine errors, and the hint follows because not one
  // was found.
  EXPECT_EQ(install::install_results_text(install::install_all_clients()),
            "  — Claude Code  not installed (skipped)\n"
            "  — Cursor       not installed (skipped)\n"
            "  — Windsurf     not installed (skipped)\n"
            "  — Cline        not installed (skipped)\n"
            "  — OpenCode     not installed (skipped)\n"
            "  — Continue     not installed (skipped)\n"
            "  — Zed          not installed (skipped)\n"
            "  — Codex CLI    not installed (skipped)\n"
            "  — Gemini CLI   not installed (skipped)\n"
            "\n"
            "  No supported AI clients detected.\n"
            "  Install one of: Claude Code, Cursor, Windsurf, Cline, OpenCode,\n"
            "                  Continue, Zed, Codex CLI, or Gemini CLI.\n");
  // A failing client is a line of its own, and a client that is there:
  // no hint to install one.
  EXPECT_EQ(install::install_results_text({{InstallOutcome::failed("boom"), "Cursor"}}),
            "  ✗ Cursor  failed — boom\n");
}

TEST_F(ClientHome, WithoutHomeEveryClientFailsQuietly) {
  // SetUp has set HOME, so it is taken away here. Without it no settings path can be formed.
  env_.unset("HOME");
  for (const auto& one : install::all_installers()) {
    EXPECT_FALSE(one->detected()) << one->name();
    EXPECT_EQ(one->is_configured(), ConfigState::no_file()) << one->name();
    // Claude Code is left out because the others fail only when they come to write a file, and its
    // install writes none.
    if (one->name() != "Claude Code") {
      EXPECT_EQ(one->install(), InstallOutcome::failed("HOME not set")) << one->name();
    }
  }
}

TEST_F(ClientHome, FilesThatCannotTakeTheEntryStayByteIdentical) {
  folder(".cursor");
  const fs::path file = home() / ".cursor/mcp.json";
  struct Case {
    std::string text;
    std::string message_start;
  };
  // An empty file counts as broken, not as missing, so it is not filled with a new entry. The last
  // two texts are valid JSON of the wrong shape, which the entry could only enter by throwing away
  // what the user has there.
  const Case cases[] = {
      {"", "invalid JSON: "},
      {"{ \"mcpServers\": {", "invalid JSON: "},
      {"{\"mcpServers\": {},}", "invalid JSON: trailing comma at line 1 column "},
      {"[1, 2]", "the top level is not a JSON object in " + file.string() + "; left unchanged"},
      {"{\"mcpServers\": [\"x\"]}", "\"mcpServers\" is not a JSON object in " + file.string() + "; left unchanged"},
  };
  // The beginning and the end of the message are checked apart, because the parser's words between
  // them vary with the input. The end matters to the user: it names the file and says that it was
  // not touched.
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::trunc) << c.text;
    InstallOutcome outcome = installer("Cursor").install();
    EXPECT_EQ(outcome.kind, Kind::Failed) << c.text;
    EXPECT_TRUE(outcome.message.starts_with(c.message_start)) << outcome.message;
    // The file is named, and the reason is the reader's, not the library's.
    EXPECT_TRUE(outcome.message.ends_with(" in " + file.string() + "; left unchanged")) << outcome.message;
    // nlohmann starts its exception texts with "[json.exception.", so this finds a library message
    // passed on as it came.
    EXPECT_EQ(outcome.message.find("json.exception"), std::string::npos) << outcome.message;
    EXPECT_EQ(read(file), c.text);
  }
  // The file is left broken from here on, which the report at the end of the test relies on to see
  // Cursor fail.
  std::ofstream(file, std::ios::trunc) << "{";
  EXPECT_EQ(installer("Cursor").is_configured().kind, ConfigState::Kind::Unreadable);
  // A folder where the file should be cannot be read: the system's reason.
  folder(".gemini/settings.json");
  EXPECT_EQ(installer("Gemini CLI").install(),
            InstallOutcome::failed("read " + (home() / ".gemini/settings.json").string() + ": Is a directory"));
  // The check gives the bare reason, while the install puts "read" and the path in front of it.
  // The two texts are not interchangeable.
  EXPECT_EQ(installer("Gemini CLI").is_configured(), ConfigState::unreadable("Is a directory"));
  // The report carries the failure; the other clients still get a line.
  auto results = install::install_all_clients();
  // Index 1 is Cursor, whose file still holds the single brace written above. One failure must not
  // end the run, so the count stays at nine.
  EXPECT_EQ(results[1].first.kind, Kind::Failed);
  EXPECT_EQ(results.size(), 9u);
}

// A file registration refuses for its shape reads as unreadable, with the
// reason, rather than as "no entry yet" whose fix (cvn register) fails.
TEST_F(ClientHome, AFileOfTheWrongShapeIsUnreadableNotMissingAnEntry) {
  struct Case {
    std::string client;
    fs::path file;
    std::string text;
    ConfigState state;
  };
  // The last two cases are the other side of the rule. An array under an unrelated key does no
  // harm, so the entry is just absent, and a comment in Zed's file does not hide an entry, even an
  // empty one.
  const Case cases[] = {
      {"Cursor", ".cursor/mcp.json", R"({"mcpServers": ["x"]})", ConfigState::unreadable("\"mcpServers\" is not a JSON object")},
      {"Gemini CLI", ".gemini/settings.json", "[1]", ConfigState::unreadable("the top level is not a JSON object")},
      {"OpenCode", ".config/opencode/config.json", R"({"mcp": "x"})", ConfigState::unreadable("\"mcp\" is not a JSON object")},
      {"Zed", ".config/zed/settings.json", R"({"context_servers": 5})",
       ConfigState::unreadable("\"context_servers\" is not a JSON object")},
      {"Cursor", ".cursor/mcp.json", R"({"other": []})", ConfigState::absent()},
      {"Zed", ".config/zed/settings.json", "// mine\n{\"context_servers\": {\"corvane\": {}}}", ConfigState::present()},
  };
  // Two cases share Cursor's file and two share Zed's, so each round truncates what the one before
  // it wrote.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client + " " + c.text);
    folder(c.file.parent_path());
    std::ofstream(home() / c.file, std::ios::trunc) << c.text;
    EXPECT_EQ(installer(c.client).is_configured(), c.state);
    // Asking for the state must not write, whatever the file holds.
    EXPECT_EQ(read(home() / c.file), c.text);
  }
}

TEST_F(ClientHome, OtherServersStayAndADifferentEntryIsReplaced) {
  folder(".cursor");
  const fs::path file = home() / ".cursor/mcp.json";
  // Unsorted keys, yet equal: nothing written.
  const std::string same = R"({"mcpServers":{"corvane":{"env":{},"command":"cvn","args":["mcp"]}}})";
  // The unnamed stream is destroyed at the semicolon, which flushes and closes the file, so the
  // text is on disk before the installer reads it. A named stream would still hold it in its
  // buffer.
  std::ofstream(file) << same;
  EXPECT_EQ(installer("Cursor").install(), InstallOutcome::already_configured());
  EXPECT_EQ(read(file), same);
  // A number in another representation is another entry.
  std::ofstream(file, std::ios::trunc)
      << R"({"zeta":1,"mcpServers":{"other":{"command":"x"},"corvane":{"command":"cvn","args":["mcp","-p","."]}}})";
  // The entry is there but has two extra arguments. Replacing it is reported as "added", the same
  // outcome as for a file without the entry.
  EXPECT_EQ(installer("Cursor").install(), InstallOutcome::added());
  // The file keeps its one-line layout and key order; only the entry's
  // changed parts are new.
  EXPECT_EQ(read(file),
            R"({"zeta":1,"mcpServers":{"other":{"command":"x"},"corvane":{"command":"cvn","args":["mcp"],"env":{}}}})");
  // nlohmann's own == compares numbers by value and would call 1 and 1.0 equal. The strict
  // comparison also looks at the kind of number, here for unsigned and signed integers against
  // floats.
  EXPECT_FALSE(base::json_strictly_equal(nlohmann::json::parse("1"), nlohmann::json::parse("1.0")));
  EXPECT_FALSE(base::json_strictly_equal(nlohmann::json::parse("-1"), nlohmann::json::parse("-1.0")));
  EXPECT_TRUE(base::json_strictly_equal(nlohmann::json::parse("[1,{\"a\":null}]"),
                                           nlohmann::json::parse("[1,{\"a\":null}]")));
  // A null entry still counts as present for the check.
  std::ofstream(file, std::ios::trunc) << R"({"mcpServers":{"corvane":null}})";
  // Being present is a question of the key, not of its value, so the check does not promise that
  // the entry works.
  EXPECT_EQ(installer("Cursor").is_configured(), ConfigState::present());
}

// The user's settings keep their bytes: key order, tabs or four spaces, a
// one-line file, the last line end. Only our entry is new in them.
TEST_F(ClientHome, TheUsersLayoutSurvivesTheEntry) {
  // A file's text before and after the install. An empty "after" means that only the beginning of
  // the result is compared.
  struct Case {
    const char* client;
    fs::path file;
    std::string before;
    std::string after;
  };
  // The entry takes over the indent it finds. In the tab file it sits two tabs deep with three for
  // its members; in the four-space file the new levels stand at 4, 8 and 12; in the one-line file
  // it gets no line breaks. It goes last in its object, and a final line end stays.
  const Case cases[] = {
      {"OpenCode", ".config/opencode/config.json",
       "{\n\t\"$schema\": \"https://opencode.ai/config.json\",\n\t\"mcp\": {\n\t\t\"mine\": {\"type\": \"local\"}\n\t}\n}\n",
       "{\n\t\"$schema\": \"https://opencode.ai/config.json\",\n\t\"mcp\": {\n\t\t\"mine\": {\"type\": \"local\"},\n"
       "\t\t\"corvane\": {\n\t\t\t\"command\": [\n\t\t\t\t\"cvn\",\n\t\t\t\t\"mcp\"\n\t\t\t],\n\t\t\t\"enabled\": true,\n"
       "\t\t\t\"type\": \"local\"\n\t\t}\n\t}\n}\n"},
      {"Windsurf", ".codeium/windsurf/mcp_config.json", R"({"theme":"dark","mcpServers":{"keep":{"command":"k"}}})",
       R"({"theme":"dark","mcpServers":{"keep":{"command":"k"},"corvane":{"args":["mcp"],"command":"cvn","env":{}}}})"},
      {"Gemini CLI", ".gemini/settings.json", "{\n    \"theme\": \"x\"\n}\n",
       "{\n    \"theme\": \"x\",\n    \"mcpServers\": {\n        \"corvane\": {\n            \"args\": [\n"
       "                \"mcp\"\n            ],\n            \"command\": \"cvn\",\n            \"env\": {}\n"
       "        }\n    }\n}\n"},
      {"Zed", ".config/zed/settings.json", "{\n  \"vim_mode\": true,\n  \"context_servers\": {}\n}\n", ""},
  };
  for (const Case& c : cases) {
    folder(c.file.parent_path());
    std::ofstream(home() / c.file) << c.before;
    // The file existed, so the outcome is "added". "Created" is kept for a file that was not
    // there.
    EXPECT_EQ(installer(c.client).install(), InstallOutcome::added()) << c.client;
    const std::string written = read(home() / c.file);
    if (c.after.empty()) {
      // The empty object written on one line has to be opened up, with the entry indented by the
      // file's own two spaces.
      EXPECT_TRUE(written.starts_with("{\n  \"vim_mode\": true,\n  \"context_servers\": {\n    \"corvane\": "))
          << written;
    } else {
      EXPECT_EQ(written, c.after) << c.client;
    }
    EXPECT_TRUE(installer(c.client).is_configured().kind == ConfigState::Kind::Present) << c.client;
  }
}

TEST_F(ClientHome, ALinkedConfigKeepsItsLinkAndModeAndALinkOutOfHomeIsRefused) {
  folder(".cursor");
  folder("dotfiles");
  const fs::path target = home() / "dotfiles/cursor.json";
  std::ofstream(target) << "{}";
  // A mode narrower than the usual default, so that a rewrite through a new file that did not
  // carry the mode over would be noticed.
  fs::permissions(target, fs::perms(0600));
  fs::create_symlink(target, home() / ".cursor/mcp.json");
  EXPECT_EQ(installer("Cursor").install(), InstallOutcome::added());
  // is_symlink looks at the link itself, not at what it points to. Replacing the link by a plain
  // file would leave the dotfiles copy without the entry and cut the tie between the two.
  EXPECT_TRUE(fs::is_symlink(home() / ".cursor/mcp.json"));
  EXPECT_EQ(read(target), kStandardFile);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask, fs::perms(0600));

  // A second temporary folder beside the first, so its file lies outside HOME and only the link
  // leads there.
  testing_support::TempDir outside;
  const fs::path foreign = outside.path() / "elsewhere.json";
  std::ofstream(foreign) << "{}";
  folder(".gemini");
  fs::create_symlink(foreign, home() / ".gemini/settings.json");
  InstallOutcome refused = installer("Gemini CLI").install();
  EXPECT_EQ(refused.kind, Kind::Failed);
  EXPECT_NE(refused.message.find("symbolic link"), std::string::npos) << refused.message;
  // The link's target is read directly, to show that the refusal came before anything was written
  // through the link.
  EXPECT_EQ(read(foreign), "{}");
}

TEST_F(ClientHome, ZedWithACommentIsLeftAloneAndStillRecognised) {
  folder(".config/zed");
  const fs::path file = home() / ".config/zed/settings.json";
  const std::string with_comment = "// my settings\n{\"theme\": \"One\"}\n";
  std::ofstream(file) << with_comment;
  // Adding the entry could lose the comment, so the install gives up and asks for an edit by hand.
  // Its message has only the file's name, not the whole path.
  EXPECT_EQ(installer("Zed").install(), InstallOutcome::failed("settings.json contains comments — edit manually"));
  EXPECT_EQ(read(file), with_comment);
  // A file cut short holds no comment: it is told as what it is.
  const std::string cut = "{\"theme\": \"One\",";
  // Sixteen characters, the comma being the last: the message must point to column 16, where the
  // text stops and a further key should follow.
  std::ofstream(file, std::ios::trunc) << cut;
  EXPECT_EQ(installer("Zed").install(),
            InstallOutcome::failed(
                "settings.json is not strict JSON (EOF while parsing a value at line 1 column 16) — edit manually"));
  EXPECT_EQ(read(file), cut);
  std::ofstream(file, std::ios::trunc) << with_comment;
  // The same comment that stops the install does not stop the check, which still tells that the
  // entry is absent rather than calling the file unreadable.
  EXPECT_EQ(installer("Zed").is_configured(), ConfigState::absent());
  std::ofstream(file, std::ios::trunc) << "// corvane is set up by hand\n{}";
  // The object is empty and the name stands only in the comment. That is enough to count as
  // present, so a user who set the server up by hand is not told that it is missing.
  EXPECT_EQ(installer("Zed").is_configured(), ConfigState::present());
}

TEST_F(ClientHome, CodexKeepsCommentsAndLayoutAroundTheReplacedTable) {
  folder(".codex");
  const fs::path file = home() / ".codex/config.toml";
  // Holds what a text edit could trip over: comments, a subtable of our own table, a key we do not
  // set, and a line "  [1, 2]," that begins with a bracket like a table header but belongs to an
  // array.
  const std::string before =
      "# my codex settings\n"
      "model = \"o3\"  # the good one\n"
      "\n"
      "[mcp_servers.other]\n"
      "command = \"other\"\n"
      "\n"
      "[mcp_servers.corvane]\n"
      "command = \"/opt/old/cvn\"  # before the move\n"
      "args = [\"mcp\"]\n"
      "env = { A = \"1\" }\n"
      "\n"
      "[mcp_servers.corvane.extra]\n"
      "x = 1\n"
      "\n"
      "# profiles below\n"
      "[profiles.fast]\n"
      "matrix = [\n"
      "  [1, 2],\n"
      "]\n";
  std::ofstream(file) << before;
  EXPECT_EQ(installer("Codex CLI").install(), InstallOutcome::added());
  // Only args and command of our table are written anew, and the comment behind the old command
  // goes with it. The user's env line, the subtable and everything outside the table keep their
  // bytes.
  EXPECT_EQ(read(file),
            "# my codex settings\n"
            "model = \"o3\"  # the good one\n"
            "\n"
            "[mcp_servers.other]\n"
            "command = \"other\"\n"
            "\n"
            "[mcp_servers.corvane]\n"
            "args = [ \"mcp\" ]\n"
            "command = \"cvn\"\n"
            "env = { A = \"1\" }\n"
            "\n"
            "[mcp_servers.corvane.extra]\n"
            "x = 1\n"
            "\n"
            "# profiles below\n"
            "[profiles.fast]\n"
            "matrix = [\n"
            "  [1, 2],\n"
            "]\n");
  // An edit that keeps the user's text needs no copy. A backup is made only when the file has to
  // be rewritten.
  EXPECT_FALSE(fs::exists(home() / ".codex/config.toml.bak"));
  // The env line that was kept is not part of our entry, yet it does not make the entry count as
  // different. Otherwise each run would write the file again.
  EXPECT_EQ(installer("Codex CLI").install(), InstallOutcome::already_configured());
  EXPECT_EQ(installer("Codex CLI").is_configured(), ConfigState::present());

  // Missing: appended after the user's text, which stays as it was.
  std::ofstream(file, std::ios::trunc) << "# only a comment\nmodel = \"o3\"";
  EXPECT_EQ(installer("Codex CLI").install(), InstallOutcome::added());
  // The user's last line has no line end. The first "\n" closes it and the second leaves a blank
  // line before the table; without the first, the header would run into the model line.
  EXPECT_EQ(read(file), "# only a comment\nmodel = \"o3\"\n\n" + install::codex::entry_block());
}

TEST_F(ClientHome, CodexEntriesATextEditCannotReplaceAreRewrittenAfterABackup) {
  folder(".codex");
  const fs::path file = home() / ".codex/config.toml";
  // Valid TOML in which no [mcp_servers.corvane] header can be replaced or added. The first two
  // set the entry in another form, and in the third mcp_servers is an inline table, which TOML
  // does not allow to be extended later.
  const std::string forms[] = {
      "# inline\n[mcp_servers]\ncorvane = { command = \"old\" }\n",
      "# dotted\nmcp_servers.corvane.command = \"old\"\n",
      "# sealed container\nmcp_servers = { other = { command = \"x\" } }\n",
  };
  // Each copy takes the first free name: the copy an earlier rewrite kept,
  // or a backup of the user's own under that name, is never overwritten.
  const std::string own = "my own backup\n";
  std::ofstream(home() / ".codex/config.toml.bak") << own;
  // The plain .bak name is taken, so the numbers start at 2: the first form is kept as .bak.2, the
  // second as .bak.3 and the third as .bak.4.
  for (size_t i = 0; i < std::size(forms); ++i) {
    const std::string& original = forms[i];
    std::ofstream(file, std::ios::trunc) << original;
    EXPECT_EQ(installer("Codex CLI").install(), InstallOutcome::added()) << original;
    EXPECT_EQ(read(home() / (".codex/config.toml.bak." + std::to_string(i + 2))), original);
    // The second run must neither write nor copy. One backup too many here would shift the
    // numbers, and the next round would not find its original under the expected name.
    EXPECT_EQ(installer("Codex CLI").install(), InstallOutcome::already_configured()) << read(file);
  }
  EXPECT_EQ(read(home() / ".codex/config.toml.bak"), own);
  // Frees the plain name while .bak.2 to .bak.4 remain. The next copy must take it, which shows
  // that the first free name is used and not the one after the highest number.
  fs::remove(home() / ".codex/config.toml.bak");
  std::ofstream(file, std::ios::trunc) << forms[0];
  EXPECT_EQ(installer("Codex CLI").install(), InstallOutcome::added());
  EXPECT_EQ(read(home() / ".codex/config.toml.bak"), forms[0]);
  // A header without its closing bracket cannot be parsed, so there is nothing to rewrite from.
  // The install says "parse: " and the check "invalid TOML: " about the same fault.
  const std::string broken = "[mcp_servers\n";
  std::ofstream(file, std::ios::trunc) << broken;
  InstallOutcome outcome = installer("Codex CLI").install();
  EXPECT_TRUE(outcome.message.starts_with("parse: ")) << outcome.message;
  EXPECT_TRUE(outcome.message.ends_with(" in " + file.string() + "; left unchanged")) << outcome.message;
  EXPECT_TRUE(installer("Codex CLI").is_configured().message.starts_with("invalid TOML: "));
  EXPECT_EQ(read(file), broken);
  // Valid TOML again, but the name holds a number. Making it a table would drop the user's value,
  // so this is refused instead of being rewritten after a backup like the three forms above.
  const std::string not_table = "mcp_servers = 3\n";
  std::ofstream(file, std::ios::trunc) << not_table;
  EXPECT_EQ(installer("Codex CLI").install(),
            InstallOutcome::failed("\"mcp_servers\" is not a TOML table in " + file.string() + "; left unchanged"));
  EXPECT_EQ(read(file), not_table);
}

}  // namespace
