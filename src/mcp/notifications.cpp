// Server notifications; see notifications.h.
#include "mcp/notifications.h"

#include "records/json_writer.h"

namespace mcp {
namespace {

std::string notification_line(nlohmann::json data, const std::string& level, const char* logger) {
  return records::write_dynamic(
      nlohmann::json{{"jsonrpc", "2.0"},
                     {"method", "notifications/message"},
                     {"params", {{"data", std::move(data)}, {"level", level}, {"logger", logger}}}},
      false);
}

template <typename T, typename Line>
void start_forwarder(NoteQueue<T>& queue, const std::shared_ptr<OutgoingChannel>& channel, Line line) {
  if (!queue.take_receiver()) return;
  std::thread([&queue, channel, line] {
    while (auto item = queue.receive()) channel->push(line(*item));
  }).detach();
}

}  // namespace

NoteQueue<ProgressNote>& progress_queue() {
  static NoteQueue<ProgressNote> queue;
  return queue;
}

NoteQueue<SignatureAlert>& alert_queue() {
  static NoteQueue<SignatureAlert> queue;
  return queue;
}

bool put_alert(SignatureAlert alert, std::chrono::steady_clock::time_point now) {
  static std::mutex mutex;
  static std::map<std::string, std::chrono::steady_clock::time_point> last_put;
  {
    std::lock_guard lock(mutex);
    auto it = last_put.find(alert.symbol);
    if (it != last_put.end() && (it->second > now || now - it->second < std::chrono::seconds(30))) return false;
    last_put[alert.symbol] = now;
  }
  alert_queue().send(std::move(alert));
  return true;
}

std::string progress_notification_line(const ProgressNote& note) {
  return notification_line(note.text, note.level, "corvane");
}

std::string alert_notification_line(const SignatureAlert& alert) {
  nlohmann::json record{{"event", alert.event},
                        {"symbol", alert.symbol},
                        {"file", alert.file},
                        {"callers", alert.callers},
                        {"suggest", alert.suggest}};
  return notification_line(std::move(record), "info", "cvn");
}

void start_forwarders(const std::shared_ptr<OutgoingChannel>& channel) {
  start_forwarder(progress_queue(), channel, progress_notification_line);
  start_forwarder(alert_queue(), channel, alert_notification_line);
}

void stop_forwarders() {
  progress_queue().stop();
  alert_queue().stop();
}

}  // namespace mcp
