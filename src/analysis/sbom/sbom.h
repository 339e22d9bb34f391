// The dependency inventory: the packages a project declares in the package
// manifests at its root (Cargo.toml, package.json, requirements.txt,
// pyproject.toml, go.mod, Gemfile, composer.json), one record per declared
// package with its version text as written.
//
// Reads files, writes nothing; no shared state, so calls may run at once.
// Missing, unreadable or unparsable manifests contribute nothing: the caller
// turns an empty result into its own message.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sbom {

struct SbomDependency {
  std::string name;
  std::string version;        // the version or constraint as declared; empty when none is given
  std::string manifest;       // the manifest's file name, e.g. "Cargo.toml"
  std::string_view ecosystem;  // "cargo", "npm", "pypi", "go", "rubygems" or "composer" (static text)
  bool dev = false;           // development, test and build dependencies

  friend bool operator==(const SbomDependency&, const SbomDependency&) = default;
};

// The records of the seven manifests directly in `root`, in the order
// listed above. Entries of TOML tables and JSON objects come in ascending
// byte order of their keys; line-based manifests in line order.
std::vector<SbomDependency> collect_dependencies(const std::filesystem::path& root);

// The dependencies and devDependencies of package.json, or the require and
// require-dev of composer.json (without "php" and "ext-*"), by `manifest`.
void json_dependencies(std::string_view text, std::string_view manifest, std::vector<SbomDependency>& out);

// One go.mod requirement, "module version": nothing when it has no words.
void push_go_requirement(std::string_view requirement, std::vector<SbomDependency>& out);

}  // namespace sbom
