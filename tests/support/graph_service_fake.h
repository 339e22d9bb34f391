// Test peers for the graph service client.
//
// FakeGraphService: a small RESP2 server on 127.0.0.1 in the test process.
// It answers PING, records every GRAPH.QUERY and answers it from a script
// in the service's verbose reply form; a script step can delay its reply,
// answer with an error, or drop the connection, and the fake can hang up on
// new connections before greeting them. Each connection is served by its
// own thread, one command after the other, as the real service does.
//
// RedisServer: Debian's redis-server on a free port, a peer that speaks the
// protocol but knows no GRAPH.QUERY.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backend/graph_service/reply_value.h"

namespace graph_service_testing {

using backend::ReplyValue;

ReplyValue bulk(std::string text);
ReplyValue integer(std::int64_t value);
ReplyValue nil();
ReplyValue array(std::vector<ReplyValue> items);

// A verbose GRAPH.QUERY reply: header of column names, rows, statistics.
ReplyValue rows_reply(std::vector<std::string> columns, std::vector<std::vector<ReplyValue>> rows);
// The reply to a statement without RETURN: the statistics alone.
ReplyValue statistics_reply();

// The wire form of a reply.
std::string encode(const ReplyValue& value);

struct FakeAction {
  enum class Kind { reply, drop };
  Kind kind = Kind::reply;
  std::string wire;  // the reply's bytes
  std::chrono::milliseconds delay{0};

  static FakeAction reply(const ReplyValue& value);
  static FakeAction error(std::string_view message);
  static FakeAction drop();
  FakeAction after(std::chrono::milliseconds wait) const;
};

class FakeGraphService {
 public:
  // Given the statement (third argument of GRAPH.QUERY) and its position
  // among all statements received (from 0).
  using Script = std::function<FakeAction(std::string_view statement, std::size_t index)>;

  // Listens at once; until told otherwise every statement gets the
  // statistics reply.
  FakeGraphService();
  ~FakeGraphService();
  FakeGraphService(const FakeGraphService&) = delete;
  FakeGraphService& operator=(const FakeGraphService&) = delete;

  std::uint16_t port() const { return port_; }
  void answer_with(Script script);
  // The next `count` connections are accepted and closed before any reply.
  void hang_up_on_next(int count);

  std::vector<std::string> statements() const;
  std::vector<std::string> graph_names() const;
  int connections() const { return connections_; }

 private:
  void accept_loop();
  void serve(int fd);
  FakeAction answer(const std::vector<std::string>& command);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> hang_ups_{0};
  mutable std::mutex mutex_;
  Script script_;
  std::vector<std::string> statements_;
  std::vector<std::string> graph_names_;
  std::vector<int> open_fds_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// Replies scripted per statement text for a FakeGraphService: each
// statement's replies are used in the order given, the last one repeating.
// A statement without a script gets the statistics reply; those holding
// RETURN (reads) are noted, so a test can insist that every read it caused
// was one it expected, word for word. Copies share one script.
class ScriptedReplies {
 public:
  ScriptedReplies();
  ScriptedReplies& on(std::string statement, std::vector<ReplyValue> replies);
  FakeGraphService::Script script() const;
  // Scripted statements that were never sent.
  std::vector<std::string> unused() const;
  // Reads that were sent but not scripted, leaving out those that begin
  // with an ignored prefix (writes with RETURN whose text holds a time).
  std::vector<std::string> unscripted_reads() const;
  ScriptedReplies& ignore_reads_starting_with(std::string prefix);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A port that nothing listened on a moment ago.
std::uint16_t free_port();

class RedisServer {
 public:
  RedisServer();  // starts it and waits until it accepts connections
  ~RedisServer();  // shuts it down
  std::uint16_t port() const { return port_; }
  bool started() const { return started_; }

 private:
  std::uint16_t port_ = 0;
  bool started_ = false;
  std::thread runner_;
};

}  // namespace graph_service_testing
