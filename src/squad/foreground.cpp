/*
 * Starts a program on the caller's own terminal and blocks until it ends, turning its wait status
 * into one number.
 */
#include "squad/foreground.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace squad {

base::Result<int> run_foreground(const std::vector<std::string>& argv) {
  if (argv.empty()) return base::fail("no program to run");
  std::vector<char*> words;
  for (const auto& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so the message below is made from `started`, not
  // errno.
  int started = ::posix_spawnp(&pid, words[0], nullptr, nullptr, words.data(), environ);
  if (started != 0) return base::fail("cannot run {}: {}", argv[0], std::strerror(started));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return base::fail("cannot wait for {}: {}", argv[0], std::strerror(errno));
  }
  // `exit 3` gives 3; death by SIGKILL gives -1, which no exit status (0 to 255) can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace squad
