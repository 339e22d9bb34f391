// See route_listing.h.
#include "tools/source/route_listing.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "base/atomic_file.h"
#include "base/regex.h"
#include "base/text.h"
#include "parse/comment_blanking.h"

namespace handlers_schema {
namespace {

namespace fs = std::filesystem;

// A search never outlives its request; this bounds one without a deadline.
constexpr std::chrono::minutes kSearchTimeout{5};

// The files `rg -l` lists for the pattern, root-relative as rg prints them.
std::vector<std::string> listed_files(const fs::path& root, const mcp::RequestContext& context,
                                      std::vector<std::string> globs, std::string pattern) {
  base::ProcessRequest search;
  // --no-config keeps a user's own ripgrep settings from changing the search, and --color=never
  // keeps escape codes out of the names read back below.
  search.argv = {"rg", "--no-config", "--color=never", "-l"};
  for (auto& glob : globs) search.argv.insert(search.argv.end(), {"--glob", std::move(glob)});
  search.argv.insert(search.argv.end(), {"-e", std::move(pattern)});
  // Run here without a path argument, rg prints names relative to the root, and the callers join
  // them to the root again.
  search.cwd = root;
  search.timeout = kSearchTimeout;
  std::vector<std::string> files;
  auto ran = context.run_child(std::move(search));
  // A search that could not run looks the same to the callers as one that found nothing: an empty
  // list and no error.
  if (!ran) return files;
  // The lines split below are views into this string, so it must stay alive through the loop.
  const std::string listing = base::lossy_utf8(ran->stdout_text);
  for (std::string_view line : base::split_lines(listing))
    if (!line.empty()) files.emplace_back(line);
  return files;
}

// A root-relative path that stays inside the root, or none.
std::optional<std::string> inside(const fs::path& relative) {
  // Normalizing folds the dots before the test: "src/../../x" becomes "../x" and is refused, while
  // "src/../lib/x" becomes "lib/x" and passes. The test for empty must come first, as an empty
  // path has no first part to look at.
  const fs::path normal = relative.lexically_normal();
  if (normal.empty() || normal.is_absolute() || *normal.begin() == "..") return std::nullopt;
  return normal.generic_string();
}

bool is_file(const fs::path& root, const std::string& relative) {
  // With an error_code the check does not throw; a path that cannot be examined counts as no file.
  std::error_code ec;
  return fs::is_regular_file(root / relative, ec);
}

// The project file a relative JS specifier names from `file`, or none.
std::optional<std::string> js_module_file(const fs::path& root, std::string_view file, std::string_view module) {
  if (!module.starts_with('.')) return std::nullopt;  // a package, not the project's file
  auto base = inside(fs::path(std::string(file)).parent_path() / std::string(module));
  if (!base) return std::nullopt;
  // The first regular file wins, so the order matters: with both "src/users.js" and
  // "src/users/index.js" present, "./users" written in "src/app.js" gives "src/users.js".
  for (const char* ending : {"", ".js", ".ts", ".mjs", ".cjs", ".jsx", ".tsx", "/index.js", "/index.ts"})
    if (is_file(root, *base + ending)) return *base + ending;
  return std::nullopt;
}

// A module that only hands another one on (`module.exports =
// require('./routes')`, a folder's index.js) stands for that one.
std::optional<std::string> past_reexports(const fs::path& root, std::string file) {
  // The pattern has to cover the whole file, so a module with any other statement stands for
  // itself. Group 1 starts with a dot, which js_module_file requires.
  static const base::Regex reexport = *base::Regex::compile(
      R"(^\s*module\.exports\s*=\s*require\s*\(\s*['"](\.[^'"]+)['"]\s*\)\s*;?\s*$)");
  // The bound ends the walk when two modules hand on each other. Wherever it stops, on the bound
  // or on a file that cannot be read or followed, the last file reached is the answer.
  for (int hop = 0; hop < 4; ++hop) {
    auto text = base::read_file(root / file);
    if (!text || text->size() > 4096) break;
    // Comments are blanked because the full match below leaves room only for white space around
    // the statement; a header comment would otherwise defeat it.
    const std::string code = parser::blank_comments(*text, parser::CommentStyle::CFamily);
    auto found = reexport.full_match(code);
    if (!found) break;
    auto next = js_module_file(root, file, found->group(1));
    if (!next) break;
    file = *next;
  }
  return file;
}

ModuleResolver resolver_for(const fs::path& root) {
  // The root is captured by value, so the resolver does not depend on the caller's path staying
  // alive.
  return [root](std::string_view file, std::string_view module) -> std::optional<std::string> {
    const fs::path folder = fs::path(std::string(file)).parent_path();
    const bool python = std::string_view(file).ends_with(".py");
    if (!python) {
      auto found = js_module_file(root, file, module);
      if (!found) return std::nullopt;
      return past_reexports(root, *found);
    }
    // Python: ".views" from the file's package, "..x" one up, "app.views"
    // from any folder above the file.
    size_t dots = 0;
    while (dots < module.size() && module[dots] == '.') ++dots;
    // "..api.views" has two leading dots and leaves "api/views" as the path below the base folder.
    std::string rest(module.substr(dots));
    for (char& c : rest)
      if (c == '.') c = '/';
    std::vector<fs::path> bases;
    if (dots > 0) {
      fs::path base = folder;
      // One dot means the file's own package, so climbing starts with the second: "..x" in
      // "a/b/c.py" is looked up in "a".
      for (size_t up = 1; up < dots; ++up) base = base.parent_path();
      bases.push_back(base);
    } else {
      // From "src/app" this gathers "src/app", "src" and the empty path, which is the root itself
      // and must be added before the loop ends. The folder has to be relative: the parent of "/"
      // is "/" again, and the walk would never reach the empty path.
      for (fs::path base = folder;; base = base.parent_path()) {
        bases.push_back(base);
        if (base.empty()) break;
      }
    }
    // The nearest folder wins, and within one folder "views.py" comes before "views/__init__.py".
    for (const fs::path& base : bases) {
      for (const char* ending : {".py", "/__init__.py"}) {
        auto candidate = inside(base / (rest + ending));
        if (candidate && is_file(root, *candidate)) return candidate;
      }
    }
    return std::nullopt;
  };
}

void for_each_file(const fs::path& root, const std::vector<std::string>& files,
                   const std::function<void(std::string_view content, const std::string& file)>& extract) {
  for (const std::string& file : files) {
    auto content = base::read_file(root / file);
    if (!content || !base::is_valid_utf8(*content)) continue;
    extract(*content, file);
  }
}

}  // namespace

std::vector<RouteEntry> list_project_routes(const fs::path& root, const mcp::RequestContext& context) {
  std::vector<RouteEntry> routes;
  std::vector<RouteMount> mounts;
  const ModuleResolver resolve = resolver_for(root);
  for_each_file(root, listed_files(root, context, {"*.ts", "*.controller.ts"}, "@Controller|@Get|@Post|@Put|@Delete"),
                [&](std::string_view content, const std::string& file) { extract_nest_routes(content, file, routes); });
  const std::vector<std::string> js_globs = {"*.ts", "*.tsx", "*.js", "*.mjs", "*.cjs"};
  // The project's own mounting methods first, so calls of them are read as
  // mounts wherever they are written.
  JsMountReading reading;
  // The reader refers to this call's root, so it must not be kept beyond the call.
  reading.read_file = [&](const std::string& file) -> std::optional<std::string> {
    auto text = base::read_file(root / file);
    if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
  };
  // Only files that both define a method and hand a bare name to `use` can
  // hold one: bundled vendor files define thousands of methods.
  std::vector<std::string> defining = listed_files(root, context, js_globs, R"(\.\s*\w+\s*=\s*(function\b|\([^)]*\)\s*=>))");
  std::vector<std::string> using_name = listed_files(root, context, js_globs, R"(\.\s*use\s*\(\s*[A-Za-z_$][\w$]*\s*[,)])");
  // set_intersection needs both lists sorted, and rg promises no order for the names it prints.
  std::ranges::sort(defining);
  std::ranges::sort(using_name);
  std::vector<std::string> wrapper_files;
  std::ranges::set_intersection(defining, using_name, std::back_inserter(wrapper_files));
  for_each_file(root, wrapper_files,
                [&](std::string_view content, const std::string&) {
                  for (std::string& name : js_mount_wrappers(content))
                    if (std::ranges::find(reading.mount_methods, name) == reading.mount_methods.end())
                      reading.mount_methods.push_back(std::move(name));
                });
  // Wrapper names join the pattern so that a file whose only router call is, say,
  // `app.lazyUse('/x', r)` is listed too.
  std::string router_pattern = "get|post|put|delete|del|patch|options|head|all|route|use";
  for (const std::string& name : reading.mount_methods) router_pattern += "|" + name;
  for_each_file(root, listed_files(root, context, js_globs, R"(\.\s*()" + router_pattern + R"()\s*\()"),
                [&](std::string_view content, const std::string& file) {
                  extract_router_calls(content, file, resolve, routes, mounts, reading);
                });
  // Besides route decorators the pattern names the calls that create or attach routers, so a file
  // that only registers blueprints still yields its mounts.
  for_each_file(root,
                listed_files(root, context, {"*.py"},
                             R"(@\s*\w+\s*\.\s*(get|post|put|delete|patch|route|api_route|head|options)\s*\(|Blueprint|APIRouter|register_blueprint|include_router)"),
                [&](std::string_view content, const std::string& file) {
                  extract_python_routes(content, file, resolve, routes, mounts);
                });
  for_each_file(root, listed_files(root, context, {"*.py"}, R"(\b(path|re_path|url)\s*\()"),
                [&](std::string_view content, const std::string& file) {
                  extract_django_routes(content, file, resolve, routes, mounts);
                });
  // Joining has to wait for every extractor, since a mount may stand in a file read after the one
  // holding its routes.
  join_mount_prefixes(routes, mounts);
  return routes;
}

std::vector<RouteEntry> list_project_routes(const mcp::McpServerState& state, const mcp::RequestContext& context) {
  return list_project_routes(state.root, context);
}

}  // namespace handlers_schema
