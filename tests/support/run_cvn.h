// Runs the built cvn binary as a child process, the way a user would.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/process.h"

namespace testing_support {

struct CvnRun {
  std::vector<std::string> args;
  std::optional<std::filesystem::path> cwd;
  std::map<std::string, std::string> env;
  std::vector<std::string> unset_env;
  std::optional<std::string> stdin_data;
};

// Fails the calling test when the binary cannot be started.
base::ProcessOutput run_cvn(const CvnRun& run);
base::ProcessOutput run_cvn_args(std::vector<std::string> args);

std::string cvn_binary();

}  // namespace testing_support
