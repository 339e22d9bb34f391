// The server's own messages to the client: progress notes of long tools
// and signature-change alerts of the indexer, each forwarded as one
// `notifications/message` line on the session's outgoing channel.
//
// Both channels are process-wide, unbounded and never make a sender wait.
// Their receiving end is taken once: only the first server of a process
// forwards. Until then notes wait (a stdio server forwards those its
// start-up raised); a process that serves no client this way (the daemon)
// drops the receivers at start, and every later note is dropped, not kept
// for the life of the process. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "index/signature_alert.h"
#include "mcp/outgoing_channel.h"

namespace mcp {

struct ProgressNote {
  std::string text;
  std::string level = "info";
};

// A queue of items with one receiver, which can be taken once.
template <typename T>
class NoteQueue {
 public:
  void send(T item) {
    {
      std::lock_guard lock(mutex_);
      if (dropping_) return;
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
  }
  // Takes the receiving end for nobody: what waits and what comes later is
  // dropped. False when a receiver was already taken.
  bool drop_receiver() {
    std::lock_guard lock(mutex_);
    if (taken_) return false;
    taken_ = true;
    dropping_ = true;
    items_.clear();
    return true;
  }
  std::size_t pending() {
    std::lock_guard lock(mutex_);
    return items_.size();
  }
  // True for the first caller only; that caller owns the receiving end.
  bool take_receiver() {
    std::lock_guard lock(mutex_);
    if (taken_) return false;
    taken_ = true;
    return true;
  }
  // Waits for the next item; none once `stop` was called.
  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return stopped_ || !items_.empty(); });
    if (stopped_) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool taken_ = false;
  bool dropping_ = false;
  bool stopped_ = false;
};

NoteQueue<ProgressNote>& progress_queue();

// An info-level note on the progress queue; never fails the caller.
void notify_info(std::string text);
// "▶ {title}  {bar}  {done}/{total}  {detail}", the bar ten cells of which
// done × 10 / total are "█" and the rest "░" (all "░" when total is 0).
std::string progress_text(std::string_view title, std::uint64_t done, std::uint64_t total, std::string_view detail);
// `progress_text` sent as an info note.
void notify_progress(std::string_view title, std::uint64_t done, std::uint64_t total, std::string_view detail);

std::string progress_notification_line(const ProgressNote& note);
// The indexer's signature-change events (SIGNATURE_ALERTS, which also
// keeps the once-per-symbol-in-30-seconds rule) are the alert channel.
std::string alert_notification_line(const indexing::SignatureChangeEvent& alert);

// Starts the forwarders whose receiver is still free; each runs until its
// queue is stopped, dropping lines once the channel is closed.
void start_forwarders(const std::shared_ptr<OutgoingChannel>& channel);
// Ends the forwarders at server shutdown.
void stop_forwarders();
// For a process that forwards no notes (the daemon): both queues drop
// their receivers, so notes are dropped from now on.
void drop_notifications();

}  // namespace mcp
