// Finding HTTP routes in source files without the code graph: NestJS
// controllers, Express-style router calls (`router.get('/x', handler)`,
// `router.del`, `router.route('/x').get(...)`), Flask and FastAPI
// decorators and Django URL entries (spread over several lines or not).
// Each route names its handler: the function a call hands over, the
// function under a decorator, the view of a URL entry.
//
// Files are read whole, so an entry may span lines. Besides routes the
// extractors note mounts, where one router is attached under a prefix
// (`app.use('/api', router)`, `require`d or imported routers, a router
// used without a prefix (`app.use(routes())`) so the prefixes above it
// still reach its routes, a prefix held in a constant,
// `Blueprint(url_prefix=)`, `include_router(prefix=)`,
// `register_blueprint(url_prefix=)`, Django's `include('app.urls')`);
// `join_mount_prefixes` then gives every route its full path. Each
// extractor appends to lists the caller owns, in the order met.
//
// The expressions are compiled once per process; every function is pure
// and safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace handlers_schema {

struct RouteEntry {
  std::string method;  // "GET", "POST", ... or "ANY" (Django, `all`)
  std::string path;
  std::string handler;  // a name, "views.index", or "(inline)" for a function written in the call
  std::string file;     // project-relative
  std::uint32_t line = 0;
  std::string receiver;  // the router the route is registered on ("app", "router", a blueprint); may be empty
  friend bool operator==(const RouteEntry&, const RouteEntry&) = default;
};

struct RouteMount {
  std::string file;      // where the mount is written
  std::string receiver;  // what it is mounted on; empty for the top (Django, a router's own prefix)
  std::string prefix;
  std::string target_file;  // the file holding the mounted routes
  std::string target;       // their receiver there; empty: every route of that file
  bool own = false;           // a router's own prefix (Blueprint(url_prefix=), APIRouter(prefix=))
  bool replaces_own = false;  // Flask's registration prefix replaces the blueprint's own
};

// Says which project file a module reference from `file` names (a relative
// specifier like "./users", a Python module like "app.views" or ".views"),
// or none.
using ModuleResolver = std::function<std::optional<std::string>(std::string_view file, std::string_view module)>;

// What the Express reading needs beyond one file: the project's own
// methods that mount like `use` (Ghost's `app.lazyUse = function (path, fn)
// { app.use(path, ...) }`), and a reader of project files for a prefix
// written as a constant another module exports.
struct JsMountReading {
  std::vector<std::string> mount_methods;  // besides "use"
  std::function<std::optional<std::string>(const std::string& file)> read_file;
};

// The methods a JS file defines that hand their first parameter to `use`
// as the mount path: `x.name = function (path, ...) { ... .use(path, ...) }`
// or the same as an arrow function.
std::vector<std::string> js_mount_wrappers(std::string_view content);

void extract_nest_routes(std::string_view content, std::string_view file, std::vector<RouteEntry>& routes);
void extract_router_calls(std::string_view content, std::string_view file, const ModuleResolver& resolve,
                          std::vector<RouteEntry>& routes, std::vector<RouteMount>& mounts,
                          const JsMountReading& reading = {});
void extract_python_routes(std::string_view content, std::string_view file, const ModuleResolver& resolve,
                           std::vector<RouteEntry>& routes, std::vector<RouteMount>& mounts);
void extract_django_routes(std::string_view content, std::string_view file, const ModuleResolver& resolve,
                           std::vector<RouteEntry>& routes, std::vector<RouteMount>& mounts);

// Every route's path with the prefixes of the mounts above it, outermost
// first ("/api" + "/users" + "/:id").
void join_mount_prefixes(std::vector<RouteEntry>& routes, const std::vector<RouteMount>& mounts);

// The routes whose path contains `route` or whose template a concrete
// `route` fits ("/users/42" for "/users/:id"), and whose method equals `method`
// (an absent filter passes every route), in list order.
std::vector<RouteEntry> routes_matching(const std::vector<RouteEntry>& routes, const std::string* route,
                                        const std::string* method);

}  // namespace handlers_schema
