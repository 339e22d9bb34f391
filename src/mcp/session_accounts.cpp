// Per-session accounting; see session_accounts.h.
#include "mcp/session_accounts.h"

#include <algorithm>
#include <random>
#include <utility>

#include <fmt/format.h>

namespace mcp {
namespace {

// Connection numbers start at 1 in every server process, so the id is
// random: two agents' servers must never name the same file.
std::string new_session_id() {
  std::random_device device;
  std::uniform_int_distribution<std::uint64_t> draw;
  return fmt::format("{:016x}", draw(device));
}

}  // namespace

SessionAccounts::Kept& SessionAccounts::touch(std::uint64_t connection) {
  Kept& kept = accounts_[connection];
  kept.last_use = ++uses_;
  if (kept.account.id.empty()) kept.account.id = new_session_id();
  if (accounts_.size() > kKeptAccounts) {
    // Evict the session served longest ago, never the one just touched.
    auto oldest = std::min_element(accounts_.begin(), accounts_.end(),
                                   [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; });
    accounts_.erase(oldest);
  }
  return accounts_.at(connection);
}

SessionAccounts::Counts SessionAccounts::record(std::uint64_t connection, ToolCallRecord call) {
  std::lock_guard lock(mutex_);
  SessionAccount& account = touch(connection).account;
  account.tokens += call.tokens;
  account.calls += 1;
  account.tool_calls.add(std::move(call));
  return {account.tokens, account.calls};
}

SessionAccount SessionAccounts::account(std::uint64_t connection) const {
  std::lock_guard lock(mutex_);
  auto found = accounts_.find(connection);
  return found == accounts_.end() ? SessionAccount{} : found->second.account;
}

bool SessionAccounts::claim_auto_save(std::uint64_t connection) {
  std::lock_guard lock(mutex_);
  SessionAccount& account = touch(connection).account;
  return !std::exchange(account.auto_save_done, true);
}

void SessionAccounts::set_counts(std::uint64_t connection, std::uint64_t tokens, std::uint64_t calls) {
  std::lock_guard lock(mutex_);
  SessionAccount& account = touch(connection).account;
  account.tokens = tokens;
  account.calls = calls;
}

}  // namespace mcp
