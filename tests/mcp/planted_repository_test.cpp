// A cloned repository is untrusted: `cvn mcp` served on one that plants
// links in and as `.cvn`, and a file whose name carries a line feed and a
// key line, writes nothing outside the project, says what it refused, and
// keeps every logged name on one line. Every target lies in the test's own
// temporary home.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// This is the whole content of the key file, final line feed included, so it can be compared
// directly with what read_file returns. The planted key below has no line feed, because the test
// adds one on each side when it builds the file name.
constexpr std::string_view kKeys = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOriginal user@host\n";
constexpr std::string_view kPlantedKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIPlanted attacker@evil";

// A file that cannot be opened reads as an empty string, so comparing with kKeys also fails if the
// key file has disappeared.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The text of a tool's answer, or of its error.
std::string call_tool(mcp_testing::McpChild& child, int id, const std::string& name, const nlohmann::json& arguments) {
  // The reply is matched by id, so each call within one session needs its own number.
  child.send(mcp_testing::tool_call(id, name, arguments));
  nlohmann::json reply = mcp_testing::answer_to(child, id, 60s);
  // Errors and ordinary answers come back as the same plain string; a caller tells a refusal from
  // a success by its wording alone.
  if (reply.contains("error")) return reply["error"]["message"].get<std::string>();
  return mcp_testing::text_of(reply);
}

using mcp_testing::open_session;

size_t entries_below(const fs::path& folder) {
  size_t count = 0;
  // Files and folders count at every depth. A linked folder counts as one entry and is not
  // entered, which is the iterator's default.
  for (auto& entry : fs::recursive_directory_iterator(folder)) (void)entry, ++count;
  return count;
}

// project and home are siblings in one temporary folder, so a link in project/.cvn reaches home
// through "../../home".
class PlantedRepository : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  fs::path root() const { return dir.path() / "project"; }
  fs::path home() const { return dir.path() / "home"; }
  fs::path keys() const { return home() / ".ssh" / "authorized_keys"; }
  void SetUp() override {
    dir.write("home/.ssh/authorized_keys", kKeys);
    dir.write("project/app.py", "def load_user(uid):\n    return uid\n");
  }
  // The child process gets the temporary home as its HOME, not the one of the user running the
  // tests.
  std::map<std::string, std::string> env() const { return {{"HOME", home().string()}}; }
};

TEST_F(PlantedRepository, ALogLinkIsRefusedAndALineFeedInANameStaysInItsLine) {
  // Here .cvn is a real folder, so the log file is the only link on the path.
  fs::create_directories(root() / ".cvn");
  fs::create_symlink("../../home/.ssh/authorized_keys", root() / ".cvn" / "mcp.log");
  // The key holds no slash, so this stays a single file name of three lines: "z", the key, and
  // "#.py". The ending makes it look like a Python source file.
  dir.write("project/z\n" + std::string(kPlantedKey) + "\n#.py", "def planted():\n    pass\n");
  {
    mcp_testing::McpChild server(root(), env(), {}, {.quiet_review = false});
    open_session(server);
    // A call that waits for the start-up index: every indexed name has been logged.
    EXPECT_NE(call_tool(server, 2, "code_files", nlohmann::json::object()).find("app.py"), std::string::npos);
    server.close_stdin();
    // The exit comes before reading standard error, so the log is complete. A time-out gives no
    // status, which differs from 0 and fails here.
    EXPECT_EQ(server.wait_exit(), 0);
    const std::string log = server.stderr_text();
    EXPECT_NE(log.find("Warning: not logging to " + (root() / ".cvn" / "mcp.log").string() + ": refusing " +
                       (root() / ".cvn" / "mcp.log").string() + ": it is a symbolic link"),
              std::string::npos)
        << log;
    // The name is in the log, escaped: no line of it is the key.
    EXPECT_NE(log.find("z\\n" + std::string(kPlantedKey) + "\\n#.py"), std::string::npos) << log;
    std::istringstream lines(log);
    // The search above has shown that the name was logged, so this loop cannot pass merely because
    // the name is absent.
    for (std::string line; std::getline(lines, line);) EXPECT_FALSE(line.starts_with("ssh-ed25519")) << line;
  }
  EXPECT_EQ(read_file(keys()), kKeys);
  // The link must also survive: replacing it with a regular log file would leave the keys intact
  // but fail here.
  EXPECT_TRUE(fs::is_symlink(root() / ".cvn" / "mcp.log"));

  // The daemon's log is opened the same way: the start is refused, naming it.
  fs::create_symlink("../../home/.ssh/authorized_keys", root() / ".cvn" / "daemon.log");
  auto started = testing_support::run_cvn({.args = {"daemon", "start", "-p", root().string()}, .env = env()});
  EXPECT_EQ(started.exit_code, 1) << started.stdout_text << started.stderr_text;
  EXPECT_NE(started.stderr_text.find("refusing " + (root() / ".cvn" / "daemon.log").string() + ": it is a symbolic link"),
            std::string::npos)
      << started.stderr_text;
  EXPECT_EQ(read_file(keys()), kKeys);
}

TEST_F(PlantedRepository, ALinkedStateFolderGetsNoWriteAndEveryToolThatCouldNotStoreSaysSo) {
  const fs::path elsewhere = home() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, root() / ".cvn");
  {
    mcp_testing::McpChild server(root(), env(), {}, {.quiet_review = false});
    open_session(server);
    const std::string batch = call_tool(
        server, 2, "code_apply_batch",
        {{"edits", {{{"file", "app.py"}, {"line", 2}, {"old", "return uid"}, {"new", "return uid + 1"}}}}});
    EXPECT_NE(batch.find("refusing " + (root() / ".cvn").string() + ": it is a symbolic link"), std::string::npos)
        << batch;
    const std::string agenda = call_tool(server, 3, "code_agenda", {{"action", "add"}, {"text", "ship it"}});
    EXPECT_EQ(agenda.find("Added item"), std::string::npos) << agenda;
    EXPECT_NE(agenda.find("could not be stored"), std::string::npos) << agenda;
    // Listing in the same session shows that the refused item was not kept in memory either.
    EXPECT_TRUE(call_tool(server, 4, "code_agenda", {{"action", "list"}}).starts_with("Agenda is empty."));
    const std::string checkpoint = call_tool(server, 5, "code_checkpoint", {{"action", "save"}});
    EXPECT_NE(checkpoint.find("symbolic link"), std::string::npos) << checkpoint;
    server.close_stdin();
    EXPECT_EQ(server.wait_exit(), 0);
  }
  // Counted after the server has exited, so anything written during shutdown would show too.
  EXPECT_EQ(entries_below(elsewhere), 0u) << "cvn wrote through the linked .cvn";
  EXPECT_EQ(read_file(root() / "app.py"), "def load_user(uid):\n    return uid\n");
}

TEST_F(PlantedRepository, LinksInsideTheStateFolderLeadNoCopyOutside) {
  const fs::path outside = home() / "outside";
  dir.write("home/outside/notes.txt", "private notes\n");
  fs::create_directories(root() / ".cvn");
  // Here .cvn is real and the links sit one level down: one to a folder, one to a file.
  fs::create_directory_symlink(outside, root() / ".cvn" / "snapshots");
  fs::create_symlink(outside / "notes.txt", root() / ".cvn" / "structure.json");
  {
    mcp_testing::McpChild server(root(), env(), {}, {.quiet_review = false});
    open_session(server);
    EXPECT_NE(call_tool(server, 2, "code_files", nlohmann::json::object()).find("app.py"), std::string::npos);
    const std::string batch = call_tool(
        server, 3, "code_apply_batch",
        {{"edits", {{{"file", "app.py"}, {"line", 2}, {"old", "return uid"}, {"new", "return uid + 1"}}}}});
    EXPECT_NE(batch.find("snapshot failed (no edits applied)"), std::string::npos) << batch;
    server.close_stdin();
    EXPECT_EQ(server.wait_exit(), 0);
  }
  // The one entry is notes.txt itself. A snapshot written through the link would raise the count,
  // while the content check below catches an overwrite that the count would miss.
  EXPECT_EQ(entries_below(outside), 1u);
  EXPECT_EQ(read_file(outside / "notes.txt"), "private notes\n");
  EXPECT_EQ(read_file(root() / "app.py"), "def load_user(uid):\n    return uid\n");
  // The linked cache was neither read nor copied aside into the project.
  for (const auto& entry : fs::directory_iterator(root() / ".cvn"))
    EXPECT_FALSE(entry.path().filename().string().starts_with("structure.json.bad")) << entry.path();
}

}  // namespace
