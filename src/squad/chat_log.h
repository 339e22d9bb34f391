// The squad's group chat: `<root>/.conductor/chat.jsonl`, one compact
// `ChatMessage` per line, appended by every sender and read whole by every
// reader. There is no lock: each append is one write of one whole line, and
// readers skip a half-written last line like any line that does not read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "squad/squad_records.h"

namespace squad {

std::filesystem::path chat_log_path(const std::filesystem::path& root);

// Appends the message as one line, making `.conductor` when missing. Fails
// with "opening <path>: <error>", a refused link, or the write's error.
base::Status append_chat_message(const std::filesystem::path& root, const ChatMessage& message);

// Every message of the log in file order. A missing, unreadable or non-UTF-8
// file is an empty chat; blank lines and lines that do not read are skipped.
std::vector<ChatMessage> read_chat(const std::filesystem::path& root);
std::vector<ChatMessage> read_chat_text(std::string_view text);

// The messages newer than `since` (strictly), in file order.
std::vector<ChatMessage> chat_since(const std::filesystem::path& root, std::int64_t since);

// The message as a dynamic value (keys sorted), as the squad command prints it.
nlohmann::json chat_message_value(const ChatMessage& message);

}  // namespace squad
