// The settings the MCP server reads from its environment once, when it
// builds its state: the output compression mode, the memory service, the
// output cap and the session token limits.
//
// Pure functions over the process environment; safe from any thread as
// long as nobody changes the environment meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mcp {

enum class CompressionMode : std::uint8_t { None = 0, Toon = 1, Summarize = 2, Smart = 3, Minify = 4 };

std::string_view compression_mode_name(CompressionMode mode);  // "None", "Toon", ...
// The mode for a `CV_COMPRESS` value (exact, case-sensitive); unset and
// anything unknown give Smart.
CompressionMode compression_mode_from_text(std::optional<std::string_view> value);
// The mode a text names, with the same spellings; none for any other text
// (for commands that record a mode and must not record a typo).
std::optional<CompressionMode> known_compression_mode(std::string_view value);
CompressionMode compression_mode_from_env();

struct CompressionSettings {
  std::string model = "llama3.2";
  std::uint64_t min_tokens = 50;
  std::uint64_t summarize_min_tokens = 500;
  CompressionMode mode = CompressionMode::Smart;
};

// An optional "+" and decimal digits within 64 bits; anything else is none.
std::optional<std::uint64_t> parse_unsigned_setting(std::string_view text);
// The environment variable read as above, or the default.
std::uint64_t unsigned_env_or(const char* name, std::uint64_t fallback);

// The daemon's serving workers, `CV_SERVE_THREADS`: 1 to 64, else 4.
std::size_t serve_thread_count();

// A variable that is set and valid UTF-8; otherwise none.
std::optional<std::string> env_text(const char* name);

struct MemoryServiceSettings {
  std::string endpoint;
  std::optional<std::string> key;
  bool self_hosted = false;
};

// The cloud memory service's base address (HTTPS, path /api/openmem/v1) is
// a deployment setting, `CV_MEMOS_ENDPOINT`; the program names no host.
inline constexpr std::string_view local_memory_endpoint = "http://127.0.0.1:8000/product";

// The address a `CV_MEMOS_SELF_HOSTED` value names: "1", "yes" or "true"
// (any case) name the memory server on this machine, anything else is the
// address itself. Every reader of the setting goes through here.
std::string self_hosted_endpoint(std::string_view value);

// No key is built in: without `CV_MEMOS_KEY` (or `CV_MEMOS_DEFAULT_KEY`,
// the deployment's own) cloud memory stays off.
MemoryServiceSettings memory_service_from_env();

}  // namespace mcp
