// The outgoing message channel; see outgoing_channel.h.
#include "mcp/outgoing_channel.h"

#include <utility>

namespace mcp {

bool OutgoingChannel::push(std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    // Counted before the move, which leaves the size of `text` unspecified.
    queued_bytes_ += text.size();
    queue_.push_back(std::move(text));
  }
  ready_.notify_one();
  return true;
}

bool OutgoingChannel::pop(std::string& text) {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
  // Closing alone does not end the reading: false comes only when nothing is left, so texts queued
  // before the close are still delivered.
  if (queue_.empty()) return false;
  text = std::move(queue_.front());
  queue_.pop_front();
  queued_bytes_ -= text.size();
  // Waiters may have different limits, so all are woken to test their own.
  room_.notify_all();
  return true;
}

void OutgoingChannel::wait_for_room(std::size_t bytes) {
  std::unique_lock lock(mutex_);
  // A close also ends the wait, so returning does not prove there is room.
  room_.wait(lock, [&] { return closed_ || queued_bytes_ <= bytes; });
}

void OutgoingChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
  room_.notify_all();
}

bool OutgoingChannel::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace mcp
