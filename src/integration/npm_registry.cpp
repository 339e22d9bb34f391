// See npm_registry.h.
#include "integration/npm_registry.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/text.h"
#include "memory/http_client.h"

namespace update_check {

std::string registry_base() {
  const char* configured = std::getenv("CVN_NPM_REGISTRY");
  if (configured == nullptr || base::trim(configured).empty()) return kDefaultRegistry;
  return http_client::trim_trailing_slashes(std::string(base::trim(configured)));
}

std::string_view platform_package() {
#if defined(__linux__) && defined(__x86_64__)
  return "cli-linux-x64";
#elif defined(__linux__) && defined(__aarch64__)
  return "cli-linux-arm64";
#else
  return "";
#endif
}

std::string latest_release_url() { return registry_base() + "/@corvane/cli/latest"; }

std::string platform_metadata_url(std::string_view version) {
  return registry_base() + "/@corvane/" + std::string(platform_package()) + "/" + std::string(version);
}

std::optional<std::string> version_from_registry(std::string_view answer) {
  const nlohmann::json parsed = base::parse_json_or_discarded(answer);
  if (!parsed.is_object()) return std::nullopt;
  const auto found = parsed.find("version");
  if (found == parsed.end() || !found->is_string()) return std::nullopt;
  std::string version(base::trim_white_space(found->get_ref<const std::string&>()));
  if (version.empty()) return std::nullopt;
  return version;
}

bool is_address_safe_version(std::string_view version) {
  if (version.empty()) return false;
  for (char c : version) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '+';
    if (!ok) return false;
  }
  return true;
}

}  // namespace update_check
