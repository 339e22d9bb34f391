// See agent_loop.h.
#include "remote/agent_loop.h"

#include <spdlog/spdlog.h>

#include <thread>

#include "base/output.h"
#include "remote/enroll.h"

namespace agent {

void OutboundQueue::push(nlohmann::json value) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    values_.push_back(std::move(value));
  }
  ready_.notify_all();
}

std::optional<nlohmann::json> OutboundQueue::pop(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, wait, [&] { return !values_.empty() || closed_; });
  if (values_.empty()) return std::nullopt;
  nlohmann::json value = std::move(values_.front());
  values_.pop_front();
  return value;
}

void OutboundQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    values_.clear();
  }
  ready_.notify_all();
}

void OutboundQueue::deliver(ConsoleMessage message) {
  {
    std::lock_guard lock(mutex_);
    inbound_.push_back(std::move(message));
  }
  ready_.notify_all();
}

std::variant<nlohmann::json, ConsoleMessage> OutboundQueue::next() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !values_.empty() || !inbound_.empty(); });
  if (!values_.empty()) {
    nlohmann::json value = std::move(values_.front());
    values_.pop_front();
    return value;
  }
  ConsoleMessage message = std::move(inbound_.front());
  inbound_.pop_front();
  return message;
}

bool OutboundQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void set_console_sender(mcp::McpServerState& state, const std::shared_ptr<OutboundQueue>& queue) {
  std::lock_guard lock(state.event_sender_mutex);
  state.event_sender = [queue](nlohmann::json value) { queue->push(std::move(value)); };
}

void clear_console_sender(mcp::McpServerState& state) {
  std::optional<mcp::EventSender> dropped;
  std::lock_guard lock(state.event_sender_mutex);
  dropped.swap(state.event_sender);
}

std::string short_duration(std::chrono::seconds delay) { return std::to_string(delay.count()) + "s"; }

void run_agent_loop(const std::shared_ptr<mcp::McpServerState>& state, const SessionRunner& session,
                    LoopSettings settings) {
  if (!settings.sleep) settings.sleep = [](std::chrono::seconds d) { std::this_thread::sleep_for(d); };
  if (!settings.load_marker) settings.load_marker = [] { return enroll::load_marker(); };

  if (!settings.load_marker()) return;
  std::chrono::seconds delay = settings.first_delay;
  for (;;) {
    auto marker = settings.load_marker();
    if (!marker) {
      spdlog::info("[remote] marker removed; agent loop exiting");
      clear_console_sender(*state);
      return;
    }
    auto queue = std::make_shared<OutboundQueue>();
    set_console_sender(*state, queue);
    const bool reconnect = session(*marker, state, queue);
    queue->close();
    clear_console_sender(*state);
    if (!reconnect) {
      base::write_stderr(
          "[corvane] remote-console enrollment was rejected (4401). Re-run `cvn remote enable` to re-enroll. Agent "
          "loop exiting.\n");
      return;
    }
    spdlog::debug("[remote] disconnected; reconnecting in {}", short_duration(delay));
    settings.sleep(delay);
    delay = std::min(delay * 2, settings.max_delay);
  }
}

}  // namespace agent
