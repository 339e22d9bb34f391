/*
 * Creates the shared deliberation engine for a server state and hands it back by type from the
 * state's slot.
 */
#include "dispatch/deliberation_serving.h"

namespace dispatch {

void add_deliberation_engine(mcp::McpServerState& state, agent::SweepSettings sweep) {
  auto engine = std::make_shared<agent::SharedDeliberationEngine>();
  // The sweep is started before the state holds the engine.
  engine->start_sweep(sweep);
  state.deliberation.hold(std::move(engine));
}

std::shared_ptr<agent::SharedDeliberationEngine> deliberation_engine(const mcp::McpServerState& state) {
  return state.deliberation.get<agent::SharedDeliberationEngine>();
}

}  // namespace dispatch
