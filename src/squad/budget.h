// The squad's spend ceiling and hourly run rate: the budget the user writes
// in `<root>/.conductor/budget.json`, and the two ledgers the headless turns
// keep beside it (`spend.json`, `runrate.json`).
//
// Every check reads the files afresh, so a raised limit counts at the next
// tool call or turn; a missing or malformed file is "no limit" and never an
// error. Ledger updates are read-modify-writes under the `.conductor` lock,
// written through a temporary sibling, so concurrent turns lose no cost and
// a reader never sees half a ledger.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace squad {

std::filesystem::path budget_path(const std::filesystem::path& root);
std::filesystem::path spend_path(const std::filesystem::path& root);
std::filesystem::path runrate_path(const std::filesystem::path& root);

// `limit_usd` of the budget; 0 (no ceiling) when absent or not a number.
double budget_limit(const std::filesystem::path& root);
// `total_usd` of the spend ledger; 0 when absent or not a number.
double spend_total(const std::filesystem::path& root);
// `max_per_hour` when it is an integer from 1 up; nothing otherwise.
std::optional<std::int64_t> max_per_hour(const std::filesystem::path& root);
// The run-rate ledger's integer times less than 3600 seconds before now (a
// time in the future counts).
std::int64_t runs_last_hour(const std::filesystem::path& root);

// Adds a positive cost to the spend ledger (a cost of 0 or less, or one that
// is not a number, changes nothing). Failures are ignored.
void add_spend(const std::filesystem::path& root, double cost_usd);
// Appends now to the run-rate ledger and drops entries older than the hour
// and those that are not integers. Failures are ignored.
void record_run_start(const std::filesystem::path& root);

// The gate's answer for a squad root: the refusal text once the spend
// reaches the limit or the runs of the last hour reach `max_per_hour`.
std::optional<std::string> squad_budget_refusal(const std::filesystem::path& root);

// The gate for an MCP server's project folder: nothing when the folder is
// not a squad agent's worktree, else the squad's refusal, if any.
std::optional<std::string> check_squad_budget(const std::filesystem::path& directory);

// Why a headless turn may not start: the status word for the agent's status
// file and the error returned to the caller.
struct TurnRefusal {
  std::string status;  // "failed:budget" or "failed:ratelimit"
  std::string error;
};
std::optional<TurnRefusal> headless_turn_refusal(const std::filesystem::path& root);

}  // namespace squad
