// The conductor daemon: other processes ask for the semantic pre-merge gate
// over a unix socket of the repository, one JSON-RPC 2.0 request per line,
// one compact response per line (keys sorted). Methods "conductor/ping",
// "conductor/conflicts" {base, head} and "conductor/worktree_conflicts"
// {against}. -32700 answers a line that is not JSON (or is too long),
// -32000 every other failure; the connection goes on after both.
//
// The socket is 0600 in a folder made 0700 when the daemon creates it, and
// a peer of another user is refused. One thread per connection: a slow
// gate on one connection never holds up another.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "conductor/premerge_gate.h"

namespace conductor::daemon {

std::filesystem::path default_socket_path(const std::filesystem::path& repository);

// Removes a unix socket left at `socket` (never another kind of file),
// binds and serves until accepting fails; prints "conductor daemon
// listening on {}" on standard error once bound.
base::Status serve(const std::filesystem::path& repository, const std::filesystem::path& socket,
                   const ContractLister& lister);

// Serves one accepted connection until the client closes it.
base::Status handle_connection(int connection, const std::filesystem::path& repository,
                               const ContractLister& lister);

// The response line (without its line feed) to one request line; nothing
// for a blank line.
std::optional<std::string> respond(std::string_view line, const std::filesystem::path& repository,
                                   const ContractLister& lister);
// The response to a line that exceeded the line bound.
std::string oversize_response();

}  // namespace conductor::daemon

namespace conductor {

// The conflicts that merging the current checkout ("HEAD") into each ref
// would bring: `against`, else the refs of the repository's other worktrees.
base::Result<std::vector<WorktreeConflictReport>> worktree_conflicts(const std::filesystem::path& repository,
                                                                     const std::vector<std::string>& against,
                                                                     const ContractLister& lister);

}  // namespace conductor
