// The session loop; see session.h.
//
// Threads: one reader, one writer, and per request line one task thread
// plus one method thread. The method runs on its own thread so that the
// task can give up on it at the time-out and still answer; the abandoned
// method finishes unobserved and its result is discarded. Everything the
// threads touch lives in the shared Core, so a thread that outlives the
// Session (a reader blocked on input at process end) never touches freed
// memory.
#include "mcp/session.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "base/text.h"
#include "mcp/json_rpc_records.h"

namespace mcp {
namespace {

constexpr const char* timed_out_text = "Request timed out after {}s";

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

bool is_blank(std::string_view line) { return base::trim(line).empty(); }

// The outcome of one method run, handed from the method thread to the task.
struct MethodSlot {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<JsonRpcResponse> response;
  RequestContext::Clock::time_point finished_at;
};

// The request's own limit when its method names one, else the session's.
std::optional<std::chrono::milliseconds> limit_of(const JsonRpcRequest& request, const MethodHandler& handler,
                                                  std::chrono::milliseconds session_default) {
  try {
    return handler.request_limit(request).resolve(session_default);
  } catch (const std::exception& fault) {
    spdlog::warn("request limit of {} failed: {}; using the default", request.method, fault.what());
  } catch (...) {
    spdlog::warn("request limit of {} failed; using the default", request.method);
  }
  return session_default;
}

JsonRpcResponse run_method(const JsonRpcRequest& request, MethodHandler& handler, std::chrono::milliseconds session_default) {
  const nlohmann::json id = request.id.value_or(nullptr);
  const std::optional<std::chrono::milliseconds> limit = limit_of(request, handler, session_default);
  const auto deadline = limit ? RequestContext::Clock::now() + *limit : RequestContext::Clock::time_point::max();
  auto context = std::make_shared<RequestContext>(deadline);
  auto slot = std::make_shared<MethodSlot>();
  std::thread([request, &handler, context, slot, id] {
    JsonRpcResponse response;
    try {
      response = handler.handle_method(request, *context);
    } catch (const std::exception& fault) {
      spdlog::warn("Tool handler panicked: {}", fault.what());
      response = error_response(id, internal_error_code,
                                fmt::format("Tool panicked: {} (see .cvn/mcp.log)", fault.what()));
    } catch (...) {
      spdlog::warn("Tool handler panicked: panic");
      response = error_response(id, internal_error_code, "Tool panicked: panic (see .cvn/mcp.log)");
    }
    std::lock_guard lock(slot->mutex);
    slot->response = std::move(response);
    slot->finished_at = RequestContext::Clock::now();
    slot->done.notify_one();
  }).detach();

  std::unique_lock lock(slot->mutex);
  auto answered = [&] { return slot->response.has_value(); };
  if (!limit) {
    // No limit: the method's own waits bound it. A far deadline would
    // overflow the clock's arithmetic inside a timed wait.
    slot->done.wait(lock, answered);
    return std::move(*slot->response);
  }
  // A result that lands after the deadline (for example because its child
  // was killed at the deadline) is a timed-out request all the same.
  if (slot->done.wait_until(lock, deadline, answered) && slot->finished_at < deadline)
    return std::move(*slot->response);
  context->abandon();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*limit).count();
  std::string text = fmt::format(fmt::runtime(timed_out_text), seconds);
  spdlog::warn("{}", text);
  return error_response(id, internal_error_code, text);
}

}  // namespace

std::string serialise_response(const JsonRpcResponse& response) {
  try {
    std::string line = response_line(response);
    // The writer passes bytes through; a line that is not JSON (text that
    // is not UTF-8, a NaN) would make the client drop it and wait for ever.
    if (nlohmann::json::accept(line)) return line;
  } catch (const std::exception& fault) {
    spdlog::warn("response not serialisable: {}", fault.what());
  }
  spdlog::warn("response not serialisable; answering with an internal error");
  // The id came from a line that read as JSON, so it always writes.
  return response_line(error_response(response.id, internal_error_code, unserialisable_response_text));
}

std::optional<std::string> answer_line(const std::string& line, MethodHandler& handler,
                                       std::chrono::milliseconds session_default) {
  auto request = read_request_line(line);
  if (!request) return serialise_response(parse_error_response(request.error()));
  if (request->is_notification()) {
    // Run for its effects, never answered. The time-out still bounds it.
    run_method(*request, handler, session_default);
    return std::nullopt;
  }
  return serialise_response(run_method(*request, handler, session_default));
}

struct Session::Core {
  int in_fd;
  int out_fd;
  MethodHandler& handler;
  SessionOptions options;
  ActivitySignal activity;
  std::shared_ptr<OutgoingChannel> channel = std::make_shared<OutgoingChannel>();
  std::atomic<std::size_t> in_flight{0};

  std::mutex state_mutex;
  std::condition_variable state_changed;
  bool input_ended = false;
  bool writer_ended = false;

  Core(int in, int out, MethodHandler& h, SessionOptions o) : in_fd(in), out_fd(out), handler(h), options(o) {}

  void mark(bool Core::*flag) {
    {
      std::lock_guard lock(state_mutex);
      this->*flag = true;
    }
    state_changed.notify_all();
  }
};

Session::Session(int in_fd, int out_fd, MethodHandler& handler, SessionOptions options)
    : core_(std::make_shared<Core>(in_fd, out_fd, handler, options)) {}

Session::~Session() = default;

OutgoingChannel& Session::channel() { return *core_->channel; }
std::shared_ptr<OutgoingChannel> Session::channel_handle() { return core_->channel; }
const ActivitySignal& Session::activity() const { return core_->activity; }
std::size_t Session::in_flight() const { return core_->in_flight.load(std::memory_order_acquire); }

void Session::start() {
  auto core = core_;
  std::thread([core] {
    FdLineReader reader(core->in_fd, core->options.max_line_bytes);
    for (;;) {
      ReadLine read = reader.next();
      if (read.event == LineEvent::End) break;
      if (read.event == LineEvent::ReadError) {
        spdlog::debug("stdin closed: {}", read.error);
        break;
      }
      if (read.event == LineEvent::Oversize) {
        core->activity.publish();
        core->channel->push(response_line(error_response(
            nullptr, parse_error_code,
            fmt::format("Parse error: line longer than {} bytes", core->options.max_line_bytes))));
        continue;
      }
      if (is_blank(read.text)) continue;
      if (core->options.log_traffic) spdlog::debug("Received: {}", read.text);
      core->in_flight.fetch_add(1, std::memory_order_acq_rel);
      std::thread([core, line = std::move(read.text)] {
        core->activity.publish();
        const auto& observer = core->options.observer;
        const std::uint64_t token = observer ? observer->request_started() : 0;
        auto answer = answer_line(line, core->handler, core->options.request_timeout);
        if (observer) observer->request_finished(token);
        // A closed channel means the session is over; the answer is dropped.
        if (answer) core->channel->push(std::move(*answer));
        core->in_flight.fetch_sub(1, std::memory_order_acq_rel);
        { std::lock_guard lock(core->state_mutex); }  // no lost wake-up for a drain about to wait
        core->state_changed.notify_all();
      }).detach();
    }
    core->mark(&Core::input_ended);
  }).detach();

  std::thread([core] {
    std::string text;
    while (core->channel->pop(text)) {
      if (core->options.log_traffic) spdlog::debug("Sending: {}", text);
      text += '\n';
      if (!write_all(core->out_fd, text)) {
        // The client stopped reading: later answers have nowhere to go.
        core->channel->close();
        break;
      }
    }
    core->mark(&Core::writer_ended);
  }).detach();
}

bool Session::input_ended() const {
  std::lock_guard lock(core_->state_mutex);
  return core_->input_ended;
}

bool Session::wait_input_end(std::chrono::milliseconds timeout) {
  std::unique_lock lock(core_->state_mutex);
  return core_->state_changed.wait_for(lock, timeout, [&] { return core_->input_ended; });
}

void Session::drain(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(core_->state_mutex);
  core_->state_changed.wait_until(lock, deadline, [&] { return in_flight() == 0; });
}

bool Session::finish_writer(std::chrono::milliseconds timeout) {
  core_->channel->close();
  std::unique_lock lock(core_->state_mutex);
  return core_->state_changed.wait_for(lock, timeout, [&] { return core_->writer_ended; });
}

void serve_session(int in_fd, int out_fd, MethodHandler& handler, SessionOptions options,
                   std::chrono::milliseconds drain_limit) {
  Session session(in_fd, out_fd, handler, options);
  session.start();
  while (!session.wait_input_end(std::chrono::hours(24))) {
  }
  session.drain(std::chrono::steady_clock::now() + drain_limit);
  session.finish_writer(std::chrono::seconds(2));
}

}  // namespace mcp
