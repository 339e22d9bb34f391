// Support of the workflow tool tests; see served_repository.h.
#include "tools/workflow/served_repository.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/process.h"

namespace workflow_testing {

namespace fs = std::filesystem;
using nlohmann::json;

// Sets up real git repositories and talks to a `cvn mcp` child by JSON-RPC, one message per line.
// The environment is layered: these base values first, then the runtime folder, then the caller's
// entries, with later ones winning. There is no reader thread; lines are read only while `answer`
// or `take_notes_until` runs, and both add the notes they meet to the shared `notes_`. Each drops
// the answers it is not waiting for, so collect pending answers in the order they arrive, and
// before waiting for notes.
std::map<std::string, std::string> base_env(const fs::path& home) {
  return {{"HOME", home.string()},
          {"GIT_AUTHOR_NAME", "Tester"},
          {"GIT_AUTHOR_EMAIL", "tester@example.invalid"},
          {"GIT_COMMITTER_NAME", "Tester"},
          {"GIT_COMMITTER_EMAIL", "tester@example.invalid"},
          {"GIT_CONFIG_NOSYSTEM", "1"},
          {"GIT_CONFIG_GLOBAL", "/dev/null"},
          {"GIT_TERMINAL_PROMPT", "0"},
          {"CV_DISABLE_LLM_CLASSIFY", "1"},
          {"OLLAMA_URL", "http://127.0.0.1:9"}};
}

// Failures are recorded with EXPECT because gtest's ASSERT macros cannot be used in a function
// that returns a value. A failed start returns an empty string, while a non-zero exit still
// returns whatever was printed.
std::string git(const fs::path& folder, const std::vector<std::string>& args) {
  base::ProcessRequest request;
  request.argv = {"git", "-C", folder.string()};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.set_env = base_env("/nonexistent-home");
  // `base_env` needs some home, so a placeholder goes in and is taken out again; only the other
  // variables are set here.
  request.set_env.erase("HOME");
  request.timeout = std::chrono::seconds(30);
  auto out = base::run_process(request);
  EXPECT_TRUE(out.has_value());
  if (!out) return "";
  EXPECT_EQ(out->exit_code, 0) << "git " << args.front() << ": " << out->stderr_text;
  return out->stdout_text;
}

// Creates missing parent folders and replaces any earlier content.
void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_script(const fs::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

// `files` must not be empty: with nothing staged `git commit` exits non-zero, which `git` records
// as a test failure. The branch is named explicitly so that it does not depend on git's default.
void make_repository(const fs::path& folder, const std::map<std::string, std::string>& files) {
  fs::create_directories(folder);
  git(folder, {"init", "-q", "-b", "main"});
  // As `cvn init` does for a user's project: the served project's state
  // folder stays out of git, else a commit made while a server is writing
  // its caches meets a temporary file that is gone by the time git reads it.
  write_file(folder / ".git" / "info" / "exclude", ".cvn/\n");
  for (const auto& [path, content] : files) write_file(folder / path, content);
  git(folder, {"add", "-A"});
  git(folder, {"commit", "-q", "-m", "start"});
}

// Returns only once the `initialize` handshake is done, so a tool call can follow at once. The
// handshake uses id 1 and tool calls count up from 10, so their ids never meet.
Server::Server(const fs::path& root, const fs::path& home, std::map<std::string, std::string> env,
               std::vector<std::string> unset) {
  auto all = base_env(home);
  // Runtime files (sockets, pid files) of the server stay beside its HOME.
  fs::create_directories(home.parent_path() / "run");
  all["XDG_RUNTIME_DIR"] = (home.parent_path() / "run").string();
  // Applied last, so a test can override any base value, even HOME.
  for (auto& [key, value] : env) all[key] = value;
  child_ = std::make_unique<mcp_testing::McpChild>(root, all, std::vector<std::string>{},
                                                   mcp_testing::McpChildOptions{.unset_env = std::move(unset)});
  child_->send(json{{"jsonrpc", "2.0"},
                    {"id", 1},
                    {"method", "initialize"},
                    {"params",
                     {{"protocolVersion", "2024-11-05"},
                      {"capabilities", json::object()},
                      {"clientInfo", {{"name", "agent"}, {"version", "1"}}}}}}
                   .dump());
  (void)answer(1);
  // A notification has no id and gets no answer, so nothing is awaited.
  child_->send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
}

// Closing its input tells the child to finish; the wait keeps it from outliving this object.
Server::~Server() {
  child_->close_stdin();
  (void)child_->wait_exit();
}

int Server::send_call(const std::string& tool, const json& arguments) {
  const int id = next_id_++;
  child_->send(json{{"jsonrpc", "2.0"},
                    {"id", id},
                    {"method", "tools/call"},
                    {"params", {{"name", tool}, {"arguments", arguments}}}}
                   .dump());
  return id;
}

// `ok` is false for a JSON-RPC error or when no answer came; any `result` counts as ok, whatever
// its text says.
Answer Server::answer(int id, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    // Each read gets only the time left until the deadline, so a stream of notes cannot stretch
    // the timeout.
    auto line = child_->receive(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
    if (!line) break;
    // Parsing without exceptions turns a malformed line into a value that is not an object, which
    // the next check skips.
    auto value = json::parse(*line, nullptr, false);
    if (!value.is_object()) continue;
    if (value.value("method", "") == "notifications/message") {
      const auto& data = value["params"]["data"];
      notes_.push_back(data.is_string() ? data.get<std::string>() : data.dump());
      continue;
    }
    if (!value.contains("id") || value["id"] != id) continue;
    if (value.contains("error")) return {false, value["error"]["message"].get<std::string>()};
    // A result without text content at that path is returned whole, as JSON.
    const json text = value["result"].value("/content/0/text"_json_pointer, json());
    return {true, text.is_string() ? text.get<std::string>() : value["result"].dump()};
  }
  // The child's stderr is added to the failure, since a server that died early also ends up here.
  ADD_FAILURE() << "no answer to " << id << "\n" << child_->stderr_text();
  return {false, "<no answer>"};
}

Answer Server::call(const std::string& tool, const json& arguments, std::chrono::milliseconds timeout) {
  return answer(send_call(tool, arguments), timeout);
}

std::vector<std::string> Server::take_notes() { return std::exchange(notes_, {}); }

// `complete` is tried before the first read, so notes already held can satisfy it without waiting.
// When the bound passes, the notes gathered so far are returned and no failure is recorded; the
// caller has to check them.
std::vector<std::string> Server::take_notes_until(const std::function<bool(const std::vector<std::string>&)>& complete,
                                                  std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!complete(notes_) && std::chrono::steady_clock::now() < end) {
    auto line = child_->receive(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
    if (!line) break;
    auto value = json::parse(*line, nullptr, false);
    if (!value.is_object() || value.value("method", "") != "notifications/message") continue;
    const auto& data = value["params"]["data"];
    notes_.push_back(data.is_string() ? data.get<std::string>() : data.dump());
  }
  return take_notes();
}

}  // namespace workflow_testing
