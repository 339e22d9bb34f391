// Checkpoint record, tags, session worktrees and the checkpoint command; see
// checkpoint.h.
#include "mcp/checkpoint.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "base/json_text.h"
#include "base/process_exit.h"
#include "base/atomic_file.h"
#include "base/output.h"
#include "base/process.h"
#include "base/state_files.h"
#include "base/text.h"
#include "records/date_time.h"
#include "records/json_writer.h"

namespace checkpoint {
namespace {

namespace fs = std::filesystem;

// Saves, shows and prunes checkpoint records under a project's state folder and marks the current
// commit with a git tag. run_checkpoint_command checks the folder and hands over to one action
// function, while auto_session_checkpoint saves through the callback it is given and then tags and
// opens a worktree itself. Git is started only through run_git, so the limit below holds for one
// child process, not for a whole action. A git failure changes what is reported; an error reading
// or writing the record goes back to the caller.
constexpr auto kGitTimeout = std::chrono::seconds(30);

constexpr std::string_view kCheckpointName = "checkpoint.json";

fs::path checkpoint_file(const fs::path& root) { return base::state_folder(root) / kCheckpointName; }

constexpr std::string_view kSessionCheckpoints = "checkpoints";
// Counts files, not age: with 35 session files, drop_old_session_checkpoints removes the three
// oldest.
constexpr std::size_t kKeptSessionCheckpoints = 32;

// The sessions' checkpoint files, newest first.
std::vector<fs::path> session_checkpoint_files(const fs::path& root) {
  auto folder = base::state_path(root, kSessionCheckpoints, base::StateAccess::Read);
  // A folder that cannot be resolved counts as no sessions, so counting and pruning need no error
  // path of their own.
  if (!folder) return {};
  std::error_code ec;
  std::vector<std::pair<fs::file_time_type, fs::path>> files;
  for (const auto& entry : fs::directory_iterator(*folder, ec))
    if (entry.is_regular_file(ec) && entry.path().extension() == ".json")
      files.emplace_back(entry.last_write_time(ec), entry.path());
  // Compares the write time first and the path only on a tie, so files written at the same instant
  // still have a fixed order when the surplus is cut off.
  std::ranges::sort(files, std::greater<>{});
  std::vector<fs::path> paths;
  for (auto& [time, path] : files) paths.push_back(std::move(path));
  return paths;
}

// Runs git in the project root; nothing when it could not be started.
std::optional<base::ProcessOutput> run_git(const fs::path& root, std::vector<std::string> args) {
  base::ProcessRequest request;
  request.argv = {"git"};
  // Each argument stays a separate argv entry, so a path with spaces needs no quoting.
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = root;
  // Makes git fail instead of asking for credentials on a terminal, where a child without a user
  // would wait until the time limit.
  request.set_env = {{"GIT_TERMINAL_PROMPT", "0"}};
  request.timeout = kGitTimeout;
  auto output = base::run_process(request);
  // Nothing means git did not run at all. A git that ran and failed still comes back as output, so
  // callers that care must also test success().
  if (!output) return std::nullopt;
  return std::move(*output);
}

// Folds "could not start" and "ended with a failure" into false, for steps where only the outcome
// matters.
bool git_succeeds(const fs::path& root, std::vector<std::string> args) {
  auto output = run_git(root, std::move(args));
  return output && output->success();
}

// Newest first; empty when git cannot be started (its exit status is not
// looked at: outside a repository there are simply no tags).
std::string checkpoint_tags(const fs::path& root) {
  // The leading minus reverses the sort. Tag names hold zero-padded fields from year down to
  // minute, so descending name order is also newest first.
  auto output = run_git(root, {"tag", "--list", "checkpoint/*", "--sort=-version:refname"});
  return output ? output->stdout_text : std::string();
}


// Reads a counter leniently, since the record is a file that may hold anything: 1200 gives 1200,
// while a missing key, -5, 3.5 or "12" gives 0. A record that is not an object finds no key and
// gives 0 too.
std::uint64_t count_member(const nlohmann::json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return 0;
}

// Falls back for a missing key and for a value of another type, because get<std::string> would
// throw on a number or null.
std::string text_member(const nlohmann::json& record, const char* key, std::string_view fallback) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return std::string(fallback);
  return it->get<std::string>();
}

std::optional<nlohmann::json> parse_json(std::string_view text) {
  auto value = base::parse_json_or_discarded(text);
  // Only text that is not JSON yields nothing; a valid `null` is still a value, whose members then
  // read as their fallbacks.
  if (value.is_discarded()) return std::nullopt;
  return value;
}

bool file_exists(const fs::path& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  // A path whose status cannot be read, for instance for lack of permission, counts as absent, so
  // the actions report no checkpoint instead of an error.
  return !ec && fs::exists(status);
}

base::Status save_action(const fs::path& root) {
  const auto now = std::chrono::system_clock::now();
  const std::string timestamp = utc_timestamp(now);
  const std::string name = tag_name(now);
  nlohmann::json record = {
      {"summary", "[Manual CLI checkpoint]"}, {"tokens", 0}, {"calls", 0}, {"timestamp", timestamp}};
  // Replaced whole through a temporary sibling, so a reader (or the tool
  // writing the same file) never meets half a record.
  if (auto written = base::write_state_file(root, kCheckpointName, records::write_dynamic(record, /*pretty=*/true));
      !written)
    return written;
  // Tagging comes after the record is written, so a failed write leaves no tag behind. A failed
  // tag, as in a folder without a repository, does not fail the save.
  bool tagged = git_succeeds(root, {"tag", name});
  base::write_stdout(
      fmt::format("Checkpoint saved to {} ({})\n", base::shown_state_path(root, kCheckpointName), timestamp));
  if (tagged) {
    base::write_stdout(fmt::format("Git tag created: {}\n", name));
  } else if (auto taken = run_git(root, {"rev-parse", "--verify", "--quiet", "refs/tags/" + name + "^{commit}"});
             taken && taken->success()) {
    // A tag names a minute: a second save within it finds the name taken,
    // and the history must not pass the earlier commit off as this one.
    const std::string tagged_commit(base::trim_white_space(taken->stdout_text));
    auto head = run_git(root, {"rev-parse", "--verify", "--quiet", "HEAD"});
    if (head && head->success() && base::trim_white_space(head->stdout_text) == tagged_commit)
      base::write_stdout(fmt::format("Git tag {} already marks this commit\n", name));
    else
      base::write_stdout(fmt::format(
          "No git tag for this checkpoint: {} already names commit {} (one tag a minute)\n", name,
          tagged_commit.substr(0, 12)));
  }
  return {};
}

base::Status restore_action(const fs::path& root) {
  const fs::path file = checkpoint_file(root);
  if (!file_exists(file)) {
    base::write_stdout(fmt::format("No checkpoint found at {}\n", file.string()));
    return {};
  }
  auto text = base::read_state_file(root, kCheckpointName);
  if (!text) return std::unexpected(text.error());
  auto record = parse_json(*text);
  // Text that does not parse is printed as it stands, so its content still reaches the user.
  if (!record) {
    base::write_stdout(*text + "\n");
    return {};
  }
  base::write_stdout(fmt::format("Checkpoint from {}:\n\n{}\n", text_member(*record, "timestamp", "unknown"),
                                 text_member(*record, "summary", "(empty)")));
  return {};
}

base::Status status_action(const fs::path& root) {
  const std::string tags = checkpoint_tags(root);
  const fs::path file = checkpoint_file(root);
  if (!file_exists(file)) {
    base::write_stdout(
        "No checkpoint saved yet. Run `cvn checkpoint save` or use code_checkpoint(action=\"save\") in Claude.\n");
  } else {
    auto text = base::read_state_file(root, kCheckpointName);
    if (!text) return std::unexpected(text.error());
    // Unlike restore_action, a record that does not parse is passed over without a word, and the
    // session count and tag history still follow.
    if (auto record = parse_json(*text)) {
      base::write_stdout(fmt::format("Last checkpoint: {} tokens, {} calls ({})\n", count_member(*record, "tokens"),
                                     count_member(*record, "calls"), text_member(*record, "timestamp", "unknown")));
    }
  }
  if (const std::size_t sessions = session_checkpoint_count(root); sessions > 0)
    base::write_stdout(fmt::format("Own checkpoints of {} agent session(s) in {} (each session restores its own)\n",
                                   sessions, base::shown_state_path(root, kSessionCheckpoints)));
  if (!base::trim(tags).empty()) {
    std::string out = "\nCheckpoint history (git tags):\n";
    auto lines = base::split_lines(tags);
    // Tags arrive newest first, so these are the ten latest; list_action prints them all.
    for (size_t i = 0; i < lines.size() && i < 10; ++i) out += fmt::format("  {}\n", lines[i]);
    out += "\nRestore any: git checkout <tag>\n";
    base::write_stdout(out);
  }
  return {};
}

base::Status list_action(const fs::path& root) {
  const std::string tags = checkpoint_tags(root);
  if (base::trim(tags).empty()) {
    base::write_stdout(
        "No checkpoint tags found. Tags are created automatically when the session token limit is hit.\n");
    return {};
  }
  std::string out;
  for (auto line : base::split_lines(tags)) out += fmt::format("{}\n", line);
  base::write_stdout(out);
  return {};
}

// What a worktree made from HEAD does not hold: the paths of the tracked
// edits and untracked files that git reports, leaving out this program's
// own state folder. Empty when git cannot tell.
std::vector<std::string> uncommitted_paths(const fs::path& root) {
  std::vector<std::string> paths;
  auto status = run_git(root, {"status", "--porcelain"});
  // Without a usable answer the result equals that of a clean tree, so an empty list is no proof
  // that nothing is uncommitted.
  if (!status || !status->success()) return paths;
  const std::string state(base::kStateFolderName);
  const std::string listing = base::lossy_utf8(status->stdout_text);
  for (auto line : base::split_lines(listing)) {
    // A porcelain line is two status characters, a space and the path: " M src/a.cpp" gives
    // "src/a.cpp" from position 3. Anything shorter than four characters has no path.
    if (line.size() < 4) continue;
    const std::string path(base::trim(line.substr(3)));
    // The state folder is skipped as a whole entry and as a prefix with its slash, so a sibling
    // whose name merely begins the same way is still listed.
    if (path.empty() || path == state || path.starts_with(state + "/")) continue;
    paths.push_back(path);
  }
  return paths;
}

// The continuing window sees the last commit only: say which edits stay
// behind, so that nobody carries on there believing they are lost.
std::string left_behind_note(const std::vector<std::string>& paths) {
  constexpr size_t kNamed = 5;
  std::string named;
  for (size_t i = 0; i < paths.size() && i < kNamed; ++i) named += (i == 0 ? "" : ", ") + paths[i];
  // Seven paths give five names and "and 2 more"; the total in the sentence below stays seven.
  if (paths.size() > kNamed) named += fmt::format(" and {} more", paths.size() - kNamed);
  return fmt::format(
      "\nIt holds the last commit only: {} uncommitted change{} stay in this directory ({}). Commit them first to "
      "carry them over, or continue here.",
      paths.size(), paths.size() == 1 ? "" : "s", named);
}

}  // namespace

// Has minute precision, so two calls within one minute give the same name and the second `git tag`
// fails. The time is written with a hyphen because git allows no colon in a ref name.
std::string tag_name(std::chrono::system_clock::time_point now) {
  return fmt::format("checkpoint/{:%Y-%m-%dT%H-%M}", std::chrono::floor<std::chrono::seconds>(now));
}

std::string utc_timestamp(std::chrono::system_clock::time_point now) {
  std::string text = records::DateTime::from_time_point(now).to_rfc3339();
  if (text.ends_with('Z')) text.replace(text.size() - 1, 1, "+00:00");
  return text;
}

fs::path session_worktree_path(const fs::path& root) {
  fs::path clean = root.lexically_normal();
  // A trailing separator leaves an empty filename: "/work/app/" becomes "/work/app", so the result
  // is "/work/app-session-2" and not a folder inside the project. The file system root is left
  // alone, having nothing to strip.
  if (!clean.has_filename() && clean.has_parent_path() && clean != clean.root_path()) clean = clean.parent_path();
  fs::path parent = clean.has_parent_path() && clean.parent_path() != clean ? clean.parent_path() : clean;
  std::string name = clean.filename().string();
  if (name.empty() || name == "." || name == ".." || !base::is_valid_utf8(name)) name = "project";
  for (unsigned n = 2;; ++n) {
    fs::path candidate = parent / fmt::format("{}-session-{}", name, n);
    std::error_code ec;
    // Looks at the link itself, so a dangling symbolic link also counts as taken and the next
    // number is tried.
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
}

std::string auto_session_checkpoint(const fs::path& root, std::uint64_t session_tokens,
                                    const CheckpointTool& save_with_tool, std::string_view text) {
  // An empty callback counts as not saved. The steps after this run either way, each reporting its
  // own outcome.
  const bool saved = save_with_tool && save_with_tool(nlohmann::json{{"action", "save"}, {"_auto", true}});
  const std::string name = tag_name(std::chrono::system_clock::now());
  const bool tagged = git_succeeds(root, {"tag", name});
  const fs::path worktree = session_worktree_path(root);
  const std::string worktree_text = base::is_valid_utf8(worktree.string()) ? worktree.string() : std::string();
  // The worktree starts from HEAD, so it holds committed work only; that is why the notice lists
  // what stays behind once it has opened.
  const bool opened = git_succeeds(root, {"worktree", "add", worktree_text, "HEAD"});

  std::string notice = fmt::format("\u26A0 SESSION LIMIT REACHED ({} tokens)\n\n", session_tokens);
  notice += saved ? "Session auto-saved." : "Auto-save attempted (check .cvn/checkpoint.json).";
  notice += "\n";
  if (tagged) notice += fmt::format("Git tag created: `{}`\n", name);
  notice += opened ? fmt::format("Open `{}` in a new window to continue with a fresh context.", worktree_text)
                   : std::string("Could not create worktree automatically \u2014 open a new Claude Code window in "
                                 "this directory.");
  if (opened)
    if (auto left = uncommitted_paths(root); !left.empty()) notice += left_behind_note(left);
  notice +=
      "\n\nOr type /clear here, then call code_checkpoint(action=\"restore\") to resume in this window.\n\n"
      "[Original tool result below \u2014 context may be degraded]\n\n";
  // The tool's own text is appended unchanged and last, so the notice adds to the result without
  // losing any of it.
  notice += text;
  return notice;
}

// Gives a path relative to the state folder, not to the project root: id "abc" gives
// "checkpoints/abc.json".
fs::path session_checkpoint_file(std::string_view session_id) {
  return fs::path(kSessionCheckpoints) / fmt::format("{}.json", session_id);
}

void drop_old_session_checkpoints(const fs::path& root) {
  const std::vector<fs::path> files = session_checkpoint_files(root);
  std::error_code ec;
  // Relies on the newest-first order: everything from index 32 on is surplus. A file that cannot
  // be removed is skipped and the loop goes on.
  for (std::size_t i = kKeptSessionCheckpoints; i < files.size(); ++i) fs::remove(files[i], ec);
}

std::size_t session_checkpoint_count(const fs::path& root) { return session_checkpoint_files(root).size(); }

base::Status run_checkpoint_command(std::string_view action, const fs::path& project) {
  fs::path root = project;
  // Turns "." into the absolute working folder so that messages name a real path; if that cannot
  // be read, "." is kept.
  if (project == fs::path(".")) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (!ec) root = cwd;
  }
  // A mistyped path would otherwise read as a project without checkpoints.
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    if (fs::exists(root, ec)) return base::fail("{} is not a folder", root.string());
    return base::fail("project folder {} does not exist", root.string());
  }
  if (action == "save") return save_action(root);
  if (action == "restore") return restore_action(root);
  if (action == "status") return status_action(root);
  if (action == "list") return list_action(root);
  // Reached only when the folder is valid, so a wrong folder is reported before a wrong action.
  base::write_stderr(fmt::format("Unknown action '{}'. Use: save | restore | status | list\n", action));
  base::exit_process(1);
}

}  // namespace checkpoint
