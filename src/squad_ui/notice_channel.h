// An unbounded in-process text channel from background threads (the
// add-agent threads) to the dashboard's loop, which drains it once per pass.
// Senders are cheap copies sharing the queue; a send after the dashboard
// has ended is simply kept by the last owner and dropped with it.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace squad_tui {

class NoticeChannel {
 public:
  class Sender {
   public:
    void send(std::string text) const {
      std::lock_guard guard(queue_->lock);
      queue_->texts.push_back(std::move(text));
    }

   private:
    friend class NoticeChannel;
    struct Queue {
      std::mutex lock;
      std::deque<std::string> texts;
    };
    explicit Sender(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}
    std::shared_ptr<Queue> queue_;
  };

  NoticeChannel() : queue_(std::make_shared<Sender::Queue>()) {}
  Sender sender() const { return Sender(queue_); }
  // Every text waiting, in arrival order.
  std::vector<std::string> drain() {
    std::lock_guard guard(queue_->lock);
    std::vector<std::string> texts(queue_->texts.begin(), queue_->texts.end());
    queue_->texts.clear();
    return texts;
  }

 private:
  std::shared_ptr<Sender::Queue> queue_;
};

}  // namespace squad_tui
