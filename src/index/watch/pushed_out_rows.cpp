// A file worker's pushed-out flow rows, written on a thread of their own;
// see pushed_out_rows.h.
#include "index/watch/pushed_out_rows.h"

#include <pthread.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "backend/embedded_graph_store.h"
#include "base/edit_trace.h"
#include "store/datalog_store.h"

namespace watcher {

using Clock = std::chrono::steady_clock;

PushedOutRows::PushedOutRows(const backend::Backend& backend, indexing::StructureCache& cache,
                             JobsInFlight* in_flight, std::function<void()> written)
    : backend_(backend), cache_(cache), in_flight_(in_flight), written_(std::move(written)) {}

PushedOutRows::~PushedOutRows() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool PushedOutRows::has_thread() {
  if (!thread_.joinable() && !no_thread_) {
    try {
      thread_ = std::thread([this] {
        edit_trace::label_thread("Flow row writer");
        pthread_setname_np(pthread_self(), "Flow row writer");
        write_in_turn();
      });
    } catch (const std::system_error& error) {
      spdlog::debug("Writing pushed-out flow rows in line: {}", error.what());
      no_thread_ = true;
    }
  }
  return !no_thread_;
}

void PushedOutRows::write_here(std::unique_ptr<FlowRowsDue> rows, const char* why) {
  const std::optional<IndexOutcome> outcome = write(*rows, why);
  std::lock_guard lock(mutex_);
  note_outcome(rows->key(), outcome);
}

void PushedOutRows::hold(std::unique_ptr<FlowRowsDue> rows, const char* why) {
  held_.push_back(Held{.serial = next_serial_++,
                       .key = rows->key(),
                       .symbols_rest_due = rows->symbols_rest_due(),
                       .why = why,
                       .rows = std::move(rows)});
  changed_.notify_all();
}

void PushedOutRows::hand(std::unique_ptr<FlowRowsDue> rows, const char* why) {
  if (!has_thread()) return write_here(std::move(rows), why);
  std::unique_lock lock(mutex_);
  if (held_.size() >= kMostHeld) {
    edit_trace::SpanScope traced("waited for room for pushed-out rows");
    changed_.wait(lock, [&] { return held_.size() < kMostHeld; });
  }
  hold(std::move(rows), why);
}

bool PushedOutRows::offer(std::unique_ptr<FlowRowsDue>& rows, const char* why) {
  if (!has_thread()) {
    write_here(std::move(rows), why);
    return true;
  }
  std::lock_guard lock(mutex_);
  if (held_.size() >= kMostHeld) return false;
  hold(std::move(rows), why);
  return true;
}

void PushedOutRows::drop(const std::string& key) {
  std::unique_lock lock(mutex_);
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->key != key) {
      ++it;
    } else if (writing_ == it->serial) {
      // Its write may be waiting for the store's writer behind the newer
      // job's: it must give way (or commit) before that job writes.
      const std::uint64_t serial = it->serial;
      writing_dropped_.store(true, std::memory_order_release);
      changed_.wait(lock, [&] { return writing_ != serial; });
      it = held_.begin();  // the writer took it off the list
    } else {
      it = held_.erase(it);
    }
  }
  changed_.notify_all();
}

bool PushedOutRows::holds_any() const {
  std::lock_guard lock(mutex_);
  return !held_.empty();
}

bool PushedOutRows::symbols_rest_due() const {
  std::lock_guard lock(mutex_);
  for (const Held& held : held_)
    if (held.symbols_rest_due) return true;
  return false;
}

bool PushedOutRows::symbols_rest_due_of(const std::string& key) const {
  std::lock_guard lock(mutex_);
  for (const Held& held : held_)
    if (held.key == key && held.symbols_rest_due) return true;
  // A write that failed is the worker's to retry, which it has not taken
  // yet: the file is not whole.
  return std::ranges::find(failed_, key) != failed_.end();
}

std::vector<std::string> PushedOutRows::take_failed() {
  std::lock_guard lock(mutex_);
  return std::exchange(failed_, {});
}

void PushedOutRows::wait_until_written() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return held_.empty(); });
}

void PushedOutRows::write_in_turn() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !held_.empty(); });
    if (held_.empty()) return;
    Held& front = held_.front();  // (a list: drop erases others, never this)
    writing_ = front.serial;
    writing_dropped_.store(false, std::memory_order_release);
    lock.unlock();
    const std::optional<IndexOutcome> outcome = write(*front.rows, front.why);
    lock.lock();
    note_outcome(front.key, outcome);
    held_.pop_front();
    writing_.reset();
    changed_.notify_all();
    if (written_) {
      lock.unlock();
      written_();
      lock.lock();
    }
  }
}

std::optional<IndexOutcome> PushedOutRows::write(FlowRowsDue& rows, const char* why) {
  edit_trace::SpanScope traced(why);
  const std::function<bool()> dropped = [this] { return writing_dropped_.load(std::memory_order_acquire); };
  const std::function<bool()> give_way = [this, &dropped] {
    return dropped() || (in_flight_ != nullptr && in_flight_->edit_under_way());
  };
  for (int turn = 0; turn < kMostYieldsToEdits; ++turn) {
    if (dropped()) return std::nullopt;
    if (std::optional<IndexOutcome> outcome = rows.finish(backend_, cache_, give_way)) return outcome;
    wait_for_edits();
  }
  // Edits that never leave the writer free still let it through, in
  // slices: written whole it held the writer for its whole length (60-120
  // ms on cold pages, more starved of a processor) while the next edit
  // waited. Between slices it waits for the edits under way as above.
  edit_trace::SpanScope forced("flow rows forced through in slices");
  const std::function<void()> between = [this] { wait_for_edits(); };
  // The rest of the file's symbols cannot go in slices (readers would see
  // part of them), and written whole on a busy disk it read 0.5-1.4 s of
  // cold leaves with the writer held while the next edit waited. So it is
  // tried first beside the edits, giving way (rolled back whole) only
  // while an edit's write waits for the writer, and tried again as soon as
  // that write has had it: an edit then waits for one cold read and a
  // rollback, and each try finds the leaves the ones before it read in the
  // system's cache, so it goes further. The flow rows after it go in
  // slices that give way the same. Past kMostTriesBesideEdits tries (edits
  // that ask for the writer all the time) it goes through as above.
  auto* embedded = dynamic_cast<backend::EmbeddedGraphStore*>(&backend_.store());
  datalog_store::DatalogStore* store = embedded != nullptr ? embedded->embedded_store() : nullptr;
  if (store != nullptr && in_flight_ != nullptr) {
    const std::function<bool()> edit_writes = [this, &dropped, store] {
      return dropped() || (in_flight_->edit_under_way() && store->writer_asked_for());
    };
    for (int turn = 0; turn < kMostTriesBesideEdits; ++turn) {
      if (dropped()) return std::nullopt;
      if (std::optional<IndexOutcome> outcome = rows.finish(backend_, cache_, edit_writes, &between)) return outcome;
      store->let_waiting_writers_in(kLongestLetIn);
    }
  }
  return rows.finish(backend_, cache_, dropped, &between);
}

void PushedOutRows::wait_for_edits() const {
  if (in_flight_ == nullptr) return;
  // In slices, so that a drop of these rows is not held up by the wait.
  constexpr auto kSlice = std::chrono::milliseconds(10);
  const Clock::time_point until = Clock::now() + kLongestYieldToEdits;
  while (!writing_dropped_.load(std::memory_order_acquire) && Clock::now() < until)
    if (in_flight_->wait_until_no_edit_under_way(kSlice)) return;
}

// (Called with the mutex held.)
void PushedOutRows::note_outcome(const std::string& key, std::optional<IndexOutcome> outcome) {
  if (outcome == IndexOutcome::WriteFailed) failed_.push_back(key);
}

}  // namespace watcher
