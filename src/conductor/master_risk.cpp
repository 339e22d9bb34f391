/*
 * Sorts text by plain substring search and reads one number from the environment. The risky table
 * is scanned before the routine one and the first hit ends the search, so table order decides
 * which pattern a reason names. The chaining test stands apart, because a line can match a routine
 * pattern and still carry a second command.
 */
#include "conductor/master_risk.h"

#include <array>
#include <cstdlib>
#include <string>

#include "base/text.h"

namespace master {
namespace {

// Patterns must be lower case, since they are searched in lowered text. "git push --force" reports
// "git push", the earlier entry.
constexpr std::array<std::string_view, 36> kRiskyPatterns = {
    "git push", "force push", "force-push", "--force", "push origin", "git merge", "git rebase", "reset --hard",
    "git clean", "rm -r", "rmdir", "unlink", "git rm", "drop table", "truncate table", "deploy", "publish", "sudo",
    "chmod", "chown ", "shutdown", "reboot", "mkfs", "dd if=", "curl ", "wget ", "ssh ", "scp ", "http://",
    "https://", "secret", "password", "api key", "api_key", "credential", "private key",
};

constexpr std::array<std::string_view, 22> kRoutinePatterns = {
    "cargo build", "cargo test", "cargo check", "cargo clippy", "cargo fmt", "git status", "git diff", "git add",
    "git log", "git show", "git commit", "npm test", "npm run build", "pnpm test", "pnpm build", "pytest",
    "make test", "reading file", "cat ", "grep", "head ", "tail ",
};

}  // namespace

Risk classify_risk(std::string_view text) {
  std::string lower = base::ascii_lower(text);
  for (std::string_view pattern : kRiskyPatterns) {
    if (lower.find(pattern) != std::string::npos) {
      return Risk{Risk::Level::Risky, "matched risk rule: " + std::string(pattern)};
    }
  }
  for (std::string_view pattern : kRoutinePatterns) {
    if (lower.find(pattern) != std::string::npos) return Risk{Risk::Level::Routine, {}};
  }
  return Risk{};
}

bool chains_commands(std::string_view line) {
  return line.find_first_of(";&|<>`") != std::string_view::npos || line.find("$(") != std::string_view::npos;
}

double confidence_threshold() {
  const char* raw = std::getenv("CVN_MASTER_CONFIDENCE");
  if (!raw || !base::is_valid_utf8(raw)) return 0.75;
  std::string text(base::trim_white_space(raw));
  if (text.empty()) return 0.75;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // Trailing text such as "0.8x" stops the parse early, and NaN is the one value unequal to
  // itself; both give the default.
  if (end != text.c_str() + text.size() || value != value) return 0.75;
  if (value < 0) return 0;
  if (value > 1) return 1;
  return value;
}

}  // namespace master
