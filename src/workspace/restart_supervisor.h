// Runs the MCP server as a child and restarts it after crashes, with a
// growing delay, telling the user on standard error and the client through
// notifications on standard output. SIGTERM and SIGINT are watched while a
// child runs and while a restart is pending alike; a stop ends the child the
// way a new server ends the one it replaces (given a moment to finish, then
// killed between two writes). The child's end is seen through its pidfd,
// whatever other threads do with SIGCHLD. No child is started again for a
// client that has closed its input, nor after a new server of the project
// replaced it (the pid file names that one): the supervisor ends instead.
// The child runs on pipes of the supervisor's, which relays the client's
// streams line by line (see supervised_relay.h): a request the child took
// and never answered gets an error reply when it dies, and the next child
// is initialized as the client initialized the first. A child that dies
// within seconds of its start three times in a row is not started again:
// what waits is answered with an error and the supervisor fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace workspace {

// 0 for n = 0, else min(2^min(n-1, 5), 30) seconds.
std::uint32_t restart_delay_seconds(std::uint32_t crashes);

// The compact notification line (with its line feed) for the client.
std::string supervisor_notification(std::string_view level, std::string_view text);

// The message of the error reply a request gets when the child that had
// it died and is being restarted.
std::string supervised_restart_reply_text();
// What the user and each waiting request are told when the supervisor gives
// up on a child that dies at once; `log` is the server's log.
std::string supervised_give_up_text(std::uint32_t quick_deaths, const std::filesystem::path& log);
// The message of the error reply a request gets when the child ended and
// the session ends with it.
std::string supervised_ended_reply_text();

struct SupervisorOptions {
  std::vector<std::string> child_argv;  // program first
  std::filesystem::path pid_file;       // `<root>/.cvn/cvn.pid`; removed at the end when still ours
};

base::Status run_restart_supervisor(const SupervisorOptions& options);

}  // namespace workspace
