// The session loop; see session.h.
//
// Threads: one reader, one writer, and the request pool's workers (the
// session's own pool, or the daemon's shared one). The pool's watcher gives
// a tool call up at its deadline and answers it with the time-out; the
// abandoned method finishes unobserved on its worker and its result is
// discarded. Everything the threads touch lives in the shared Core, which
// every request job holds, so a thread that outlives the Session (a reader
// blocked on input at process end, a worker inside a hung method) never
// touches freed memory.
#include "mcp/session.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/json_text.h"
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

// The method's response, or the fault answer when it throws.
JsonRpcResponse invoke(MethodHandler& handler, const JsonRpcRequest& request, RequestContext& context) {
  const nlohmann::json id = request.id.value_or(nullptr);
  try {
    return handler.handle_method(request, context);
  } catch (const std::exception& fault) {
    spdlog::warn("Tool handler panicked: {}", fault.what());
    return error_response(id, internal_error_code, fmt::format("Tool panicked: {} (see .cvn/mcp.log)", fault.what()));
  } catch (...) {
    spdlog::warn("Tool handler panicked: panic");
    return error_response(id, internal_error_code, "Tool panicked: panic (see .cvn/mcp.log)");
  }
}

// Where one request's answer goes: the channel for a request of its own,
// a slot of its batch for an element. Called exactly once; nothing for a
// notification.
using AnswerSink = std::function<void(std::optional<std::string>)>;

// The answers of one batch, written as one array once the last element is
// answered; nothing at all when every element was a notification.
class BatchAnswers {
 public:
  BatchAnswers(std::size_t count, std::shared_ptr<OutgoingChannel> channel)
      : slots_(count), remaining_(count), channel_(std::move(channel)) {}

  AnswerSink sink(std::size_t index, const std::shared_ptr<BatchAnswers>& self) {
    return [self, index](std::optional<std::string> answer) { self->store(index, std::move(answer)); };
  }

 private:
  void store(std::size_t index, std::optional<std::string> answer) {
    std::string line;
    {
      std::lock_guard lock(mutex_);
      slots_[index] = std::move(answer);
      if (--remaining_ != 0) return;
      for (auto& slot : slots_) {
        if (!slot) continue;
        line += line.empty() ? "[" : ",";
        line += *slot;
      }
    }
    if (!line.empty()) channel_->push(line + "]");
  }

  std::mutex mutex_;
  std::vector<std::optional<std::string>> slots_;
  std::size_t remaining_;
  std::shared_ptr<OutgoingChannel> channel_;
};

// A request on the pool that its client may withdraw.
class CancellableJob {
 public:
  virtual ~CancellableJob() = default;
  virtual void cancel() = 0;
};

// How ids are matched: as their JSON text, so the number 5 and the string
// "5" are different requests, as they are to the client.
std::string id_key(const nlohmann::json& id) { return id.dump(); }

}  // namespace

std::string serialise_response(const JsonRpcResponse& response) {
  try {
    std::string line = response_line(response);
    // The writer passes bytes through; a line that is not JSON (text that
    // is not UTF-8, a NaN) would make the client drop it and wait for ever.
    if (base::accept_json(line)) return line;
  } catch (const std::exception& fault) {
    spdlog::warn("response not serialisable: {}", fault.what());
  }
  spdlog::warn("response not serialisable; answering with an internal error");
  // The id came from a line that read as JSON, so it always writes.
  JsonRpcResponse fallback = error_response(response.id, internal_error_code, unserialisable_response_text);
  fallback.raw_id = response.raw_id;
  return response_line(fallback);
}

struct Session::Core : std::enable_shared_from_this<Session::Core> {
  int in_fd;
  int out_fd;
  MethodHandler& handler;
  SessionOptions options;
  std::shared_ptr<RequestPool> pool;
  ActivitySignal activity;
  std::shared_ptr<OutgoingChannel> channel = std::make_shared<OutgoingChannel>();
  std::atomic<std::size_t> in_flight{0};

  // The pool requests not answered yet, by id, for the client's
  // cancellations. A client may reuse an id while a request with it is
  // still running, so one id can name several.
  std::mutex running_mutex;
  std::multimap<std::string, std::weak_ptr<CancellableJob>> running;

  std::mutex state_mutex;
  std::condition_variable state_changed;
  bool input_ended = false;
  bool writer_ended = false;
  bool output_failed = false;

  // Which of the server's client connections this is: a daemon serves
  // several agents over one state, and what one agent's answers name (a
  // listing's "#2") must not be read as another's.
  const std::uint64_t connection = next_connection();

  static std::uint64_t next_connection() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
  }

  Core(int in, int out, MethodHandler& h, SessionOptions o)
      : in_fd(in), out_fd(out), handler(h), options(std::move(o)), pool(options.pool) {
    if (!pool) pool = std::make_shared<RequestPool>(PoolLimits{.workers = processor_worker_count()});
  }

  void mark(bool Core::*flag) {
    {
      std::lock_guard lock(state_mutex);
      this->*flag = true;
    }
    state_changed.notify_all();
  }

  // The last step of every request: its answer out, the count down.
  void answered(const AnswerSink& sink, std::optional<std::string> answer) {
    sink(std::move(answer));
    in_flight.fetch_sub(1, std::memory_order_acq_rel);
    { std::lock_guard lock(state_mutex); }  // no lost wake-up for a drain about to wait
    state_changed.notify_all();
  }

  void accept_line(const std::string& line);
  void dispatch(std::string_view text, bool in_batch, AnswerSink sink);

  void track(const std::string& key, const std::shared_ptr<CancellableJob>& job) {
    std::lock_guard lock(running_mutex);
    running.emplace(key, job);
  }
  void forget(const std::string& key, const CancellableJob* job) {
    std::lock_guard lock(running_mutex);
    auto [from, to] = running.equal_range(key);
    for (auto it = from; it != to; ++it) {
      auto held = it->second.lock();
      if (!held || held.get() == job) {
        running.erase(it);
        return;
      }
    }
  }
  // A cancellation for an id nothing runs under (unknown, or answered
  // already) does nothing.
  void cancel(const nlohmann::json& id) {
    std::vector<std::shared_ptr<CancellableJob>> named;
    {
      std::lock_guard lock(running_mutex);
      auto [from, to] = running.equal_range(id_key(id));
      for (auto it = from; it != to; ++it)
        if (auto job = it->second.lock()) named.push_back(std::move(job));
    }
    for (const auto& job : named) job->cancel();
  }
};

namespace {

// One tool call on the pool. Cancelled by its client, it sends no answer:
// not run at all while still queued, told to stop (its context abandoned,
// its children killed) while running, its outcome dropped either way.
class RequestJob final : public PoolJob, public CancellableJob {
 public:
  RequestJob(std::shared_ptr<Session::Core> core, JsonRpcRequest request, std::optional<std::chrono::milliseconds> limit,
             std::uint64_t token, AnswerSink sink)
      : core_(std::move(core)),
        request_(std::move(request)),
        limit_(limit),
        deadline_(limit ? Clock::now() + *limit : Clock::time_point::max()),
        context_(deadline_, core_->connection),
        token_(token),
        sink_(std::move(sink)) {}

  Clock::time_point deadline() const override { return deadline_; }

  void run() override {
    if (!cancelled_.load(std::memory_order_acquire)) response_ = invoke(core_->handler, request_, context_);
    finished_at_ = Clock::now();
  }

  void cancel() override {
    cancelled_.store(true, std::memory_order_release);
    context_.abandon();
  }

  // The key the session tracks the job under, forgotten when it completes.
  void tracked_as(std::string key) { tracked_key_ = std::move(key); }

  void deliver() override {
    // A result that lands after the deadline (for example because its child
    // was killed at the deadline) is a timed-out request all the same.
    if (finished_at_ >= deadline_) return expire();
    complete(std::move(response_));
  }

  void expire() override {
    context_.abandon();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit_.value_or(std::chrono::milliseconds(0))).count();
    std::string text = fmt::format(fmt::runtime(timed_out_text), seconds);
    spdlog::warn("{}", text);
    complete(error_response(request_.id.value_or(nullptr), internal_error_code, text));
  }

  // Refused by a full queue: answered at once, never run.
  void refuse() {
    spdlog::warn("request queue full; answering {}", server_busy_text);
    complete(error_response(request_.id.value_or(nullptr), server_busy_code, server_busy_text));
  }

 private:
  void complete(JsonRpcResponse response) {
    if (tracked_key_) core_->forget(*tracked_key_, this);
    if (const auto& observer = core_->options.observer) observer->request_finished(token_);
    if (request_.is_notification()) return core_->answered(sink_, std::nullopt);
    if (cancelled_.load(std::memory_order_acquire)) {
      spdlog::debug("request {} was cancelled; its answer is dropped", id_key(*request_.id));
      return core_->answered(sink_, std::nullopt);
    }
    response.raw_id = request_.raw_id;
    core_->answered(sink_, serialise_response(response));
  }

  std::shared_ptr<Session::Core> core_;
  JsonRpcRequest request_;
  std::optional<std::chrono::milliseconds> limit_;
  Clock::time_point deadline_;
  RequestContext context_;
  std::uint64_t token_;
  AnswerSink sink_;
  JsonRpcResponse response_;
  Clock::time_point finished_at_;
  std::atomic<bool> cancelled_{false};
  std::optional<std::string> tracked_key_;
};

}  // namespace

void Session::Core::accept_line(const std::string& line) {
  activity.publish();
  auto single = [core = shared_from_this()](std::optional<std::string> answer) {
    // A closed channel means the session is over; the answer is dropped.
    if (answer) core->channel->push(std::move(*answer));
  };
  auto batch = batch_elements(line);
  if (!batch) return dispatch(line, false, single);
  in_flight.fetch_add(1, std::memory_order_acq_rel);
  if (!*batch) return answered(single, serialise_response(parse_error_response(batch->error())));
  if ((*batch)->empty()) return answered(single, serialise_response(invalid_request_response("empty batch")));
  // The batch's own count is held until every element is in flight.
  auto answers = std::make_shared<BatchAnswers>((*batch)->size(), channel);
  for (std::size_t index = 0; index < (*batch)->size(); ++index)
    dispatch((**batch)[index], true, answers->sink(index, answers));
  answered([](std::optional<std::string>) {}, std::nullopt);
}

void Session::Core::dispatch(std::string_view text, bool in_batch, AnswerSink sink) {
  in_flight.fetch_add(1, std::memory_order_acq_rel);
  const auto& observer = options.observer;
  const std::uint64_t token = observer ? observer->request_started() : 0;
  auto finish_now = [&](std::optional<std::string> answer) {
    if (observer) observer->request_finished(token);
    answered(sink, std::move(answer));
  };
  if (in_batch && base::trim(text).substr(0, 1) != "{")
    return finish_now(serialise_response(invalid_request_response("not an object")));
  auto request = read_request_line(text);
  if (!request) {
    JsonRpcResponse refusal =
        in_batch ? invalid_request_response(request.error().message()) : parse_error_response(request.error());
    return finish_now(serialise_response(refusal));
  }
  if (auto withdrawn = handler.cancelled_request(*request)) {
    cancel(*withdrawn);
    return finish_now(std::nullopt);
  }
  if (handler.runs_inline(*request)) {
    RequestContext context(RequestContext::Clock::time_point::max(), connection);
    JsonRpcResponse response = invoke(handler, *request, context);
    if (request->is_notification()) return finish_now(std::nullopt);
    response.raw_id = request->raw_id;
    return finish_now(serialise_response(response));
  }
  const auto limit = limit_of(*request, handler, options.request_timeout);
  std::optional<std::string> key;
  if (request->id) key = id_key(*request->id);
  auto job = std::make_shared<RequestJob>(shared_from_this(), std::move(*request), limit, token, std::move(sink));
  // Tracked before it is submitted, so a cancellation that follows the
  // request at once still finds it.
  if (key) {
    job->tracked_as(*key);
    track(*key, job);
  }
  if (!pool->submit(job)) job->refuse();
}

Session::Session(int in_fd, int out_fd, MethodHandler& handler, SessionOptions options)
    : core_(std::make_shared<Core>(in_fd, out_fd, handler, std::move(options))) {}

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
      // A client that stops reading its answers stops being read.
      core->channel->wait_for_room(core->options.max_queued_answer_bytes);
      ReadLine read = reader.next();
      if (read.event == LineEvent::End) break;
      if (read.event == LineEvent::ReadError) {
        spdlog::debug("stdin closed: {}", read.error);
        break;
      }
      if (read.event == LineEvent::Oversize || read.event == LineEvent::NotText) {
        core->activity.publish();
        const std::string reason = read.event == LineEvent::Oversize
                                       ? fmt::format("line longer than {} bytes", core->options.max_line_bytes)
                                       : read.error;
        core->channel->push(response_line(error_response(nullptr, parse_error_code, "Parse error: " + reason)));
        continue;
      }
      if (is_blank(read.text)) continue;
      if (core->options.log_traffic) spdlog::debug("Received: {}", read.text);
      core->accept_line(read.text);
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
        core->mark(&Core::output_failed);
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

bool Session::output_ended() const {
  std::lock_guard lock(core_->state_mutex);
  return core_->output_failed;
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

}  // namespace mcp
