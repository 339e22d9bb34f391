// The reader on a real pseudo-terminal: time-outs, a lone Esc told from a
// sequence, a key sequence split across writes, and resizes by SIGWINCH.
#include "terminal/input_reader.h"

#include <signal.h>

#include <thread>

#include <gtest/gtest.h>

#include "terminal/pty_support.h"

namespace {

using namespace std::chrono_literals;
using terminal::Event;
using terminal::InputReader;
using terminal::Key;
using terminal::KeyEvent;

TEST(InputReader, TimesOutWithNothingAndReadsKeys) {
  terminal_testing::Pty pty;
  ASSERT_TRUE(pty.ok());
  InputReader reader(pty.slave, false);
  auto start = std::chrono::steady_clock::now();
  auto none = reader.poll_event(60ms);
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_FALSE(*none);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);

  pty.send("j\x1b[B");
  EXPECT_EQ(reader.poll_event(1s).value(), Event(KeyEvent{.key = Key::Char, .ch = 'j'}));
  EXPECT_EQ(reader.poll_event(1s).value(), Event(KeyEvent{.key = Key::Down}));
}

TEST(InputReader, LoneEscAfterQuietAndSequencesSplitAcrossWrites) {
  terminal_testing::Pty pty;
  ASSERT_TRUE(pty.ok());
  InputReader reader(pty.slave, false);
  pty.send("\x1b");
  auto esc = reader.poll_event(2s);
  ASSERT_TRUE(esc);
  EXPECT_EQ(*esc, Event(KeyEvent{.key = Key::Esc}));
  // Esc waits for its sequence: the rest arriving within the quiet time
  // makes one key, even when the caller's time-out is shorter.
  pty.send("\x1b[1;");
  std::thread later([&] {
    std::this_thread::sleep_for(10ms);
    pty.send("5A");
  });
  auto up = reader.poll_event(2s);
  later.join();
  EXPECT_EQ(up.value(), Event(KeyEvent{.key = Key::Up, .ctrl = true}));
  // A lone Esc with the caller's time-out already short still comes out.
  pty.send("\x1b");
  auto short_wait = reader.poll_event(1ms);
  ASSERT_TRUE(short_wait);
  EXPECT_EQ(*short_wait, Event(KeyEvent{.key = Key::Esc}));
}

TEST(InputReader, ResizeSignalWakesTheWait) {
  terminal_testing::Pty pty(true, 80, 24);
  ASSERT_TRUE(pty.ok());
  InputReader reader(pty.slave, true);
  pty.resize(132, 43);
  ::kill(::getpid(), SIGWINCH);
  auto event = reader.poll_event(5s);
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, Event(terminal::ResizeEvent{132, 43}));
  EXPECT_FALSE(reader.poll_event(20ms).value());
}

TEST(InputReader, AClosedTerminalIsAnError) {
  auto pty = std::make_unique<terminal_testing::Pty>();
  ASSERT_TRUE(pty->ok());
  InputReader reader(pty->slave, false);
  ::close(pty->master);
  pty->master = -1;
  auto event = reader.poll_event(2s);
  ASSERT_FALSE(event);
  EXPECT_NE(event.error().message().find("reading terminal input"), std::string::npos) << event.error().message();
}

}  // namespace
