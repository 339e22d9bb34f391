// The two entries in the coding-agent client's settings that drive the
// book feature during a session (Stop runs auto-capture, UserPromptSubmit
// the session pointer), found again by their marker comment. Entries of
// other tools are never touched.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace hook {

inline constexpr std::string_view kHookMarker = "# corvelle-book-hook";

bool is_book_hook(const nlohmann::json& entry);
base::Status add_book_hook(nlohmann::json& settings, const std::string& event, const std::string& command);
bool remove_book_hooks(nlohmann::json& settings, const std::string& event);

base::Status install_book_hooks(std::string_view scope);
// Whether an entry was removed.
base::Result<bool> uninstall_book_hooks(std::string_view scope);

}  // namespace hook

namespace transcript {

// The conversation text of a session transcript (JSON lines), its last
// `limit` bytes at a character boundary; empty when unreadable.
std::string read_transcript(const std::string& path, size_t limit);
std::vector<std::string> text_blocks(const nlohmann::json& blocks);

}  // namespace transcript
