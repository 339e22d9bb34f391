/*
 * Judges whether a Content-Type header names JSON and builds the rejections that read_request_body
 * returns. A failed read is sorted into 400 or 422 purely by how the reader's message begins, so
 * rewording those messages can change the status a client gets.
 */
#include "memory/request_body.h"

#include <array>
#include <cctype>

namespace memory {
namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed: std::tolower is undefined for negative values, which
  // bytes above 0x7f can be as plain char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The token characters of a media type's type and subtype.
bool is_token(std::string_view text) {
  // Refusing the empty text is what turns away "application/" and "/json".
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (std::isalnum(c)) continue;
    if (std::string_view("!#$&-^_.+").find(static_cast<char>(c)) == std::string_view::npos) return false;
  }
  return true;
}

// Reader messages of a well-formed value that does not fit the record; every
// other reader message is a JSON syntax error.
bool is_data_error(std::string_view message) {
  static constexpr std::array<std::string_view, 7> prefixes = {
      "missing field", "duplicate field", "invalid type", "invalid value",
      "invalid length", "unknown variant", "data did not match"};
  for (auto prefix : prefixes)
    if (message.starts_with(prefix)) return true;
  return false;
}

}  // namespace

bool is_json_content_type(std::optional<std::string_view> header) {
  if (!header) return false;
  // Checks the whole header before the parameters are cut off, so a bad byte in a parameter also
  // rejects it.
  for (unsigned char c : *header)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  std::string_view essence = *header;
  if (auto semicolon = essence.find(';'); semicolon != std::string_view::npos) essence = essence.substr(0, semicolon);
  essence = trim_blanks(essence);
  // Splits at the first slash; a second one lands in the subtype and fails is_token.
  auto slash = essence.find('/');
  if (slash == std::string_view::npos) return false;
  std::string type = lower_ascii(essence.substr(0, slash));
  std::string subtype = lower_ascii(essence.substr(slash + 1));
  if (!is_token(type) || !is_token(subtype) || type != "application") return false;
  if (subtype == "json") return true;
  // The last '+' starts the suffix: "vnd.api+json" has it at index 7, followed by "json". Since
  // is_token accepts '+', `plus > 0` is what refuses a bare "+json".
  auto plus = subtype.rfind('+');
  return plus != std::string::npos && plus > 0 && subtype.substr(plus + 1) == "json";
}

BodyRejection unsupported_media_type() { return {415, "Expected request with `Content-Type: application/json`"}; }

BodyRejection body_too_large() { return {413, "Failed to buffer the request body: length limit exceeded"}; }

BodyRejection body_not_buffered(std::string_view reason) {
  return {400, "Failed to buffer the request body: " + std::string(reason)};
}

BodyRejection rejection_for_read_error(std::string_view path, std::string_view reader_message) {
  std::string located = path.empty() ? std::string(reader_message) : std::string(path) + ": " + std::string(reader_message);
  // Classifies the bare message, not `located`: with a path in front, "messages[0]: missing field"
  // would match no prefix and become a 400.
  if (is_data_error(reader_message))
    return {422, "Failed to deserialize the JSON body into the target type: " + located};
  return {400, "Failed to parse the request body as JSON: " + located};
}

}  // namespace memory
