// The session pointer `.corvelle/session.json`: which coding-agent session
// is running in the project and where its transcript lies. One per
// repository; the latest prompt wins.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "records/codec.h"

namespace books {

struct SessionPtr {
  std::string session_id;
  std::string transcript_path;

  static base::Result<SessionPtr> from_json_str(std::string_view text);
  std::string to_json_pretty() const;

  friend bool operator==(const SessionPtr&, const SessionPtr&) = default;
};

// A missing, unreadable or malformed pointer gives none.
std::optional<SessionPtr> read_session_pointer(const std::filesystem::path& root);
// Replaces the pointer, creating `.corvelle` first.
base::Status write_session_pointer(const std::filesystem::path& root, const SessionPtr& pointer);

}  // namespace books

template <>
struct records::RecordSchema<books::SessionPtr> {
  static constexpr std::string_view name = "SessionPtr";
  static auto fields() {
    using R = books::SessionPtr;
    return std::make_tuple(field("session_id", &R::session_id), field("transcript_path", &R::transcript_path));
  }
};
