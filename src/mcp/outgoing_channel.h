// The outgoing message channel of one carrier: an unbounded queue of
// finished JSON texts (without their line end) with any number of
// producers and one consumer, the carrier's writer.
//
// Thread-safe. Producers never wait; a reader of client input that must not
// let answers pile up waits for room before it takes more work. Once
// closed, new texts are refused (the producer drops them) and the consumer
// takes what is still queued, then sees the end.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace mcp {

class OutgoingChannel {
 public:
  // False when the channel is closed: the text is dropped.
  bool push(std::string text);
  // Blocks for the next text; false once the channel is closed and empty.
  bool pop(std::string& text);
  void close();
  bool closed() const;
  // Blocks while more than `bytes` are queued and the channel is open.
  void wait_for_room(std::size_t bytes);

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  bool closed_ = false;
};

}  // namespace mcp
