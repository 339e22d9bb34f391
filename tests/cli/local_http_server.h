// A tiny HTTP/1.1 server on 127.0.0.1 for tests: records each request
// (one per connection) and answers 200, or holds the connection open
// without answering to play a service that hangs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct HttpRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class LocalHttpServer {
 public:
  enum class Mode { Answer, Hang };

  explicit LocalHttpServer(Mode mode = Mode::Answer);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return port_; }
  // The requests received so far, after waiting up to `patience` for at
  // least `count` of them.
  std::vector<HttpRequest> requests(size_t count = 0, std::chrono::milliseconds patience = std::chrono::seconds(10));

 private:
  void serve();
  void handle(int fd);

  Mode mode_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable received_;
  std::vector<HttpRequest> requests_;
  std::vector<int> held_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace testing_support
