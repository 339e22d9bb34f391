/*
 * Answers JSON-RPC requests about semantic conflicts over a unix socket, and holds the worktree
 * comparison that one of its methods runs. `serve` claims a lock, clears a stale socket, binds,
 * and hands each accepted connection to a detached thread. There `handle_connection` takes one
 * line at a time, `respond` parses it, `call` picks the method and builds the reply, and
 * `write_all` sends it before the next line is read, so replies on a connection keep the order of
 * its requests. The lock has to be held before the old socket is unlinked, and stays held until
 * `serve` returns.
 */
#include "conductor/conductor_daemon.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "base/folders.h"
#include "base/json_text.h"
#include "base/output.h"
#include "base/state_files.h"
#include "base/text.h"
#include "conductor/git_helpers.h"
#include "conductor/json_text.h"
#include "mcp/line_reader.h"
#include "workspace/daemon_files.h"

namespace conductor {

// All or nothing: the first ref that fails ends the run with its error and the reports gathered so
// far are dropped. Reports come in the order of the refs, and a ref given twice is compared twice.
base::Result<std::vector<WorktreeConflictReport>> worktree_conflicts(const std::filesystem::path& repository,
                                                                     const std::vector<std::string>& against,
                                                                     const ContractLister& lister) {
  std::vector<std::string> refs = against;
  if (refs.empty()) {
    auto listed = list_worktrees(repository);
    if (!listed) return base::fail(listed.error());
    refs = std::move(*listed);
  }
  std::vector<WorktreeConflictReport> reports;
  for (const auto& ref : refs) {
    // The other ref takes the base side and the current checkout the head side.
    auto report = semantic_conflicts(repository, ref, "HEAD", lister);
    if (!report) return base::fail(report.error());
    reports.push_back({ref, std::move(report->base), std::move(report->conflicts)});
  }
  return reports;
}

}  // namespace conductor

namespace conductor::daemon {
namespace {

using nlohmann::json;

json failure(const json& id, int code, std::string message) {
  return {{"error", {{"code", code}, {"message", std::move(message)}}}, {"id", id}, {"jsonrpc", "2.0"}};
}

json success(const json& id, json result) { return {{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}}; }

// Gives nothing alike for params that are not an object, a missing key and a value that is not a
// string, so {"base": 5} is answered with "missing 'base'".
std::optional<std::string> text_member(const json& params, const char* key) {
  if (!params.is_object()) return std::nullopt;
  auto it = params.find(key);
  if (it == params.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Builds the whole response object, success or failure, with the caller's `id` in it. `base` is
// looked at before `head`, so a request lacking both is told about `base`.
json call(const std::string& method, const json& params, const std::filesystem::path& repository,
          const ContractLister& lister, const json& id) {
  if (method == "conductor/ping") return success(id, {{"ok", true}});
  if (method == "conductor/conflicts") {
    auto base = text_member(params, "base");
    if (!base) return failure(id, -32000, "missing 'base'");
    auto head = text_member(params, "head");
    if (!head) return failure(id, -32000, "missing 'head'");
    auto report = semantic_conflicts(repository, *base, *head, lister);
    if (!report) return failure(id, -32000, report.error().message());
    return success(id, conflict_report_value(*report));
  }
  if (method == "conductor/worktree_conflicts") {
    // Takes one string or an array of strings and passes over everything else: ["main", 3]
    // compares with main alone. When no string is left, as with [] or 7, the list stays empty and
    // the repository's other worktrees are compared instead.
    std::vector<std::string> against;
    if (params.is_object() && params.contains("against")) {
      const json& value = params["against"];
      if (value.is_string()) {
        against.push_back(value.get<std::string>());
      } else if (value.is_array()) {
        for (const auto& item : value) {
          if (item.is_string()) against.push_back(item.get<std::string>());
        }
      }
    }
    auto reports = worktree_conflicts(repository, against, lister);
    if (!reports) return failure(id, -32000, reports.error().message());
    json list = json::array();
    for (const auto& report : *reports) list.push_back(worktree_conflict_report_value(report));
    return success(id, std::move(list));
  }
  return failure(id, -32000, "unknown method: " + method);
}

// `send` may take only part of the data, so the loop drops what went out and sends the rest: with
// 10 bytes and 4 taken, 6 remain. MSG_NOSIGNAL turns a closed peer into an error return; without
// it SIGPIPE would end the whole daemon. On false, `errno` still tells the caller why.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t wrote = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    data.remove_prefix(static_cast<size_t>(wrote));
  }
  return true;
}

std::string system_error(int error) { return std::error_code(error, std::generic_category()).message(); }

// 0600 socket; the folder is made 0700 only when the daemon creates it (an
// existing `.cvn` keeps its mode).
base::Result<int> bind_socket(const std::filesystem::path& socket) {
  std::filesystem::path folder = socket.parent_path();
  if (!folder.empty()) {
    if (auto made = base::make_folders(folder, base::kPrivateFolderMode); !made) return std::unexpected(made.error());
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // `>=` keeps a byte for the closing NUL that the copy below includes: with the 108-byte
  // `sun_path` of Linux, the longest path is 107 bytes.
  if (socket.native().size() >= sizeof address.sun_path) return base::fail("socket path too long: {}", socket.string());
  std::memcpy(address.sun_path, socket.c_str(), socket.native().size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::fail(system_error(errno));
  ::fchmod(fd, 0600);  // the inode bind creates takes this mode on Linux
  // `listen` comes last, so no client can connect before the socket has its 0600 mode.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(socket.c_str(), 0600) != 0 ||
      ::listen(fd, 64) != 0) {
    // Saved first, since `close` may overwrite `errno`.
    int saved = errno;
    ::close(fd);
    return base::fail("cannot bind {}: {}", socket.string(), system_error(saved));
  }
  return fd;
}

// The daemon's claim on its socket, held while it serves: taken without
// waiting, beside the socket ("<socket>.lock", never through a link).
// Held elsewhere means another daemon serves, or is about to bind, there.
std::variant<workspace::daemon::HeldLock, workspace::daemon::LockHeldElsewhere, base::Error> claim_socket(
    const std::filesystem::path& socket) {
  std::filesystem::path folder = socket.parent_path();
  if (!folder.empty()) {
    if (auto made = base::make_folders(folder, base::kPrivateFolderMode); !made) return made.error();
  }
  const std::filesystem::path lock_file = socket.string() + ".lock";
  // O_CLOEXEC matters for the lock too: a child program that inherited the descriptor would keep
  // the lock held after the daemon is gone.
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return base::Error(fmt::format("cannot open {}: {}", lock_file.string(), system_error(errno)));
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int saved = errno;
    ::close(fd);
    // Another holder is an expected outcome with its own type, so the caller can tell it from a
    // real failure.
    if (saved == EWOULDBLOCK) return workspace::daemon::LockHeldElsewhere{};
    return base::Error(fmt::format("cannot lock {}: {}", lock_file.string(), system_error(saved)));
  }
  return workspace::daemon::HeldLock(fd);
}

void say_already_running(const std::filesystem::path& socket) {
  base::eprint("cvn conductor --daemon is already running for this project (socket {}).\n"
               "It keeps serving; stop it first to start another.\n",
               socket.string());
}

}  // namespace

std::filesystem::path default_socket_path(const std::filesystem::path& repository) {
  return conductor::socket_path(repository);
}

// The id is null because the line was never parsed.
std::string oversize_response() {
  return compact_json(failure(nullptr, -32700, "parse error: line longer than 64 MiB"));
}

std::optional<std::string> respond(std::string_view line, const std::filesystem::path& repository,
                                   const ContractLister& lister) {
  if (base::trim_white_space(line).empty()) return std::nullopt;
  json request;
  try {
    request = base::parse_json_or_throw(line);
  } catch (const json::exception& error) {
    return compact_json(failure(nullptr, -32700, std::string("parse error: ") + error.what()));
  }
  // These defaults stand for whatever the request lacks. Valid JSON that is not an object, such as
  // 5, keeps all three and is answered with "unknown method: " and a null id.
  json id = nullptr;
  std::string method;
  json params = nullptr;
  if (request.is_object()) {
    if (request.contains("id")) id = request["id"];
    if (request.contains("method") && request["method"].is_string()) method = request["method"].get<std::string>();
    if (request.contains("params")) params = request["params"];
  }
  return compact_json(call(method, params, repository, lister, id));
}

// Leaves the descriptor open on every return; closing it is the caller's part.
base::Status handle_connection(int connection, const std::filesystem::path& repository,
                               const ContractLister& lister) {
  mcp::FdLineReader reader(connection);
  for (;;) {
    mcp::ReadLine line = reader.next();
    std::optional<std::string> response;
    switch (line.event) {
      case mcp::LineEvent::End:
        ::shutdown(connection, SHUT_WR);
        return {};
      case mcp::LineEvent::ReadError:
        // Ends the connection, unlike the two bad-line cases below, which are answered and
        // followed by the next read.
        return base::fail(line.error);
      case mcp::LineEvent::Oversize:
        response = oversize_response();
        break;
      case mcp::LineEvent::NotText:
        // One bad line is no reason to drop the connection.
        response = compact_json(failure(nullptr, -32700, "parse error: " + line.error));
        break;
      case mcp::LineEvent::Line:
        response = respond(line.text, repository, lister);
        break;
    }
    // A blank line has no response, so nothing is written for it.
    if (!response) continue;
    *response += '\n';
    if (!write_all(connection, *response)) return base::fail("write failed: {}", system_error(errno));
  }
}

base::Status serve(const std::filesystem::path& repository, const std::filesystem::path& socket,
                   const ContractLister& lister) {
  // The default place is in the project's .cvn folder, where a link planted
  // in the repository must not lead the socket elsewhere.
  if (socket == default_socket_path(repository)) {
    if (auto checked = base::state_path(repository, socket.filename()); !checked)
      return base::fail(checked.error().context("cannot bind " + socket.string()));
  }
  // A second daemon steps aside for a live first one, whose socket it
  // would otherwise take over and leave it serving nobody.
  auto claim = claim_socket(socket);
  if (auto* failed = std::get_if<base::Error>(&claim)) return base::fail(failed->context("cannot bind " + socket.string()));
  // The second test catches a live daemon on the socket even when the lock was free. Either way
  // the status is success, as the project is already served.
  if (std::holds_alternative<workspace::daemon::LockHeldElsewhere>(claim) || workspace::daemon::socket_alive(socket)) {
    say_already_running(socket);
    return {};
  }
  // `lstat` looks at the path itself: a symbolic link there does not count as a socket, is left
  // alone, and makes the bind below fail.
  struct stat info{};
  // Only a socket left by an earlier run, now stale, is taken over; any
  // other file stays.
  if (::lstat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(socket.c_str());
  auto listener = bind_socket(socket);
  if (!listener) return base::fail(listener.error());
  base::eprint("conductor daemon listening on {}\n", socket.string());
  for (;;) {
    int connection = ::accept4(*listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      // An interrupted wait, or a client that gave up before being accepted, says nothing against
      // the listener.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      int saved = errno;
      ::close(*listener);
      return base::fail("accept failed: {}", system_error(saved));
    }
    if (!workspace::daemon::peer_is_same_user(connection)) {
      ::close(connection);  // the daemon serves its own user only
      continue;
    }
    // The captures are copies because a detached thread can outlive the arguments of `serve`.
    // Connections run at the same time, so whatever the lister's copies share must bear concurrent
    // calls.
    std::thread([connection, repository, lister] {
      // A failed connection is only reported here; the accept loop goes on.
      if (auto served = handle_connection(connection, repository, lister); !served) {
        base::eprint("conductor: connection error: {}\n", served.error().message());
      }
      ::close(connection);
    }).detach();
  }
}

}  // namespace conductor::daemon
