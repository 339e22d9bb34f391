// The real entries of the dashboard's squad table; see squad_ops.h.
#include "squad_ui/squad_ops.h"

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/json_text.h"
#include "conductor/contract_lister.h"
#include "conductor/escalation_file.h"
#include "conductor/premerge_gate.h"
#include "conductor/squad_files.h"
#include "squad/agent_runs.h"
#include "squad/headless_turn.h"
#include "squad/multiplexer.h"
#include "squad/roster.h"
#include "squad/supervision_mode.h"
#include "workspace/current_exe_path.h"
#include "workspace/update_check.h"

namespace squad_tui {
namespace {

// The squad's loader moves a roster that does not parse aside and answers
// with an empty squad; the dashboard only reads, so it looks first and
// keeps its last good list while the file is broken.
base::Result<squad::Swarm> load_roster(const std::filesystem::path& root) {
  auto path = squad::conductor_path(root, "swarm.json", base::StateAccess::Read);
  if (!path) return base::fail(path.error());
  std::error_code ec;
  if (std::filesystem::exists(*path, ec)) {
    auto text = squad::read_conductor_file(root, "swarm.json");
    if (!text) return base::fail("cannot read {}", path->string());
    if (base::parse_json_or_discarded(*text).is_discarded())
      return base::fail("{} does not parse", path->string());
  }
  return squad::load_swarm(root);
}

}  // namespace

std::filesystem::path run_log_path(const std::filesystem::path& root, std::string_view window) {
  return squad::conductor_path(root, squad::agent_rel(window, ".log"), base::StateAccess::Read)
      .value_or(std::filesystem::path());
}

SquadOps real_squad_ops() {
  SquadOps ops;
  ops.load_swarm = load_roster;
  ops.open_escalations = [](const std::filesystem::path& root) { return squad::load_escalations(root); };
  ops.default_is_master = squad::default_is_master;
  ops.read_run_mode = squad::read_run_mode;
  ops.write_run_mode = squad::write_run_mode;
  // A turn that ended unseen must not show as working for ever.
  ops.read_agent_status = squad::settled_agent_status;
  ops.session_windows = [](std::string_view session) -> SessionWindows {
    if (session.empty()) return {};
    // zellij lists no window per agent: it only says whether it runs.
    if (squad::mux_is_zellij()) return {.live = squad::session_alive(session, true)};
    if (!squad::session_alive(session, false)) return {};
    // A session without windows tells nothing of its agents; one whose
    // every pane died says they are all gone.
    if (squad::list_windows(session).empty()) return {.live = true};
    return {.live = true, .open = squad::live_windows(session)};
  };
  ops.run_agent_headless = [](const std::filesystem::path& root, std::string_view window,
                              std::optional<std::string> message) {
    return squad::run_agent_headless(root, window, message.value_or(""));
  };
  ops.stop_agent = squad::stop_agent;
  ops.remove_agent = squad::remove_agent;
  ops.own_program = hooks::resolved_exe_path;
  ops.cached_newer_version = update_check::cached_newer_version;
  ops.spawn_update_check = update_check::spawn_update_check;
  ops.semantic_conflicts = [](const std::filesystem::path& root, const std::string& base, const std::string& head) {
    return conductor::semantic_conflicts(root, base, head, conductor::default_contract_lister());
  };
  return ops;
}

SquadOps& squad_ops() {
  static SquadOps ops = real_squad_ops();
  return ops;
}

}  // namespace squad_tui
