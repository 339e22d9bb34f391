// A project folder for the source tool tests: files under a temp root, a
// git runner with fixed authors and dates and no user configuration, and
// serving a batch of tool calls through the built `cvn mcp` (which indexes
// the working tree on start), with every per-user folder inside the temp
// folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace source_testing {

using ToolCall = std::pair<std::string, nlohmann::json>;

class SourceProject {
 public:
  SourceProject();

  const std::filesystem::path& dir() const { return dir_.path(); }
  const std::filesystem::path& root() const { return root_; }
  // Writes a file under `base` (the root when empty), creating folders.
  void write(const std::string& relative, const std::string& content) const;
  void remove(const std::string& relative) const;

  // git in `cwd` (the root when empty) with the fixed identity; a failed
  // run fails the test. Gives standard output.
  std::string git(const std::vector<std::string>& args, const std::filesystem::path& cwd = {}) const;
  // init, add everything, commit with the message.
  void commit_all(const std::string& message, const std::filesystem::path& cwd = {}) const;

  // The answer text of each call, in call order: the success text, or
  // "ERROR: " and the error message. `env` is applied last (PATH, ...).
  std::vector<std::string> serve(const std::vector<ToolCall>& calls,
                                 const std::map<std::string, std::string>& env = {},
                                 const std::filesystem::path& served_root = {}) const;
  std::string serve_one(const std::string& tool, const nlohmann::json& arguments,
                        const std::map<std::string, std::string>& env = {}) const {
    return serve({{tool, arguments}}, env).at(0);
  }

  // A folder holding links to only the named programs, for PATH.
  std::filesystem::path bin_with(const std::vector<std::string>& programs) const;

  std::map<std::string, std::string> git_env() const;

 private:
  testing_support::TempDir dir_;
  std::filesystem::path root_;
};

}  // namespace source_testing
