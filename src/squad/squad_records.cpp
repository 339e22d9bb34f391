// Making squad records and reading hook lines; see squad_records.h.
#include "squad/squad_records.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "base/uuid.h"

namespace squad {
namespace {

std::int64_t now_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Length of the Unicode white-space character at text[i], or 0.
size_t white_space_at(std::string_view text, size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  auto next = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
  if (c == 0xC2 && (next(1) == 0x85 || next(1) == 0xA0)) return 2;
  if (c == 0xE1 && next(1) == 0x9A && next(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && next(1) == 0x80 && ((next(2) >= 0x80 && next(2) <= 0x8A) || next(2) == 0xA8 ||
                                       next(2) == 0xA9 || next(2) == 0xAF))
    return 3;  // U+2000-U+200A, U+2028, U+2029, U+202F
  if (c == 0xE2 && next(1) == 0x81 && next(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && next(1) == 0x80 && next(2) == 0x80) return 3;  // U+3000
  return 0;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::vector<std::string> parse_mentions(std::string_view text) {
  std::vector<std::string> names;
  size_t i = 0;
  while (i < text.size()) {
    if (size_t ws = white_space_at(text, i)) {
      i += ws;
      continue;
    }
    size_t start = i;
    while (i < text.size() && white_space_at(text, i) == 0) ++i;
    std::string_view word = text.substr(start, i - start);
    if (word.empty() || word[0] != '@') continue;
    size_t end = 1;
    while (end < word.size() && is_name_char(word[end])) ++end;
    std::string name(word.substr(1, end - 1));
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

ChatMessage ChatMessage::create(std::string from, std::string to, std::string kind, std::string text,
                                std::optional<std::string> thread) {
  ChatMessage message;
  message.id = base::new_uuid_v4();
  message.ts = now_seconds();
  message.from = std::move(from);
  message.to = std::move(to);
  message.kind = std::move(kind);
  message.mentions = parse_mentions(text);
  message.text = std::move(text);
  message.thread = std::move(thread);
  return message;
}

base::Result<HookEvent> read_hook_event(std::string_view line) { return records::from_text<HookEvent>(line); }

std::string hook_event_line(const HookEvent& event) { return records::to_compact(event) + "\n"; }

}  // namespace squad
