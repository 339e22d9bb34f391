/*
 * Keeps the per-agent counts in one map, with an exclusive lock for changes and a shared lock for
 * reads, so readers do not block each other.
 */
#include "agent/agent_load.h"

#include <mutex>

namespace agent {

void AgentLoad::release(const std::string& agent_id) {
  std::unique_lock lock(lock_);
  auto found = counts_.find(agent_id);
  // At 0 the unsigned count would wrap to 4294967295, so it is left as it is.
  if (found != counts_.end() && found->second > 0) --found->second;
}

void AgentLoad::set(const std::string& agent_id, std::uint32_t count) {
  std::unique_lock lock(lock_);
  counts_[agent_id] = count;
}

std::optional<std::uint32_t> AgentLoad::count(const std::string& agent_id) const {
  std::shared_lock lock(lock_);
  auto found = counts_.find(agent_id);
  if (found == counts_.end()) return std::nullopt;
  return found->second;
}

}  // namespace agent
