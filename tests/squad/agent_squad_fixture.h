// A squad for the tests: a real git repository with linked agent worktrees
// listed in its roster, in a temp folder with its own HOME.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "plan/git_repo.h"

namespace squad_testing {

// Gives tests a squad on disk: a git repository, one linked worktree and branch per agent window,
// and the roster file that lists them. The JSON helpers read and write the files kept beside it,
// and the clock helper gives whole seconds since the epoch for time entries.
inline std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

inline void write_json(const std::filesystem::path& path, const nlohmann::json& value) {
  ASSERT_TRUE(base::write_file_atomically(path, value.dump(2)));
}

inline nlohmann::json read_json(const std::filesystem::path& path) {
  auto text = base::read_file(path);
  // A missing file gives null, while broken JSON gives a discarded value instead of an exception.
  if (!text) return nullptr;
  return nlohmann::json::parse(*text, nullptr, false);
}

struct Squad {
  plan_testing::GitRepo repo;
  std::vector<std::string> windows;

  explicit Squad(std::vector<std::string> agent_windows = {"a"}) : windows(std::move(agent_windows)) {
    nlohmann::json agents = nlohmann::json::array();
    for (const auto& window : windows) {
      auto tree = worktree(window);
      // The command creates the branch, so window names must differ: git refuses a branch that
      // already exists.
      repo.git({"worktree", "add", "-q", "-b", "agent/" + window, tree.string()});
      agents.push_back({{"title", window},  // its slug is the window
                        {"window", window},
                        {"branch", "agent/" + window},
                        {"worktree", tree.string()},
                        {"status", "todo"}});
    }
    // With no windows git has created nothing here, so the folder is made before the roster is
    // written.
    std::filesystem::create_directories(conductor());
    write_json(conductor() / "swarm.json", {{"feature", "f"}, {"agents", agents}});
  }

  const std::filesystem::path& root() const { return repo.root(); }
  std::filesystem::path conductor() const { return repo.root() / ".conductor"; }
  std::filesystem::path worktree(const std::string& window) const {
    return repo.root() / ".conductor" / "worktrees" / window;
  }
};

}  // namespace squad_testing
