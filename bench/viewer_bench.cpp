// `cvn serve` on a large project, end to end through curl: the graph
// document's first request (read from the store and written), the next
// ones (kept for the graph's stamp), the same with gzip, and 8 concurrent
// requests right after the graph changed, with the server's resident
// memory after them. Target: /api/graph for a 140k-node project under 2 s
// end to end.
//
// Usage: viewer_bench [CVN_BINARY] [FOLDER]
// FOLDER (default /usr/lib/python3.11) is copied into a temp folder and
// indexed into a temp CVN_CACHE_ROOT; nothing outside the temp folder is
// written.
//
// Figures (ms; load 6 to 11 on the shared 15-core machine) on
// /usr/lib/python3.11 (665 files, 176k nodes, 211k edges, a 54.7 MB
// document; gzip here is curl asking for gzip alone, a browser also asks
// for brotli, which the library compressed at quality 11: 148 s on this
// repository's graph):
//                                 before (every request     after (one build
//                                 built, library gzip)      per graph stamp)
//   first /api/graph              948                       300
//   second /api/graph             847                       39
//   first with gzip               1458 (3.6 MB)             219 (4.5 MB, level 1)
//   second with gzip              1436                      12
//   8 concurrent after a change   6948 wall                 566 wall
//   server resident after them    1385 MB (peak 2116 MB)    143 MB (peak 143 MB)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "backend/backend.h"
#include "base/output.h"
#include "base/process.h"
#include "index/auto_index.h"
#include "support/run_cvn.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Fetch {
  double ms = 0;
  std::string code;
  std::size_t bytes = 0;
};

Fetch fetch(std::uint16_t port, bool gzip) {
  std::vector<std::string> argv = {"curl", "-s", "-o", "/dev/null", "-w", "%{http_code} %{size_download}",
                                   "--max-time", "300"};
  if (gzip) argv.insert(argv.end(), {"-H", "Accept-Encoding: gzip"});
  argv.push_back(fmt::format("http://127.0.0.1:{}/api/graph", port));
  const auto start = Clock::now();
  auto output = base::run_process({.argv = argv, .timeout = std::chrono::seconds(310)});
  Fetch result;
  result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (output) {
    const std::string& text = output->stdout_text;
    result.code = text.substr(0, text.find(' '));
    result.bytes = std::strtoull(text.substr(text.find(' ') + 1).c_str(), nullptr, 10);
  }
  return result;
}

std::string status_line(pid_t pid, const char* field) {
  std::ifstream in(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field)) return line;
  return std::string(field) + " ?";
}

std::uint16_t free_port() {
  for (std::uint16_t port = 38000 + static_cast<std::uint16_t>(getpid() % 2000);; ++port) {
    auto probe = base::run_process(
        {.argv = {"curl", "-s", "-o", "/dev/null", "--max-time", "1", fmt::format("http://127.0.0.1:{}/", port)}});
    if (probe && probe->exit_code == 7) return port;  // nothing listens there
  }
}

void print_fetch(const char* what, const Fetch& fetched) {
  base::print("{:<34} {:>8.0f} ms  {} {:>10} bytes\n", what, fetched.ms, fetched.code, fetched.bytes);
}

int run(const std::string& binary, const fs::path& source) {
  const fs::path temp = fs::temp_directory_path() / fmt::format("cvn-viewerbench-{}", getpid());
  const fs::path root = temp / "project";
  fs::create_directories(temp / "cache");
  fs::create_directories(temp / "home");
  fs::copy(source, root, fs::copy_options::recursive | fs::copy_options::skip_symlinks);
  setenv("CVN_CACHE_ROOT", (temp / "cache").c_str(), 1);
  setenv("HOME", (temp / "home").c_str(), 1);
  setenv("QUIET_INDEX", "1", 1);
  const backend::WatchConfig config{.root = root};
  auto index = [&] {
    auto opened = backend::Backend::connect("datalog", root, config);
    if (!opened) return base::eprint("opening the store: {}\n", opened.error().one_line()), false;
    auto indexed = backend::auto_index(*opened, config);
    if (!indexed) return base::eprint("indexing: {}\n", indexed.error().one_line()), false;
    auto counts = opened->counts();
    base::print("indexed: {} nodes, {} edges\n", counts ? counts->nodes : 0, counts ? counts->edges : 0);
    return true;
  };
  if (!index()) return 1;

  const std::uint16_t port = free_port();
  const pid_t server = ::fork();
  if (server == 0) {
    ::setpgid(0, 0);
    std::string port_text = std::to_string(port);
    std::string path = root.string();
    const char* argv[] = {binary.c_str(), "serve", "--path", path.c_str(), "--port", port_text.c_str(), nullptr};
    if (std::freopen((temp / "serve.log").c_str(), "w", stderr) == nullptr) ::_exit(126);
    ::execv(binary.c_str(), const_cast<char* const*>(argv));
    ::_exit(127);
  }
  for (int i = 0; i < 300; ++i) {
    auto probe = base::run_process(
        {.argv = {"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", fmt::format("http://127.0.0.1:{}/api/stats", port)}});
    if (probe && probe->stdout_text == "200") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  print_fetch("first /api/graph (built)", fetch(port, false));
  print_fetch("second /api/graph (kept)", fetch(port, false));
  print_fetch("first with gzip (compressed once)", fetch(port, true));
  print_fetch("second with gzip", fetch(port, true));
  base::print("server after them: {}, {}\n", status_line(server, "VmRSS"), status_line(server, "VmHWM"));

  // A change: the next requests find a new stamp and share one build.
  std::ofstream(root / "zz_bench_change.py") << "def bench_change():\n    return 1\n";
  if (!index()) return 1;
  std::vector<Fetch> concurrent(8);
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (auto& slot : concurrent) threads.emplace_back([&slot, port] { slot = fetch(port, true); });
  for (auto& thread : threads) thread.join();
  const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  double slowest = 0;
  for (const auto& fetched : concurrent) slowest = std::max(slowest, fetched.ms);
  base::print("8 concurrent after a change: wall {:.0f} ms, slowest {:.0f} ms ({} {})\n", wall, slowest,
              concurrent[0].code, concurrent[0].bytes);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  base::print("server after them: {}, {}\n", status_line(server, "VmRSS"), status_line(server, "VmHWM"));

  ::kill(-server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : testing_support::cvn_binary();
  return run(binary, argc > 2 ? argv[2] : "/usr/lib/python3.11");
}
