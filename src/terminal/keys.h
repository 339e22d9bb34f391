// Key presses read from a terminal in raw mode: the bytes of one key
// (a character, a control character, or an escape sequence) decoded into
// a KeyEvent. A lone Esc is told from the start of a sequence by a short
// wait for the bytes that would follow it.
#pragma once

#include <optional>
#include <string_view>

#include "base/error.h"

namespace terminal {

enum class Key { Char, Up, Down, Left, Right, Enter, Esc, Backspace, Tab, Home, End, PageUp, PageDown, Unknown };

struct KeyEvent {
  Key key = Key::Unknown;
  char32_t ch = 0;    // for Key::Char
  bool ctrl = false;  // Ctrl with a letter: ch is the lower-case letter
  bool operator==(const KeyEvent&) const = default;
};

// Decodes the bytes of one read; `used` tells how many bytes belonged to
// the first key. Empty input gives none.
std::optional<KeyEvent> decode_key(std::string_view bytes, size_t& used);

// Blocks until a key arrives on standard input.
base::Result<KeyEvent> read_key();

}  // namespace terminal
