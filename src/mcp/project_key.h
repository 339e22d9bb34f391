// The key by which outside services (the web console, report uploads) name
// a project without seeing its path: the SHA-256 of the canonical root.
#pragma once

#include <filesystem>
#include <string>

namespace diagrams {

// 64 lower-case hex digits over the canonical root (links resolved); the
// root as given when it cannot be made canonical. Invalid UTF-8 bytes count
// as U+FFFD.
std::string project_key(const std::filesystem::path& root);

}  // namespace diagrams
