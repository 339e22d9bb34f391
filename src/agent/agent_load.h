// The scheduler's count of tasks each agent holds. The heartbeat sweep
// gives a unit back when it takes a task away from its agent; a count
// never goes below zero and an unknown agent is left alone.
//
// Thread-safe: every operation takes the table's lock for its update only.
#pragma once

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace agent {

class AgentLoad {
 public:
  explicit AgentLoad(std::uint32_t max_per_agent = 5) : max_per_agent_(max_per_agent) {}

  // One unit less for the agent, not below 0; no entry is added or removed.
  void release(const std::string& agent_id);

  void set(const std::string& agent_id, std::uint32_t count);
  std::optional<std::uint32_t> count(const std::string& agent_id) const;
  std::uint32_t max_per_agent() const { return max_per_agent_; }

 private:
  mutable std::shared_mutex lock_;
  std::unordered_map<std::string, std::uint32_t> counts_;
  std::uint32_t max_per_agent_;
};

}  // namespace agent
