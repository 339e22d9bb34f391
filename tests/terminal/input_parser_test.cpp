/*
 * Feeds raw terminal bytes to an InputParser and compares the events that come out. feed accepts
 * pieces of any size, next hands out finished events until there are none, and input_went_quiet
 * reports a pause, which settles an Esc that might still have begun a sequence. The parser keeps
 * an unfinished sequence or paste between calls, so the tests vary where the bytes are split and
 * where the pauses fall.
 */
#include "terminal/input_parser.h"

#include <gtest/gtest.h>

namespace {

using terminal::Event;
using terminal::FocusEvent;
using terminal::InputParser;
using terminal::Key;
using terminal::KeyEvent;
using terminal::KeyKind;
using terminal::MouseEvent;
using terminal::PasteEvent;

KeyEvent key(Key k) { return KeyEvent{.key = k}; }
KeyEvent ch(char32_t c) { return KeyEvent{.key = Key::Char, .ch = c}; }
KeyEvent ctrl(char32_t c) { return KeyEvent{.key = Key::Char, .ch = c, .ctrl = true}; }
KeyEvent alt(KeyEvent k) {
  k.alt = true;
  return k;
}

// Without the pause at the end, a trailing lone Esc would stay pending and be missing from the
// events.
std::vector<Event> parse_all(std::string_view bytes, bool quiet_at_end = true) {
  InputParser parser;
  parser.feed(bytes);
  if (quiet_at_end) parser.input_went_quiet();
  std::vector<Event> events;
  while (auto e = parser.next()) events.push_back(*e);
  return events;
}

TEST(InputParser, TableOfInputs) {
  struct Case {
    std::string bytes;
    std::vector<Event> events;
  };
  // Mouse reports count from 1 and events from 0, so the 10;5 in the table's wheel report is
  // column 9, row 4.
  MouseEvent wheel_down{.kind = MouseEvent::Kind::WheelDown, .column = 9, .row = 4};
  // The modifier number in a key sequence is 1 plus shift 1, alt 2 and ctrl 4: 5 is ctrl, 3 is alt
  // and 6 is ctrl with shift. X10 mouse bytes have 32 added, so \x2a is 42 - 32 = 10, which gives
  // column 9. "\r\n" makes two Enters, not one. Inside a paste, an arrow sequence and a carriage
  // return stay text, and a sequence that maps to no key still yields one Unknown event instead of
  // leaking its characters as typing.
  const std::vector<Case> cases = {
      {"aé日", {ch('a'), ch(U'é'), ch(U'日')}},
      {"\r\n\t\x7f\x08", {key(Key::Enter), key(Key::Enter), key(Key::Tab), key(Key::Backspace), key(Key::Backspace)}},
      {std::string("\x01\x1a") + '\0' + "\x1f", {ctrl('a'), ctrl('z'), ctrl(' '), ctrl('_')}},
      {"\x1b", {key(Key::Esc)}},
      {"\x1bx\x1b\x03", {alt(ch('x')), alt(ctrl('c'))}},
      {"\x1b[A\x1bOB\x1b[1;5C\x1b[1;2D", {key(Key::Up), key(Key::Down), KeyEvent{.key = Key::Right, .ctrl = true},
                                           KeyEvent{.key = Key::Left, .shift = true}}},
      {"\x1b[1;3H\x1b[F\x1bOP\x1b[15~\x1b[24;6~", {KeyEvent{.key = Key::Home, .alt = true}, key(Key::End), key(Key::F1),
                                                   key(Key::F5), KeyEvent{.key = Key::F12, .ctrl = true, .shift = true}}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[Z", {key(Key::Insert), key(Key::Delete), key(Key::PageUp), key(Key::PageDown),
                                               key(Key::BackTab)}},
      // CSI-u: Ctrl+a, shifted Tab, "q" repeated and released, Enter.
      {"\x1b[97;5u\x1b[9;2u\x1b[113;1:2u\x1b[113;1:3u\x1b[13u",
       {ctrl('a'), KeyEvent{.key = Key::BackTab, .shift = true}, KeyEvent{.key = Key::Char, .ch = 'q', .kind = KeyKind::Repeat},
        KeyEvent{.key = Key::Char, .ch = 'q', .kind = KeyKind::Release}, key(Key::Enter)}},
      // SGR mouse with coordinates past 223, X10 mouse.
      {"\x1b[<0;300;2M\x1b[<0;300;2m\x1b[<65;10;5M\x1b[<32;4;4M\x1b[<35;4;4M",
       {MouseEvent{.kind = MouseEvent::Kind::Press, .column = 299, .row = 1},
        MouseEvent{.kind = MouseEvent::Kind::Release, .column = 299, .row = 1}, wheel_down,
        MouseEvent{.kind = MouseEvent::Kind::Drag, .column = 3, .row = 3},
        MouseEvent{.kind = MouseEvent::Kind::Move, .column = 3, .row = 3}}},
      {"\x1b[M\x20\x21\x22\x1b[M\x60\x2a\x2b\x1b[M\x31\x21\x21",
       {MouseEvent{.kind = MouseEvent::Kind::Press, .column = 0, .row = 1},
        MouseEvent{.kind = MouseEvent::Kind::WheelUp, .column = 9, .row = 10},
        MouseEvent{.kind = MouseEvent::Kind::Press, .button = 1, .column = 0, .row = 0, .ctrl = true}}},
      {"\x1b[I\x1b[O", {FocusEvent{true}, FocusEvent{false}}},
      {"a\x1b[200~x\x1b[Ay\r\x1b[201~b", {ch('a'), PasteEvent{"x\x1b[Ay\r"}, ch('b')}},
      {"\x1b[999~\x1b[?1;2c", {key(Key::Unknown), key(Key::Unknown)}},
      {"\xff" "a", {key(Key::Unknown), ch('a')}},
  };
  // PrintToString escapes the control bytes, so a failure message does not send them raw to the
  // terminal.
  for (const auto& c : cases) EXPECT_EQ(parse_all(c.bytes), c.events) << testing::PrintToString(c.bytes);
}

TEST(InputParser, BytesSplitAnywhereGiveTheSameEvents) {
  const std::string input = "x\x1b[1;5A\xe6\x97\xa5\x1b[<64;3;4M\x1b[200~pasted \x1b[B text\x1b[201~\x1b[13;3u\x1bOQ";
  std::vector<Event> whole = parse_all(input);
  // x, Ctrl+Up, 日, a wheel turn, one paste, Alt+Enter and F2. The arrow sequence inside the paste
  // adds no event.
  ASSERT_EQ(whole.size(), 7u);
  // The cuts fall between any two bytes, so also inside 日, inside a sequence and inside the
  // paste's end marker. input_went_quiet is left out on purpose: after a cut behind an Esc it
  // would turn that Esc into a key.
  for (size_t cut = 1; cut < input.size(); ++cut) {
    InputParser parser;
    parser.feed(input.substr(0, cut));
    parser.feed(input.substr(cut));
    std::vector<Event> events;
    while (auto e = parser.next()) events.push_back(*e);
    EXPECT_EQ(events, whole) << "cut at " << cut;
  }
  // One byte at a time.
  InputParser parser;
  for (char c : input) parser.feed(std::string_view(&c, 1));
  std::vector<Event> events;
  while (auto e = parser.next()) events.push_back(*e);
  EXPECT_EQ(events, whole);
}

TEST(InputParser, PausesAndRunawaySequences) {
  InputParser parser;
  parser.feed("\x1b");
  // An Esc alone is undecided: there is no event yet, but the parser reports that it holds
  // something.
  EXPECT_FALSE(parser.next());
  EXPECT_TRUE(parser.has_pending());
  parser.input_went_quiet();
  EXPECT_EQ(parser.next(), Event(key(Key::Esc)));

  // A pause inside a paste never ends it: pasted text never acts as keys.
  parser.feed("\x1b[200~rm -rf \x1b");
  parser.input_went_quiet();
  EXPECT_FALSE(parser.next());
  EXPECT_TRUE(parser.in_paste());
  // Completes the end marker begun by the Esc of the earlier feed, so that Esc belongs to the
  // marker and is absent from the pasted text.
  parser.feed("[201~q");
  EXPECT_EQ(parser.next(), Event(PasteEvent{"rm -rf "}));
  EXPECT_EQ(parser.next(), Event(ch('q')));

  // A sequence with parameters waits through a pause for its final byte.
  parser.feed("\x1b[1;5");
  parser.input_went_quiet();
  EXPECT_FALSE(parser.next());
  parser.feed("B");
  EXPECT_EQ(parser.next(), Event(KeyEvent{.key = Key::Down, .ctrl = true}));

  // One that never ends is dropped after 256 bytes; typing goes on after it.
  parser.feed("\x1b[" + std::string(300, '1'));
  EXPECT_FALSE(parser.has_pending());
  // The digits beyond the limit are swallowed as well; otherwise the last of the 300 would come
  // out as typed 1s.
  EXPECT_FALSE(parser.has_events());
  // The Backspace is delivered as a key and not eaten with the dropped sequence.
  parser.feed("\x7fj");
  std::vector<Event> after;
  while (auto e = parser.next()) after.push_back(*e);
  EXPECT_EQ(after, (std::vector<Event>{key(Key::Backspace), ch('j')}));
}

TEST(InputParser, DecodeKeyTakesOneKeyFromABuffer) {
  size_t used = 0;
  EXPECT_EQ(terminal::decode_key("\x1b[1;5Cxyz", used), (KeyEvent{.key = Key::Right, .ctrl = true}));
  // Esc [ 1 ; 5 C is six bytes; xyz is left for the caller's next call.
  EXPECT_EQ(used, 6u);
  EXPECT_EQ(terminal::decode_key("\x1b[<0;1;1M", used), key(Key::Unknown));
  // A mouse report is no key, yet all nine of its bytes count as used, so a caller can step past
  // it.
  EXPECT_EQ(used, 9u);
  EXPECT_FALSE(terminal::decode_key("", used));
}

}  // namespace
