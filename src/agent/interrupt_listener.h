// Waiting for Ctrl+C (SIGINT) on one thread while others work. The handler
// only writes a byte to a pipe, so a signal delivered to any thread wakes
// the waiter, and one that arrives between installing and waiting is kept.
// One listener per process at a time.
#pragma once

namespace agent {

class InterruptListener {
 public:
  InterruptListener() = default;
  ~InterruptListener();  // restores the previous handler
  InterruptListener(const InterruptListener&) = delete;
  InterruptListener& operator=(const InterruptListener&) = delete;

  // False when the pipe or the handler cannot be set up.
  bool install();
  // Blocks until SIGINT arrives; false when waiting fails.
  bool wait();

 private:
  bool installed_ = false;
};

}  // namespace agent
