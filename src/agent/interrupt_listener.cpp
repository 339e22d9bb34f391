/*
 * Carries SIGINT from the signal handler to a blocked reader through a process-wide pipe. install
 * has to succeed before wait can block, and the destructor restores the old handler before closing
 * the pipe the new one writes to.
 */
#include "agent/interrupt_listener.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace agent {
namespace {

int g_pipe[2] = {-1, -1};
struct sigaction g_previous {};

void on_interrupt(int) {
  // The handler may interrupt code that is about to read errno, so write must not leave its own
  // value there.
  int saved = errno;
  char byte = 1;
  (void)!::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

bool InterruptListener::install() {
  if (installed_) return true;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  // The reading end blocks; only the handler's end must never block.
  ::fcntl(g_pipe[0], F_SETFL, ::fcntl(g_pipe[0], F_GETFL) & ~O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(SIGINT, &action, &g_previous) != 0) {
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    return false;
  }
  installed_ = true;
  return true;
}

bool InterruptListener::wait() {
  if (!installed_) return false;
  char byte = 0;
  for (;;) {
    ssize_t got = ::read(g_pipe[0], &byte, 1);
    if (got == 1) return true;
    // A signal can interrupt the read itself; that is no failure, so read again.
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

InterruptListener::~InterruptListener() {
  if (!installed_) return;
  ::sigaction(SIGINT, &g_previous, nullptr);
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace agent
