// Server notifications; see notifications.h.
#include "mcp/notifications.h"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "records/json_writer.h"

namespace mcp {
namespace {

// `data` may be any JSON value and goes into the message as it is: a plain string for a progress
// note, an object for an alert.
std::string notification_line(nlohmann::json data, const std::string& level, const char* logger) {
  return records::write_dynamic(
      nlohmann::json{{"jsonrpc", "2.0"},
                     {"method", "notifications/message"},
                     {"params", {{"data", std::move(data)}, {"level", level}, {"logger", logger}}}},
      false);
}

// The detached thread holds the queue by reference, so the queue must outlive it; its shared
// pointer keeps the channel alive. The result of push is ignored, so after the channel closes the
// loop still takes notes and drops them until the queue is stopped.
template <typename T, typename Line>
void start_forwarder(NoteQueue<T>& queue, const std::shared_ptr<OutgoingChannel>& channel, Line line) {
  if (!queue.take_receiver()) return;
  std::thread([&queue, channel, line] {
    while (auto item = queue.receive()) channel->push(line(*item));
  }).detach();
}

// Nothing sets the flag back to false, so an alert forwarder started after stop_forwarders ends at
// its first check.
std::atomic<bool>& alerts_stopped() {
  static std::atomic<bool> stopped{false};
  return stopped;
}

// The indexer's receiver is polled so the forwarder notices a shutdown.
void start_alert_forwarder(const std::shared_ptr<OutgoingChannel>& channel) {
  std::shared_ptr<indexing::SignatureAlertReceiver> receiver = indexing::take_signature_alerts();
  if (!receiver) return;
  // The flag is read only between waits of up to 200 ms, so an event that arrives during the last
  // wait is still pushed.
  std::thread([receiver, channel] {
    while (!alerts_stopped().load())
      if (auto event = receiver->receive_for(std::chrono::milliseconds(200)))
        channel->push(alert_notification_line(*event));
  }).detach();
}

}  // namespace

NoteQueue<ProgressNote>& progress_queue() {
  static NoteQueue<ProgressNote> queue;
  return queue;
}

void notify_info(std::string text) { progress_queue().send(ProgressNote{std::move(text), "info"}); }

// The division rounds down: 3 of 8 fills 30 / 8 = 3 cells, and 99 of 100 fills nine, so the bar is
// full only once `done` reaches `total`.
std::string progress_text(std::string_view title, std::uint64_t done, std::uint64_t total, std::string_view detail) {
  // More done than total (a count read before a sub-plan was added) still
  // draws a full bar, never more than ten cells.
  std::uint64_t filled = total == 0 ? 0 : std::min<std::uint64_t>(10, done * 10 / total);
  std::string bar;
  for (std::uint64_t i = 0; i < 10; ++i) bar += i < filled ? "█" : "░";
  return fmt::format("▶ {}  {}  {}/{}  {}", title, bar, done, total, detail);
}

void notify_progress(std::string_view title, std::uint64_t done, std::uint64_t total, std::string_view detail) {
  notify_info(progress_text(title, done, total, detail));
}

std::string progress_notification_line(const ProgressNote& note) {
  return notification_line(note.text, note.level, "corvane");
}

std::string alert_notification_line(const indexing::SignatureChangeEvent& alert) {
  nlohmann::json record{{"event", alert.event},
                        {"symbol", alert.symbol},
                        {"file", alert.file},
                        {"callers", alert.callers},
                        {"suggest", alert.suggest}};
  return notification_line(std::move(record), "info", "cvn");
}

void start_forwarders(const std::shared_ptr<OutgoingChannel>& channel) {
  start_forwarder(progress_queue(), channel, progress_notification_line);
  start_alert_forwarder(channel);
}

// Must come before start_forwarders to have an effect on progress notes: once their receiver is
// taken, drop_receiver changes nothing.
void drop_notifications() {
  (void)progress_queue().drop_receiver();
  // A receiver destroyed at once makes the channel drop every later event.
  (void)indexing::take_signature_alerts();
}

// Returns without waiting for the threads. Progress notes still queued are not sent, since receive
// tests for the stop before it looks for items.
void stop_forwarders() {
  progress_queue().stop();
  alerts_stopped().store(true);
}

}  // namespace mcp
