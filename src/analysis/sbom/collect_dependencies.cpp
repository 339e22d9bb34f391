// Reading the manifests at a project root in their fixed order; see sbom.h.
#include <array>
#include <string>

#include "analysis/sbom/manifest_readers.h"
#include "analysis/sbom/sbom.h"
#include "base/atomic_file.h"
#include "base/text.h"

namespace sbom {
namespace {

using Reader = void (*)(std::string_view, std::vector<SbomDependency>&);

// Fits the three-argument JSON reader to the two-argument Reader signature; the name passed on
// decides which sections are read and which ecosystem is recorded.
void package_json(std::string_view text, std::vector<SbomDependency>& out) {
  json_dependencies(text, "package.json", out);
}

void composer_json(std::string_view text, std::vector<SbomDependency>& out) {
  json_dependencies(text, "composer.json", out);
}

struct Manifest {
  std::string_view file_name;
  Reader read;
};

// Table order is output order. The count must match the rows: with fewer rows the remaining
// entries would hold a null `read` pointer.
constexpr std::array<Manifest, 7> kManifests{{
    {"Cargo.toml", cargo_dependencies},
    {"package.json", package_json},
    {"requirements.txt", requirements_dependencies},
    {"pyproject.toml", pyproject_dependencies},
    {"go.mod", go_mod_dependencies},
    {"Gemfile", gemfile_dependencies},
    {"composer.json", composer_json},
}};

}  // namespace

std::vector<SbomDependency> collect_dependencies(const std::filesystem::path& root) {
  std::vector<SbomDependency> dependencies;
  for (const Manifest& manifest : kManifests) {
    auto text = base::read_file(root / manifest.file_name);
    if (!text || !base::is_valid_utf8(*text)) continue;
    // The text lives for this pass only, so a reader must copy what it keeps; `ecosystem` may stay
    // a view because it points at literals.
    manifest.read(*text, dependencies);
  }
  return dependencies;
}

}  // namespace sbom
