// The roster of a swarm launch, kept current while the launch runs. Each
// member is written before git makes its worktree and again once its agent
// window is open, so a launch cut short (Ctrl-C while a slow checkout hook
// runs, a closed terminal) leaves every worktree, branch and agent it made
// in `.conductor/swarm.json`, where `squad ls`, `kill` and `clean` find
// them. Every write holds the `.conductor` lock and replaces the file
// through a temp sibling and a rename.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace conductor {

class LaunchRoster {
 public:
  // Reads the roster as it stands before the launch.
  LaunchRoster(std::filesystem::path root, std::string backend, std::string feature);

  // Writes the roster: the members listed before the launch whose worktrees
  // are still there and whose branch this launch did not make again, members
  // others added meanwhile, then `made` and the one `pending` (about to be
  // made), if any.
  base::Status record(const nlohmann::json& made, const nlohmann::json* pending);
  // A pending member git did not make: never listed again, unless it was
  // already a member before the launch.
  void drop(const nlohmann::json& member);
  // Puts the roster back as it was before the launch (no file if there was
  // none): for a launch that made nothing.
  base::Status restore();
  // Whether a roster file stood there when the launch began.
  bool had_roster() const { return before_text_.has_value(); }

 private:
  std::filesystem::path root_;
  std::string backend_;
  std::string feature_;
  std::optional<std::string> before_text_;
  nlohmann::json before_ = nlohmann::json::array();
  nlohmann::json dropped_ = nlohmann::json::array();
};

}  // namespace conductor
