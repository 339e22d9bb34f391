// See route_listing.h.
#include "tools/source/route_listing.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/atomic_file.h"
#include "base/text.h"

namespace handlers_schema {
namespace {

namespace fs = std::filesystem;

// A search never outlives its request; this bounds one without a deadline.
constexpr std::chrono::minutes kSearchTimeout{5};

// The files `rg -l` lists for the pattern, root-relative as rg prints them.
std::vector<std::string> listed_files(const mcp::McpServerState& state, const mcp::RequestContext& context,
                                      std::vector<std::string> globs, std::string pattern) {
  base::ProcessRequest search;
  search.argv = {"rg", "--no-config", "--color=never", "-l"};
  for (auto& glob : globs) search.argv.insert(search.argv.end(), {"--glob", std::move(glob)});
  search.argv.insert(search.argv.end(), {"-e", std::move(pattern)});
  search.cwd = state.root;
  search.timeout = kSearchTimeout;
  std::vector<std::string> files;
  auto ran = context.run_child(std::move(search));
  if (!ran) return files;
  const std::string listing = base::lossy_utf8(ran->stdout_text);
  for (std::string_view line : base::split_lines(listing))
    if (!line.empty()) files.emplace_back(line);
  return files;
}

// A root-relative path that stays inside the root, or none.
std::optional<std::string> inside(const fs::path& relative) {
  const fs::path normal = relative.lexically_normal();
  if (normal.empty() || normal.is_absolute() || *normal.begin() == "..") return std::nullopt;
  return normal.generic_string();
}

bool is_file(const fs::path& root, const std::string& relative) {
  std::error_code ec;
  return fs::is_regular_file(root / relative, ec);
}

ModuleResolver resolver_for(const fs::path& root) {
  return [root](std::string_view file, std::string_view module) -> std::optional<std::string> {
    const fs::path folder = fs::path(std::string(file)).parent_path();
    const bool python = std::string_view(file).ends_with(".py");
    if (!python) {
      if (!module.starts_with('.')) return std::nullopt;  // a package, not the project's file
      auto base = inside(folder / std::string(module));
      if (!base) return std::nullopt;
      for (const char* ending : {"", ".js", ".ts", ".mjs", ".cjs", ".jsx", ".tsx", "/index.js", "/index.ts"})
        if (is_file(root, *base + ending)) return *base + ending;
      return std::nullopt;
    }
    // Python: ".views" from the file's package, "..x" one up, "app.views"
    // from any folder above the file.
    size_t dots = 0;
    while (dots < module.size() && module[dots] == '.') ++dots;
    std::string rest(module.substr(dots));
    for (char& c : rest)
      if (c == '.') c = '/';
    std::vector<fs::path> bases;
    if (dots > 0) {
      fs::path base = folder;
      for (size_t up = 1; up < dots; ++up) base = base.parent_path();
      bases.push_back(base);
    } else {
      for (fs::path base = folder;; base = base.parent_path()) {
        bases.push_back(base);
        if (base.empty()) break;
      }
    }
    for (const fs::path& base : bases) {
      for (const char* ending : {".py", "/__init__.py"}) {
        auto candidate = inside(base / (rest + ending));
        if (candidate && is_file(root, *candidate)) return candidate;
      }
    }
    return std::nullopt;
  };
}

void for_each_file(const mcp::McpServerState& state, const std::vector<std::string>& files,
                   const std::function<void(std::string_view content, const std::string& file)>& extract) {
  for (const std::string& file : files) {
    auto content = base::read_file(state.root / file);
    if (!content || !base::is_valid_utf8(*content)) continue;
    extract(*content, file);
  }
}

}  // namespace

std::vector<RouteEntry> list_project_routes(const mcp::McpServerState& state, const mcp::RequestContext& context) {
  std::vector<RouteEntry> routes;
  std::vector<RouteMount> mounts;
  const ModuleResolver resolve = resolver_for(state.root);
  for_each_file(state, listed_files(state, context, {"*.ts", "*.controller.ts"}, "@Controller|@Get|@Post|@Put|@Delete"),
                [&](std::string_view content, const std::string& file) { extract_nest_routes(content, file, routes); });
  for_each_file(state,
                listed_files(state, context, {"*.ts", "*.tsx", "*.js", "*.mjs", "*.cjs"},
                             R"(\.\s*(get|post|put|delete|del|patch|options|head|all|route|use)\s*\()"),
                [&](std::string_view content, const std::string& file) {
                  extract_router_calls(content, file, resolve, routes, mounts);
                });
  for_each_file(state,
                listed_files(state, context, {"*.py"},
                             R"(@\s*\w+\s*\.\s*(get|post|put|delete|patch|route|api_route|head|options)\s*\(|Blueprint|APIRouter|register_blueprint|include_router)"),
                [&](std::string_view content, const std::string& file) {
                  extract_python_routes(content, file, resolve, routes, mounts);
                });
  for_each_file(state, listed_files(state, context, {"*.py"}, R"(\b(path|re_path|url)\s*\()"),
                [&](std::string_view content, const std::string& file) {
                  extract_django_routes(content, file, resolve, routes, mounts);
                });
  join_mount_prefixes(routes, mounts);
  return routes;
}

}  // namespace handlers_schema
