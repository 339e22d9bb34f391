// Speed targets of the book hooks, which run on every prompt and every
// stop: with 500 books in the store, `cvn qv session-pointer` under 20 ms
// p50 from exec to exit, and `cvn qv auto-capture` with HEAD unmoved (one
// git process) under 50 ms.
//
// Usage: books_bench [CVN_BINARY]
// Builds a temporary repository with 500 books; prints p50 and p90 in ms.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_timing.h"
#include "base/process.h"
#include "base/text.h"
#include "books/book_store.h"

namespace {

namespace fs = std::filesystem;

std::string git(const fs::path& dir, std::vector<std::string> args) {
  base::ProcessRequest request{.argv = {"git", "-C", dir.string()}};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.set_env = {{"GIT_AUTHOR_NAME", "b"}, {"GIT_AUTHOR_EMAIL", "b@x"}, {"GIT_COMMITTER_NAME", "b"},
                     {"GIT_COMMITTER_EMAIL", "b@x"}};
  auto out = base::run_process(request);
  return out ? std::string(base::trim_white_space(out->stdout_text)) : std::string();
}

bench_timing::Figures time_runs(const std::string& cvn, const fs::path& repo, const fs::path& home,
                                const std::vector<std::string>& args, const std::string& input) {
  std::vector<double> samples;
  for (int i = 0; i < 30; ++i) {
    base::ProcessRequest request{.argv = {cvn, "qv"}, .cwd = repo};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.set_env = {{"CV_CORVELLE", "1"}, {"HOME", home.string()}, {"CV_TEXT_PROVIDER", "ollama"},
                       {"OLLAMA_URL", "http://127.0.0.1:9"}};
    request.stdin_data = input;
    auto start = bench_timing::Clock::now();
    auto out = base::run_process(request);
    samples.push_back(bench_timing::milliseconds_since(start));
    if (!out || !out->success()) std::fprintf(stderr, "run failed: %s\n", out ? out->stderr_text.c_str() : out.error().message().c_str());
  }
  return bench_timing::percentiles(samples);
}

}  // namespace

int main(int argc, char** argv) {
  // Absolute, since every run starts in the benchmark repository.
  const std::string cvn = argc > 1 ? fs::absolute(argv[1]).string() : "cvn";
  char folder_template[] = "/tmp/books-bench-XXXXXX";
  const fs::path base_dir = ::mkdtemp(folder_template);
  const fs::path repo = base_dir / "repo", home = base_dir / "home";
  fs::create_directories(repo);
  fs::create_directories(home);
  git(repo, {"init", "-q", "-b", "main"});
  git(repo, {"commit", "-q", "--allow-empty", "-m", "start"});
  const std::string head = git(repo, {"rev-parse", "HEAD"});
  for (int i = 0; i < 500; ++i) {
    books::Corvelle b;
    b.id = fmt::format("qv_{:08x}", i);
    b.name = fmt::format("feature {}", i);
    b.summary = "A benchmark book.";
    b.created_at = fmt::format("2026-01-01T00:{:02}:{:02}+00:00", i / 60 % 60, i % 60);
    b.base_ref = head;
    b.branch = fmt::format("corvelle/feature-{}", i);
    b.head_ref = head;
    if (i > 0) b.parent = fmt::format("qv_{:08x}", i - 1);
    b.notes = "# session\n\nwhy\n\n## Chapters\n\n### t \u00b7 h\ntext\n";
    (void)books::save_book(repo, b);
  }
  const std::string payload = R"({"session_id":"bench","transcript_path":"/nonexistent"})";
  auto pointer = time_runs(cvn, repo, home, {"session-pointer"}, payload);
  auto capture = time_runs(cvn, repo, home, {"auto-capture"}, payload);
  std::printf("session-pointer: p50 %.1f ms, p90 %.1f ms (target p50 < 20 ms)\n", pointer.p50, pointer.p90);
  std::printf("auto-capture, HEAD unmoved: p50 %.1f ms, p90 %.1f ms (target p50 < 50 ms)\n", capture.p50, capture.p90);
  std::error_code ec;
  fs::remove_all(base_dir, ec);
  return 0;
}
