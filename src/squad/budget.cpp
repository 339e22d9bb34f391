/*
 * Keeps a squad's spend total and its hourly run times as JSON files, and turns them into refusals
 * once a limit in the budget file is reached. add_spend and record_run_start change the ledgers;
 * the gates only read. Tool calls come through check_squad_budget, which finds the squad's root
 * and asks squad_budget_refusal, while a headless turn asks headless_turn_refusal before it
 * starts. Nothing is cached between calls, so the files are the shared state. Writers hold the
 * folder lock from reading the old ledger to writing the new one.
 */
#include "squad/budget.h"

#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "conductor/squad_files.h"
#include "conductor/squad_routines.h"
#include "squad/roster.h"

namespace squad {
namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::string_view kBudgetFile = "budget.json";
constexpr std::string_view kSpendFile = "spend.json";
constexpr std::string_view kRunrateFile = "runrate.json";

// A clock set before 1970 reads as 0. Both that and the cutoff in within_hour rely on the result
// not being negative.
std::int64_t now_seconds() {
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

// A JSON number as a double, from its unsigned, signed or floating form.
std::optional<double> number_at(const std::optional<nlohmann::json>& value, const char* key) {
  if (!value || !value->is_object()) return std::nullopt;
  auto it = value->find(key);
  if (it == value->end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// A JSON integer that fits a signed 64-bit value (floats are not integers).
std::optional<std::int64_t> signed_integer(const nlohmann::json& value) {
  // The unsigned test has to come first, because the library's is_number_integer is also true for
  // unsigned values. A number such as 9223372036854775808 is rejected here, where a direct
  // conversion to a signed value would turn it negative.
  if (value.is_number_unsigned()) {
    auto raw = value.get<std::uint64_t>();
    if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(raw);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// now - then < 3600, written so that no stored time can overflow it (now
// is never negative); a time in the future is within the hour.
bool within_hour(std::int64_t now, std::int64_t then) { return then > now - kHour; }

// A missing or malformed ledger gives an empty list, and a bad element is skipped without losing
// the others: [100, "x", 2.5, 200] reads as 100 and 200.
std::vector<std::int64_t> ledger_runs(const std::filesystem::path& root) {
  std::vector<std::int64_t> runs;
  auto ledger = read_conductor_json(root, kRunrateFile);
  if (!ledger || !ledger->is_object()) return runs;
  auto it = ledger->find("runs");
  if (it == ledger->end() || !it->is_array()) return runs;
  for (const auto& element : *it) {
    if (auto time = signed_integer(element)) runs.push_back(*time);
  }
  return runs;
}

// Both callers hold the folder lock here. The write's result is dropped, so a failed ledger write
// does not stop the turn that reported it.
void write_ledger(const std::filesystem::path& root, std::string_view file, const nlohmann::json& value) {
  (void)write_conductor_file(root, file, value.dump());
}

std::string dollars(double amount) { return fmt::format("{:.2f}", amount); }

}  // namespace

std::filesystem::path budget_path(const std::filesystem::path& root) { return conductor_dir(root) / kBudgetFile; }
std::filesystem::path spend_path(const std::filesystem::path& root) { return conductor_dir(root) / kSpendFile; }
std::filesystem::path runrate_path(const std::filesystem::path& root) { return conductor_dir(root) / kRunrateFile; }

double budget_limit(const std::filesystem::path& root) {
  double limit = number_at(read_conductor_json(root, kBudgetFile), "limit_usd").value_or(0);
  return std::isnan(limit) ? 0 : limit;
}

double spend_total(const std::filesystem::path& root) {
  double total = number_at(read_conductor_json(root, kSpendFile), "total_usd").value_or(0);
  return std::isnan(total) ? 0 : total;
}

namespace {

// Takes the parsed budget, so that squad_budget_refusal can check both limits from one read of the
// file. A value of 0, a negative one or a float such as 5.0 means no ceiling, not a ceiling that
// blocks every run.
std::optional<std::int64_t> max_per_hour_of(const std::optional<nlohmann::json>& budget) {
  if (!budget || !budget->is_object()) return std::nullopt;
  auto it = budget->find("max_per_hour");
  if (it == budget->end()) return std::nullopt;
  auto value = signed_integer(*it);
  if (!value || *value < 1) return std::nullopt;
  return value;
}

std::int64_t count_recent(const std::vector<std::int64_t>& runs, std::int64_t now) {
  std::int64_t count = 0;
  for (std::int64_t run : runs) count += within_hour(now, run);
  return count;
}

}  // namespace

std::optional<std::int64_t> max_per_hour(const std::filesystem::path& root) {
  return max_per_hour_of(read_conductor_json(root, kBudgetFile));
}

std::int64_t runs_last_hour(const std::filesystem::path& root) {
  return count_recent(ledger_runs(root), now_seconds());
}

void add_spend(const std::filesystem::path& root, double cost_usd) {
  if (!(cost_usd > 0)) return;  // NaN included
  // The lock object lives until the function returns, so the read, the sum and the write happen as
  // one step. Without it, two turns adding 1 and 2 to a total of 10 could both start from 10 and
  // one cost would vanish.
  auto lock = lock_conductor_dir(root);
  if (!lock) return;
  auto old = read_conductor_json(root, kSpendFile);
  double total = cost_usd + number_at(old, "total_usd").value_or(0);
  // The count starts at 1 for this run and stays there when the old ledger is missing or its count
  // is not an integer.
  std::int64_t runs = 1;
  if (old && old->is_object()) {
    if (auto it = old->find("runs"); it != old->end()) {
      if (auto count = signed_integer(*it)) runs = *count + 1;
    }
  }
  nlohmann::json ledger = nlohmann::json::object();
  ledger["runs"] = runs;
  // JSON has no form for infinity, so a sum that overflows is stored as null.
  ledger["total_usd"] = std::isfinite(total) ? nlohmann::json(total) : nlohmann::json(nullptr);
  ledger["updated_at"] = now_seconds();
  write_ledger(root, kSpendFile, ledger);
}

// Pruning on each start keeps the ledger to about an hour of entries. With now at 10000 the cutoff
// is 6400: a run at 6400 is dropped and one at 6401 is kept, the same test runs_last_hour counts
// by.
void record_run_start(const std::filesystem::path& root) {
  auto lock = lock_conductor_dir(root);
  if (!lock) return;
  std::int64_t now = now_seconds();
  std::vector<std::int64_t> kept;
  for (std::int64_t run : ledger_runs(root)) {
    if (within_hour(now, run)) kept.push_back(run);
  }
  kept.push_back(now);
  write_ledger(root, kRunrateFile, nlohmann::json{{"runs", kept}});
}

// Spend is checked before the run rate, so its text is the one returned when both limits are
// reached. Reaching a limit is enough: a total of 5.00 against a limit of 5.00 refuses, and so
// does the tenth recorded run against a ceiling of 10.
std::optional<std::string> squad_budget_refusal(const std::filesystem::path& root) {
  auto budget = read_conductor_json(root, kBudgetFile);
  if (!budget || !budget->is_object()) return std::nullopt;
  if (auto limit = number_at(budget, "limit_usd"); limit && *limit > 0) {
    double total = spend_total(root);
    if (total >= *limit) {
      return fmt::format(
          "Corvane: this squad has reached its spend budget (${} of ${}). Stop work now and post a brief status to "
          "the human with squad_say(to='human', text='...'). Do not call other tools until the budget is raised.",
          dollars(total), dollars(*limit));
    }
  }
  if (auto ceiling = max_per_hour_of(budget)) {
    std::int64_t count = runs_last_hour(root);
    if (count >= *ceiling) {
      return fmt::format(
          "Corvane: this squad hit its run-rate limit ({} runs in the last hour). Stop now and post a short status "
          "to the human with squad_say(to='human', text='...'). Do not call other tools until the limit resets or "
          "is raised.",
          count);
    }
  }
  return std::nullopt;
}

std::optional<std::string> check_squad_budget(const std::filesystem::path& directory) {
  auto agent = which_agent(directory);
  if (!agent) return std::nullopt;
  return squad_budget_refusal(agent->first);
}

// Applies the same two limits in the same order as squad_budget_refusal, but returns a status word
// and a short error for the caller. It records nothing itself; a run counts only once
// record_run_start is called.
std::optional<TurnRefusal> headless_turn_refusal(const std::filesystem::path& root) {
  double limit = budget_limit(root);
  double total = spend_total(root);
  if (limit > 0 && !(limit > total)) {
    return TurnRefusal{"failed:budget", fmt::format("budget reached (${} of ${})", dollars(total), dollars(limit))};
  }
  if (auto ceiling = max_per_hour(root)) {
    std::int64_t count = runs_last_hour(root);
    if (count >= *ceiling) {
      return TurnRefusal{"failed:ratelimit", fmt::format("rate limit reached ({} runs in the last hour)", count)};
    }
  }
  return std::nullopt;
}

}  // namespace squad
