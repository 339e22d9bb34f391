// Reading the JSON request body of a memory-server route into the route's
// body record, with the answers the server gives for a body it cannot use.
//
// The checks run in a fixed order (media type, size, JSON) and each failure
// becomes a whole response: a status and a plain-text message. A failure
// below the body record names the value it lies in ("messages[0]: ...").
// Bytes after the body record are not examined: clients of the service
// this server stands in for may send them and expect to be understood.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "records/codec.h"

namespace memory {

inline constexpr size_t kMaxRequestBodyBytes = 2'097'152;

// A response sent in place of the route's answer.
struct BodyRejection {
  int status = 400;
  std::string message;
  bool operator==(const BodyRejection&) const = default;
};

template <typename T>
using BodyResult = std::expected<T, BodyRejection>;

// True for "application/json" and "application/<anything>+json", in any
// letter case and with parameters; the value must be visible ASCII or tabs.
bool is_json_content_type(std::optional<std::string_view> header);

BodyRejection unsupported_media_type();                   // 415
BodyRejection body_too_large();                           // 413
BodyRejection body_not_buffered(std::string_view reason);  // 400, any other read failure

// The rejection for a failed record read: 400 for malformed JSON, 422 for
// JSON that does not fit the record. `path` is empty for the body itself.
BodyRejection rejection_for_read_error(std::string_view path, std::string_view reader_message);

template <typename T>
BodyResult<T> read_request_body(std::optional<std::string_view> content_type, std::string_view body) {
  if (!is_json_content_type(content_type)) return std::unexpected(unsupported_media_type());
  if (body.size() > kMaxRequestBodyBytes) return std::unexpected(body_too_large());
  records::JsonReader reader(body);
  reader.track_paths(true);
  T value{};
  if (auto ok = records::Codec<T>::read(reader, value); !ok)
    return std::unexpected(rejection_for_read_error(reader.error_path(), ok.error().message()));
  return value;
}

}  // namespace memory
