// A dashboard state over a temp squad folder whose squad routines are
// fakes: a roster the test sets, status texts, and headless runs that are
// only recorded (or refused).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "squad_ui/squad_app.h"
#include "squad_ui/squad_ops.h"
#include "support/temp_dir.h"

namespace squad_ui_testing {

// Stands in for squad files, tmux and agent processes, so dashboard tests run on plain in-memory
// data. The fixture's constructor installs lambdas that read and write the fields here through the
// captured fixture pointer. A test edits those fields, calls start() or refreshes the app again,
// then checks the app's state or what the fakes recorded. Because the lambdas hold that pointer,
// the fixture must stay at one address while they are installed.
struct FakeSquad {
  squad::Swarm swarm{"conductor-proj", {}};
  bool roster_broken = false;
  std::map<std::string, std::string> statuses;
  std::set<std::string> refusing;  // windows whose runs fail
  std::vector<std::pair<std::string, std::string>> runs;  // (window, message)
  std::vector<std::string> stopped;
  std::set<std::string> idle;  // agents with no running turn to stop
  std::optional<std::vector<std::string>> windows;  // the live session's, when it is up
  std::string run_mode;

  // The window name fills the last two fields, and an empty branch is derived from it: add("a")
  // gives branch "squad/a" and an empty worktree. Duplicates are not rejected.
  void add(const std::string& window, const std::string& branch = "", const std::string& worktree = "") {
    swarm.agents.push_back({branch.empty() ? "squad/" + window : branch, worktree, window, window});
  }
};

class AppFixture {
 public:
  AppFixture() {
    auto& ops = squad_tui::squad_ops();
    ops.load_swarm = [this](const std::filesystem::path&) -> base::Result<squad::Swarm> {
      if (fake.roster_broken) return base::fail("roster does not parse");
      return fake.swarm;
    };
    ops.open_escalations = [this](const std::filesystem::path&) { return escalations; };
    ops.default_is_master = [](const std::filesystem::path&) { return false; };
    ops.read_run_mode = [this](const std::filesystem::path&) { return fake.run_mode; };
    ops.write_run_mode = [this](const std::filesystem::path&, std::string_view mode) {
      fake.run_mode = mode;
      return base::Status();
    };
    // An unset list means no live session; a set but empty one means a live session with no
    // windows open.
    ops.session_windows = [this](std::string_view) {
      return squad_tui::SessionWindows{.live = fake.windows.has_value(), .open = fake.windows};
    };
    ops.read_agent_status = [this](const std::filesystem::path&, std::string_view window) {
      auto found = fake.statuses.find(std::string(window));
      return found == fake.statuses.end() ? std::string() : found->second;
    };
    // Refusal is checked before recording, so a refused run leaves no entry in runs. A run without
    // a message is recorded as "<task>", which keeps it distinct from an empty message.
    ops.run_agent_headless = [this](const std::filesystem::path&, std::string_view window,
                                    std::optional<std::string> message) -> base::Status {
      if (fake.refusing.contains(std::string(window))) return base::fail("budget exhausted");
      fake.runs.emplace_back(std::string(window), message.value_or("<task>"));
      return {};
    };
    ops.stop_agent = [this](const std::filesystem::path&, std::string_view window) {
      if (fake.idle.contains(std::string(window))) return false;
      fake.stopped.emplace_back(window);
      return true;
    };
    ops.own_program = []() -> std::optional<std::filesystem::path> { return std::filesystem::path(CVN_BINARY); };
    ops.cached_newer_version = []() -> std::optional<std::string> { return std::nullopt; };
    ops.spawn_update_check = [] {};
    // The root is a subfolder so that tests can put siblings such as a home folder under base(),
    // outside the project.
    root_ = temp_.path() / "proj";
    std::filesystem::create_directories(root_);
  }

  // The state as the dashboard starts it: created, then refreshed once.
  squad_tui::SquadApp& start() {
    // Assigns into the member, so a second call resets the state behind references returned
    // earlier.
    app = squad_tui::SquadApp::create(root_);
    app.refresh();
    return app;
  }

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& base() const { return temp_.path(); }

  FakeSquad fake;
  std::vector<squad::Escalation> escalations;
  squad_tui::SquadApp app;

 private:
  // As a member it is constructed before the constructor body replaces the routines, and destroyed
  // before the app and fake declared above it.
  squad_tui::ScopedSquadOps restore_;
  testing_support::TempDir temp_;
  std::filesystem::path root_;
};

inline squad_tui::KeyPress ch(char32_t c, bool ctrl = false) {
  return squad_tui::KeyPress{terminal::Key::Char, c, ctrl};
}
inline squad_tui::KeyPress key(terminal::Key k) { return squad_tui::KeyPress{k, 0, false}; }

}  // namespace squad_ui_testing
