// Finding a project's rules file among its candidate places, and the
// process-wide cache of parsed rule lists by project root that the index
// passes read (the tools read the file afresh on every call instead).
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/text.h"

namespace policy {

struct RuleFile {
  std::string source;  // the candidate as written ("CODEOWNERS", ".cvn/policy.toml")
  std::string text;
};

// The first candidate under `root` that exists and reads as UTF-8 text;
// missing, unreadable and non-UTF-8 candidates are passed over.
std::optional<RuleFile> read_first_rule_file(const std::filesystem::path& root,
                                             std::span<const std::string_view> candidates);

// One rule list per project root, filled the first time a root is asked
// for (an empty list when the root has no rules file) and never refreshed:
// a rules file edited later is seen by the next process. The file is read
// and parsed outside the lock, so two threads that miss at once both load
// and the later store wins (their lists are equal). Thread-safe.
template <typename RuleList>
class RootRuleCache {
 public:
  template <typename Load>
  RuleList get(const std::filesystem::path& root, Load&& load) {
    const std::string key = base::lossy_utf8(root.string());
    {
      std::shared_lock lock(mutex_);
      auto found = lists_.find(key);
      if (found != lists_.end()) return found->second;
    }
    RuleList list = load(root);
    std::unique_lock lock(mutex_);
    lists_.insert_or_assign(key, list);
    return list;
  }

 private:
  std::shared_mutex mutex_;
  std::map<std::string, RuleList, std::less<>> lists_;
};

}  // namespace policy
