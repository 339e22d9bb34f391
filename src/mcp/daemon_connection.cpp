// Daemon connections; see daemon_connection.h.
#include "mcp/daemon_connection.h"

#include <sys/socket.h>

#include <chrono>
#include <ctime>
#include <iterator>

#include "base/output.h"

namespace mcp {
namespace {

using namespace std::chrono_literals;

// A failed clock read returns -1; the test turns it, and any other negative time, into 0 instead
// of a huge unsigned value.
std::uint64_t unix_seconds() {
  std::time_t now = std::time(nullptr);
  return now > 0 ? static_cast<std::uint64_t>(now) : 0;
}

}  // namespace

std::uint64_t DaemonRequestAccount::request_started() {
  const std::uint64_t started_at = unix_seconds();
  // The request counts as in flight before the quiesced flag is looked at, so it is already
  // visible in the counter while a catch-up runs.
  quiesce_->in_flight.fetch_add(1, std::memory_order_acq_rel);
  bool expected = true;
  // Exactly one request wins the flag and catches up.
  if (quiesce_->quiesced.compare_exchange_strong(expected, false, std::memory_order_acq_rel)) resume_from_quiesce();
  return started_at;
}

void DaemonRequestAccount::request_finished(std::uint64_t started_at) {
  // The activity time is stored before the count drops, so a reader that acquires the lowered
  // count also sees the new time.
  quiesce_->last_activity_secs.store(started_at, std::memory_order_release);
  quiesce_->in_flight.fetch_sub(1, std::memory_order_acq_rel);
}

void DaemonRequestAccount::resume_from_quiesce() {
  std::vector<std::string> paths;
  {
    // The lock covers just the handover of the paths. Indexing runs after it is released, so
    // whoever records further paths does not wait for a catch-up to end.
    std::lock_guard lock(quiesce_->pending_mutex);
    paths.assign(std::make_move_iterator(quiesce_->pending_paths.begin()),
                 std::make_move_iterator(quiesce_->pending_paths.end()));
    // Moving out of the elements leaves them in the container; without the clear the next resume
    // would take them again.
    quiesce_->pending_paths.clear();
  }
  if (paths.empty()) return;
  base::eprint("Resuming from quiesce — catching up {} changed path(s)\n", paths.size());
  if (!catch_up_) return;
  // A failed catch-up is only logged: the request that triggered it goes on, and its paths are not
  // put back.
  if (auto caught_up = catch_up_(paths); !caught_up)
    base::eprint("Quiesce catch-up index failed: {}\n", caught_up.error().one_line());
}

JsonRpcResponse ToolCallClock::handle_method(const JsonRpcRequest& request, RequestContext& context) {
  if (request.method != "tools/call") return inner_.handle_method(request, context);
  // A call that faults was a tool call all the same.
  struct NoteEnd {
    std::atomic<std::int64_t>& cell;
    // The destructor runs once the inner handler has returned or thrown, so the cell holds the end
    // of the call and not its start.
    ~NoteEnd() { cell.store(static_cast<std::int64_t>(unix_seconds()), std::memory_order_release); }
  } note_end{last_tool_call_};
  return inner_.handle_method(request, context);
}

void serve_daemon_connection(int fd, MethodHandler& handler, std::shared_ptr<RequestObserver> observer,
                             std::shared_ptr<RequestPool> pool) {
  Session session(fd, fd, handler,
                  SessionOptions{.log_traffic = false, .observer = std::move(observer), .pool = std::move(pool)});
  session.start();
  // The 24 hours are just the length of one wait; the loop starts another until the input has
  // ended, so an idle client is not cut off.
  while (!session.wait_input_end(24h)) {
  }
  // The deadline is taken here, after the input ended, so the time the connection was open does
  // not count against it.
  session.drain(std::chrono::steady_clock::now() + 130s);
  if (session.finish_writer(2s)) return;
  // A client that stopped reading keeps the writer blocked: shutting the
  // socket down fails that write, and every later one, at once.
  ::shutdown(fd, SHUT_RDWR);
  // This loop has no upper limit on purpose of the contract in the header: returning while the
  // writer still runs would let the caller close a descriptor in use.
  while (!session.finish_writer(1s)) {
  }
}

}  // namespace mcp
