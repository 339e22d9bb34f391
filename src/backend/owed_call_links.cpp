// The files whose own calls are still to be linked; see owed_call_links.h.
#include "backend/owed_call_links.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

namespace backend {
namespace {

// Every owe outstanding by the order it was made in, and each file's owes
// oldest first, so that a wait can tell the owes made before it from later
// ones and a settle ends a file's oldest owe.
struct OwedLinks {
  std::mutex mutex;
  std::condition_variable settled;
  std::uint64_t last_owe = 0;
  std::map<std::uint64_t, std::string> outstanding;
  std::map<std::string, std::deque<std::uint64_t>, std::less<>> by_file;
};

OwedLinks& owed() {
  static OwedLinks kept;
  return kept;
}

}  // namespace

void owe_own_call_links(std::string_view file_path) {
  OwedLinks& kept = owed();
  std::lock_guard lock(kept.mutex);
  const std::uint64_t owe = ++kept.last_owe;
  kept.outstanding.emplace(owe, std::string(file_path));
  kept.by_file[std::string(file_path)].push_back(owe);
}

void settle_own_call_links(const std::set<std::string>& file_paths) {
  OwedLinks& kept = owed();
  {
    std::lock_guard lock(kept.mutex);
    for (const std::string& file : file_paths) {
      auto found = kept.by_file.find(file);
      if (found == kept.by_file.end()) continue;
      kept.outstanding.erase(found->second.front());
      found->second.pop_front();
      if (found->second.empty()) kept.by_file.erase(found);
    }
  }
  kept.settled.notify_all();
}

bool wait_for_owed_call_links(std::chrono::milliseconds bound, std::size_t most_files) {
  OwedLinks& kept = owed();
  std::unique_lock lock(kept.mutex);
  if (kept.by_file.size() > most_files) return false;
  const std::uint64_t latest = kept.last_owe;
  return kept.settled.wait_for(lock, bound, [&] {
    return kept.outstanding.empty() || kept.outstanding.begin()->first > latest;
  });
}

}  // namespace backend
