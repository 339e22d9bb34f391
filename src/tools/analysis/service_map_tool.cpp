// `code_service_map`; see service_map_tool.h.
#include "tools/analysis/service_map_tool.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "index/build_output.h"
#include "index/linked_worktree.h"
#include "tools/source/route_listing.h"
#include "workspace/project_registry.h"
#include "workspace/project_registry_record.h"

namespace handlers_analysis {
namespace {

namespace fs = std::filesystem;

// The starting folder counts as depth 1, so files nine folders below it are still scanned and
// anything deeper is not.
constexpr int kMaxDepth = 10;
constexpr std::uintmax_t kMaxFileBytes = 524288;
// Counted per repository, and only for files that were read and held valid UTF-8.
constexpr std::size_t kMaxFiles = 4000;
constexpr std::size_t kShownSelfLinks = 20;
// "target" and "build" only when they hold a build tool's output
// (build_output.h), as the index run leaves them out.
constexpr std::string_view kSkippedFolders[] = {".git", "dist", ".cvn", ".venv", "vendor", "__pycache__", "node_modules"};
constexpr std::string_view kSourceExtensions[] = {"rs", "ts",  "js",  "py",  "go",  "rb",
                                                  "cs", "tsx", "jsx", "mjs", "php", "java"};

// The languages code_route's listing reads routes of.
constexpr std::string_view kListedExtensions[] = {"py", "js", "ts", "tsx", "mjs", "cjs"};

// The size check must come first: a file without an extension gives an empty string, on which
// `substr(1)` would throw. "jsx" is a source extension but not a listed one, so its routes come
// from the walk.
bool is_listed_language(const fs::path& file) {
  const std::string extension = base::ascii_lower(file.extension().string());
  return extension.size() > 1 &&
         std::ranges::find(kListedExtensions, std::string_view(extension).substr(1)) != std::end(kListedExtensions);
}

bool skipped_folder(const fs::path& folder) {
  const std::string name = folder.filename().string();
  return std::ranges::find(kSkippedFolders, name) != std::end(kSkippedFolders) ||
         indexing::is_build_output_on_disk(folder);
}

// Judged by what follows the last dot, in any ASCII case: `app.test.TS` counts as "ts". A leading
// dot starts a hidden name rather than an extension, so a file called just `.py` is refused.
bool is_source_file(const fs::path& file) {
  const std::string name = file.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return std::ranges::find(kSourceExtensions, base::ascii_lower(std::string_view(name).substr(dot + 1))) !=
         std::end(kSourceExtensions);
}

// Folders in name order, so which files fall under the cap does not depend
// on the file system's listing order.
void walk(const fs::path& folder, int depth, std::size_t& read, const std::function<void(const fs::path&)>& scan) {
  // A folder that cannot be opened adds nothing and does not stop the walk of its siblings. If the
  // listing fails midway, the entries gathered so far are still used.
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  std::vector<fs::directory_entry> sorted;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    sorted.push_back(*it);
  }
  std::ranges::sort(sorted, [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const fs::directory_entry& entry : sorted) {
    // `read` is one counter shared by the whole recursion and advanced by `scan`, not here. Once
    // it reaches the cap, every level returns at its next entry.
    if (read >= kMaxFiles) return;
    // Must come before the directory test, which follows links: a link to a parent folder would
    // otherwise be walked again and again.
    if (entry.is_symlink(error)) continue;
    if (entry.is_directory(error)) {
      // A linked worktree below the walk's start is a second checkout of the
      // same files (index/linked_worktree.h).
      if (depth < kMaxDepth && !skipped_folder(entry.path()) && !indexing::is_linked_worktree_folder(entry.path()))
        walk(entry.path(), depth + 1, read, scan);
      continue;
    }
    if (!entry.is_regular_file(error) || !is_source_file(entry.path())) continue;
    // A file of exactly 524288 bytes is still scanned. Larger ones are passed over without using
    // up the file cap.
    const std::uintmax_t size = entry.file_size(error);
    if (error || size > kMaxFileBytes) continue;
    scan(entry.path());
  }
}

// A path ending in a slash has no filename, so its parent is taken: `/srv/api/` gives "api". For
// `/`, `.` and `..` no useful name is left and the fallback is used.
std::string folder_name(const fs::path& path, std::string_view fallback) {
  fs::path trimmed = path;
  if (!trimmed.has_filename()) trimmed = trimmed.parent_path();
  const std::string name = base::lossy_utf8(trimmed.filename().string());
  if (name.empty() || name == "." || name == ".." || name == "/") return std::string(fallback);
  return name;
}

bool same_folder(const fs::path& a, const fs::path& b) {
  return a.native() == b.native() || workspace::same_path(a, b);
}

}  // namespace

void scan_service_repo(ServiceRepo& repo, bool with_listed_languages) {
  std::size_t read = 0;
  std::error_code error;
  // A start folder that is itself on the skip list gives no calls and no routes, just as it would
  // when met inside a walk.
  if (!fs::is_directory(repo.path, error) || skipped_folder(repo.path)) return;
  walk(repo.path, 1, read, [&](const fs::path& file) {
    auto text = base::read_file(file);
    if (!text || !base::is_valid_utf8(*text)) return;
    ++read;
    auto calls = service_map::extract_outbound_calls(*text);
    // Results are appended, so routes put there earlier by add_listed_routes stay, and scanning
    // the same repository twice would double its entries.
    repo.calls.insert(repo.calls.end(), calls.begin(), calls.end());
    // Only the routes are left out for these languages; their outbound calls have been taken
    // above.
    if (!with_listed_languages && is_listed_language(file)) return;
    auto routes = service_map::extract_routes(*text);
    repo.routes.insert(repo.routes.end(), routes.begin(), routes.end());
  });
}

void add_listed_routes(ServiceRepo& repo, const std::vector<handlers_schema::RouteEntry>& listed) {
  for (const handlers_schema::RouteEntry& route : listed) {
    const fs::path file = fs::path(route.file).lexically_normal();
    // Every folder piece of the path is tested, not just the last: `web/dist/js/app.js` is dropped
    // for its `dist`.
    if (std::ranges::any_of(file.parent_path(), [](const fs::path& part) { return skipped_folder(part); })) continue;
    // Brings listed paths into the same form as the scanned ones, since literal routes are later
    // found by exact text. A path with nothing usable left is dropped.
    std::string path = service_map::normalize_path(route.path);
    if (path.empty()) continue;
    repo.routes.push_back({service_map::normalize_method(route.method), std::move(path), route.line});
  }
}

std::string render_service_map(const std::vector<ServiceRepo>& repos) {
  ServiceLinks links;
  std::size_t calls = 0, routes = 0, unmatched = 0;
  std::vector<std::string_view> names;
  for (const ServiceRepo& repo : repos) {
    names.push_back(repo.name);
    calls += repo.calls.size();
    routes += repo.routes.size();
  }
  // A route of literal pieces only matches a call of the very same path, so
  // those are looked up by path; only the routes with parameters or a
  // wildcard are tried one by one against each call.
  struct RouteRef {
    // Both pointers, like the string views used as map keys below, refer into `repos`, which must
    // stay unchanged until the report is built.
    const ServiceRepo* server;
    const service_map::ServiceEndpoint* route;
  };
  // One path can have several routes, such as GET and POST of `/users` or the same path in two
  // repositories, so each key holds a list.
  std::unordered_map<std::string_view, std::vector<RouteRef>> literal_routes;
  std::vector<RouteRef> pattern_routes;
  for (const ServiceRepo& server : repos)
    for (const service_map::ServiceEndpoint& route : server.routes) {
      if (service_map::has_pattern_piece(route.path)) pattern_routes.push_back({&server, &route});
      else literal_routes[route.path].push_back({&server, &route});
    }
  for (const ServiceRepo& client : repos)
    for (const service_map::ServiceEndpoint& call : client.calls) {
      // Set by the first link and kept for the whole call. With `GET /users/7` and a route
      // `/users/:id` in two repositories, two links are counted but the call is matched once.
      bool matched = false;
      auto link = [&](const RouteRef& ref) {
        if (!service_map::methods_agree(ref.route->method, call.method)) return;
        // The key takes the route's method and path, not the call's, so `/users/7` and `/users/8`
        // add up to ×2 on the one line for `/users/:id`. A new key starts from zero.
        ++links[{client.name, ref.server->name, ref.route->method, ref.route->path}];
        matched = true;
      };
      if (auto found = literal_routes.find(call.path); found != literal_routes.end())
        for (const RouteRef& ref : found->second) link(ref);
      // Runs even after a literal hit, because a call is linked to every route that fits it, not
      // to the best one.
      for (const RouteRef& ref : pattern_routes)
        if (service_map::route_matches(ref.route->path, call.path)) link(ref);
      // A call whose path fits a route but whose method does not also ends up here.
      if (!matched) ++unmatched;
    }

  std::string out = fmt::format("Service map: {} repo(s) · {} outbound call(s) · {} route(s)\n  repos: {}\n",
                                repos.size(), calls, routes, fmt::join(names, ", "));
  // With no links the report ends here, without the count of unmatched calls.
  if (links.empty())
    return out + fmt::format("\nNo client→route links resolved{}.\n",
                             repos.size() < 2
                                 ? " (only one repo in scope — register peers with `cvn init` or pass `repos`)"
                                 : "");
  std::string cross_lines, self_lines;
  std::size_t cross = 0, self = 0;
  for (const auto& [key, count] : links) {
    const auto& [client, server, method, path] = key;
    if (client != server) {
      // Lines come out in the map's key order: client, server, method, then path.
      ++cross;
      cross_lines += fmt::format("  {} → {}  [{} {}]  ×{}\n", client, server, method, path, count);
    } else if (++self <= kShownSelfLinks) {
      // `self` keeps counting past the limit, so 25 self links give a heading of 25 followed by 20
      // lines.
      self_lines += fmt::format("  {}  [{} {}]  ×{}\n", client, method, path, count);
    }
  }
  out += fmt::format("\nCross-repo service edges ({}):\n", cross);
  out += cross == 0 ? "  (none — no call in one repo hit a route served by another)\n" : cross_lines;
  if (self > 0) out += fmt::format("\nWithin-repo (self) calls ({}):\n{}", self, self_lines);
  out += fmt::format("\n{} outbound call(s) matched no known route (external API or unindexed service).\n", unmatched);
  return out;
}

mcp::ToolResult handle_code_service_map(mcp::McpServerState& state, const nlohmann::json& arguments,
                                        mcp::RequestContext& context) {
  std::vector<ServiceRepo> repos;
  // Points into `arguments` without copying. If `repos` is absent or not an array, the registered
  // projects are used; an empty array means the current project alone.
  const nlohmann::json* listed = arguments.is_object() && arguments.contains("repos") ? &arguments["repos"] : nullptr;
  if (listed && listed->is_array()) {
    for (const nlohmann::json& element : *listed)
      if (element.is_string()) {
        const std::string text = element.get<std::string>();
        repos.push_back({.name = folder_name(text, text), .path = text});
      }
  } else if (auto registry = workspace::ProjectRegistry::load()) {
    for (const workspace::ProjectEntry& entry : registry->projects)
      repos.push_back({.name = entry.name, .path = entry.path});
  }
  const fs::path root = state.root;
  // Compared by folder, not by name, so a current project already in the list is not scanned a
  // second time and its counts are not doubled.
  if (std::ranges::none_of(repos, [&](const ServiceRepo& repo) { return same_folder(repo.path, root); }))
    repos.push_back({.name = folder_name(root, "current"), .path = root});

  // Routes of Python, JavaScript and TypeScript come from the listing
  // code_route shows (Django's path(), mount prefixes joined; a one-argument
  // `app.get('trust proxy')` is a setting read, no route), so both tools
  // count the same routes; the walk's own expressions add those of the
  // other languages.
  for (ServiceRepo& repo : repos) {
    // Repositories not yet reached keep empty lists but still appear in the report's totals and
    // names.
    if (context.abandoned()) break;
    std::error_code error;
    // The same conditions under which scan_service_repo does any work, so no routes are listed for
    // a folder whose calls would not be read.
    if (fs::is_directory(repo.path, error) && !skipped_folder(repo.path))
      add_listed_routes(repo, handlers_schema::list_project_routes(repo.path, context));
    // `false` because the routes of the listed languages were added just above; reading them again
    // here would inflate the route total and the link counts.
    scan_service_repo(repo, false);
  }
  return render_service_map(repos);
}

}  // namespace handlers_analysis
