// A local HTTP service for the reports' outgoing requests: on 127.0.0.1 and
// a free port, it records every POST and answers each from a script
// (status and body by request number).
#pragma once

#include <cstdlib>
#include <chrono>
#include <functional>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace reports_testing {

struct RecordedRequest {
  std::string path, body, user_agent, content_type;
};

class FakeHttpService {
 public:
  using Script = std::function<std::pair<int, std::string>(size_t index)>;

  explicit FakeHttpService(Script script) : script_(std::move(script)) {
    server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
      size_t index;
      {
        std::lock_guard lock(mutex_);
        index = requests_.size();
        requests_.push_back({request.path, request.body, request.get_header_value("User-Agent"),
                             request.get_header_value("Content-Type")});
      }
      auto [status, body] = script_(index);
      response.status = status;
      response.set_content(body, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Stopping before the accept loop runs would leave it running for ever.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeHttpService() {
    server_.stop();
    thread_.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  Script script_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

// Sets an environment variable for the scope of one test.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value)
      setenv(name_.c_str(), value, 1);
    else
      unsetenv(name_.c_str());
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace reports_testing
