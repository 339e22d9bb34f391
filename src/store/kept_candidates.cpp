// Candidate nodes kept between linking runs; see kept_candidates.h.
#include "store/kept_candidates.h"

#include <algorithm>
#include <utility>

#include "store/name_folding.h"

namespace datalog_store {

namespace {

// Counts text lengths, not capacities, so a copy of a node counts the same as the original and
// what is added to a total can later be taken off exactly.
std::size_t bytes_of(const call_targets::Node& node) {
  return sizeof(call_targets::Node) + node.id.size() + node.name.size() + node.file.size() + node.node_type.size() +
         node.signature.size();
}

std::size_t bytes_of(const std::string& id, const KeptFileFacts& facts) {
  std::size_t bytes = sizeof(KeptFileFacts) + id.size() + facts.file.size() + facts.returned.size();
  for (const call_targets::Node& node : facts.methods) bytes += bytes_of(node);
  return bytes;
}

// Each kept vector is in this order; the binary search in bring_up_to_date() depends on it.
bool by_id(const call_targets::Node& a, const call_targets::Node& b) { return a.id < b.id; }

}  // namespace

// "A::B::f" gives "a::b::f", then "f". The views may point into the local buffer, so a callback
// that keeps a key must copy it.
void for_each_candidate_key(std::string_view name, const std::function<void(std::string_view)>& key) {
  std::string buffer;
  const std::string_view lower = fold_name(name, buffer);
  key(lower);
  // (As the read by name matches: "::f" names no class, so it is no "f".)
  const std::size_t at = lower.rfind("::");
  if (at != std::string_view::npos && at > 0 && lower.substr(at + 2) != lower) key(lower.substr(at + 2));
}

// Leaves epoch_ and generation_ alone: a read begun in the current epoch may still be kept after a
// clear.
void KeptCandidates::clear_locked() {
  by_key_.clear();
  bytes_ = 0;
  clear_facts_locked();
}

void KeptCandidates::clear_facts_locked() {
  facts_by_id_.clear();
  facts_bytes_ = 0;
}

base::Status KeptCandidates::bring_up_to_date(const WrittenFilesJournal& journal, const NodesOfFiles& nodes_of_files) {
  // Held through the read: a keep() of another run meanwhile would mix
  // nodes read before and after the files' new ones.
  std::lock_guard lock(mutex_);
  // Raised before any early return, so a read begun before this run is refused by keep() however
  // the run ends.
  ++epoch_;
  std::set<std::string> files;
  bool overflowed = false;
  {
    // Taken inside mutex_, never the other way round, and let go before the store is read. Writers
    // take this one alone.
    std::lock_guard notes(notes_mutex_);
    files = std::exchange(written_, {});
    overflowed = std::exchange(notes_overflowed_, false);
    for (const auto& [file, writes] : being_written_) files.insert(file);
  }
  const std::uint64_t now = journal.node_generation();
  // Moving on at once is sound because the paths that leave without reading files back either
  // clear everything or found nothing written.
  const std::uint64_t since = std::exchange(generation_, now);
  // With no names kept the facts go too, without asking the journal.
  if (!started_ || by_key_.empty() || overflowed) {
    started_ = true;
    clear_locked();
    return {};
  }
  if (now != since) {
    const std::optional<std::set<std::string>> journalled = journal.files_written_since(since);
    if (!journalled) {
      clear_locked();
      return {};
    }
    files.insert(journalled->begin(), journalled->end());
  }
  if (files.empty()) return {};
  // Facts are only dropped here, not read back; the next caller to miss them fills them in again.
  // A method's own file counts as well as the node's.
  std::erase_if(facts_by_id_, [&](const auto& entry) {
    const auto& [id, facts] = entry;
    const bool written = files.contains(facts->file) || std::ranges::any_of(facts->methods, [&](const auto& method) {
                           return files.contains(method.file);
                         });
    if (written) facts_bytes_ -= bytes_of(id, *facts);
    return written;
  });
  // A key whose nodes all go stays with an empty vector: it still means "kept", and the merge
  // below needs to find it.
  for (auto& [key, nodes] : by_key_)
    std::erase_if(nodes, [&](const call_targets::Node& node) {
      if (!files.contains(node.file)) return false;
      bytes_ -= bytes_of(node);
      return true;
    });
  std::vector<call_targets::Node> fresh;
  auto read = nodes_of_files({files.begin(), files.end()},
                             [&](call_targets::Node node) { fresh.push_back(std::move(node)); });
  // The old nodes are already gone, so keeping the rest would let take() pass off short lists as
  // whole ones.
  if (!read) {
    clear_locked();
    return read;
  }
  for (const call_targets::Node& node : fresh)
    for_each_candidate_key(node.name, [&](std::string_view key) {
      auto kept = by_key_.find(std::string(key));
      // A name not kept must not be started here: it would hold these files' nodes alone, and
      // take() would give them as the full answer.
      if (kept == by_key_.end()) return;
      std::vector<call_targets::Node>& nodes = kept->second;
      auto at = std::lower_bound(nodes.begin(), nodes.end(), node, by_id);
      // An id already present is replaced, its old size taken off first, so ids stay unique within
      // a key.
      if (at != nodes.end() && at->id == node.id) {
        bytes_ -= bytes_of(*at);
        *at = node;
      } else {
        nodes.insert(at, node);
      }
      bytes_ += bytes_of(node);
    });
  if (bytes_ > kMostBytes) clear_locked();
  return {};
}

void KeptCandidates::file_write_begins(const std::string& file) {
  std::lock_guard notes(notes_mutex_);
  ++being_written_[file];
}

void KeptCandidates::file_write_ends(const std::string& file) {
  std::lock_guard notes(notes_mutex_);
  // Writes of one file may overlap: with two running, the first end leaves a count of 1 and the
  // file still listed.
  if (auto writing = being_written_.find(file); writing != being_written_.end() && --writing->second <= 0)
    being_written_.erase(writing);
  if (notes_overflowed_) return;
  written_.insert(file);
  // Counts distinct files, so repeated writes of one file use one place; the 4097th drops the
  // list.
  if (written_.size() > kMostNotedFiles) {
    written_.clear();
    notes_overflowed_ = true;
  }
}

bool KeptCandidates::take(const std::string& key, std::vector<call_targets::Node>& out) {
  std::lock_guard lock(mutex_);
  auto kept = by_key_.find(key);
  if (kept == by_key_.end()) return false;
  out.insert(out.end(), kept->second.begin(), kept->second.end());
  return true;
}

void KeptCandidates::keep(const std::string& key, std::vector<call_targets::Node> nodes, std::uint64_t read_at) {
  std::lock_guard lock(mutex_);
  // A read begun at epoch 4 is refused once a run has made it 5, since its nodes may predate that
  // run's changes.
  if (!started_ || read_at != epoch_) return;
  // Sorting comes first because std::unique removes only neighbouring duplicates.
  std::sort(nodes.begin(), nodes.end(), by_id);
  nodes.erase(std::unique(nodes.begin(), nodes.end(),
                          [](const call_targets::Node& a, const call_targets::Node& b) { return a.id == b.id; }),
              nodes.end());
  std::size_t added = sizeof(std::vector<call_targets::Node>) + key.size();
  for (const call_targets::Node& node : nodes) added += bytes_of(node);
  auto [kept, fresh] = by_key_.try_emplace(key);
  // The first result kept for a key stands, and a second adds nothing to bytes_.
  if (!fresh) return;
  kept->second = std::move(nodes);
  bytes_ += added;
  if (bytes_ > kMostBytes) clear_locked();
}

std::shared_ptr<const KeptFileFacts> KeptCandidates::file_facts(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto kept = facts_by_id_.find(id);
  return kept == facts_by_id_.end() ? nullptr : kept->second;
}

void KeptCandidates::keep_file_facts(const std::string& id, KeptFileFacts facts, std::uint64_t read_at) {
  std::lock_guard lock(mutex_);
  if (!started_ || read_at != epoch_) return;
  // Measured before the move below empties the texts.
  const std::size_t added = bytes_of(id, facts);
  auto [kept, fresh] = facts_by_id_.try_emplace(id);
  if (!fresh) return;
  kept->second = std::make_shared<const KeptFileFacts>(std::move(facts));
  facts_bytes_ += added;
  if (facts_bytes_ > kMostBytes) clear_facts_locked();
}

std::size_t KeptCandidates::files_with_facts() {
  std::lock_guard lock(mutex_);
  return facts_by_id_.size();
}

std::uint64_t KeptCandidates::read_epoch() {
  std::lock_guard lock(mutex_);
  return epoch_;
}

std::size_t KeptCandidates::bytes() {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::size_t KeptCandidates::names() {
  std::lock_guard lock(mutex_);
  return by_key_.size();
}

}  // namespace datalog_store
