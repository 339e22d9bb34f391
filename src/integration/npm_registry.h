// The npm registry as the update check and the self-update use it: the base
// address (a setting, so tests point it at a local fake), the two metadata
// addresses, the platform package of this build, and reading the answers.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace update_check {

inline constexpr const char* kDefaultRegistry = "https://registry.npmjs.org";

// `CVN_NPM_REGISTRY` when set and not blank, else the public registry;
// trailing "/" removed.
std::string registry_base();

// The package that carries this build's binary: "cli-linux-x64" or
// "cli-linux-arm64"; empty on a platform that has none.
std::string_view platform_package();

// `<base>/@corvane/cli/latest`.
std::string latest_release_url();
// `<base>/@corvane/<platform package>/<version>`.
std::string platform_metadata_url(std::string_view version);

// The registry's "version", trimmed; none when the answer is not a JSON
// object with a non-empty string there.
std::optional<std::string> version_from_registry(std::string_view answer);

// A version text may go into an address only when it is made of letters,
// digits, ".", "-" and "+" (so "9.0.0/../../x" cannot change the path).
bool is_address_safe_version(std::string_view version);

}  // namespace update_check
