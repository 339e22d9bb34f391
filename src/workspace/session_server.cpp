/*
 * Discards a session's input until it ends, and answers nothing.
 */
#include "workspace/session_server.h"

#include <unistd.h>

#include <cerrno>

namespace workspace {

void PlaceholderSessionServer::serve(int in_fd, int /*out_fd*/) {
  char buffer[8192];
  while (true) {
    ssize_t got = ::read(in_fd, buffer, sizeof buffer);
    if (got > 0) continue;
    if (got < 0 && errno == EINTR) continue;
    // End of input (0) and read errors other than EINTR both end here.
    return;
  }
}

}  // namespace workspace
