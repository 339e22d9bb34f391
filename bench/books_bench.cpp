// Speed targets of the book hooks, which run on every prompt and every
// stop: with 500 books in the store, `cvn qv session-pointer` under 20 ms
// p50 from exec to exit, and `cvn qv auto-capture` with HEAD unmoved (one
// git process) under 50 ms. Also the time of `cvn qv save` and of
// `cvn qv rollback --apply` for a feature over 200 Python files (two
// changed functions and one added in each), which read both versions of
// every file from git.
//
// Usage: books_bench [CVN_BINARY]
// Builds temporary repositories; prints p50 and p90 in ms, and the times
// of the feature's save and rollback.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_timing.h"
#include "base/atomic_file.h"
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

  // A feature over 200 files of 40 functions each.
  const fs::path wide = base_dir / "wide";
  fs::create_directories(wide);
  git(wide, {"init", "-q", "-b", "main"});
  auto module = [](int file, bool feature) {
    std::string text = "\"\"\"Module.\"\"\"\n";
    for (int f = 0; f < 40; ++f) {
      text += fmt::format("\n\ndef f{}_{}(x):\n    y = x + {}\n    return y\n", file, f, f);
      if (feature && f < 2) text += "    # changed by the feature\n";
      if (feature && f == 20) text += fmt::format("\n\ndef added_{}(x):\n    return f{}_0(x)\n", file, file);
    }
    return text;
  };
  for (int i = 0; i < 200; ++i) (void)base::write_file_atomically(wide / fmt::format("m{}.py", i), module(i, false));
  git(wide, {"add", "."});
  git(wide, {"commit", "-q", "-m", "base"});
  git(wide, {"checkout", "-q", "-b", "feature"});
  for (int i = 0; i < 200; ++i) (void)base::write_file_atomically(wide / fmt::format("m{}.py", i), module(i, true));
  git(wide, {"commit", "-q", "-am", "feature"});
  auto once = [&](const std::vector<std::string>& args) {
    base::ProcessRequest request{.argv = {cvn, "qv"}, .cwd = wide};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.set_env = {{"CV_CORVELLE", "1"}, {"HOME", home.string()}, {"CV_TEXT_PROVIDER", "ollama"},
                       {"OLLAMA_URL", "http://127.0.0.1:9"}, {"CVN_CACHE_ROOT", (base_dir / "cache").string()}};
    auto start = bench_timing::Clock::now();
    auto out = base::run_process(request);
    const double ms = bench_timing::milliseconds_since(start);
    if (!out || !out->success()) std::fprintf(stderr, "run failed: %s\n", out ? out->stderr_text.c_str() : out.error().message().c_str());
    return ms;
  };
  const double saved = once({"save", "--name", "wide"});
  const double rolled = once({"rollback", "wide", "--apply"});
  std::printf("save of a 200-file feature: %.0f ms; rollback --apply: %.0f ms\n", saved, rolled);
  std::error_code ec;
  fs::remove_all(base_dir, ec);
  return 0;
}
