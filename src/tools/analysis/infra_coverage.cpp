// `code_infra`; see infra_coverage.h.
#include "tools/analysis/infra_coverage.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "analysis/config/read_patterns.h"
#include "backend/filtered_rows.h"
#include "base/text.h"
#include "index/build_output.h"
#include "index/linked_worktree.h"
#include "tools/analysis/taint_tool.h"
#include "tools/navigation/conventions.h"

namespace handlers_analysis {
namespace {

// Walks a project folder for Dockerfiles, Terraform and YAML files, passes their text to the infra
// scanner, and renders what they provide either as a lookup by name or as a summary joined with
// the environment variables in the code graph. The handler scans first and answers a lookup from
// the scan alone; only the summary takes the backend lock, to read the envvar nodes. The walk
// fills one InfraScanResult, whose file count is both a figure in the summary and the limit on
// further reading.
constexpr std::size_t kMaxDepth = 8;
constexpr std::size_t kMaxCandidates = 2000;
constexpr std::uintmax_t kMaxFileBytes = 524288;

// "target" and "build" only when they hold a build tool's output
// (build_output.h): Linux keeps source in drivers/target.
constexpr std::array<std::string_view, 7> kSkippedFolders = {".git",   ".cvn",        "dist",        ".venv",
                                                             "vendor", "__pycache__", "node_modules"};

// Names are compared exactly, case included, and before the check that has to look at the disk.
bool skipped_folder(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  for (std::string_view skipped : kSkippedFolders)
    if (name == skipped) return true;
  return indexing::is_build_output_on_disk(path);
}

// Dockerfile.prod and Dockerfile.dev are container files too, as the
// scanner reads them.
bool is_candidate(const std::filesystem::path& path) {
  // Lower case first, so "Dockerfile.prod" and "MAIN.TF" pass the same tests. Any YAML file is a
  // candidate, whatever its name or folder.
  const std::string name = base::ascii_lower(path.filename().string());
  return name.starts_with("dockerfile") || name.ends_with(".dockerfile") || name.ends_with(".tf") ||
         name.ends_with(".yml") || name.ends_with(".yaml");
}

struct Walk {
  // Both members are references: the root and the result must outlive the Walk, which is why it is
  // built and used within one expression in scan_project_infra.
  const std::filesystem::path& root;
  InfraScanResult& result;

  void scan_file(const std::filesystem::path& path) {
    // The limit counts files actually read, so oversized or unreadable ones use none of it. Once
    // it is reached the walk still lists folders but opens no more files.
    if (result.scanned_files >= kMaxCandidates) return;
    std::error_code error;
    // Asked before opening, so a huge file is never loaded; one of exactly 524288 bytes is still
    // read.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxFileBytes) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    // An empty file sets the fail bit on `text`, not the bad bit on `in`, so it still counts as
    // scanned and goes to the scanner as an empty string.
    text << in.rdbuf();
    if (in.bad()) return;
    ++result.scanned_files;
    const std::string relative = analysis_display_path(root, path.string());
    for (infra::InfraProvision& provision : infra::infra_scan(relative, text.str()))
      result.provisions.push_back(std::move(provision));
  }

  // `depth` is the depth of the folder's entries (the root's are 1).
  void walk(const std::filesystem::path& folder, std::size_t depth) {
    // A linked worktree below the root is a second checkout of the same
    // files (index/linked_worktree.h); the root itself may be one.
    if (depth > kMaxDepth || skipped_folder(folder) || (depth > 1 && indexing::is_linked_worktree_folder(folder)))
      return;
    std::error_code error;
    std::vector<std::filesystem::directory_entry> entries;
    // The error_code overloads keep an unreadable folder from throwing: it yields no entries, and
    // an error part-way keeps those already gathered.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      entries.push_back(*it);
    // A fixed order, so the report does not depend on the file system's.
    std::ranges::sort(entries, {}, [](const auto& entry) { return entry.path().filename().string(); });
    for (const std::filesystem::directory_entry& entry : entries) {
      std::error_code status_error;
      // The status of the link itself, not of its target: a link back to a parent folder would
      // otherwise send the walk round in circles.
      const auto status = entry.symlink_status(status_error);
      if (status_error || std::filesystem::is_symlink(status)) continue;
      // A folder listed at depth 8 is entered with 9 and returns at once, so at most seven folders
      // lie between the root and a file that is read.
      if (std::filesystem::is_directory(status))
        walk(entry.path(), depth + 1);
      else if (std::filesystem::is_regular_file(status) && is_candidate(entry.path()))
        scan_file(entry.path());
    }
  }
};

// The map keeps its keys sorted, so the text is stable between runs: a counted 3 times and b once
// give "a×3, b×1".
std::string count_list(const std::map<std::string_view, std::size_t>& counts) {
  std::vector<std::string> parts;
  for (const auto& [key, count] : counts) parts.push_back(fmt::format("{}×{}", key, count));
  return fmt::format("{}", fmt::join(parts, ", "));
}

std::string name_list(const std::vector<std::string>& names) {
  return names.empty() ? std::string("—") : fmt::format("{}", fmt::join(names, ", "));
}

// A value is shown only when its name does not look like a secret: a
// compose DB_PASSWORD=... must not print the password.
std::string value_suffix(const infra::InfraProvision& provision) {
  // The kind is tested as well as the name, so a declared secret with an ordinary name keeps its
  // value out of the report too.
  if (!provision.value || provision.kind == infra::kSecret) return {};
  if (config_resolver::secret_name_pattern().is_match(provision.name)) return {};
  return "=" + *provision.value;
}

}  // namespace

InfraScanResult scan_project_infra(const std::filesystem::path& root) {
  InfraScanResult result;
  Walk{root, result}.walk(root, 1);
  return result;
}

std::string render_infra_lookup(const std::vector<infra::InfraProvision>& provisions, const std::string& filter) {
  const std::string needle = base::ascii_lower(filter);
  std::string lines;
  for (const infra::InfraProvision& provision : provisions) {
    // Filter "db" finds "DB_HOST"; an empty filter is part of any name and lists every provision.
    if (base::ascii_lower(provision.name).find(needle) == std::string::npos) continue;
    lines += fmt::format("  [{}/{}] {}{} — {}:{}\n", provision.provider, provision.kind, provision.name,
                         value_suffix(provision), provision.file, provision.line);
  }
  if (lines.empty()) return fmt::format("Nothing named '{}' is provided by infra.", filter);
  return fmt::format("'{}' provided by infra:\n{}", filter, lines);
}

std::string render_infra_summary(const InfraScanResult& scan, const std::vector<std::string>& read_names) {
  std::map<std::string_view, std::size_t> sources, kinds;
  std::set<std::string> provided;
  for (const infra::InfraProvision& provision : scan.provisions) {
    ++sources[provision.provider];
    ++kinds[provision.kind];
    // Both kinds count as provided. The set holds a name once, so PORT set in two files adds 2 to
    // the provision total but 1 to the coverage.
    if (provision.kind == infra::kEnv || provision.kind == infra::kSecret) provided.insert(provision.name);
  }
  const std::set<std::string> read(read_names.begin(), read_names.end());
  std::string out = fmt::format("Infrastructure: {} provision(s) across {} file(s)\n  providers: {}\n  kinds: {}\n",
                                scan.provisions.size(), scan.scanned_files, count_list(sources), count_list(kinds));
  out += "\nConfig coverage (env vars, code ↔ infra):\n";
  if (read.empty()) {
    out += "  (no env-var reads in the code graph to join against)\n";
  } else {
    std::vector<std::string> unprovided;
    for (const std::string& name : read)
      if (!provided.contains(name)) unprovided.push_back(name);
    out += fmt::format("  read by code but NOT provided by infra ({}): {}\n", unprovided.size(), name_list(unprovided));
  }
  // Also listed when the graph has no reads, and then it holds every provided name. With A and B
  // read and B and C provided, A is unprovided and C unread.
  std::vector<std::string> unread;
  for (const std::string& name : provided)
    if (!read.contains(name)) unread.push_back(name);
  out += fmt::format("  provided by infra but NOT read by code ({}): {}\n", unread.size(), name_list(unread));
  return out;
}

mcp::ToolResult handle_code_infra(mcp::McpServerState& state, const nlohmann::json& arguments,
                                  mcp::RequestContext& /*context*/) {
  const std::optional<std::string> filter = handlers_core::optional_text(arguments, "name");
  const InfraScanResult scan = scan_project_infra(state.root);
  // Comes before the filter is looked at, so a lookup in a project without provisions gets this
  // answer too.
  if (scan.provisions.empty())
    return std::string(
        "No infrastructure-as-code files found (Dockerfile, docker-compose, K8s manifests, .github/workflows, "
        ".gitlab-ci.yml, *.tf).");
  if (filter) return render_infra_lookup(scan.provisions, *filter);

  std::vector<std::string> read_names;
  {
    // Taken only after the file walk and released before rendering, so slow disk reads never hold
    // the lock. The names are copied out, as the summary needs them after the release.
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(std::move(access.error()));
    auto nodes =
        backend::nodes_where(**access, [](const backend::NodeView& node) { return node.node_type == "envvar"; });
    if (!nodes) return std::unexpected(fmt::format("query_all_nodes failed: {}", nodes.error().message()));
    for (const backend::NodeRow& node : *nodes) read_names.push_back(node.name);
  }
  return render_infra_summary(scan, read_names);
}

}  // namespace handlers_analysis
