// A `cvn mcp` server for the workflow tool tests: a real git repository
// under a temp parent (plan worktrees go beside it), a HOME of its own, a
// fake `claude` through CLAUDE_BIN, and the notes the server sends kept
// apart from the answers.
#pragma once

#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace workflow_testing {

// A tool's answer: the text and whether it came as an error.
struct Answer {
  bool ok = false;
  std::string text;
};

// `git <args>` in `folder` with a fixed identity; its standard output.
std::string git(const std::filesystem::path& folder, const std::vector<std::string>& args);
// A repository with one commit of `files` (path → content).
void make_repository(const std::filesystem::path& folder, const std::map<std::string, std::string>& files);
void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);
// An executable script with a "#!/bin/sh" line.
void write_script(const std::filesystem::path& path, const std::string& body);

class Server {
 public:
  // Terminal multiplexer and squad-window variables of the test's own
  // session never reach the server.
  Server(const std::filesystem::path& root, const std::filesystem::path& home,
         std::map<std::string, std::string> env = {},
         std::vector<std::string> unset = {"TMUX", "ZELLIJ", "CVN_MUX", "CVN_SQUAD_WINDOW"});
  ~Server();

  Answer call(const std::string& tool, const nlohmann::json& arguments,
              std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Sends a call and leaves its answer to `answer`.
  int send_call(const std::string& tool, const nlohmann::json& arguments);
  Answer answer(int id, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // The `notifications/message` texts received so far, taken.
  std::vector<std::string> take_notes();
  // The server forwards notes from a thread of their own, so some may still
  // be on their way when a call's answer arrives: reads on until `complete`
  // holds for the notes taken so far (or the bound passes), then takes them.
  std::vector<std::string> take_notes_until(const std::function<bool(const std::vector<std::string>&)>& complete,
                                            std::chrono::milliseconds bound = std::chrono::seconds(15));
  mcp_testing::McpChild& child() { return *child_; }

 private:
  std::unique_ptr<mcp_testing::McpChild> child_;
  std::vector<std::string> notes_;
  int next_id_ = 10;
};

// The identity and isolation every server and git call of the tests gets.
std::map<std::string, std::string> base_env(const std::filesystem::path& home);

}  // namespace workflow_testing
