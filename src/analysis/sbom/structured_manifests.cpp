// The TOML and JSON manifests: Cargo.toml, pyproject.toml, package.json and
// composer.json. Tables and objects are read with sorted keys, so their
// entries come out in ascending byte order whatever order the file uses.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/sbom/manifest_readers.h"
#include "base/json_text.h"
#include "records/toml_adapter.h"

namespace sbom {
namespace {

// Goes from TOML through JSON text to a JSON value, so the helpers below serve both formats. A
// failure at either stage gives nullopt.
std::optional<nlohmann::json> parse_toml(std::string_view text) {
  auto document = records::toml_document(text);
  if (!document) return std::nullopt;
  nlohmann::json value = base::parse_json_or_discarded(document->text());
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Null stands for both a missing key and a value that is not an object, so lookups need no type
// check first. The pointer refers into `value` and lasts only as long as that document.
const nlohmann::json* member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

// Accepts null so that the result of `member` can be passed straight in.
std::string string_or_empty(const nlohmann::json* value) {
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// "1.0", or { version = "1.0", features = [...] }; empty otherwise.
std::string declared_version(const nlohmann::json& value) {
  // A plain string is the version itself; a table such as `{ path = "../util" }` has no version
  // and gives empty text, but its entry is still recorded.
  if (value.is_string()) return value.get<std::string>();
  return string_or_empty(member(value, "version"));
}

// A null or non-table argument adds nothing, so callers pass lookups unchecked. With the default
// `skipped_key` no entry is left out.
void push_table(const nlohmann::json* table, std::string_view manifest, std::string_view ecosystem, bool dev,
                std::vector<SbomDependency>& out, std::string_view skipped_key = {}) {
  if (table == nullptr || !table->is_object()) return;
  for (const auto& [name, value] : table->items()) {
    if (!skipped_key.empty() && name == skipped_key) continue;
    out.push_back({name, declared_version(value), std::string(manifest), ecosystem, dev});
  }
}

// Composer lists the PHP runtime and its extensions beside real packages. "php" must match in
// full, so `phpunit/phpunit` is kept while `ext-json` is not.
bool is_platform_requirement(std::string_view name) { return name == "php" || name.starts_with("ext-"); }

}  // namespace

void cargo_dependencies(std::string_view text, std::vector<SbomDependency>& out) {
  auto root = parse_toml(text);
  if (!root) return;
  // Marks where this call's records begin, so the duplicate search below ignores whatever `out`
  // already held. It is an index because appending may reallocate the vector and invalidate
  // iterators.
  const std::size_t first = out.size();
  push_table(member(*root, "dependencies"), "Cargo.toml", "cargo", false, out);
  push_table(member(*root, "dev-dependencies"), "Cargo.toml", "cargo", true, out);
  push_table(member(*root, "build-dependencies"), "Cargo.toml", "cargo", true, out);
  // A crate's platform tables (`[target.'cfg(unix)'.dependencies]`) declare
  // what it needs there: rustix's libc and linux-raw-sys are Linux's. A
  // crate named in several of them, or also at the top, is one record.
  const nlohmann::json* targets = member(*root, "target");
  if (targets == nullptr || !targets->is_object()) return;
  // Platform entries are gathered apart and merged afterwards, since each must be compared with
  // the top-level records and with platform records already accepted.
  std::vector<SbomDependency> platform;
  for (const auto& [target, tables] : targets->items()) {
    if (!tables.is_object()) continue;
    push_table(member(tables, "dependencies"), "Cargo.toml", "cargo", false, platform);
    push_table(member(tables, "dev-dependencies"), "Cargo.toml", "cargo", true, platform);
    push_table(member(tables, "build-dependencies"), "Cargo.toml", "cargo", true, platform);
  }
  for (SbomDependency& dependency : platform) {
    // The search range grows with `out`: if `libc` stands under two targets, the first is appended
    // and the second then finds it. Name and `dev` must both agree, so a normal and a dev `libc`
    // stay two records. The version is not compared; the first one met is kept, with top-level
    // tables ahead of targets.
    const bool listed = std::any_of(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                                    [&](const SbomDependency& d) {
                                      return d.name == dependency.name && d.dev == dependency.dev;
                                    });
    if (!listed) out.push_back(std::move(dependency));
  }
}

void pyproject_dependencies(std::string_view text, std::vector<SbomDependency>& out) {
  auto root = parse_toml(text);
  if (!root) return;
  const nlohmann::json* project = member(*root, "project");
  if (const nlohmann::json* list = project ? member(*project, "dependencies") : nullptr; list && list->is_array()) {
    for (const nlohmann::json& entry : *list) {
      // Entries that are not strings are passed over one by one; the rest of the list is still
      // read.
      if (!entry.is_string()) continue;
      // Here a space or "(" also ends the name: "numpy (>=1.20)".
      if (auto requirement = python_requirement(entry.get_ref<const std::string&>(), " !(<=>~", false))
        out.push_back({requirement->name, requirement->version, "pyproject.toml", "pypi", false});
    }
  }
  const nlohmann::json* tool = member(*root, "tool");
  const nlohmann::json* poetry = tool ? member(*tool, "poetry") : nullptr;
  // Poetry's table holds the interpreter constraint under "python", which is not a package. If
  // `tool` or `poetry` is missing, the null pointer makes this call add nothing.
  push_table(poetry ? member(*poetry, "dependencies") : nullptr, "pyproject.toml", "pypi", false, out, "python");
}

// Any `manifest` other than "composer.json" is read with the npm section names.
void json_dependencies(std::string_view text, std::string_view manifest, std::vector<SbomDependency>& out) {
  const bool composer = manifest == "composer.json";
  const nlohmann::json root = base::parse_json_or_discarded(text);
  if (root.is_discarded() || !root.is_object()) return;
  const std::string_view ecosystem = composer ? "composer" : "npm";
  const std::pair<std::string_view, bool> sections[] = {
      {composer ? "require" : "dependencies", false},
      {composer ? "require-dev" : "devDependencies", true},
  };
  for (const auto& [section, dev] : sections) {
    const nlohmann::json* table = member(root, section);
    // A missing or malformed section skips only itself, so a file with just dev dependencies still
    // gives records.
    if (table == nullptr || !table->is_object()) continue;
    for (const auto& [name, value] : table->items()) {
      if (composer && is_platform_requirement(name)) continue;
      // A value that is not a string keeps its package, with an empty version.
      out.push_back({name, value.is_string() ? value.get<std::string>() : std::string(), std::string(manifest),
                     ecosystem, dev});
    }
  }
}

}  // namespace sbom
