// The statement operations of the graph service store; see
// graph_service_store.h.
#include "backend/graph_service/graph_service_store.h"

#include <spdlog/spdlog.h>

#include "backend/graph_service/reply_decoders.h"

namespace backend {

// Carries each statement to the service through send and shapes the outcome for the caller. The
// public operations differ in what they keep of the reply, what they log and whether a failure
// comes back as an error or an empty list. Apart from that, the store holds a list of pending
// calls, which is reached only under its mutex and lives apart from the statements.
std::string timed_out_after_text(std::chrono::milliseconds timeout) {
  // Whole seconds are shortened, so 10000 ms gives "10s", while 1500 ms stays "1500ms" rather than
  // being rounded.
  if (timeout.count() % 1000 == 0) return fmt::format("Query timed out after {}s", timeout.count() / 1000);
  return fmt::format("Query timed out after {}ms", timeout.count());
}

std::string_view truncate_at_char_boundary(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // The early return above guarantees that text[end] exists. For "aé" (3 bytes) and a limit of 2,
  // text[2] is a continuation byte, so end drops to 1 and "a" is returned.
  std::size_t end = max_bytes;
  // Step back over continuation bytes to the start of the cut character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

GraphServiceStore::GraphServiceStore(RedisConnection connection, std::string graph_name, std::string address,
                                     std::chrono::milliseconds statement_timeout)
    : connection_(std::move(connection)),
      graph_name_(std::move(graph_name)),
      address_(std::move(address)),
      statement_timeout_(statement_timeout),
      pending_calls_(std::make_shared<PendingCalls>()) {}

RequestResult GraphServiceStore::send(std::string_view statement) const {
  // The deadline covers everything up to the reply, a reconnection included.
  Deadline deadline = std::chrono::steady_clock::now() + statement_timeout_;
  // The request runs on a local copy, so this const method leaves the member connection object
  // alone and concurrent calls do not work on the same one.
  RedisConnection connection = connection_;
  return connection.request({"GRAPH.QUERY", graph_name_, statement}, deadline);
}

base::Result<ReplyValue> GraphServiceStore::query(std::string_view statement) const {
  auto reply = send(statement);
  if (reply) return std::move(*reply);
  if (reply.error().kind == RequestFailure::Kind::timed_out) {
    // The log line gets at most 80 bytes of the statement, cut without splitting a character.
    spdlog::warn("Query timed out: {}", truncate_at_char_boundary(statement, 80));
    return base::fail("Query timed out");
  }
  spdlog::warn("Query failed: {}", reply.error().error.message());
  return base::fail(std::move(reply.error().error));
}

// Callers that discard the status leave no trace of a failure, so this suits optional steps; use
// execute_logged where the loss must be seen.
base::Status GraphServiceStore::execute(std::string_view statement) const {
  auto reply = send(statement);
  if (reply) return {};
  if (reply.error().kind == RequestFailure::Kind::timed_out) return base::fail("Query timed out");
  return base::fail(std::move(reply.error().error));
}

base::Status GraphServiceStore::execute_logged(std::string_view statement) const {
  auto reply = send(statement);
  if (reply) return {};
  if (reply.error().kind == RequestFailure::Kind::timed_out) {
    std::string message = timed_out_after_text(statement_timeout_);
    // The statement is logged whole, including the text values written into it.
    spdlog::error("{}: {}", message, statement);
    return base::fail(std::move(message));
  }
  spdlog::error("Query failed: {} - Query: {}", reply.error().error.message(), statement);
  return base::fail(std::move(reply.error().error));
}

std::vector<std::string> GraphServiceStore::query_names(std::string_view statement) const {
  auto reply = send(statement);
  if (!reply) {
    if (reply.error().kind == RequestFailure::Kind::timed_out) spdlog::warn("query_names timed out");
    else spdlog::warn("Query failed: {}", reply.error().error.message());
    // The caller cannot tell a failed read from one without matches; only the log line shows the
    // difference.
    return {};
  }
  std::vector<std::string> names;
  for (const ReplyValue& row : reply_rows(*reply)) {
    const auto* cells = row_cells(row, 1);
    // A row whose first cell is no bulk string is skipped, so there can be fewer names than rows.
    if (cells && cells->front().is_bulk()) names.push_back(reply_string(cells->front()));
  }
  return names;
}

std::vector<datalog_store::CallSite> GraphServiceStore::query_name_file_line_callsite(
    std::string_view statement) const {
  auto reply = send(statement);
  if (!reply) {
    if (reply.error().kind == RequestFailure::Kind::timed_out) spdlog::warn("query_name_file_line_callsite timed out");
    else spdlog::warn("Query failed: {}", reply.error().error.message());
    return {};
  }
  std::vector<datalog_store::CallSite> sites;
  for (const ReplyValue& row : reply_rows(*reply)) {
    const auto* cells = row_cells(row, 4);
    if (!cells) continue;
    // The cells are taken by position, so the statement must return name, file, line and call line
    // in this order.
    sites.push_back({reply_string((*cells)[0]), reply_string((*cells)[1]), reply_i64((*cells)[2]),
                     reply_i64((*cells)[3])});
  }
  return sites;
}

// Const holds for the pointer and not for the list behind it, which is why const operations can
// append here.
void GraphServiceStore::add_pending_calls(std::vector<datalog_store::PendingCall> calls) const {
  std::lock_guard lock(pending_calls_->mutex);
  for (auto& call : calls) pending_calls_->items.push_back(std::move(call));
}

std::vector<datalog_store::PendingCall> GraphServiceStore::take_pending_calls() const {
  std::lock_guard lock(pending_calls_->mutex);
  std::vector<datalog_store::PendingCall> taken;
  // Swapping under the lock empties the list in the same step, so a call added concurrently is
  // either in this batch or left for the next, never lost or taken twice.
  taken.swap(pending_calls_->items);
  return taken;
}

std::vector<datalog_store::PendingCall> GraphServiceStore::pending_calls() const {
  std::lock_guard lock(pending_calls_->mutex);
  // The copy is made before the lock is released, and the list stays as it was.
  return pending_calls_->items;
}

}  // namespace backend
