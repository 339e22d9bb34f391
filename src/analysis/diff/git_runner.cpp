// Running git for the diff readers; see git_runner.h.
#include "analysis/diff/git_runner.h"

#include <charconv>
#include <chrono>
#include <initializer_list>
#include <system_error>

#include <fmt/format.h>

#include "base/text.h"

namespace analyze {

namespace {

// A diff of a large range on a slow disk takes a while; a hung git (a
// credential helper, a lock) must not hold a CI job for ever.
constexpr std::chrono::minutes kGitTimeout{5};

// A batch of objects (a commit's blobs) can be far larger than any diff.
constexpr std::size_t kMaxBatchOutput = std::size_t{4} << 30;

base::ProcessRequest git_request(const std::filesystem::path& dir, std::vector<std::string> args,
                                 std::optional<std::string> input) {
  base::ProcessRequest request;
  request.stdin_data = std::move(input);
  request.argv = {"git", "-c", "core.quotePath=false"};
  request.argv.insert(request.argv.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  request.cwd = dir;
  request.set_env.emplace("GIT_TERMINAL_PROMPT", "0");
  request.timeout = kGitTimeout;
  return request;
}

base::Result<base::ProcessOutput> run_git_request(const base::ProcessRequest& request) {
  auto ran = base::run_process(request);
  if (ran && ran->timed_out) ran->stderr_text += "git timed out";
  return ran;
}

}  // namespace

base::Result<base::ProcessOutput> run_git_in(const std::filesystem::path& dir, std::vector<std::string> args,
                                             std::optional<std::string> input) {
  return run_git_request(git_request(dir, std::move(args), std::move(input)));
}

std::string unknown_ref_text(std::string_view ref) {
  return fmt::format("unknown git ref `{}` \u2014 try `git fetch --unshallow` or pass an existing ref", ref);
}

base::Status checked_ref(std::string_view ref) {
  if (ref.empty() || ref.front() == '-') return base::fail(unknown_ref_text(ref));
  return {};
}

std::vector<std::string> stable_diff_switches() {
  return {"--no-ext-diff", "--no-textconv",   "--no-color",
          "--no-relative", "--src-prefix=a/", "--dst-prefix=b/"};
}

namespace {

// `git diff <switches> base..head --`, with the diff's own switches after the
// stable ones; the output as git wrote it.
base::Result<std::string> run_ref_diff(const std::filesystem::path& dir, std::string_view base_ref,
                                       std::string_view head_ref, std::initializer_list<const char*> own_switches) {
  if (auto ok = checked_ref(base_ref); !ok) return std::unexpected(ok.error());
  if (auto ok = checked_ref(head_ref); !ok) return std::unexpected(ok.error());
  std::vector<std::string> args = {"diff"};
  auto switches = stable_diff_switches();
  args.insert(args.end(), switches.begin(), switches.end());
  args.insert(args.end(), own_switches.begin(), own_switches.end());
  args.push_back(fmt::format("{}..{}", base_ref, head_ref));
  // Everything after this is a path: a ref can never be read as one.
  args.emplace_back("--");
  auto ran = run_git_in(dir, std::move(args));
  if (!ran) return std::unexpected(std::move(ran.error()).context("git diff failed"));
  if (!ran->success())
    return base::fail("git diff {}..{} failed: {}", base_ref, head_ref, base::lossy_utf8(ran->stderr_text));
  return std::move(ran->stdout_text);
}

}  // namespace

base::Result<std::string> diff_u0_text(const std::filesystem::path& dir, std::string_view base_ref,
                                       std::string_view head_ref) {
  auto text = run_ref_diff(dir, base_ref, head_ref, {"-U0"});
  if (!text) return std::unexpected(std::move(text.error()));
  return base::lossy_utf8(*text);
}

base::Result<std::vector<std::string>> diff_changed_files(const std::filesystem::path& dir, std::string_view base_ref,
                                                          std::string_view head_ref) {
  auto listed = run_ref_diff(dir, base_ref, head_ref, {"--name-only", "-z"});
  if (!listed) return std::unexpected(std::move(listed.error()));
  std::vector<std::string> files;
  std::string_view rest = *listed;
  while (!rest.empty()) {
    const size_t end = rest.find('\0');
    if (end != 0) files.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return files;
}

base::Result<std::optional<std::string>> file_at_revision(const std::filesystem::path& dir, std::string_view ref,
                                                          std::string_view git_path) {
  if (auto ok = checked_ref(ref); !ok) return std::unexpected(ok.error());
  auto ran = run_git_in(dir, {"cat-file", "blob", fmt::format("{}:{}", ref, git_path)});
  if (!ran) return std::unexpected(std::move(ran.error()).context("git cat-file failed"));
  if (!ran->success()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(ran->stdout_text));
}

base::Result<std::vector<std::optional<BatchObject>>> read_batch_objects(const std::filesystem::path& dir,
                                                                         const std::vector<std::string>& names) {
  std::vector<std::optional<BatchObject>> objects(names.size());
  if (names.empty()) return objects;
  std::string input;
  for (const auto& name : names) {
    if (name.empty() || name.find_first_of("\n\r") != std::string::npos)
      return base::fail("not an object name git cat-file --batch can take: {}", base::lossy_utf8(name));
    input += name;
    input += '\n';
  }
  auto request = git_request(dir, {"cat-file", "--batch"}, std::move(input));
  request.max_output_bytes = kMaxBatchOutput;
  auto ran = run_git_request(request);
  if (!ran) return std::unexpected(std::move(ran.error()).context("git cat-file --batch failed"));
  if (!ran->success())
    return base::fail("git cat-file --batch failed in {}: {}", dir.string(),
                      base::trim_white_space(base::lossy_utf8(ran->stderr_text)));
  // Git answers each line in turn: "<oid> SP <type> SP <size> LF <contents>
  // LF", or "<name> SP missing LF" (or "ambiguous") with nothing after it. A
  // found object's header always ends in its size, so a name that itself
  // ends in " missing" cannot be mistaken for a missing one.
  std::string_view out = ran->stdout_text;
  for (auto& object : objects) {
    const std::size_t line_end = out.find('\n');
    if (line_end == std::string_view::npos) return base::fail("git cat-file --batch reply was cut short");
    const std::string_view header = out.substr(0, line_end);
    out.remove_prefix(line_end + 1);
    if (header.ends_with(" missing") || header.ends_with(" ambiguous")) continue;
    const std::size_t first = header.find(' ');
    const std::size_t last = header.rfind(' ');
    if (first == std::string_view::npos || last == first)
      return base::fail("git cat-file --batch printed an unreadable header");
    std::size_t size = 0;
    const std::string_view size_text = header.substr(last + 1);
    auto [end, error] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    if (error != std::errc() || end != size_text.data() + size_text.size())
      return base::fail("git cat-file --batch printed an unreadable header");
    if (out.size() < size + 1) return base::fail("git cat-file --batch reply was cut short");
    object = BatchObject{std::string(header.substr(first + 1, last - first - 1)),
                         std::make_shared<const std::string>(out.substr(0, size))};
    out.remove_prefix(size + 1);
  }
  return objects;
}

}  // namespace analyze
