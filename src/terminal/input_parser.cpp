/*
 * Turns raw terminal bytes into key, mouse, focus and paste events, however the bytes are split
 * between reads. Input gathers in `pending_`, and steps are taken off its front; a step that used
 * 0 bytes means they may still be the start of something longer and must stay. `parse_one` keeps
 * no state, and its `final` flag asks for an answer now instead of waiting, which is how a lone
 * Esc gets through once input goes quiet. Between paste markers the bytes bypass it and gather in
 * `paste_`.
 */
#include "terminal/input_parser.h"

#include <charconv>
#include <vector>

#include "base/text.h"

namespace terminal {
namespace {

using Step = InputParser::Step;

constexpr std::string_view kPasteEnd = "\x1b[201~";

KeyEvent key(Key k) { return KeyEvent{.key = k}; }
KeyEvent character(char32_t c) { return KeyEvent{.key = Key::Char, .ch = c}; }

// The fields of a CSI parameter text: ";" between fields, ":" between the
// parts of one field; a missing number is -1.
std::vector<std::vector<int>> fields_of(std::string_view params) {
  // There is always one field with one part at least: empty text gives {{-1}}, and "1;5:3" gives
  // {{1}, {5, 3}}.
  std::vector<std::vector<int>> fields(1);
  std::vector<int>* field = &fields.back();
  size_t start = 0;
  auto take = [&](size_t end) {
    int value = -1;
    std::string_view digits = params.substr(start, end - start);
    if (!digits.empty()) {
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      // A number that overflows an int or has other characters in it counts as missing.
      if (ec != std::errc() || ptr != digits.data() + digits.size()) value = -1;
    }
    field->push_back(value);
    start = end + 1;
  };
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i] == ':') take(i);
    else if (params[i] == ';') {
      take(i);
      fields.emplace_back();
      field = &fields.back();
    }
  }
  take(params.size());
  return fields;
}

// Covers a missing field, part or number alike, so callers need not check sizes.
int part(const std::vector<std::vector<int>>& fields, size_t field, size_t index, int fallback) {
  if (field >= fields.size() || index >= fields[field].size() || fields[field][index] < 0) return fallback;
  return fields[field][index];
}

// xterm's modifier code (1 + shift 1, alt 2, ctrl 4, meta 8) and the
// keyboard protocol's event type (1 press, 2 repeat, 3 release).
void apply_modifiers(KeyEvent& event, int code, int type) {
  // Code 6 gives bits 5, which is shift and ctrl; code 1 or a code of 0 gives none.
  int bits = code > 0 ? code - 1 : 0;
  event.shift = event.shift || (bits & 1) != 0;
  event.alt = event.alt || (bits & 2) != 0 || (bits & 8) != 0;
  event.ctrl = event.ctrl || (bits & 4) != 0;
  event.kind = type == 2 ? KeyKind::Repeat : type == 3 ? KeyKind::Release : KeyKind::Press;
  // Ctrl with a letter is reported in lower case, as `plain_step` does for control bytes; the
  // shift flag still tells the two apart.
  if (event.key == Key::Char && event.ctrl && event.ch >= 'A' && event.ch <= 'Z') event.ch += 'a' - 'A';
}

std::optional<Key> ss3_or_csi_letter(char final) {
  switch (final) {
    case 'A': return Key::Up;
    case 'B': return Key::Down;
    case 'C': return Key::Right;
    case 'D': return Key::Left;
    case 'H': return Key::Home;
    case 'F': return Key::End;
    case 'P': return Key::F1;
    case 'Q': return Key::F2;
    case 'R': return Key::F3;
    case 'S': return Key::F4;
    case 'Z': return Key::BackTab;
    default: return std::nullopt;
  }
}

// Numbers in the gaps, such as 16 and 22, end up as `Key::Unknown` in `csi_event`.
std::optional<Key> tilde_key(int number) {
  switch (number) {
    case 1: case 7: return Key::Home;
    case 2: return Key::Insert;
    case 3: return Key::Delete;
    case 4: case 8: return Key::End;
    case 5: return Key::PageUp;
    case 6: return Key::PageDown;
    case 11: return Key::F1;
    case 12: return Key::F2;
    case 13: return Key::F3;
    case 14: return Key::F4;
    case 15: return Key::F5;
    case 17: return Key::F6;
    case 18: return Key::F7;
    case 19: return Key::F8;
    case 20: return Key::F9;
    case 21: return Key::F10;
    case 23: return Key::F11;
    case 24: return Key::F12;
    default: return std::nullopt;
  }
}

// The button byte of both mouse encodings.
MouseEvent mouse_of(int code, int column, int row, bool release) {
  MouseEvent m;
  m.shift = (code & 4) != 0;
  m.alt = (code & 8) != 0;
  m.ctrl = (code & 16) != 0;
  // Reported positions count from 1, events from 0; a reported 0 stays 0.
  m.column = std::max(0, column - 1);
  m.row = std::max(0, row - 1);
  // The low two bits are the button, with 3 for none. The order of the tests below matters: code
  // 65 is 64 + 1, the wheel going down, and would otherwise read as a press of button 1. Code 35
  // is 32 + 3, a move with no button held, and code 32 is a drag with button 0.
  int button = code & 3;
  if (code & 64) {
    static constexpr MouseEvent::Kind kWheel[] = {MouseEvent::Kind::WheelUp, MouseEvent::Kind::WheelDown,
                                                  MouseEvent::Kind::WheelLeft, MouseEvent::Kind::WheelRight};
    m.kind = kWheel[button];
  } else if (code & 32) {
    m.kind = button == 3 ? MouseEvent::Kind::Move : MouseEvent::Kind::Drag;
    m.button = button == 3 ? 0 : button;
  } else if (release || button == 3) {
    // The X10 form reports a release as button 3 without saying which button it was, so 0 is
    // stored; the "<" form names the button and ends in "m".
    m.kind = MouseEvent::Kind::Release;
    m.button = button == 3 ? 0 : button;
  } else {
    m.kind = MouseEvent::Kind::Press;
    m.button = button;
  }
  return m;
}

KeyEvent csi_u_key(int code) {
  switch (code) {
    case 13: return key(Key::Enter);
    case 9: return key(Key::Tab);
    case 27: return key(Key::Esc);
    case 8: case 127: return key(Key::Backspace);
    default: break;
  }
  // Control codes not named above, surrogates and values past U+10FFFF are not characters. A
  // missing number arrives as 0 and ends here too.
  if (code < 0x20 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return key(Key::Unknown);
  if (code >= 57344 && code <= 63743) return key(Key::Unknown);  // the protocol's private keys (keypad, media)
  return character(static_cast<char32_t>(code));
}

Step csi_event(char prefix, std::string_view params, char final, size_t used) {
  auto fields = fields_of(params);
  // "<0;5;3M" is a press of button 0 at column 4, row 2.
  if (prefix == '<' && (final == 'M' || final == 'm'))
    return {mouse_of(part(fields, 0, 0, 0), part(fields, 1, 0, 1), part(fields, 2, 0, 1), final == 'm'), used};
  // Taken whole as one unknown key, so that its parameters are not read as typed text.
  if (prefix != 0) return {key(Key::Unknown), used};
  if (final == '~') {
    int number = part(fields, 0, 0, 0);
    // No event yet: the flag makes `drain` collect what follows as pasted text.
    if (number == 200) return Step{std::nullopt, used, true};
    if (number == 201) return {std::nullopt, used};  // a paste end without its start
    auto k = tilde_key(number);
    if (!k) return {key(Key::Unknown), used};
    KeyEvent event = key(*k);
    // "3;5~" is Delete with code 5, so ctrl is set.
    apply_modifiers(event, part(fields, 1, 0, 1), part(fields, 1, 1, 1));
    return {event, used};
  }
  if (params.empty() && final == 'I') return {FocusEvent{true}, used};
  if (params.empty() && final == 'O') return {FocusEvent{false}, used};
  if (final == 'u') {
    KeyEvent event = csi_u_key(part(fields, 0, 0, 0));
    apply_modifiers(event, part(fields, 1, 0, 1), part(fields, 1, 1, 1));
    // Done after the modifiers are known, so that Shift+Tab gives the same key here as the "Z"
    // sequence does.
    if (event.key == Key::Tab && event.shift) event.key = Key::BackTab;
    return {event, used};
  }
  if (auto k = ss3_or_csi_letter(final)) {
    KeyEvent event = key(*k);
    apply_modifiers(event, part(fields, 1, 0, 1), part(fields, 1, 1, 1));
    return {event, used};
  }
  return {key(Key::Unknown), used};
}

// A byte below 0x80 or one UTF-8 character.
Step plain_step(std::string_view b, bool final) {
  unsigned char c = static_cast<unsigned char>(b[0]);
  if (c < 0x80) {
    switch (c) {
      case '\r': case '\n': return {key(Key::Enter), 1};
      case '\t': return {key(Key::Tab), 1};
      case 0x7f: case 0x08: return {key(Key::Backspace), 1};
      // Ctrl+Space is sent as a zero byte.
      case 0: return {KeyEvent{.key = Key::Char, .ch = ' ', .ctrl = true}, 1};
      default: break;
    }
    if (c < 0x20) {
      // Byte 0x03 gives 'a' + 3 - 1 = 'c'; byte 0x1c is past the letters and gives 0x5c, a
      // backslash.
      char32_t ch = c <= 0x1a ? static_cast<char32_t>('a' + c - 1) : static_cast<char32_t>(c + 0x40);
      return {KeyEvent{.key = Key::Char, .ch = ch, .ctrl = true}, 1};
    }
    return {character(c), 1};
  }
  // Stray continuation bytes and bytes that cannot begin UTF-8 give 0; one byte is used up and
  // parsing goes on at the next.
  size_t wanted = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
  if (wanted == 0) return {key(Key::Unknown), 1};
  if (b.size() < wanted) {
    // Waiting makes sense only while the bytes so far can still be completed. Otherwise the lead
    // byte alone becomes an unknown key and the rest is parsed afresh.
    bool continuation = true;
    for (size_t i = 1; i < b.size(); ++i) continuation = continuation && (static_cast<unsigned char>(b[i]) & 0xc0) == 0x80;
    if (continuation && !final) return {};
    return {key(Key::Unknown), 1};
  }
  size_t length = base::utf8_sequence_length(b, 0);
  if (length == 0) return {key(Key::Unknown), 1};
  return {character(base::decode_utf8(b, 0, length)), length};
}

Step csi_step(std::string_view b, bool final) {
  // These two bytes are either Alt+[ or the start of a sequence; only quiet input settles it.
  if (b.size() == 2) return final ? Step{KeyEvent{.key = Key::Char, .ch = '[', .alt = true}, 2} : Step{};
  if (b[2] == 'M') {  // X10 mouse: three bytes, each offset by 32
    if (b.size() < 6) return final ? Step{key(Key::Unknown), b.size()} : Step{};
    int code = static_cast<unsigned char>(b[3]) - 32;
    return {mouse_of(code, static_cast<unsigned char>(b[4]) - 32, static_cast<unsigned char>(b[5]) - 32, false), 6};
  }
  size_t i = 2;
  char prefix = 0;
  if (b[i] >= 0x3c && b[i] <= 0x3f) prefix = b[i++];
  while (i < b.size() && static_cast<unsigned char>(b[i]) >= 0x20 && static_cast<unsigned char>(b[i]) <= 0x3f) ++i;
  if (i == b.size()) {
    // Without this limit a run of parameters that never ends would hold back all later input.
    if (b.size() >= InputParser::kLongestSequence) return {std::nullopt, b.size()};  // dropped
    return final ? Step{key(Key::Unknown), b.size()} : Step{};
  }
  unsigned char f = static_cast<unsigned char>(b[i]);
  // The byte at i is not used up, so an Esc there can start a new sequence.
  if (f < 0x40 || f > 0x7e) return {std::nullopt, i};  // broken off: what came so far is dropped
  // For Esc "[1;5A", i is 5, the parameters are the 3 bytes from 2 on, and 6 bytes are used.
  return csi_event(prefix, b.substr(prefix ? 3 : 2, i - (prefix ? 3 : 2)), static_cast<char>(f), i + 1);
}

}  // namespace

InputParser::Step InputParser::parse_one(std::string_view b, bool final) {
  if (b.empty()) return {};
  if (b[0] != '\x1b') return plain_step(b, final);
  if (b.size() == 1) return final ? Step{key(Key::Esc), 1} : Step{};
  if (b[1] == '[') return csi_step(b, final);
  if (b[1] == 'O') {
    if (b.size() == 2) return final ? Step{KeyEvent{.key = Key::Char, .ch = 'O', .alt = true}, 2} : Step{};
    // The keypad's Enter in application mode.
    if (b[2] == 'M') return {key(Key::Enter), 3};
    auto k = ss3_or_csi_letter(b[2]);
    return {key(k ? *k : Key::Unknown), 3};
  }
  // Only the first Esc is taken, as the second may begin a sequence: Esc Esc "[A" gives Esc, then
  // Up.
  if (b[1] == '\x1b') return {key(Key::Esc), 1};
  // Esc before a key: that key with Alt.
  Step inner = plain_step(b.substr(1), final);
  if (inner.used == 0) return {};
  // `plain_step` makes no events but key events, so the `std::get` cannot throw.
  if (inner.event) std::get<KeyEvent>(*inner.event).alt = true;
  return {inner.event, inner.used + 1};
}

void InputParser::feed(std::string_view bytes) {
  pending_.append(bytes);
  drain();
}

std::optional<Event> InputParser::next() {
  if (events_.empty()) return std::nullopt;
  Event event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void InputParser::drain() {
  for (;;) {
    if (pasting_) {
      size_t end = pending_.find(kPasteEnd);
      if (end == std::string::npos) {
        // Keep what could be the start of the end marker.
        size_t keep = std::min(pending_.size(), kPasteEnd.size() - 1);
        // The marker has 6 bytes, so up to 5 stay: of 12 pending bytes without it, 7 move to
        // `paste_`.
        paste_.append(pending_, 0, pending_.size() - keep);
        pending_.erase(0, pending_.size() - keep);
        return;
      }
      paste_.append(pending_, 0, end);
      pending_.erase(0, end + kPasteEnd.size());
      events_.emplace_back(PasteEvent{std::move(paste_)});
      // A moved-from string has unspecified contents, and the next paste appends to it.
      paste_.clear();
      pasting_ = false;
      continue;
    }
    if (pending_.empty()) return;
    Step step = parse_one(pending_, false);
    // An unfinished sequence stays in `pending_` until more bytes come or input goes quiet.
    if (step.used == 0) return;
    pending_.erase(0, step.used);
    if (step.paste_start) pasting_ = true;
    else if (step.event) events_.push_back(std::move(*step.event));
  }
}

void InputParser::input_went_quiet() {
  // A sequence that has begun its parameters waits on: cutting it would
  // turn the rest of it into keys.
  if (pasting_ || pending_.empty() || (pending_.size() > 2 && pending_.starts_with("\x1b["))) return;
  Step step = parse_one(pending_, true);
  pending_.erase(0, step.used);
  if (step.event) events_.push_back(std::move(*step.event));
  // The forced step may have taken just one byte of a broken character, so what is left is parsed
  // as usual.
  drain();
}

}  // namespace terminal
