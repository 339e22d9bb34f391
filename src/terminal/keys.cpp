#include "terminal/keys.h"

#include "terminal/input_parser.h"
#include "terminal/input_reader.h"

namespace terminal {

std::optional<KeyEvent> decode_key(std::string_view bytes, size_t& used) {
  used = 0;
  if (bytes.empty()) return std::nullopt;
  InputParser::Step step = InputParser::parse_one(bytes, true);
  used = step.used;
  if (step.event && std::holds_alternative<KeyEvent>(*step.event)) return std::get<KeyEvent>(*step.event);
  return KeyEvent{.key = Key::Unknown};
}

base::Result<KeyEvent> read_key() {
  // One reader for the life of the process, so bytes read ahead of one key
  // are there for the next call.
  static InputReader* reader = new InputReader(STDIN_FILENO, false);
  for (;;) {
    auto event = reader->poll_event(std::nullopt);
    if (!event) return base::fail(event.error());
    if (*event && std::holds_alternative<KeyEvent>(**event)) {
      const KeyEvent& key = std::get<KeyEvent>(**event);
      if (key.kind != KeyKind::Release) return key;
    }
  }
}

}  // namespace terminal
