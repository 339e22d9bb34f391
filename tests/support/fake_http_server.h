// A small HTTP/1.1 server on 127.0.0.1 for tests that talk to model servers,
// the memory service or the model hub: routes are scripted per method and
// path, answers can be delayed, fail or hang until the server stops, and
// every request is logged for the test to inspect.
//
// One thread accepts; each connection is answered on a thread of its own
// and closed after one exchange. The destructor wakes hung answers, stops
// accepting and joins every thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct FakeRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // as sent, query included
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::chrono::steady_clock::time_point at;
};

struct FakeReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::chrono::milliseconds delay{0};
  bool hang = false;  // never answer (until the server stops)
  std::string location;  // a Location header when not empty (redirects)
  // When not zero, the answer goes out one byte at a time with this pause
  // after each (a slow link: the client keeps reading for a while).
  std::chrono::milliseconds trickle{0};
};

class FakeHttpServer {
 public:
  using Handler = std::function<FakeReply(const FakeRequest&)>;

  FakeHttpServer();
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string url() const;
  std::uint16_t port() const { return port_; }

  // The same reply to every request of the route.
  void on(const std::string& method, const std::string& path, FakeReply reply);
  // Replies in turn; the last one repeats.
  void on_sequence(const std::string& method, const std::string& path, std::vector<FakeReply> replies);
  void on(const std::string& method, const std::string& path, Handler handler);

  std::vector<FakeRequest> requests() const;
  std::size_t count(const std::string& method, const std::string& path) const;

 private:
  void accept_loop();
  void serve(int connection);
  FakeReply answer(const FakeRequest& request);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopped_cv_;
  bool stopping_ = false;
  std::map<std::string, Handler> routes_;
  std::vector<FakeRequest> log_;
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

}  // namespace testing_support
