/*
 * Reads the environment afresh on every call, so nothing is cached between calls.
 */
#include "memory/ollama_endpoint.h"

#include <cstdlib>

#include "base/text.h"
#include "memory/http_client.h"

namespace ollama_endpoint {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  // A value that is not valid UTF-8 counts as unset, so callers move on to their next choice.
  if (value == nullptr || !base::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::string base_url() { return http_client::trim_trailing_slashes(env_text("OLLAMA_URL").value_or(kDefaultOllamaUrl)); }

std::string base_url_or_host() {
  auto url = env_text("OLLAMA_URL");
  if (!url) url = env_text("OLLAMA_HOST");
  return http_client::trim_trailing_slashes(url.value_or(kDefaultOllamaUrl));
}

}  // namespace ollama_endpoint
