// Running git for the diff readers below the tools: the explicit argument
// list, the project folder as working folder, standard input on /dev/null,
// GIT_TERMINAL_PROMPT=0, a time-out that kills the child's group, and
// "-c core.quotePath=false" so non-ASCII names are printed raw.
//
// Refs come from the command line or another program; one that begins with
// "-" would be read by git as an option, so `checked_ref` refuses it before
// any git call. Safe from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/process.h"

namespace analyze {

// "git -c core.quotePath=false {args...}" in `dir`, `input` (when given) on
// its standard input. Fails only when git cannot be started.
base::Result<base::ProcessOutput> run_git_in(const std::filesystem::path& dir, std::vector<std::string> args,
                                             std::optional<std::string> input = std::nullopt);

// "unknown git ref `{ref}` — try `git fetch --unshallow` or pass an existing ref"
std::string unknown_ref_text(std::string_view ref);

// The ref unchanged, or the unknown-ref error for an empty ref or one that
// begins with "-" (git would take it for an option).
base::Status checked_ref(std::string_view ref);

// The switches every diff the readers parse takes, so that a user's
// diff.noprefix, diff.mnemonicPrefix, color.diff=always, diff.external,
// diff.relative or a textconv driver never changes the "+++ b/" headers or
// the lines: "--no-ext-diff", "--no-textconv", "--no-color",
// "--no-relative", "--src-prefix=a/", "--dst-prefix=b/".
std::vector<std::string> stable_diff_switches();

// The text of "git diff -U0 <base>..<head>" with the stable switches, in
// `dir`. Errors: "git diff failed" (git cannot start, the system error as
// cause), "git diff {base}..{head} failed: {stderr}" on a non-zero exit, the
// unknown-ref error for a ref beginning with "-".
base::Result<std::string> diff_u0_text(const std::filesystem::path& dir, std::string_view base_ref,
                                       std::string_view head_ref);

// The files "git diff --name-only -z <base>..<head>" names (paths from the
// repository's top level; a rename once, by its new name), as `git diff
// --stat` counts them: a file whose change only deletes lines, or only
// renames it, is one of them. Errors as diff_u0_text's.
base::Result<std::vector<std::string>> diff_changed_files(const std::filesystem::path& dir, std::string_view base_ref,
                                                          std::string_view head_ref);

// The bytes of `git_path` (a path from the repository's top level, as the
// diffs print it) at `ref`, from "git cat-file blob <ref>:<path>"; none
// when the revision holds no such file. Errors: git cannot start, the
// unknown-ref error for a ref beginning with "-".
base::Result<std::optional<std::string>> file_at_revision(const std::filesystem::path& dir, std::string_view ref,
                                                          std::string_view git_path);

// One object `git cat-file --batch` printed: its type ("blob", "tree",
// "commit", "tag") and its bytes, shared so a caller can keep them without
// a copy.
struct BatchObject {
  std::string type;
  std::shared_ptr<const std::string> contents;
};

// The objects `names` name (object ids or "<rev>:<path>"), in the order
// asked, read by one `git cat-file --batch` child in `dir`: none for a name
// git does not hold or cannot tell apart ("<name> missing", "<name>
// ambiguous"). Callers that need every object turn a none into their own
// error. Errors: a name that is empty or holds a line break (it would read
// as another request), git cannot start, git fails or times out, a reply
// that is cut short or unreadable.
base::Result<std::vector<std::optional<BatchObject>>> read_batch_objects(const std::filesystem::path& dir,
                                                                         const std::vector<std::string>& names);

}  // namespace analyze
