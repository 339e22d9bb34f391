// Appending to and reading the group chat; see chat_log.h.
#include "squad/chat_log.h"

#include "base/text.h"
#include "conductor/squad_files.h"
#include "conductor/squad_routines.h"

namespace squad {

namespace {

constexpr std::string_view kChatFile = "chat.jsonl";

}  // namespace

std::filesystem::path chat_log_path(const std::filesystem::path& root) { return conductor_dir(root) / kChatFile; }

base::Status append_chat_message(const std::filesystem::path& root, const ChatMessage& message) {
  // One write call, so concurrent writers' lines never interleave.
  return append_conductor_file(root, kChatFile, records::to_compact(message) + "\n");
}

// Takes one line per round. When no newline is left, substr returns the rest of the text, so a
// complete last message without a line end is still read.
std::vector<ChatMessage> read_chat_text(std::string_view text) {
  std::vector<ChatMessage> messages;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = base::trim(text.substr(0, end));
    if (!line.empty())
      if (auto message = records::from_text<ChatMessage>(line)) messages.push_back(std::move(*message));
    // Must come before the prefix is removed: npos + 1 wraps to 0, which would leave the text
    // unchanged and the loop endless.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return messages;
}

std::vector<ChatMessage> read_chat(const std::filesystem::path& root) {
  auto text = read_conductor_file(root, kChatFile);
  // The check covers the whole file, so one invalid byte empties the chat instead of costing a
  // single line.
  if (!text || !base::is_valid_utf8(*text)) return {};
  return read_chat_text(*text);
}

// A reader can pass the time of the last message it saw without getting it again: since 100 leaves
// out 100 and returns 101.
std::vector<ChatMessage> chat_since(const std::filesystem::path& root, std::int64_t since) {
  std::vector<ChatMessage> newer;
  for (auto& message : read_chat(root))
    if (message.ts > since) newer.push_back(std::move(message));
  return newer;
}

nlohmann::json chat_message_value(const ChatMessage& message) { return records::to_value(message); }

}  // namespace squad
