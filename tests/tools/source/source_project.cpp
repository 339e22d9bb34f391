// The source tool test project; see source_project.h.
#include "tools/source/source_project.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/process.h"
#include "support/pipe_peer.h"

namespace source_testing {

namespace fs = std::filesystem;

// Runs a throwaway project against the real git program and a real MCP child process. Tests place
// files with write, may record history with commit_all, and then hand a batch of calls to serve,
// which starts a server for that batch alone and waits for it to exit. git and serve both start
// from git_env, so history made by a test and git runs made by the server see the same identity
// and settings. The project sits in proj, with the home, cache and program folders beside it, so
// that none of them is part of the served tree.
SourceProject::SourceProject() : root_(dir_.path() / "proj") {
  // root_ is built from dir_, which works because the class declares dir_ first.
  fs::create_directories(root_);
  fs::create_directories(dir_.path() / "home");
}

void SourceProject::write(const std::string& relative, const std::string& content) const {
  const fs::path path = root_ / relative;
  fs::create_directories(path.parent_path());
  // Binary mode keeps line ends as given. The unnamed stream closes at the end of the statement,
  // so the content is written out before a test goes on to run git or the server.
  std::ofstream(path, std::ios::binary) << content;
}

void SourceProject::remove(const std::string& relative) const { fs::remove(root_ / relative); }

std::map<std::string, std::string> SourceProject::git_env() const {
  // With author, committer and both dates fixed, the same content, message and parents give the
  // same commit hash on each run. Commits of one test therefore share one date and cannot be told
  // apart by it.
  return {{"HOME", (dir_.path() / "home").string()},
          {"XDG_CONFIG_HOME", (dir_.path() / "config").string()},
          {"GIT_CONFIG_NOSYSTEM", "1"},
          {"GIT_AUTHOR_NAME", "Ada Lovelace"},
          {"GIT_AUTHOR_EMAIL", "ada@example.com"},
          {"GIT_COMMITTER_NAME", "Ada Lovelace"},
          {"GIT_COMMITTER_EMAIL", "ada@example.com"},
          {"GIT_AUTHOR_DATE", "2020-01-01T12:00:00Z"},
          {"GIT_COMMITTER_DATE", "2020-01-01T12:00:00Z"}};
}

// `args` needs at least one word, since the failure message reads args.front().
std::string SourceProject::git(const std::vector<std::string>& args, const fs::path& cwd) const {
  base::ProcessRequest request;
  request.argv = {"git"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = cwd.empty() ? root_ : cwd;
  request.set_env = git_env();
  auto ran = base::run_process(request);
  // The failure is recorded without stopping the test: a git that ran and failed still gives its
  // standard output, and one that never started gives an empty string.
  EXPECT_TRUE(ran && ran->success()) << "git " << args.front() << ": " << (ran ? ran->stderr_text : "not started");
  return ran ? ran->stdout_text : std::string();
}

void SourceProject::commit_all(const std::string& message, const fs::path& cwd) const {
  const fs::path where = cwd.empty() ? root_ : cwd;
  // Only the first commit in a folder creates the repository; later calls add to its history. The
  // branch name is given so that it does not depend on git's own default.
  if (!fs::exists(where / ".git")) git({"init", "-q", "-b", "main"}, where);
  // -A stages deletions too, so remove() followed by commit_all() records the file as deleted.
  // With nothing changed, the commit below exits non-zero and fails the test.
  git({"add", "-A"}, where);
  git({"commit", "-q", "-m", message}, where);
}

fs::path SourceProject::bin_with(const std::vector<std::string>& programs) const {
  const fs::path bin = dir_.path() / ("bin-" + std::to_string(programs.size()) + (programs.empty() ? "" : programs[0]));
  fs::create_directories(bin);
  // The first folder holding the program wins. A program found in none of them gets no link, so it
  // is simply absent from the PATH.
  for (const std::string& program : programs)
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"})
      if (fs::exists(fs::path(folder) / program)) {
        std::error_code ignored;
        // A second call with the same list finds the links already there; the error code keeps
        // that from throwing.
        fs::create_symlink(fs::path(folder) / program, bin / program, ignored);
        break;
      }
  return bin;
}

std::vector<std::string> SourceProject::serve(const std::vector<ToolCall>& calls,
                                              const std::map<std::string, std::string>& env,
                                              const fs::path& served_root) const {
  std::map<std::string, std::string> child_env = git_env();
  // insert leaves existing keys alone, while the caller's `env` below overwrites. The cache lies
  // in the temp folder, so a second serve on the same project starts from what the first one
  // stored.
  child_env.insert({{"CVN_CACHE_ROOT", (dir_.path() / "cache").string()},
                    {"XDG_CACHE_HOME", (dir_.path() / "xdg-cache").string()},
                    {"XDG_DATA_HOME", (dir_.path() / "data").string()}});
  for (const auto& [key, value] : env) child_env[key] = value;
  mcp_testing::McpChild child(served_root.empty() ? root_ : served_root, child_env, {},
                              {.stderr_path = dir_.path() / "mcp.stderr"});
  // One call at a time, each answered before the next is sent: the server
  // runs requests concurrently, and later calls read what earlier ones
  // wrote.
  auto answer_of = [&](int id) -> nlohmann::json {
    // Lines that are not JSON, messages without an id and answers to other ids are skipped. The 60
    // seconds apply to each wait for a line, not to the whole search.
    while (auto line = child.receive(std::chrono::seconds(60))) {
      nlohmann::json answer = nlohmann::json::parse(*line, nullptr, false);
      if (!answer.is_discarded() && answer.contains("id") && answer["id"] == id) return answer;
    }
    ADD_FAILURE() << "no answer to request " << id << "; stderr: " << child.stderr_text();
    // The null value holds neither "error" nor "result", so a call without an answer ends up as
    // "<no answer>" in the texts.
    return nlohmann::json();
  };
  child.send(nlohmann::json{{"jsonrpc", "2.0"},
                            {"id", 1},
                            {"method", "initialize"},
                            {"params",
                             {{"protocolVersion", "2024-11-05"}, {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}}
                 .dump());
  answer_of(1);
  child.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  // A server restarted over a changed tree answers at once from its stored
  // graph, noting that the start-up index is still taking the changes in:
  // the calls below are asked once it has, so their texts are whole.
  int probe = 1000;
  // When the deadline passes the loop just ends, and the calls are made anyway.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    child.send(nlohmann::json{{"jsonrpc", "2.0"},
                              {"id", probe},
                              {"method", "tools/call"},
                              {"params", {{"name", "code_overview"}, {"arguments", nlohmann::json::object()}}}}
                   .dump());
    const std::string reply = answer_of(probe++).dump();
    if (reply.find("while no server ran") == std::string::npos && reply.find("[The start-up index") == std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::vector<std::string> texts;
  for (size_t i = 0; i < calls.size(); ++i) {
    // Id 1 went to initialize and the probes count up from 1000, so ids stay distinct for batches
    // of up to 998 calls.
    const int id = static_cast<int>(i) + 2;
    child.send(nlohmann::json{{"jsonrpc", "2.0"},
                              {"id", id},
                              {"method", "tools/call"},
                              {"params", {{"name", calls[i].first}, {"arguments", calls[i].second}}}}
                   .dump());
    const nlohmann::json answer = answer_of(id);
    if (answer.contains("error")) texts.push_back("ERROR: " + answer["error"]["message"].get<std::string>());
    else if (answer.contains("result")) texts.push_back(answer["result"]["content"][0]["text"].get<std::string>());
    else texts.emplace_back("<no answer>");
  }
  // End of input is the server's signal to finish; it must then exit with code 0 within 30
  // seconds.
  child.close_stdin();
  EXPECT_EQ(child.wait_exit(std::chrono::seconds(30)), 0) << child.stderr_text();
  return texts;
}

}  // namespace source_testing
