// See book_git.h.
#include "books/book_git.h"

#include <fmt/format.h>

#include "base/output.h"
#include "base/text.h"
#include "records/file_name_id.h"

namespace ops {

namespace fs = std::filesystem;

// A git that ran and exited with an error still gives a value here, so callers test both the
// Result and success().
base::Result<base::ProcessOutput> run_git(const fs::path& root, const GitCall& call) {
  base::ProcessRequest request;
  request.argv = {"git", "-C", root.string()};
  request.argv.insert(request.argv.end(), call.args.begin(), call.args.end());
  request.set_env = {{"GIT_TERMINAL_PROMPT", "0"}};
  request.stdin_data = call.stdin_data;
  request.timeout = call.timeout;
  return base::run_process(request);
}

// A successful run that prints nothing gives an empty text, not none; git_top_level tests for
// both.
std::optional<std::string> git_output(const fs::path& root, std::vector<std::string> args) {
  auto ran = run_git(root, GitCall{.args = std::move(args)});
  if (!ran || !ran->success()) return std::nullopt;
  return std::string(base::trim_white_space(base::lossy_utf8(ran->stdout_text)));
}

std::string git_args_literal(const std::vector<std::string>& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    out += base::debug_quoted(args[i]);
  }
  return out + "]";
}

// Git's standard output goes to standard error too, which keeps it out of the command's own
// output.
void relay_git_messages(const base::ProcessOutput& output) {
  if (!output.stdout_text.empty()) base::write_stderr(base::lossy_utf8(output.stdout_text));
  if (!output.stderr_text.empty()) base::write_stderr(base::lossy_utf8(output.stderr_text));
  if (output.timed_out) base::write_stderr("git timed out\n");
}

std::optional<fs::path> git_top_level(const fs::path& root) {
  auto top = git_output(root, {"rev-parse", "--show-toplevel"});
  if (!top || top->empty()) return std::nullopt;
  return fs::path(*top);
}

// Digits and a to f leave no room for a leading dash, so git cannot read an accepted id as an
// option. "3fa9" passes; "3FA9" and "3fa" do not.
bool is_commit_id(std::string_view text) {
  if (text.size() < 4 || text.size() > 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

base::Status check_book_record(const fs::path& root, const books::Corvelle& book) {
  if (auto ok = records::validate_file_name_id(book.id, "book id"); !ok)
    return base::fail("refusing the book: field `id` is not a plain file name ({})", book.id);
  constexpr std::string_view prefix = "corvelle/";
  // The bare prefix is refused, and the prefix test comes before git runs, so the name handed to
  // check-ref-format cannot begin with a dash.
  bool branch_ok = book.branch.starts_with(prefix) && book.branch.size() > prefix.size();
  if (branch_ok) {
    auto ran = run_git(root, GitCall{.args = {"check-ref-format", "--branch", book.branch}});
    // If git cannot be started, the branch is refused.
    branch_ok = ran && ran->success();
  }
  if (!branch_ok)
    return base::fail("refusing the book: field `branch` must be a valid branch under corvelle/ ({})",
                      base::debug_quoted(book.branch));
  // An empty ref is accepted, here and for base_ref below, so later users have to expect one, as
  // head_moved does.
  if (!book.head_ref.empty() && !is_commit_id(book.head_ref))
    return base::fail("refusing the book: field `head_ref` is not a commit id ({})", base::debug_quoted(book.head_ref));
  if (!book.base_ref.empty() && !is_commit_id(book.base_ref))
    return base::fail("refusing the book: field `base_ref` is not a commit id ({})", base::debug_quoted(book.base_ref));
  return {};
}

}  // namespace ops
