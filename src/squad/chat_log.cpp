// Appending to and reading the group chat; see chat_log.h.
#include "squad/chat_log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/folders.h"
#include "base/text.h"

namespace squad {

std::filesystem::path chat_log_path(const std::filesystem::path& root) {
  return root / ".conductor" / "chat.jsonl";
}

base::Status append_chat_message(const std::filesystem::path& root, const ChatMessage& message) {
  std::error_code ec;
  base::make_folders(root / ".conductor", base::kPrivateFolderMode, ec);
  if (ec) return base::fail("cannot create {}: {}", (root / ".conductor").string(), ec.message());
  auto path = chat_log_path(root);
  std::string line = records::to_compact(message) + "\n";
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return base::fail("cannot open {}: {}", path.string(), std::strerror(errno));
  // One write call, so concurrent writers' lines never interleave.
  ssize_t written = ::write(fd, line.data(), line.size());
  int write_errno = errno;
  ::close(fd);
  if (written < 0) return base::fail("cannot write {}: {}", path.string(), std::strerror(write_errno));
  if (static_cast<size_t>(written) != line.size()) return base::fail("cannot write {}: short write", path.string());
  return {};
}

std::vector<ChatMessage> read_chat_text(std::string_view text) {
  std::vector<ChatMessage> messages;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = base::trim(text.substr(0, end));
    if (!line.empty())
      if (auto message = records::from_text<ChatMessage>(line)) messages.push_back(std::move(*message));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return messages;
}

std::vector<ChatMessage> read_chat(const std::filesystem::path& root) {
  auto text = base::read_file(chat_log_path(root));
  if (!text || !base::is_valid_utf8(*text)) return {};
  return read_chat_text(*text);
}

std::vector<ChatMessage> chat_since(const std::filesystem::path& root, std::int64_t since) {
  std::vector<ChatMessage> newer;
  for (auto& message : read_chat(root))
    if (message.ts > since) newer.push_back(std::move(message));
  return newer;
}

nlohmann::json chat_message_value(const ChatMessage& message) { return records::to_value(message); }

}  // namespace squad
