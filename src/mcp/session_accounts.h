// What each client session of a server has been answered: its token and
// call counts, its call log and whether its automatic checkpoint ran. A
// daemon serves several agents over one server state; the counts stand
// for one agent's context, so a sum over every agent told a newly started
// one that its context was full and to /clear it, and summarised the other
// agents' calls in its checkpoint.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "mcp/tool_call_log.h"

namespace mcp {

struct SessionAccount {
  // Names the session's own files (its checkpoint) among those of every
  // session of every server of the project; empty until its first call.
  std::string id;
  std::uint64_t tokens = 0;
  std::uint64_t calls = 0;
  ToolCallLog tool_calls;
  bool auto_save_done = false;
};

class SessionAccounts {
 public:
  // A daemon sees a new connection for every agent start; the accounts of
  // the most recently served ones are kept.
  static constexpr std::size_t kKeptAccounts = 64;

  struct Counts {
    std::uint64_t tokens = 0;
    std::uint64_t calls = 0;
  };
  // Adds one answered call to the connection's account; its counts as they
  // now stand.
  Counts record(std::uint64_t connection, ToolCallRecord call);
  // A copy of the connection's account (empty when it has made no call).
  SessionAccount account(std::uint64_t connection) const;
  // True for the one caller that marks the connection's automatic
  // checkpoint done.
  bool claim_auto_save(std::uint64_t connection);
  // Sets a connection's counts as they would stand after earlier calls.
  void set_counts(std::uint64_t connection, std::uint64_t tokens, std::uint64_t calls);

 private:
  struct Kept {
    SessionAccount account;
    std::uint64_t last_use = 0;
  };
  Kept& touch(std::uint64_t connection);

  mutable std::mutex mutex_;
  std::map<std::uint64_t, Kept> accounts_;
  std::uint64_t uses_ = 0;
};

}  // namespace mcp
