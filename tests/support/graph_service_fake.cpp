// The fake graph service and the redis-server peer; see graph_service_fake.h.
#include "support/graph_service_fake.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include "backend/graph_service/redis_connection.h"
#include "backend/graph_service/resp_codec.h"
#include "base/process.h"

namespace graph_service_testing {

ReplyValue bulk(std::string text) { return ReplyValue::bulk_value(std::move(text)); }
ReplyValue integer(std::int64_t value) { return ReplyValue::integer_value(value); }
ReplyValue nil() { return ReplyValue::nil_value(); }
ReplyValue array(std::vector<ReplyValue> items) { return ReplyValue::array_value(std::move(items)); }

// The reply to a statement that returns no rows: an outer array whose one element is the list of
// statistics.
ReplyValue statistics_reply() {
  return array({array({bulk("Cached execution: 0"), bulk("Query internal execution time: 0.1 milliseconds")})});
}

ReplyValue rows_reply(std::vector<std::string> columns, std::vector<std::vector<ReplyValue>> rows) {
  std::vector<ReplyValue> header;
  for (auto& column : columns) header.push_back(bulk(std::move(column)));
  std::vector<ReplyValue> row_values;
  for (auto& row : rows) row_values.push_back(array(std::move(row)));
  // The inner list is taken out of the statistics reply, so that it becomes the third element
  // after the header and the rows.
  ReplyValue statistics = statistics_reply().elements.front();
  return array({array(std::move(header)), array(std::move(row_values)), std::move(statistics)});
}

// Writes the value in the Redis wire format, with arrays encoded by recursion. bulk("abc") becomes
// "$3\r\nabc\r\n", and an array holding the integer 7 becomes "*1\r\n:7\r\n". The bulk length
// counts bytes, so the text may contain line breaks.
std::string encode(const ReplyValue& value) {
  switch (value.kind) {
    case ReplyValue::Kind::nil: return "$-1\r\n";
    case ReplyValue::Kind::integer: return fmt::format(":{}\r\n", value.integer);
    case ReplyValue::Kind::bulk: return fmt::format("${}\r\n{}\r\n", value.text.size(), value.text);
    case ReplyValue::Kind::status: return fmt::format("+{}\r\n", value.text);
    case ReplyValue::Kind::ok: return "+OK\r\n";
    case ReplyValue::Kind::array: {
      std::string wire = fmt::format("*{}\r\n", value.elements.size());
      for (const auto& element : value.elements) wire += encode(element);
      return wire;
    }
  }
  return "$-1\r\n";
}

FakeAction FakeAction::reply(const ReplyValue& value) { return {Kind::reply, encode(value), {}}; }
// The leading '-' marks an error reply. It ends at the first line break, so the message must not
// contain one.
FakeAction FakeAction::error(std::string_view message) { return {Kind::reply, fmt::format("-{}\r\n", message), {}}; }
FakeAction FakeAction::drop() { return {Kind::drop, {}, {}}; }
// Works on a copy, so it can be chained onto reply() or error() and leaves the original action
// undelayed.
FakeAction FakeAction::after(std::chrono::milliseconds wait) const {
  FakeAction delayed = *this;
  delayed.delay = wait;
  return delayed;
}

FakeGraphService::FakeGraphService() {
  // The default script gives a valid reply without rows, so a test that scripts nothing still
  // works. It is set before the accept thread starts and so needs no lock.
  script_ = [](std::string_view, std::size_t) { return FakeAction::reply(statistics_reply()); };
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays zero from the initialisation above, so the kernel picks one.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 16);
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeGraphService::~FakeGraphService() {
  // The order matters: once the acceptor has ended, no descriptor or worker can be added; the
  // shutdown then wakes workers blocked in recv, and they can be joined.
  stopping_ = true;
  acceptor_.join();
  ::close(listener_);
  {
    std::lock_guard lock(mutex_);
    // Only shut down here, not closed: each worker closes its own descriptor. The lock is released
    // before the joins because a worker takes it on its way out.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& worker : workers_) worker.join();
}

void FakeGraphService::answer_with(Script script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

// Counts connections, not commands: after hang_up_on_next(2) the next two are accepted and closed
// unread, and the third is served.
void FakeGraphService::hang_up_on_next(int count) { hang_ups_ = count; }

std::vector<std::string> FakeGraphService::statements() const {
  std::lock_guard lock(mutex_);
  return statements_;
}

std::vector<std::string> FakeGraphService::graph_names() const {
  std::lock_guard lock(mutex_);
  return graph_names_;
}

void FakeGraphService::accept_loop() {
  while (!stopping_) {
    pollfd entry{listener_, POLLIN, 0};
    // Waiting at most 20 ms lets the loop notice the stop flag without a new connection.
    if (::poll(&entry, 1, 20) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    if (hang_ups_ > 0) {
      --hang_ups_;
      ::close(fd);
      continue;
    }
    std::lock_guard lock(mutex_);
    // Listed before its worker starts, so the worker always finds the entry to remove at its end.
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

FakeAction FakeGraphService::answer(const std::vector<std::string>& command) {
  std::string name = command.empty() ? "" : command.front();
  // Command names are matched in upper case, so "graph.query" is accepted too.
  std::transform(name.begin(), name.end(), name.begin(), ::toupper);
  if (name == "PING") return FakeAction::reply(ReplyValue::status_value("PONG"));
  // The statement may be followed by "--compact", as the memory store sends
  // its writes.
  bool compact = command.size() == 4 && command[3] == "--compact";
  // Three parts are the command, the graph name and the statement; a fourth is allowed only when
  // it is the flag.
  if (name != "GRAPH.QUERY" || (command.size() != 3 && !compact))
    return FakeAction::error(fmt::format("ERR unknown command '{}'", name));
  Script script;
  std::size_t index = 0;
  {
    std::lock_guard lock(mutex_);
    // The index is the number of statements recorded before this one, from 0. PING and refused
    // commands do not advance it.
    index = statements_.size();
    statements_.push_back(command[2]);
    graph_names_.push_back(command[1]);
    script = script_;
  }
  // Called on a copy without the lock, so a script may itself call statements() or answer_with().
  return script(command[2], index);
}

void FakeGraphService::serve(int fd) {
  // Kept for the whole connection, since a command can be split over several reads.
  backend::RespReader reader;
  char buffer[16384];
  bool open = true;
  while (open && !stopping_) {
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    reader.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    // One read can also bring several commands; they are answered in order before more is read.
    for (;;) {
      auto next = reader.next();
      if (!next || !*next || !(*next)->value) {
        // A reader error ends the connection; otherwise there is nothing to answer yet and the
        // outer loop reads on.
        if (!next) open = false;
        break;
      }
      std::vector<std::string> command;
      for (const auto& argument : (*next)->value->elements) command.push_back(argument.text);
      FakeAction action = answer(command);
      if (action.delay.count() > 0) std::this_thread::sleep_for(action.delay);
      if (action.kind == FakeAction::Kind::drop) {
        open = false;
        break;
      }
      ::send(fd, action.wire.data(), action.wire.size(), MSG_NOSIGNAL);
    }
  }
  std::lock_guard lock(mutex_);
  // Removal and close happen under one lock, so the destructor cannot shut down a descriptor
  // number that has been closed and given out again.
  std::erase(open_fds_, fd);
  ::close(fd);
}

struct ScriptedReplies::State {
  std::mutex mutex;
  std::map<std::string, std::vector<ReplyValue>> replies;
  std::map<std::string, std::size_t> used;
  std::vector<std::string> unscripted;
  std::vector<std::string> ignored_prefixes;
};

ScriptedReplies::ScriptedReplies() : state_(std::make_shared<State>()) {}

ScriptedReplies& ScriptedReplies::on(std::string statement, std::vector<ReplyValue> replies) {
  std::lock_guard lock(state_->mutex);
  state_->replies[std::move(statement)] = std::move(replies);
  return *this;
}

// The script shares the state rather than copying it, so it outlives this object, and replies
// added later with on() are seen by a script already handed out.
FakeGraphService::Script ScriptedReplies::script() const {
  return [state = state_](std::string_view statement, std::size_t) {
    std::lock_guard lock(state->mutex);
    auto found = state->replies.find(std::string(statement));
    if (found == state->replies.end() || found->second.empty()) {
      // Only statements containing "RETURN", in upper case, are noted, since they ask for rows.
      // Others get the bare statistics and leave no trace here.
      if (statement.find("RETURN") != std::string_view::npos) state->unscripted.emplace_back(statement);
      return FakeAction::reply(statistics_reply());
    }
    std::size_t& used = state->used[found->first];
    // With two replies the uses give 0, 1, 1: the last one repeats.
    const ReplyValue& reply = found->second[std::min(used, found->second.size() - 1)];
    ++used;
    return FakeAction::reply(reply);
  };
}

// Lists the scripted statements that were never asked for, so a test can find stale entries.
// Looking up a statement without a count creates it as 0.
std::vector<std::string> ScriptedReplies::unused() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> never;
  for (const auto& [statement, replies] : state_->replies)
    if (state_->used[statement] == 0) never.push_back(statement);
  return never;
}

std::vector<std::string> ScriptedReplies::unscripted_reads() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> reads;
  // The prefixes are applied here and not while recording, so they also cover reads that came
  // before the prefix was added.
  for (const std::string& statement : state_->unscripted) {
    bool ignored = false;
    for (const std::string& prefix : state_->ignored_prefixes) ignored = ignored || statement.starts_with(prefix);
    if (!ignored) reads.push_back(statement);
  }
  return reads;
}

ScriptedReplies& ScriptedReplies::ignore_reads_starting_with(std::string prefix) {
  std::lock_guard lock(state_->mutex);
  state_->ignored_prefixes.push_back(std::move(prefix));
  return *this;
}

// Binding to port 0 makes the kernel choose; closing the socket then leaves the number for the
// caller to use.
std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

RedisServer::RedisServer() : port_(free_port()) {
  // Without the program no thread starts, and the destructor then has nothing to stop.
  if (!base::program_on_path("redis-server")) return;
  // The run lasts as long as the server does, so it gets its own thread. The port is copied in, so
  // the thread does not touch this object.
  runner_ = std::thread([port = port_] {
    base::ProcessRequest request;
    request.argv = {"redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "",
                    "--appendonly", "no"};
    request.timeout = std::chrono::seconds(90);
    (void)base::run_process(request);
  });
  backend::RedisSettings settings{"127.0.0.1", port_, std::chrono::milliseconds(200)};
  // The server needs a moment to listen. Up to 100 tries with 50 ms between them allow about 5 s
  // plus the connection attempts; if all fail, started_ stays unset.
  for (int attempt = 0; attempt < 100 && !started_; ++attempt) {
    started_ = backend::RedisConnection::open(settings).has_value();
    if (!started_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

RedisServer::~RedisServer() {
  if (!runner_.joinable()) return;
  backend::RedisSettings settings{"127.0.0.1", port_, std::chrono::milliseconds(500)};
  // The shutdown command ends the server, which lets the runner's call return and the join finish.
  // NOSAVE keeps it from writing a dump file.
  if (auto connection = backend::RedisConnection::open(settings))
    (void)connection->request({"SHUTDOWN", "NOSAVE"}, std::chrono::steady_clock::now() + std::chrono::seconds(2));
  runner_.join();
}

}  // namespace graph_service_testing
