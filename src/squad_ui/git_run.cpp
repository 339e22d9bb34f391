// Running git for the dashboard; see git_run.h.
#include "squad_ui/git_run.h"

#include <chrono>

#include "base/process.h"
#include "base/text.h"

namespace squad_tui {

std::string git_folder_text(const std::filesystem::path& folder) {
  std::string text = folder.string();
  return base::is_valid_utf8(text) ? text : std::string(".");
}

GitRun git_run(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  GitRun run;
  // `git -C ""` would run in the dashboard's own folder: an agent without a
  // worktree must not show (or change) whatever repository that is.
  if (folder.empty()) {
    run.start_error = "no folder to run git in";
    return run;
  }
  base::ProcessRequest request;
  request.argv = {"git", "-C", folder.string()};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.set_env["GIT_TERMINAL_PROMPT"] = "0";
  // A merge with hooks or a large worktree removal may take a while; five
  // minutes only stops a git that waits on something that never comes.
  request.timeout = std::chrono::minutes(5);
  auto output = base::run_process(request);
  if (!output) {
    run.start_error = output.error().one_line();
    return run;
  }
  run.started = true;
  run.exit_code = output->timed_out ? -1 : output->exit_code;
  run.out = base::lossy_utf8(output->stdout_text);
  run.err = base::lossy_utf8(output->stderr_text);
  return run;
}

}  // namespace squad_tui
