/*
 * Turns faults and messages into serialized envelopes on the calling thread, then passes them
 * through a mutex-guarded queue to one background thread that sends them. Captures sample, stamp,
 * build and enqueue; the sender pops one envelope at a time and calls the transport with the lock
 * released, so a slow network does not block callers. One condition variable announces both new
 * work and finished sends, which is why flush can wait on it too. Shutdown goes in order: refuse
 * new captures, drain for a limited time, then stop the thread.
 */
#include "cli/crash_report_client.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>

#include "cli/sentry_envelope.h"
#include "cli/stack_trace.h"

namespace crash_report {

struct CrashReportClient::Sender {
  SentryDsn dsn;
  EnvelopeTransport transport;
  std::chrono::milliseconds send_timeout;

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> queue;
  bool sending = false;
  bool stopping = false;
  bool closed = false;
  std::deque<nlohmann::json> breadcrumbs;
  std::thread::id thread_id;

  void run() {
    std::unique_lock lock(mutex);
    while (true) {
      changed.wait(lock, [&] { return stopping || !queue.empty(); });
      // Stopping ends the loop only once the queue is empty, so stop() also clears the queue.
      if (queue.empty()) return;
      std::string envelope = std::move(queue.front());
      queue.pop_front();
      // Set under the same lock as the pop; otherwise flush could see an empty queue and report
      // success while this envelope is still on its way.
      sending = true;
      lock.unlock();
      // Failed deliveries are dropped: a crash report must never get in
      // the way of the process ending.
      try {
        transport(dsn, envelope, send_timeout);
      } catch (...) {
      }
      lock.lock();
      sending = false;
      changed.notify_all();
    }
  }
};

CrashReportClient::CrashReportClient(ClientOptions options, EnvelopeTransport transport)
    : options_(std::move(options)), sender_(std::make_shared<Sender>()) {
  sender_->dsn = options_.dsn;
  sender_->transport = std::move(transport);
  sender_->send_timeout = options_.shutdown_timeout;
  // The lambda captures the shared state and not `this`, which is what lets stop() detach the
  // thread and the client go away.
  sender_thread_ = std::thread([sender = sender_] { sender->run(); });
  sender_->thread_id = sender_thread_.get_id();
}

// Reached without close() only when the process ends through exit(): the
// queue is not waited for then.
CrashReportClient::~CrashReportClient() { stop(std::chrono::milliseconds(0)); }

void CrashReportClient::close() { stop(options_.shutdown_timeout); }


void CrashReportClient::add_breadcrumb(nlohmann::json breadcrumb) {
  if (options_.max_breadcrumbs == 0) return;
  try {
    if (options_.before_breadcrumb) breadcrumb = options_.before_breadcrumb(std::move(breadcrumb));
    // The filter can drop a breadcrumb by returning anything but an object, such as null; a filter
    // that throws drops it as well.
    if (!breadcrumb.is_object()) return;
    if (!breadcrumb.contains("timestamp")) breadcrumb["timestamp"] = rfc3339_utc(std::chrono::system_clock::now());
  } catch (...) {
    return;
  }
  std::lock_guard lock(sender_->mutex);
  sender_->breadcrumbs.push_back(std::move(breadcrumb));
  while (sender_->breadcrumbs.size() > options_.max_breadcrumbs) sender_->breadcrumbs.pop_front();
}

nlohmann::json CrashReportClient::breadcrumbs() const {
  std::lock_guard lock(sender_->mutex);
  return nlohmann::json(sender_->breadcrumbs);
}

// Takes the sender's mutex through breadcrumbs(), so it must not be called with that mutex held:
// std::mutex is not recursive.
EventStamp CrashReportClient::stamp() const {
  EventStamp stamp;
  stamp.event_id = new_event_id();
  stamp.timestamp = rfc3339_utc(std::chrono::system_clock::now());
  stamp.release = options_.release;
  stamp.environment = options_.environment;
  stamp.breadcrumbs = breadcrumbs();
  stamp.contexts = system_contexts();
  return stamp;
}

std::optional<std::string> CrashReportClient::capture_panic(const base::PanicInfo& fault) {
  if (!sampled_in()) return std::nullopt;
  PanicEventInput input;
  input.fault = fault;
  input.frames = capture_stack_trace(1);
  input.thread_name = current_thread_name();
  input.stamp = stamp();
  std::string envelope = build_envelope(build_panic_event(input), options_.dsn.public_form(), input.stamp.timestamp);

  std::unique_lock lock(sender_->mutex);
  // Checked again because the client may have closed after sampled_in() released the lock.
  if (sender_->closed) return std::nullopt;
  if (std::this_thread::get_id() == sender_->thread_id) {
    // The sender itself faulted: nobody else would send it.
    lock.unlock();
    sender_->transport(options_.dsn, envelope, options_.shutdown_timeout);
    return input.stamp.event_id;
  }
  sender_->queue.push_back(std::move(envelope));
  sender_->changed.notify_all();
  return input.stamp.event_id;
}

std::optional<std::string> CrashReportClient::capture_message(std::string_view message,
                                                             const std::map<std::string, std::string>& tags,
                                                             const nlohmann::json& extra) {
  if (!sampled_in()) return std::nullopt;
  MessageEventInput input;
  input.message = std::string(message);
  input.tags = tags;
  input.extra = extra;
  input.stamp = stamp();
  std::string envelope = build_envelope(build_message_event(input), options_.dsn.public_form(), input.stamp.timestamp);
  std::lock_guard lock(sender_->mutex);
  if (sender_->closed) return std::nullopt;
  sender_->queue.push_back(std::move(envelope));
  sender_->changed.notify_all();
  return input.stamp.event_id;
}

bool CrashReportClient::sampled_in() const {
  if (options_.sample_rate < 1.0) {
    static thread_local std::mt19937 generator{std::random_device{}()};
    // The draw lies in [0, 1), so a rate of 0 refuses every event and 0.25 keeps about a quarter.
    if (std::uniform_real_distribution<double>(0.0, 1.0)(generator) >= options_.sample_rate) return false;
  }
  std::lock_guard lock(sender_->mutex);
  return !sender_->closed;
}

bool CrashReportClient::flush(std::chrono::milliseconds timeout) {
  std::unique_lock lock(sender_->mutex);
  // The result is the condition's value at the end of the wait, so a zero time-out simply tells
  // whether the queue is drained now.
  return sender_->changed.wait_for(lock, timeout, [&] {
    return sender_->queue.empty() && !sender_->sending;
  });
}

void CrashReportClient::stop(std::chrono::milliseconds patience) {
  {
    std::lock_guard lock(sender_->mutex);
    // The first caller does the whole shutdown; a later one returns at once, even while the first
    // is still draining.
    if (sender_->closed) return;
    // Set before the drain, so no new capture can lengthen the queue while flush waits for it to
    // empty.
    sender_->closed = true;
  }
  bool drained = flush(patience);
  {
    std::lock_guard lock(sender_->mutex);
    sender_->stopping = true;
    // What did not go out in time is discarded, so a thread returning from a slow send finds
    // nothing left and ends.
    sender_->queue.clear();
  }
  sender_->changed.notify_all();
  if (!sender_thread_.joinable()) return;
  // A send still hanging in the network is not waited for beyond the
  // shutdown time-out; the thread owns its share of the state.
  if (drained) sender_thread_.join();
  else sender_thread_.detach();
}

base::PanicHook make_panic_capture(std::shared_ptr<CrashReportClient> client, base::PanicHook successor) {
  return [client = std::move(client), successor = std::move(successor)](const base::PanicInfo& fault) {
    // One flag per thread: a fault on another thread is still captured while this one is busy.
    static thread_local bool capturing = false;
    if (!capturing) {
      capturing = true;
      try {
        if (client->capture_panic(fault)) client->flush(client->options().shutdown_timeout);
      } catch (...) {
      }
      capturing = false;
    }
    if (successor) successor(fault);
  };
}

}  // namespace crash_report
