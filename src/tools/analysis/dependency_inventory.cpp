// `code_deps`; see dependency_inventory.h.
#include "tools/analysis/dependency_inventory.h"

#include <algorithm>
#include <map>
#include <string_view>

#include <fmt/format.h>

#include "base/text.h"
#include "tools/navigation/conventions.h"

namespace handlers_analysis {
namespace {

// Turns the dependencies collected from the project's manifests into text. The handler collects
// them at each call and passes them on with an optional filter: without one, render_dependencies
// prints a summary grouped by ecosystem, with one, just the declarations whose name contains it. A
// dependency with no version is shown as "*" in both forms.
std::string_view shown_version(const sbom::SbomDependency& dependency) {
  return dependency.version.empty() ? std::string_view("*") : std::string_view(dependency.version);
}

// `name` when the key is there, else `package`; a value that is not a
// string means no filter.
std::optional<std::string> filter_argument(const nlohmann::json& arguments) {
  // The presence of `name` decides, not its type: with {"name": 5, "package": "fmt"} the `package`
  // value is never looked at and the full summary is printed.
  const nlohmann::json* value = handlers_core::argument_value(arguments, "name");
  if (!value) value = handlers_core::argument_value(arguments, "package");
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace

std::string render_dependencies(const std::vector<sbom::SbomDependency>& dependencies,
                                const std::optional<std::string>& filter) {
  // Tested before the filter, so a lookup in a project without declarations gets this message and
  // not "No dependency matching".
  if (dependencies.empty())
    return "No package manifests found at the project root (looked for: Cargo.toml, package.json, "
           "requirements.txt, pyproject.toml, go.mod, Gemfile, composer.json).";

  if (filter) {
    // Both sides are lowered, so "JSON" finds "nlohmann-json". An empty filter is found in every
    // name and lists all declarations, in inventory order.
    const std::string needle = base::ascii_lower(*filter);
    std::string lines;
    for (const sbom::SbomDependency& dependency : dependencies) {
      if (base::ascii_lower(dependency.name).find(needle) == std::string::npos) continue;
      lines += fmt::format("  {} {} [{}{}] — {}\n", dependency.name, shown_version(dependency), dependency.ecosystem,
                           dependency.dev ? ", dev" : "", dependency.manifest);
    }
    if (lines.empty()) return fmt::format("No dependency matching '{}' is declared.", *filter);
    return fmt::format("Dependencies matching '{}':\n{}", *filter, lines);
  }

  // The groups hold views and pointers into `dependencies`, which must not change while they are
  // in use. The map's order puts the ecosystems in sorted order.
  std::map<std::string_view, std::vector<const sbom::SbomDependency*>> groups;
  std::size_t dev = 0;
  for (const sbom::SbomDependency& dependency : dependencies) {
    groups[dependency.ecosystem].push_back(&dependency);
    if (dependency.dev) ++dev;
  }
  // Every record that is not dev counts as prod: 5 records with 2 dev give "5 total — 3 prod, 2
  // dev".
  std::string out = fmt::format("Dependencies (SBOM): {} total — {} prod, {} dev — across {} ecosystem(s)\n",
                                dependencies.size(), dependencies.size() - dev, dev, groups.size());
  for (auto& [ecosystem, members] : groups) {
    // The sort is stable, so a package declared twice in one ecosystem keeps its inventory order.
    // Names compare by byte, which puts "Zlib" before "abc".
    std::ranges::stable_sort(members, {}, [](const sbom::SbomDependency* d) { return std::string_view(d->name); });
    out += fmt::format("\n{} ({}):\n", ecosystem, members.size());
    for (const sbom::SbomDependency* dependency : members)
      out += fmt::format("  {} {}{}\n", dependency->name, shown_version(*dependency), dependency->dev ? "  (dev)" : "");
  }
  return out;
}

mcp::ToolResult handle_code_deps(mcp::McpServerState& state, const nlohmann::json& arguments,
                                 mcp::RequestContext& /*context*/) {
  return render_dependencies(sbom::collect_dependencies(state.root), filter_argument(arguments));
}

}  // namespace handlers_analysis
