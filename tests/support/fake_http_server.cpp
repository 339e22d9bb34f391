/*
 * Plays a scripted HTTP peer over plain sockets. The constructor binds a loopback port and starts
 * the accept thread, which hands each connection to serve(); that reads one request, gets its
 * reply through answer(), which logs the request and looks up the route, and writes the reply back
 * with the wanted delay, hang or trickle. One mutex guards the routes, the log, the thread list
 * and the stop flag, and the condition variable lets the destructor cut the reply waits short.
 * Routes may be added or replaced while the server runs.
 */
#include "support/fake_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

namespace testing_support {
namespace {

std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// send() may take only part of the data, so the loop goes on from what was accepted. MSG_NOSIGNAL
// turns a client that has gone away into a false result instead of a SIGPIPE that would end the
// test process.
bool send_all(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

FakeHttpServer::FakeHttpServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one, in network
  // byte order.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0)
    throw std::runtime_error("fake http server: cannot listen");
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeHttpServer::~FakeHttpServer() {
  {
    // Setting the flag under the mutex means a waiter cannot test it, find it false and then miss
    // the notify.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_cv_.notify_all();
  // The acceptor ends first, so no connection thread can be added once the list is taken below.
  acceptor_.join();
  ::close(listener_);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // The threads are joined without the mutex, since serve() needs it to finish; holding it here
    // would deadlock.
    threads.swap(connections_);
  }
  for (auto& thread : threads) thread.join();
}

std::string FakeHttpServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeHttpServer::on(const std::string& method, const std::string& path, FakeReply reply) {
  on(method, path, [reply](const FakeRequest&) { return reply; });
}

void FakeHttpServer::on_sequence(const std::string& method, const std::string& path, std::vector<FakeReply> replies) {
  // answer() copies the handler for each request, so the position and the replies sit behind
  // shared pointers that the copies have in common.
  auto state = std::make_shared<std::pair<std::mutex, std::vector<FakeReply>>>();
  state->second = std::move(replies);
  auto next = std::make_shared<size_t>(0);
  on(method, path, [state, next](const FakeRequest&) {
    std::lock_guard lock(state->first);
    // Two replies are used as 0, 1, 1, 1 and so on. The list must hold at least one reply, because
    // the bound is size - 1.
    size_t at = std::min(*next, state->second.size() - 1);
    ++*next;
    return state->second[at];
  });
}

void FakeHttpServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[method + " " + path] = std::move(handler);
}

std::vector<FakeRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::size_t FakeHttpServer::count(const std::string& method, const std::string& path) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(
      log_.begin(), log_.end(), [&](const FakeRequest& r) { return r.method == method && r.path == path; }));
}

void FakeHttpServer::accept_loop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    pollfd watch{listener_, POLLIN, 0};
    // The 50 ms limit is how soon the loop looks at the stop flag again when nobody connects.
    if (::poll(&watch, 1, 50) <= 0) continue;
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, connection] { serve(connection); });
  }
}

FakeReply FakeHttpServer::answer(const FakeRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // Logged before the route lookup, so requests answered with 404 are counted too.
    log_.push_back(request);
    auto found = routes_.find(request.method + " " + request.path);
    if (found == routes_.end()) return FakeReply{.status = 404, .body = "404 page not found", .content_type = "text/plain"};
    handler = found->second;
  }
  // The handler runs on a copy and without the mutex, so it may call the server's own methods, and
  // a slow one does not hold up other connections.
  return handler(request);
}

void FakeHttpServer::serve(int connection) {
  std::string data;
  char buffer[65536];
  size_t header_end = std::string::npos;
  FakeRequest request;
  size_t content_length = 0;
  auto read_more = [&]() {
    pollfd watch{connection, POLLIN, 0};
    if (::poll(&watch, 1, 5000) <= 0) return false;
    ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
    return true;
  };
  // The header can arrive in pieces, so the search is repeated after each read. A client that
  // closes, or sends nothing for 5 s, before the blank line gets no answer and is not logged.
  while ((header_end = data.find("\r\n\r\n")) == std::string::npos)
    if (!read_more()) {
      ::close(connection);
      return;
    }
  {
    std::string head = data.substr(0, header_end);
    size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    size_t space1 = first.find(' ');
    size_t space2 = first.find(' ', space1 + 1);
    request.method = first.substr(0, space1);
    request.target = first.substr(space1 + 1, space2 - space1 - 1);
    // For "/a?x=1" the path is "/a"; without a '?' the whole target is taken.
    request.path = request.target.substr(0, request.target.find('?'));
    size_t at = line_end == std::string::npos ? head.size() : line_end + 2;
    while (at < head.size()) {
      size_t end = head.find("\r\n", at);
      if (end == std::string::npos) end = head.size();
      std::string line = head.substr(at, end - at);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.headers[name] = value;
        if (name == "content-length") content_length = std::stoul(value);
      }
      at = end + 2;
    }
  }
  // Part of the body may have come with the header; the 4 is the blank line's "\r\n\r\n". If the
  // client stops early, the request is still answered, with the shorter body.
  while (data.size() < header_end + 4 + content_length)
    if (!read_more()) break;
  request.body = data.substr(header_end + 4, content_length);
  request.at = std::chrono::steady_clock::now();
  FakeReply reply = answer(request);
  {
    // The waits release the mutex while they sleep, so other connections go on meanwhile.
    std::unique_lock lock(mutex_);
    if (reply.hang)
      stopped_cv_.wait(lock, [this] { return stopping_; });
    else if (reply.delay.count() > 0)
      stopped_cv_.wait_for(lock, reply.delay, [this] { return stopping_; });
  }
  if (!reply.hang) {
    std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                           "\r\nContent-Type: " + reply.content_type +
                           "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                           (reply.location.empty() ? "" : "\r\nLocation: " + reply.location) +
                           "\r\nConnection: close\r\n\r\n" + reply.body;
    if (reply.trickle.count() == 0) {
      send_all(connection, response);
    } else {
      // One send per byte, with a pause that ends early when the server stops.
      for (char byte : response) {
        if (!send_all(connection, std::string(1, byte))) break;
        std::unique_lock lock(mutex_);
        if (stopped_cv_.wait_for(lock, reply.trickle, [this] { return stopping_; })) break;
      }
    }
  }
  ::shutdown(connection, SHUT_RDWR);
  ::close(connection);
}

}  // namespace testing_support
