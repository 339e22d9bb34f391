#include "conductor/symbol_claims.h"

#include <chrono>
#include <map>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/text.h"
#include "conductor/git_helpers.h"
#include "conductor/json_text.h"
#include "workspace/file_lock.h"

namespace conductor {
namespace {

using ClaimTable = std::map<std::string, SymbolClaim, std::less<>>;

std::uint64_t now_seconds() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::uint64_t age_of(const SymbolClaim& claim, std::uint64_t now) {
  return now > claim.claimed_at ? now - claim.claimed_at : 0;
}

// Whether `existing` still keeps `worktree` off the symbol; the first rule
// that lets the caller in wins.
bool still_holds(const SymbolClaim& existing, std::string_view worktree, std::uint64_t now) {
  if (same_path(existing.worktree, worktree)) return false;  // renewing one's own claim
  if (age_of(existing, now) > existing.ttl_seconds) return false;
  auto holder_head = head_sha(existing.worktree);
  return holder_head && *holder_head == existing.head;
}

ClaimOutcome decide(ClaimTable& table, std::string_view worktree, std::string_view symbol, std::uint64_t ttl,
                    const std::optional<std::string>& note, const std::string& head, std::uint64_t now) {
  if (auto it = table.find(symbol); it != table.end() && still_holds(it->second, worktree, now)) {
    return ClaimOutcome{false, it->second.worktree, it->second.note, age_of(it->second, now)};
  }
  // A holder renewing its claim without a note keeps the one it gave first:
  // the others still read what the symbol is claimed for.
  std::optional<std::string> kept = note;
  if (auto it = table.find(symbol); !kept && it != table.end() && same_path(it->second.worktree, worktree))
    kept = it->second.note;
  table[std::string(symbol)] = SymbolClaim{std::string(worktree), head, std::move(kept), now, ttl};
  return ClaimOutcome{true, {}, std::nullopt, 0};
}

nlohmann::json to_json(const ClaimTable& table) {
  nlohmann::json claims = nlohmann::json::object();
  for (const auto& [symbol, claim] : table) {
    claims[symbol] = {{"worktree", claim.worktree},
                      {"head", claim.head},
                      {"note", claim.note ? nlohmann::json(*claim.note) : nlohmann::json(nullptr)},
                      {"claimed_at", claim.claimed_at},
                      {"ttl_seconds", claim.ttl_seconds}};
  }
  return {{"claims", claims}};
}

// Claims the file holds; nothing when it is there but does not read (it is
// then kept aside before being replaced).
std::optional<ClaimTable> read_table(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return ClaimTable{};
  auto text = base::read_file(file);
  if (!text) return std::nullopt;
  auto parsed = base::parse_json_or_discarded(*text);
  if (!parsed.is_object() || !parsed.contains("claims") || !parsed["claims"].is_object()) return std::nullopt;
  ClaimTable table;
  for (const auto& [symbol, value] : parsed["claims"].items()) {
    if (!value.is_object()) continue;
    SymbolClaim claim;
    claim.worktree = value.value("worktree", "");
    claim.head = value.value("head", "");
    if (value.contains("note") && value["note"].is_string()) claim.note = value["note"].get<std::string>();
    if (value.contains("claimed_at") && value["claimed_at"].is_number_unsigned())
      claim.claimed_at = value["claimed_at"].get<std::uint64_t>();
    if (value.contains("ttl_seconds") && value["ttl_seconds"].is_number_unsigned())
      claim.ttl_seconds = value["ttl_seconds"].get<std::uint64_t>();
    if (!claim.worktree.empty()) table.emplace(symbol, std::move(claim));
  }
  return table;
}

// The repository's shared table under its lock; nothing when the file
// cannot be locked, read or written.
std::optional<ClaimOutcome> claim_in_file(const std::filesystem::path& file, std::string_view worktree,
                                          std::string_view symbol, std::uint64_t ttl,
                                          const std::optional<std::string>& note, const std::string& head) {
  auto lock = workspace::FileLock::acquire(file.string() + ".lock");
  if (!lock) return std::nullopt;
  std::optional<ClaimTable> table = read_table(file);
  if (!table) {
    std::error_code ignored;
    std::filesystem::copy_file(file, file.string() + ".corrupt", std::filesystem::copy_options::overwrite_existing,
                               ignored);
    table = ClaimTable{};
  }
  const std::uint64_t now = now_seconds();
  ClaimOutcome outcome = decide(*table, worktree, symbol, ttl, note, head, now);
  if (!outcome.claimed) return outcome;
  std::erase_if(*table, [&](const auto& entry) {
    return entry.first != symbol && age_of(entry.second, now) > entry.second.ttl_seconds;
  });
  if (!base::write_file_atomically(file, pretty_json(to_json(*table)))) return std::nullopt;
  return outcome;
}

}  // namespace

std::optional<std::filesystem::path> claims_file(const std::filesystem::path& worktree) {
  auto ran = run_git(worktree, {"rev-parse", "--path-format=absolute", "--git-common-dir"});
  if (!ran || !ran->success()) return std::nullopt;
  std::string dir(base::trim_white_space(base::lossy_utf8(ran->stdout_text)));
  if (dir.empty()) return std::nullopt;
  return std::filesystem::path(dir) / "cvn-symbol-claims.json";
}

ClaimOutcome claim_symbol(std::string_view worktree, std::string_view symbol, std::uint64_t ttl_seconds,
                          const std::optional<std::string>& note) {
  auto head = head_sha(std::filesystem::path(worktree));
  std::string own_head = head ? *head : std::string();
  if (auto file = claims_file(std::filesystem::path(worktree))) {
    if (auto outcome = claim_in_file(*file, worktree, symbol, ttl_seconds, note, own_head)) return *outcome;
  }
  static std::mutex lock;
  static ClaimTable table;
  std::lock_guard guard(lock);
  return decide(table, worktree, symbol, ttl_seconds, note, own_head, now_seconds());
}

}  // namespace conductor
