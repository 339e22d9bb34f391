/*
 * Carries hook events from short-lived senders to the supervisor over a Unix socket.
 * relay_hook_event sends one line and closes; start_master_event_socket binds the socket and
 * starts a detached thread, where hook_listener takes connections one after another and
 * serve_connection turns their lines into handler calls. The handler therefore runs on the
 * listener's thread, and the next connection waits until it returns. Nothing joins that thread, so
 * whatever the handler captures must live as long as the listener does.
 */
#include "squad/master_events.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/output.h"
#include "base/text.h"
#include "mcp/line_reader.h"
#include "squad/master_process.h"
#include "workspace/daemon_files.h"

namespace master {
namespace {

void serve_connection(int connection, const HookHandler& handler) {
  // With SO_RCVTIMEO a read that gets no data for 2 seconds fails, so a silent client leaves the
  // loop through its check for events other than Line.
  timeval idle{static_cast<time_t>(kHookIdleLimit.count()), 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
  mcp::FdLineReader reader(connection, kMaxHookLineBytes);
  while (true) {
    mcp::ReadLine line = reader.next();
    // An overlong or non-text line costs only itself; later lines on the same connection are still
    // read.
    if (line.event == mcp::LineEvent::Oversize || line.event == mcp::LineEvent::NotText) continue;
    if (line.event != mcp::LineEvent::Line) return;
    std::string_view text = base::trim_white_space(line.text);
    if (text.empty()) continue;
    auto event = squad::read_hook_event(text);
    if (!event) continue;
    event->agent = std::string(base::trim_white_space(event->agent));
    if (event->agent.empty()) continue;
    try {
      handler(*event);
    } catch (...) {
      // One bad pass must not end the listener.
    }
  }
}

}  // namespace

void hook_listener(int listener, const HookHandler& handler) {
  while (true) {
    int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
      return;
    }
    // A peer of another user is closed without a byte of its input being read.
    if (workspace::daemon::peer_is_same_user(connection)) serve_connection(connection, handler);
    ::close(connection);
  }
}

}  // namespace master

namespace squad {
namespace {

// A socket left by an earlier supervisor is ours to replace; anything else
// at that path is left for bind to refuse.
void remove_stale_socket(const std::filesystem::path& path) {
  struct stat info {};
  // lstat does not follow a symbolic link, so a link at this path is kept even when it points to a
  // socket.
  if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(path.c_str());
}

}  // namespace

bool start_master_event_socket(std::string_view session, master::HookHandler handler) {
  auto path = master_socket_path(session);
  if (auto folder = workspace::daemon::ensure_private_folder(path.parent_path()); !folder) {
    base::eprint("master: event socket unavailable ({}) \u2014 using tmux poll only\n", folder.error().message());
    return false;
  }
  // A socket file outlives the process that bound it, and bind refuses a path that exists, so this
  // must come before binding.
  remove_stale_socket(path);
  auto listener = workspace::daemon::bind_unix_listener(path);
  if (!listener) {
    base::eprint("master: event socket unavailable ({}) \u2014 using tmux poll only\n", listener.error().message());
    return false;
  }
  try {
    // Once started, the thread owns the descriptor and closes it when the listener returns; if it
    // cannot start, the catch below closes it instead.
    std::thread([fd = *listener, handler = std::move(handler)] {
      master::hook_listener(fd, handler);
      ::close(fd);
    }).detach();
  } catch (const std::system_error& error) {
    ::close(*listener);
    base::eprint("master: event socket unavailable ({}) \u2014 using tmux poll only\n", error.what());
    return false;
  }
  return true;
}

void relay_hook_event(std::string_view session, const HookEvent& event) {
  auto connection = workspace::daemon::connect_unix(master_socket_path(session));
  if (!connection) return;
  std::string line = hook_event_line(event);
  std::string_view rest = line;
  while (!rest.empty()) {
    // MSG_NOSIGNAL makes a vanished supervisor an error return rather than a SIGPIPE that would
    // end the sender. A send may take only part of the line, so the loop goes on with the rest.
    ssize_t wrote = ::send(*connection, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    rest.remove_prefix(static_cast<size_t>(wrote));
  }
  ::close(*connection);
}

}  // namespace squad
