// The files changed while no watcher ran; see changes_at_start.h.
#include "index/watch/changes_at_start.h"

#include <algorithm>
#include <cctype>

namespace watcher {

namespace {

// A character that continues a path or a name: a path is a whole run of
// them ("xfs/a.c" is not "fs/a.c"), which a dot that ends a sentence does
// not continue.
bool continues_path(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return std::isalnum(byte) != 0 || c == '_' || c == '-' || c == '.' || c == '/' || byte >= 0x80;
}

// Each run of path characters in `text`, in the stored form it would have
// as a path, in the order they come.
template <typename Visit>
void each_path_word(std::string_view text, Visit visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (!continues_path(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && continues_path(text[end])) ++end;
    std::string_view word = text.substr(at, end - at);
    while (word.ends_with('.')) word.remove_suffix(1);
    if (word.starts_with("./")) word.remove_prefix(2);
    if (!word.empty() && !word.starts_with('/')) visit("./" + std::string(word));
    at = end;
  }
}

}  // namespace

void ChangesAtStart::hand_over(std::vector<std::string> changed, std::vector<std::string> removed) {
  std::lock_guard lock(mutex_);
  left_.clear();
  left_.insert(changed.begin(), changed.end());
  left_.insert(removed.begin(), removed.end());
  total_ = left_.size();
  taken_.clear();
  linking_ = false;
  handed_ = Handed{std::move(changed), std::move(removed)};
}

ChangesAtStart::Handed ChangesAtStart::take_handed() {
  std::lock_guard lock(mutex_);
  Handed handed = std::move(handed_);
  handed_ = {};
  return handed;
}

void ChangesAtStart::taken_in(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    if (left_.erase(key) == 0) return;
    taken_.push_back(key);
    if (!left_.empty()) return;
    linking_ = true;
  }
  all_taken_in_.notify_all();
}

void ChangesAtStart::linked(bool began_after_all) {
  {
    std::lock_guard lock(mutex_);
    // A linking that began while files were still left may have missed
    // their calls; the one after them links them.
    if (!began_after_all || !left_.empty()) return;
    linking_ = false;
  }
  all_taken_in_.notify_all();
}

void ChangesAtStart::abandon() {
  {
    std::lock_guard lock(mutex_);
    left_.clear();
    linking_ = false;
    handed_ = {};
  }
  all_taken_in_.notify_all();
}

bool ChangesAtStart::wait_until_taken_in(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  return all_taken_in_.wait_until(lock, deadline, [this] { return left_.empty(); });
}

bool ChangesAtStart::wait_until_linked(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  return all_taken_in_.wait_until(lock, deadline, [this] { return left_.empty() && !linking_; });
}

ChangesAtStart::Reading ChangesAtStart::reading() const {
  std::lock_guard lock(mutex_);
  return {total_, left_.size(), linking_};
}

bool ChangesAtStart::is_left(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return left_.contains(key);
}

std::set<std::string> ChangesAtStart::left() const {
  std::lock_guard lock(mutex_);
  return left_;
}

std::vector<std::string> ChangesAtStart::left_named_in(std::string_view text, std::size_t most,
                                                      const Reading* as_of) const {
  std::vector<std::string> named;
  std::lock_guard lock(mutex_);
  // The files taken in since `as_of` was read (none of another hand-over).
  std::set<std::string_view> taken_since;
  if (as_of != nullptr && as_of->total == total_ && as_of->left <= as_of->total)
    for (std::size_t at = as_of->total - as_of->left; at < taken_.size(); ++at) taken_since.insert(taken_[at]);
  if (left_.empty() && taken_since.empty()) return named;
  // Looked up word by word: an answer is read once, whatever the number of
  // files left (a branch switch may leave thousands).
  each_path_word(text, [&](std::string key) {
    if (named.size() >= most || (!left_.contains(key) && !taken_since.contains(key))) return;
    if (std::find(named.begin(), named.end(), key) == named.end()) named.push_back(std::move(key));
  });
  return named;
}

}  // namespace watcher
