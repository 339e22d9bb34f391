// Environment settings of the MCP server; see server_settings.h.
#include "mcp/server_settings.h"

#include <cstdlib>
#include <limits>

#include "base/text.h"
#include "base/unicode_lower.h"

namespace mcp {

// Turns environment text into typed settings, falling back to a default instead of failing when a
// value does not parse. Each read goes through env_text, so a variable holding invalid UTF-8
// counts as unset. The text then goes to a parser that touches no environment, which lets the
// parsers serve text from elsewhere too. Nothing is cached: a later call reads the environment
// again.
std::string_view compression_mode_name(CompressionMode mode) {
  switch (mode) {
    case CompressionMode::None: return "None";
    case CompressionMode::Toon: return "Toon";
    case CompressionMode::Summarize: return "Summarize";
    case CompressionMode::Smart: return "Smart";
    case CompressionMode::Minify: return "Minify";
  }
  // Reached only by a value outside the enumerators, such as one cast from a number.
  return "Smart";
}

std::optional<CompressionMode> known_compression_mode(std::string_view v) {
  if (v == "none" || v == "off") return CompressionMode::None;
  if (v == "toon") return CompressionMode::Toon;
  if (v == "minify" || v == "strip") return CompressionMode::Minify;
  // Three spellings share one mode, so which of them was written is lost from here on.
  if (v == "summarize" || v == "gemini" || v == "ollama") return CompressionMode::Summarize;
  if (v == "smart") return CompressionMode::Smart;
  return std::nullopt;
}

CompressionMode compression_mode_from_text(std::optional<std::string_view> value) {
  if (!value) return CompressionMode::Smart;
  return known_compression_mode(*value).value_or(CompressionMode::Smart);
}

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !base::is_valid_utf8(value)) return std::nullopt;
  // Copied because a later change of the environment may invalidate the pointer getenv gave.
  return std::string(value);
}

CompressionMode compression_mode_from_env() {
  auto value = env_text("CV_COMPRESS");
  // The view points into `value`, which must outlive the call.
  return compression_mode_from_text(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

std::optional<std::uint64_t> parse_unsigned_setting(std::string_view text) {
  // Only one sign is dropped: "+7" gives 7, while "++7" fails at the digit test and "+" alone is
  // empty.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently. With
    // 1844674407370955161 read so far, a next digit 5 gives exactly the 64-bit maximum and passes;
    // a 6 lowers the limit to 1844674407370955160 and is refused.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::uint64_t unsigned_env_or(const char* name, std::uint64_t fallback) {
  auto value = env_text(name);
  if (!value) return fallback;
  // Zero is a valid number and is kept; only text that does not parse gives the fallback.
  return parse_unsigned_setting(*value).value_or(fallback);
}

std::string self_hosted_endpoint(std::string_view value) {
  const std::string lower = base::ascii_lower(value);
  // The lowered copy serves the comparison only, so an address keeps its case.
  if (lower == "1" || lower == "yes" || lower == "true") return std::string(local_memory_endpoint);
  return std::string(value);
}

MemoryServiceSettings memory_service_from_env() {
  MemoryServiceSettings settings;
  auto key = env_text("CV_MEMOS_KEY");
  // A key of blanks alone counts as missing and lets the deployment's key stand in.
  if (key && !base::trim(*key).empty()) {
    settings.key = *key;
  } else if (auto deployment = env_text("CV_MEMOS_DEFAULT_KEY"); deployment && !base::trim(*deployment).empty()) {
    settings.key = *deployment;
  }
  // The first variable that is set wins; `CV_MEMOS_ENDPOINT` is read only when neither of the
  // self-hosting ones is.
  if (auto self_hosted = env_text("CV_MEMOS_SELF_HOSTED")) {
    settings.endpoint = self_hosted_endpoint(*self_hosted);
    settings.self_hosted = true;
  } else if (auto local = env_text("CV_MEMOS_LOCAL")) {
    settings.endpoint = *local;
    settings.self_hosted = true;
  } else {
    settings.endpoint = env_text("CV_MEMOS_ENDPOINT").value_or("");
  }
  return settings;
}

std::size_t serve_thread_count() {
  auto value = env_text("CV_SERVE_THREADS");
  auto count = value ? parse_unsigned_setting(*value) : std::nullopt;
  // Out of range is not clamped: 65 gives 4, not 64.
  if (!count || *count == 0 || *count > 64) return 4;
  return static_cast<std::size_t>(*count);
}

}  // namespace mcp
