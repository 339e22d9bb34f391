// GraphServiceStore: the code graph kept in a named graph of a FalkorDB
// service, spoken to in Cypher through GRAPH.QUERY over the Redis protocol.
//
// This header holds the store's state and its five statement operations,
// through which every statement goes: each sends GRAPH.QUERY with the graph
// name and the statement (verbose replies, no "--compact"), waits at most
// the statement time-out (10 s) and reports failure in its own fixed way.
// None of them retries. The callers build the statements; every value they
// put in one has already gone through `backend::quote_literal`.
//
// Thread-safety: the store is shared by reference; the operations may run
// concurrently and keep no state between calls. Only the pending-call list
// changes, under its own lock.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "backend/graph_service/redis_connection.h"
#include "backend/graph_service/reply_value.h"
#include "base/error.h"
#include "store/graph_rows.h"

namespace backend {

inline constexpr std::chrono::milliseconds default_statement_timeout{10'000};

// "Query timed out after " and the time-out ("10s", "250ms").
std::string timed_out_after_text(std::chrono::milliseconds timeout);

// The longest prefix of at most `max_bytes` bytes that ends on a UTF-8
// character boundary.
std::string_view truncate_at_char_boundary(std::string_view text, std::size_t max_bytes);

class GraphServiceStore {
 public:
  GraphServiceStore(RedisConnection connection, std::string graph_name, std::string address,
                    std::chrono::milliseconds statement_timeout = default_statement_timeout);

  const std::string& graph_name() const { return graph_name_; }
  const std::string& address() const { return address_; }

  // The whole reply. Logs a failure or the expiry at WARN.
  base::Result<ReplyValue> query(std::string_view statement) const;
  // The reply dropped; nothing logged.
  base::Status execute(std::string_view statement) const;
  // The reply dropped; a failure or the expiry logged at ERROR with the
  // whole statement.
  base::Status execute_logged(std::string_view statement) const;
  // The first cell of every row that holds a bulk string first; a failure
  // gives the empty list after a WARN line.
  std::vector<std::string> query_names(std::string_view statement) const;
  // (name, file, line, call line) from rows of at least four cells; a
  // failure gives the empty list after a WARN line.
  std::vector<datalog_store::CallSite> query_name_file_line_callsite(std::string_view statement) const;

  // The statement sent under the same time-out, without any log line, for
  // the few readers that handle every outcome themselves.
  RequestResult send(std::string_view statement) const;

  // The CALLS edges waiting for cross-file resolution: appended by the
  // edge writer, taken whole by the resolver.
  void add_pending_calls(std::vector<datalog_store::PendingCall> calls) const;
  std::vector<datalog_store::PendingCall> take_pending_calls() const;
  std::vector<datalog_store::PendingCall> pending_calls() const;

 private:
  struct PendingCalls {
    std::mutex mutex;
    std::vector<datalog_store::PendingCall> items;
  };

  RedisConnection connection_;
  std::string graph_name_;
  std::string address_;
  std::chrono::milliseconds statement_timeout_;
  std::shared_ptr<PendingCalls> pending_calls_;
};

}  // namespace backend
