// Where the Ollama model server is reached: OLLAMA_URL (the text-generation
// provider also falls back to OLLAMA_HOST), else the local endpoint on this
// machine, with every trailing "/" removed. A set but empty variable is
// used as it is.
#pragma once

#include <optional>
#include <string>

namespace ollama_endpoint {

// The local endpoint: plain HTTP on the loopback address, port 11434.
inline constexpr const char* kDefaultOllamaUrl = "http://127.0.0.1:11434";

// OLLAMA_URL or the default, trailing slashes removed.
std::string base_url();
// OLLAMA_URL, else OLLAMA_HOST, else the default, trailing slashes removed.
std::string base_url_or_host();

// An environment variable holding valid UTF-8, else none.
std::optional<std::string> env_text(const char* name);

}  // namespace ollama_endpoint
