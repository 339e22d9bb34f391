// The npm clients the suite checks the MCP server with (ajv, the MCP
// TypeScript SDK), installed by scripts/setup into third_party/npm from the
// committed lock file, and running node on one of the suite's own scripts.
#pragma once

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/process.h"

namespace testing_support {

// third_party/npm of this checkout (the scripts resolve packages from there).
inline std::filesystem::path npm_folder() {
  return std::filesystem::path(CVN_SOURCE_DIR) / "third_party" / "npm";
}

// Why a test cannot run, when one of the packages is not installed.
inline std::optional<std::string> missing_npm_packages(std::initializer_list<std::string_view> packages) {
  for (std::string_view package : packages) {
    if (!std::filesystem::exists(npm_folder() / "node_modules" / package / "package.json"))
      return "npm package " + std::string(package) + " is not installed in " + npm_folder().string() +
             "/node_modules; run scripts/setup --no-build";
  }
  return std::nullopt;
}

// `node <script> <args...>`; fails only when node cannot be started.
inline base::Result<base::ProcessOutput> run_node(const std::filesystem::path& script,
                                                  const std::vector<std::string>& args,
                                                  std::map<std::string, std::string> env = {}) {
  base::ProcessRequest request;
  request.argv = {"node", script.string()};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.set_env = std::move(env);
  request.timeout = std::chrono::seconds(90);
  return base::run_process(request);
}

}  // namespace testing_support
