// Input events read from a terminal in raw mode: key presses (with their
// modifiers, and repeat or release where the terminal reports them), mouse
// buttons, motion and wheel, pasted text, focus changes and resizes.
// InputParser (input_parser.h) decodes the bytes; InputReader
// (input_reader.h) waits for them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"

namespace terminal {

enum class Key {
  Char, Up, Down, Left, Right, Enter, Esc, Backspace, Tab, Home, End, PageUp, PageDown, Unknown,
  BackTab, Insert, Delete, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12
};

enum class KeyKind { Press, Repeat, Release };

struct KeyEvent {
  Key key = Key::Unknown;
  char32_t ch = 0;    // for Key::Char
  bool ctrl = false;  // Ctrl with a letter: ch is the lower-case letter
  bool alt = false;
  bool shift = false;  // reported by modifier codes only; "A" arrives as ch 'A'
  KeyKind kind = KeyKind::Press;
  bool operator==(const KeyEvent&) const = default;
};

struct MouseEvent {
  enum class Kind { Press, Release, Drag, Move, WheelUp, WheelDown, WheelLeft, WheelRight };
  Kind kind = Kind::Press;
  int button = 0;  // 0 left, 1 middle, 2 right (presses, releases and drags)
  int column = 0;  // zero-based cell
  int row = 0;
  bool shift = false, alt = false, ctrl = false;
  bool operator==(const MouseEvent&) const = default;
};

struct PasteEvent {
  std::string text;
  bool operator==(const PasteEvent&) const = default;
};

struct FocusEvent {
  bool gained = true;
  bool operator==(const FocusEvent&) const = default;
};

struct ResizeEvent {
  int columns = 0, rows = 0;
  bool operator==(const ResizeEvent&) const = default;
};

using Event = std::variant<KeyEvent, MouseEvent, PasteEvent, FocusEvent, ResizeEvent>;

// Decodes the bytes of one read; `used` tells how many bytes belonged to
// the first key. An unfinished sequence counts as finished (so a lone Esc
// is Esc). Events that are not keys give Key::Unknown. Empty input gives
// none.
std::optional<KeyEvent> decode_key(std::string_view bytes, size_t& used);

// Blocks until a key arrives on standard input (other events are skipped).
base::Result<KeyEvent> read_key();

}  // namespace terminal
