// git as the book commands run it: `git -C <root> ...` as a child process
// with an explicit argument list, a time-out, and no terminal prompt (a
// credential question would hang a hook). Also the checks every record
// from outside passes before any of its values reaches git or a path.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/process.h"
#include "books/book_record.h"

namespace ops {

// Local work (rev-parse, diff, log) and transfers (fetch, push, bundle).
inline constexpr std::chrono::seconds kGitLocalTimeout{120};
inline constexpr std::chrono::seconds kGitTransferTimeout{600};

struct GitCall {
  std::vector<std::string> args;  // after `git -C <root>`
  std::optional<std::string> stdin_data;
  std::chrono::milliseconds timeout = kGitLocalTimeout;
};

// Fails only when git cannot be started.
base::Result<base::ProcessOutput> run_git(const std::filesystem::path& root, const GitCall& call);

// Trimmed standard output (invalid UTF-8 replaced) of a successful run, or
// none; nothing is shown.
std::optional<std::string> git_output(const std::filesystem::path& root, std::vector<std::string> args);

// The argument list as a list literal: ["diff", "--stat"] (quotes,
// backslashes and control characters escaped).
std::string git_args_literal(const std::vector<std::string>& args);

// Writes git's captured messages on standard error, where the user would
// have seen them had git spoken to the terminal.
void relay_git_messages(const base::ProcessOutput& output);

// The top folder of the root's work tree, or none outside a repository.
std::optional<std::filesystem::path> git_top_level(const std::filesystem::path& root);

// A full or abbreviated commit id: 4 to 64 lower-case hex digits.
bool is_commit_id(std::string_view text);

// Checks a record that arrived from elsewhere (a sidecar, a registry
// descriptor, a hub bundle, a store file that came with a clone) before
// it is saved or handed to git: the id must be a plain file name, the
// branch a valid branch under "corvelle/", and both refs commit ids or
// empty. The refusal names the field.
base::Status check_book_record(const std::filesystem::path& root, const books::Corvelle& book);

}  // namespace ops
