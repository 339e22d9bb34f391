// cpp-httplib's server with the connection handling a local server needs
// to stay available: a request's headers must arrive within a deadline,
// and no worker thread waits for them.
//
// The library gives each accepted connection a worker of its fixed pool
// for as long as the connection lives, and times out only single reads,
// so a few clients that send one header line every couple of seconds hold
// every worker and lock everyone else out. Here the listening thread hands
// each accepted socket to one watcher thread, which collects the request
// head of every waiting connection with poll() and closes (after a 408)
// those whose head is not complete by the deadline. Only a connection
// whose head has arrived is queued for a worker; the worker has the
// library parse and answer that one request, then gives a kept-alive
// connection back to the watcher for its next request. Workers therefore
// wait only on requests that are really being served.
//
// Bounds: at most kMaxWaiting connections wait for their head and at most
// kMaxQueued heads wait for a worker; a connection beyond either is
// answered 503 and closed.
//
// Threads: construct and configure on one thread; listen_after_bind()
// runs the library's accept loop on the caller's thread and starts the
// watcher and the workers, which stop() (from any thread) ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace http_module {

class GuardedServer final : public httplib::Server {
 public:
  static constexpr std::size_t kMaxWaiting = 1024;
  static constexpr std::size_t kMaxQueued = 1024;

  GuardedServer();
  ~GuardedServer() override;

  // How long a request's head (request line and headers) may take to
  // arrive, counted from the connection's acceptance or from the end of
  // its previous answer.
  void set_head_deadline(std::chrono::milliseconds deadline) { head_deadline_ = deadline; }

 private:
  // A connection between requests: its socket and the bytes already read.
  struct Connection {
    int fd = -1;
    std::string buffered;
    std::size_t served = 0;  // requests answered on it so far
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point idle_until;  // keep-alive wait for a first byte
  };

  // Called by the library's accept loop (through its task queue, which
  // runs it at once on the accepting thread): the socket goes to the
  // watcher.
  bool process_and_close_socket(socket_t sock) override;

  void start_threads();
  void stop_threads();
  void watch_heads();
  void work();
  void serve_one(Connection connection);
  void wait(Connection connection);
  void wake_watcher();

  std::chrono::milliseconds head_deadline_{std::chrono::seconds(10)};

  std::mutex mutex_;
  std::condition_variable ready_;
  bool stopping_ = false;
  bool started_ = false;
  std::vector<Connection> incoming_;  // handed to the watcher, not yet polled
  std::deque<Connection> queued_;     // heads complete, waiting for a worker
  int wake_fd_ = -1;                  // eventfd that interrupts the watcher's poll
  std::thread watcher_;
  std::vector<std::thread> workers_;
};

}  // namespace http_module
