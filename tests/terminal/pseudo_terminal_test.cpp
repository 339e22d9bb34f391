// The full-screen layer on a real pseudo-terminal: the bytes of a frame,
// of a changed cell, after a clear and a resize; and the terminal given
// back (alternate screen left, canonical mode again) on quit, on SIGTERM
// and SIGHUP, from a panic and from an uncaught exception.
#include <signal.h>
#include <sys/wait.h>

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "base/panic.h"
#include "terminal/full_screen.h"
#include "terminal/pty_support.h"
#include "terminal/screen_session.h"

namespace {

using terminal::CellBuffer;
using terminal::Style;
using terminal_testing::Pty;
using terminal_testing::read_until;

constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr std::string_view kLeave = "\x1b[0m\x1b[?25h\x1b[?1049l";

auto ends_with(std::string_view tail) {
  return [tail](const std::string& text) { return text.ends_with(tail); };
}
auto contains(std::string_view part) {
  return [part](const std::string& text) { return text.find(part) != std::string::npos; };
}

bool canonical(int fd) {
  termios mode{};
  ::tcgetattr(fd, &mode);
  return (mode.c_lflag & ICANON) != 0 && (mode.c_lflag & ECHO) != 0;
}

TEST(FullScreen, FramesWriteChangedCellsOnlyAndWholeAfterClearOrResize) {
  Pty pty(true, 6, 2);
  ASSERT_TRUE(pty.ok());
  terminal::Terminal screen(pty.slave);
  EXPECT_EQ(screen.size(), (terminal::TerminalSize{6, 2}));
  auto frame_with = [](std::string_view text) {
    return [text](CellBuffer& b) { b.put_text(0, 0, text, Style{.bold = true}); };
  };
  ASSERT_TRUE(screen.draw(frame_with("hi")));
  CellBuffer expected(6, 2);
  frame_with("hi")(expected);
  const std::string first = expected.render();
  EXPECT_EQ(read_until(pty.master, ends_with(first)), first);

  ASSERT_TRUE(screen.draw(frame_with("ho")));
  const std::string change = "\x1b[1;2H\x1b[0;1mo\x1b[0m";
  EXPECT_EQ(read_until(pty.master, ends_with(change)), change);
  ASSERT_TRUE(screen.draw(frame_with("ho")));  // nothing changed: nothing written

  ASSERT_TRUE(screen.clear());
  ASSERT_TRUE(screen.draw(frame_with("ho")));
  CellBuffer again(6, 2);
  frame_with("ho")(again);
  const std::string whole = "\x1b[0m\x1b[2J" + again.render();
  EXPECT_EQ(read_until(pty.master, ends_with(whole)), whole);  // also: the earlier identical frame wrote nothing

  pty.resize(4, 3);
  EXPECT_TRUE(screen.autoresize());
  EXPECT_FALSE(screen.autoresize());
  ASSERT_TRUE(screen.draw(frame_with("ho")));
  CellBuffer resized(4, 3);
  frame_with("ho")(resized);
  EXPECT_EQ(read_until(pty.master, ends_with(resized.render())), resized.render());
  // No cursor-position query ever went out.
  EXPECT_EQ(first.find("\x1b[6n"), std::string::npos);
}

TEST(ScreenSession, RestoreLeavesRawModeAndTheAlternateScreen) {
  Pty pty(false);
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(canonical(pty.slave));
  {
    auto session = terminal::ScreenSession::start(
        {.mouse = true, .paste = true, .focus = true, .input_fd = pty.slave, .output_fd = pty.slave});
    ASSERT_TRUE(session) << session.error().message();
    EXPECT_FALSE(canonical(pty.slave));
    std::string entered = std::string(kEnter) + "\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?2004h\x1b[?1004h";
    EXPECT_EQ(read_until(pty.master, ends_with(entered)), entered);
    EXPECT_FALSE(terminal::ScreenSession::start({.input_fd = pty.slave, .output_fd = pty.slave}));
    ASSERT_TRUE(session->restore());
    EXPECT_TRUE(canonical(pty.slave));
    std::string left = "\x1b[?1004l\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?1000l" + std::string(kLeave);
    EXPECT_EQ(read_until(pty.master, ends_with(left)), left);
  }  // the destructor after restore writes nothing more
  EXPECT_EQ(read_until(pty.master, [](const std::string&) { return false; }, std::chrono::milliseconds(50)), "");
  // The destructor alone restores too.
  {
    auto session = terminal::ScreenSession::start({.input_fd = pty.slave, .output_fd = pty.slave});
    ASSERT_TRUE(session);
  }
  EXPECT_TRUE(canonical(pty.slave));
  EXPECT_TRUE(read_until(pty.master, ends_with(kLeave)).ends_with(kLeave));
}

// A child on the pseudo-terminal starts a session, says "ready", then ends
// the way `finish` says; the parent sees what the terminal got.
struct ChildEnd {
  std::string output;
  int status = 0;
};
template <typename Finish>
ChildEnd run_child(Pty& pty, Finish finish, int signal_to_send = 0, int ignored = 0) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pty.slave, STDIN_FILENO);
    ::dup2(pty.slave, STDOUT_FILENO);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);  // the panic message
    if (ignored) ::signal(ignored, SIG_IGN);
    auto session = terminal::ScreenSession::start();
    if (!session) ::_exit(3);
    (void)terminal::write_out("ready");
    finish();
    ::_exit(4);
  }
  ChildEnd end;
  end.output = read_until(pty.master, ends_with("ready"));
  if (ignored) {
    ::kill(pid, ignored);
    // Still running with the terminal raw: the ignored signal did nothing.
    end.output += read_until(pty.master, contains(kLeave), std::chrono::milliseconds(200));
  }
  if (signal_to_send) ::kill(pid, signal_to_send);
  end.output += read_until(pty.master, contains(kLeave));
  ::waitpid(pid, &end.status, 0);
  return end;
}

void wait_forever() {
  for (;;) ::pause();
}

TEST(ScreenSession, StopSignalsRestoreThenEndTheProcessAsTheSignalWould) {
  for (int signal : {SIGTERM, SIGHUP}) {
    Pty pty(false);
    ASSERT_TRUE(pty.ok());
    ChildEnd end = run_child(pty, wait_forever, signal);
    EXPECT_TRUE(end.output.starts_with(kEnter)) << testing::PrintToString(end.output);
    EXPECT_TRUE(end.output.ends_with(std::string("ready") + std::string(kLeave))) << testing::PrintToString(end.output);
    ASSERT_TRUE(WIFSIGNALED(end.status)) << end.status;
    EXPECT_EQ(WTERMSIG(end.status), signal);
    EXPECT_TRUE(canonical(pty.slave));
  }
}

TEST(ScreenSession, AnIgnoredSignalStaysIgnored) {
  Pty pty(false);
  ASSERT_TRUE(pty.ok());
  ChildEnd end = run_child(pty, wait_forever, SIGTERM, SIGHUP);
  // SIGHUP changed nothing; the later SIGTERM restored and ended the child.
  EXPECT_TRUE(end.output.ends_with(std::string("ready") + std::string(kLeave))) << testing::PrintToString(end.output);
  ASSERT_TRUE(WIFSIGNALED(end.status));
  EXPECT_EQ(WTERMSIG(end.status), SIGTERM);
}

TEST(ScreenSession, PanicsAndUncaughtExceptionsRestoreTheTerminal) {
  {
    Pty pty(false);
    ASSERT_TRUE(pty.ok());
    ChildEnd end = run_child(pty, [] { base::panic("drawing failed"); });
    EXPECT_TRUE(end.output.ends_with(kLeave)) << testing::PrintToString(end.output);
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGABRT);
    EXPECT_TRUE(canonical(pty.slave));
  }
  {
    Pty pty(false);
    ASSERT_TRUE(pty.ok());
    ChildEnd end = run_child(pty, [] {
      // Nothing catches an exception leaving a thread's function.
      std::thread([] { throw std::runtime_error("unexpected"); }).join();
    });
    EXPECT_TRUE(end.output.ends_with(kLeave)) << testing::PrintToString(end.output);
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGABRT);
    EXPECT_TRUE(canonical(pty.slave));
  }
}

}  // namespace
