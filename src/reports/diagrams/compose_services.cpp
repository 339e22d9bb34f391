// The static "systemdesign" view: the services of the project's Docker
// Compose file and their depends_on arrows. A line reader that relies on
// the usual two-space indentation, not a YAML parser: what it does not
// recognise is skipped.
#include <optional>

#include "base/atomic_file.h"
#include "base/text.h"
#include "reports/diagrams/mermaid_text.h"
#include "reports/diagrams/views.h"

namespace diagrams {
namespace {

bool contains_any(const std::string& text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words)
    if (text.find(word) != std::string::npos) return true;
  return false;
}

// The tests run in order and the first match wins, so "redis-server" is a cache although it also
// holds "server", and "webdb" is a db. The word returned becomes the Mermaid class of the box, so
// a new role also needs a classDef line at the end of compose_services.
std::string_view role_of(std::string_view name) {
  const std::string lower = base::ascii_lower(name);
  if (contains_any(lower, {"postgres", "mysql", "mongo"})) return "db";
  if (contains_any(lower, {"db"})) return "db";
  if (contains_any(lower, {"redis"})) return "cache";
  if (contains_any(lower, {"memcache", "cache"})) return "cache";
  if (contains_any(lower, {"api", "server", "backend", "web"})) return "api";
  return "other";
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim_start(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view strip_trailing_colons(std::string_view text) {
  while (text.ends_with(":")) text.remove_suffix(1);
  return text;
}

std::string_view strip_quotes(std::string_view text) {
  while (!text.empty() && (text.front() == '"' || text.front() == '\'')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.remove_suffix(1);
  return text;
}

// Candidates are tried in this order. A file that cannot be read or is not valid UTF-8 is passed
// over for the next one, so a later candidate may still supply the view.
std::optional<std::string> first_compose_file(const std::filesystem::path& root) {
  for (std::string_view candidate : {"docker-compose.yml", "docker-compose.yaml", "compose.yml", "compose.yaml",
                                     "api/docker-compose.yml", "infra/docker-compose.yml"}) {
    auto text = base::read_file(root / candidate);
    if (text && base::is_valid_utf8(*text)) return std::move(*text);
  }
  return std::nullopt;
}

}  // namespace

std::string compose_services(const std::filesystem::path& root) {
  auto text = first_compose_file(root);
  if (!text) return "flowchart LR\n  empty[\"No docker-compose found\"]\n";

  // The reader's whole state: whether the line lies under services:, which service the lines
  // belong to, and whether that service's depends_on entries are being read. Each branch below
  // settles one kind of line and continues, so their order decides what a line counts as.
  bool in_services = false, in_depends = false;
  std::optional<std::string> current;
  std::vector<std::string> services;
  std::vector<std::pair<std::string, std::string>> depends;
  for (std::string_view line : base::split_lines(*text)) {
    const std::string_view trimmed = trim_end(line);
    const std::string_view body = trim_start(trimmed);
    size_t indent = 0;
    while (indent < line.size() && is_blank(line[indent])) ++indent;
    if (!in_services) {
      if (body.starts_with("services:")) in_services = true;
      continue;
    }
    // Text at column zero is the next top-level key, such as volumes:, and ends the section. Blank
    // lines are exempt, and a later services: line can open the section again.
    if (indent == 0 && !trimmed.empty() && !trimmed.starts_with("services:")) {
      in_services = false;
      current.reset();
      in_depends = false;
      continue;
    }
    // Exactly two spaces and a closing colon make a service header: "  web:" gives "web". A name
    // with a blank inside is not taken, and the current service then stays as it was.
    if (indent == 2 && trimmed.ends_with(":")) {
      const std::string_view name = strip_trailing_colons(trim_start(trimmed));
      if (!name.empty() && name.find_first_of(" \t") == std::string_view::npos) {
        services.emplace_back(name);
        current = std::string(name);
        in_depends = false;
      }
      continue;
    }
    if (!current) continue;
    if (body.size() > 10 && body.starts_with("depends_on:")) {
      in_depends = true;
      continue;
    }
    if (!in_depends) continue;
    if (body.starts_with("- ")) {
      const std::string_view dependency = strip_quotes(base::trim_white_space(body.substr(2)));
      if (!dependency.empty()) depends.emplace_back(*current, dependency);
      continue;
    }
    // The map form of depends_on: with "db:" at six spaces, db is the dependency, while
    // "condition: service_healthy" beneath it does not end in a colon and is passed over.
    if (indent >= 6 && body.ends_with(":")) {
      const std::string_view dependency = strip_trailing_colons(body);
      if (!dependency.empty()) depends.emplace_back(*current, dependency);
      continue;
    }
    // The next key of the service, such as "ports:" at four spaces, ends the list. This comes
    // after the "- " test because list items may themselves stand at four spaces.
    if (indent <= 4) in_depends = false;
  }
  if (services.empty()) return "flowchart LR\n  empty[\"docker-compose found but no services parsed\"]\n";
  std::string out = "flowchart LR\n";
  for (const std::string& name : services)
    out += "  " + mermaid_id(safe_id(name)) + "[\"" + escape_label(name) + "\"]:::" + std::string(role_of(name)) + "\n";
  // Both ends go through the same id functions as the boxes above; otherwise Mermaid would draw
  // separate boxes for the arrows.
  for (const auto& [service, dependency] : depends)
    out += "  " + mermaid_id(safe_id(service)) + " --> " + mermaid_id(safe_id(dependency)) + "\n";
  out += "  classDef api fill:#9ECBFF,stroke:#000\n";
  out += "  classDef db fill:#7ED957,stroke:#000\n";
  out += "  classDef cache fill:#FFD43B,stroke:#000\n";
  out += "  classDef other fill:#E5E7EB,stroke:#000\n";
  return out;
}

}  // namespace diagrams
