#include "workspace/project_files.h"

namespace workspace {

std::string backend_from_file(std::string_view text) {
  if (text == "local" || text == "embedded") return "datalog";
  if (text == "shared" || text == "server") return "falkor";
  return std::string(text);
}

std::string_view backend_for_file(std::string_view backend) { return backend == "falkor" ? "shared" : "local"; }

namespace {

// The lines "target" and "build" mean the output Cargo, Maven, CMake and
// the others write there; the walks read them so (index/walk_filters.h) and
// keep source folders of those names. The text stays as earlier versions
// wrote it, so a file made by one is still recognised as made.
constexpr std::string_view kIgnoreHead =
    "# Corvane ignore patterns \u2014 paths here are excluded from indexing\n"
    "# Syntax: one pattern per line, # for comments\n"
    "\n"
    "# Dependencies\n"
    "node_modules\n"
    "vendor\n"
    ".local\n"
    "\n"
    "# Build outputs\n"
    "target\n"
    "dist\n"
    "build\n"
    ".next\n"
    ".nuxt\n"
    ".output\n";

constexpr std::string_view kIgnoreTooling =
    "\n"
    "# Tooling (agent worktrees, session state)\n"
    ".claude\n";

constexpr std::string_view kIgnoreTail =
    "\n"
    "# Environment & secrets\n"
    ".env*\n"
    "*.key\n"
    "*.pem\n"
    "credentials*\n"
    "\n"
    "# Generated files\n"
    "*.min.js\n"
    "*.map\n"
    "*.d.ts\n"
    "coverage\n"
    "__pycache__\n";

const std::string kDefaultIgnore = std::string(kIgnoreHead) + std::string(kIgnoreTooling) + std::string(kIgnoreTail);
const std::string kInitIgnore = std::string(kIgnoreHead) + std::string(kIgnoreTail);

}  // namespace

std::string_view default_ignore_text() { return kDefaultIgnore; }
std::string_view init_ignore_text() { return kInitIgnore; }

}  // namespace workspace
