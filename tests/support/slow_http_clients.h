// Clients that open connections to a local HTTP server and send their
// request heads one header line at a time, never finishing: what holds a
// server's workers when it waits for heads without a deadline. Each
// answer a connection gets (a 408, say) is kept.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class SlowHttpClients {
 public:
  SlowHttpClients(std::uint16_t port, int count, std::chrono::milliseconds every) {
    for (int i = 0; i < count; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        continue;
      }
      const std::string line = "GET /health HTTP/1.1\r\n";
      (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
      fds_.push_back(fd);
      answers_.emplace_back();
    }
    trickle_ = std::thread([this, every] {
      for (int n = 0; !stop_; ++n) {
        for (int fd : fds_) {
          const std::string line = "X-Slow-" + std::to_string(n) + ": 1\r\n";
          (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        for (int waited = 0; waited < every.count() && !stop_; waited += 10)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~SlowHttpClients() {
    stop_ = true;
    trickle_.join();
    for (int fd : fds_) ::close(fd);
  }
  SlowHttpClients(const SlowHttpClients&) = delete;
  SlowHttpClients& operator=(const SlowHttpClients&) = delete;

  int connected() const { return static_cast<int>(fds_.size()); }

  // How many connections the server answered with a status line starting
  // `prefix` and then closed, waiting up to `wait` for all of them.
  int closed_with(const std::string& prefix, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::vector<bool> done(fds_.size(), false);
    int count = 0;
    for (size_t left = fds_.size(); left > 0 && std::chrono::steady_clock::now() < deadline;) {
      for (size_t i = 0; i < fds_.size(); ++i) {
        if (done[i]) continue;
        pollfd entry{fds_[i], POLLIN, 0};
        if (::poll(&entry, 1, 0) <= 0) continue;
        char buffer[512];
        const ssize_t n = ::recv(fds_[i], buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
          answers_[i].append(buffer, static_cast<size_t>(n));
          continue;
        }
        done[i] = true;
        --left;
        if (answers_[i].starts_with(prefix)) ++count;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return count;
  }

 private:
  std::vector<int> fds_;
  std::vector<std::string> answers_;
  std::atomic<bool> stop_{false};
  std::thread trickle_;
};

}  // namespace testing_support
