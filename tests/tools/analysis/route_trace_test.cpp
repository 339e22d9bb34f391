// `code_route_trace` on the embedded store: the role-based handler and its
// layered call chain (one-based lines, arrows between layers, the layer
// counts), and the router-call fallback through the real rg: exact and
// suffix matches, the method compared in upper case, the enclosing node
// found by one-based lines (a call on a function's last line belongs to it,
// one on the line above does not), a call outside any node, and the
// not-found text.
#include "tools/analysis/route_trace.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tools/analysis/analysis_graph.h"

namespace {

using analysis_testing::AnalysisGraph;
using analysis_testing::edge;
using analysis_testing::node;
using handlers_analysis::handle_code_route_trace;
using nlohmann::json;

const std::string kHead = "🛤️  ROUTE TRACE\n──────────────────────────────────────────────────\n\n";

parser::CodeNode with_role(parser::CodeNode n, std::string role) {
  n.framework_role = std::move(role);
  return n;
}

TEST(RouteTrace, RoleHandlerAndLayeredChain) {
  testing_support::TempDir dir;
  AnalysisGraph graph(
      {with_role(node("a_list", "listUsers", "FUNCTION", "./src/routes.ts", 3, 6), "Route { method: Get, path: \"/users\" }"),
       with_role(node("b_find", "findUsers", "METHOD", "./src/service.ts", 1, 4), "Service"),
       with_role(node("c_save", "saveAudit", "METHOD", "./src/service.ts", 6, 8), "Service"),
       with_role(node("d_all", "UserRepo.all", "METHOD", "./src/repo.ts", 0, 2), "Repository"),
       node("e_fmt", "format", "FUNCTION", "./src/util.ts", 4, 5)},
      {edge("a_list", "b_find"), edge("b_find", "c_save"), edge("c_save", "d_all"), edge("d_all", "e_fmt"),
       edge("e_fmt", "a_list")});
  graph.set_root(dir.path());
  EXPECT_EQ(*graph.call(handle_code_route_trace, {{"route", "/users?page=2#top"}}),
            kHead +
                "Route: * /users?page=2#top\n\n## Request Flow\n\n```\nHTTP * /users?page=2#top\n  │\n  ▼\n"
                "[CONTROLLER] listUsers (src/routes.ts:4)\n  │\n  ▼\n[SERVICE] findUsers (src/service.ts:2)\n"
                "[SERVICE] saveAudit (src/service.ts:7)\n  │\n  ▼\n[LOGIC] UserRepo.all (src/repo.ts:1)\n  │\n  ▼\n"
                "[LOGIC] format (src/util.ts:5)\n```\n\n## Layers Touched\n\n• service: 2 function(s)\n"
                "• data: 1 function(s)\n• logic: 1 function(s)\n");
  // The role lookup compares the method as written, so "GET" is not "Get".
  const std::string upper = *graph.call(handle_code_route_trace, {{"route", "/users"}, {"method", "GET"}});
  EXPECT_NE(upper.find("[CONTROLLER] ❌ Handler not found\n"), std::string::npos) << upper;
  EXPECT_EQ(graph.call(handle_code_route_trace, {{"route", 5}}).error(), "Missing route");
}

TEST(RouteTrace, RouterCallFallback) {
  testing_support::TempDir dir;
  dir.write("src/app.js",
            "const router = require('express').Router();\n"  // 1
            "\n"                                              // 2
            "router.get('/users/:id', show);\n"               // 3: the line above `show`
            "function show(req, res) {\n"                     // 4
            "  res.send(req.params.id);\n"                    // 5
            "}\n"                                             // 6
            "function remove(req, res) {\n"                   // 7
            "  res.end();\n"                                  // 8
            "  router.delete('/items/', remove) }\n"          // 9: the function's last line
            "map.get('/users', nothing);\n");                 // 10: not a router
  dir.write("other.js", "app.post('/api/orders', create);\n");
  AnalysisGraph graph({node("outer", "module", "FUNCTION", "./src/app.js", 0, 12),
                       node("show", "show", "FUNCTION", "./src/app.js", 3, 5),
                       node("remove", "remove", "FUNCTION", "./src/app.js", 6, 8)},
                      {});
  graph.set_root(dir.path());

  const auto flow = [&](const json& arguments) {
    const std::string text = *graph.call(handle_code_route_trace, arguments);
    const std::size_t at = text.find("[CONTROLLER]");
    return at == std::string::npos ? text : text.substr(at, text.find('\n', at) - at);
  };
  // Suffix pass: a router mounted under /api; the method compared in upper
  // case; the handler the call names, not the code around the call.
  EXPECT_EQ(flow({{"route", "/api/users/:id/"}, {"method", "get"}}), "[CONTROLLER] show (src/app.js:4)");
  EXPECT_EQ(flow({{"route", "/items"}, {"method", "DELETE"}}), "[CONTROLLER] remove (src/app.js:7)");
  // A handler the graph does not hold is named at the route's line.
  EXPECT_EQ(flow({{"route", "/api/orders"}}), "[CONTROLLER] create (other.js:1)");
  EXPECT_EQ(flow({{"route", "/items"}, {"method", "post"}}), "[CONTROLLER] ❌ Handler not found");

  const std::string found = *graph.call(handle_code_route_trace, {{"route", "/api/orders"}, {"method", ""}});
  EXPECT_EQ(found, kHead + "Route:  /api/orders\n\n## Request Flow\n\n```\nHTTP  /api/orders\n  │\n  ▼\n"
                           "[CONTROLLER] ❌ Handler not found\n```\n\nRoute handler not found. Tried decorator-based "
                           "lookup\n(NestJS) and the project's routes (router calls, Flask/FastAPI decorators, Django "
                           "URL entries).\n");
  EXPECT_EQ(*graph.call(handle_code_route_trace, {{"route", "/api/orders"}, {"method", "POST"}}),
            kHead + "Route: POST /api/orders\n\n## Request Flow\n\n```\nHTTP POST /api/orders\n  │\n  ▼\n"
                    "[CONTROLLER] create (other.js:1)\n```\n\n## Layers Touched\n\n");
}

}  // namespace

namespace {

// Concrete request paths against the templates the route listing gives:
// Express parameters, Flask and Django converters, Django patterns and a
// Django pattern prefix holding the converters of the entries under it.
TEST(RouteTrace, RequestPathsAgainstRouteTemplates) {
  struct Case {
    const char* route;
    const char* request;
    bool matches;
  } cases[] = {
      {"/users/:id", "/users/7", true},
      {"/users/:id", "/users/7/posts", false},
      {"/listinfo/?", "/listinfo", true},
      {"/listinfo/?", "/listinfo/x", false},
      {"/items/<int:item_id>", "/items/3/", true},
      {"/files/<path:rest>", "/files/a/b/c", true},
      {"/list/(?P<fqdn>[^/@]+@[^/@]+)/latest", "/list/dev@example.org/latest", true},
      {"/list/(?P<fqdn>[^/@]+@[^/@]+)/latest", "/list/devexample.org/latest", false},
      {"/list/(?P<fqdn>[^/@]+@[^/@]+)/message/(?P<hash>\\w+)/attachment/<int:counter>/<path:name>",
       "/list/dev@x.org/message/ab12/attachment/3/docs/a.pdf", true},
      {"/list/(?P<fqdn>[^/@]+@[^/@]+)/message/(?P<hash>\\w+)/attachment/<int:counter>/<path:name>",
       "/list/dev@x.org/message/ab12/attachment", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(handlers_analysis::route_template_matches(c.route, c.request), c.matches) << c.route << " " << c.request;

  // Of the templates a request fits, the one that fixes most of its path,
  // whatever the listing order: a catch-all comes last.
  const std::vector<handlers_schema::RouteEntry> listed = {
      {.method = "GET", .path = "/ghost/*", .handler = "(inline)", .file = "admin/app.js", .line = 80},
      {.method = "GET", .path = "/ghost/api/admin/tags/:id", .handler = "read", .file = "api/routes.js", .line = 104},
      {.method = "ANY", .path = "/ghost/(?P<rest>.*)", .handler = "any", .file = "urls.py", .line = 3},
  };
  const auto chosen = handlers_analysis::matching_router_call(listed, "/ghost/api/admin/tags/7", std::string("get"));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->handler, "read");
  EXPECT_EQ(handlers_analysis::matching_router_call(listed, "/ghost/settings", std::nullopt)->handler, "(inline)");
  // A route asked for as listed is that route, trailing "/" or not, before
  // a shorter one it ends with.
  const std::vector<handlers_schema::RouteEntry> django = {
      {.method = "ANY", .path = "/list/(?P<f>[^/]+)/", .handler = "overview", .file = "urls.py", .line = 50},
      {.method = "ANY", .path = "/api/list/(?P<f>[^/]+)/", .handler = "detail", .file = "urls.py", .line = 91},
  };
  EXPECT_EQ(handlers_analysis::matching_router_call(django, "/api/list/(?P<f>[^/]+)/", std::nullopt)->handler, "detail");
}

}  // namespace

namespace {

// Which function a route's named handler is: the route's own file, then
// its module's file (a camel-case module in its kebab or snake file), then
// the project's one function of that name; a name many files define is no
// handler, so the trace stays at the route instead of wandering off.
TEST(RouteTrace, NamedHandlerResolution) {
  const std::vector<backend::NodeRow> nodes = {
      {"e1", "edit", "METHOD", "./core/serializers/integrations.js", 27, 30},
      {"e2", "edit", "FUNCTION", "./core/endpoints/tags.js", 10, 20},
      {"r1", "read", "METHOD", "./core/endpoints/users-public.js", 5, 9},
      {"r2", "read", "METHOD", "./core/endpoints/posts.js", 5, 9},
      {"v1", "index", "FUNCTION", "./app/views/mail_lists.py", 3, 8},
      {"v2", "index", "FUNCTION", "./app/other.py", 3, 8},
      {"s1", "search", "FUNCTION", "./webapp.py", 40, 60},
      {"u1", "unique_view", "FUNCTION", "./lib/handlers.js", 1, 4},
  };
  struct Case {
    const char* handler;
    const char* file;
    const char* expected;  // node id, or "" for none
  } cases[] = {
      {"tags.edit", "core/routes.js", "e2"},              // the module's own file
      {"api.tags.edit", "core/routes.js", ""},            // an object path in JS names no file
      {"api.commentsMembers.edit", "core/routes.js", ""},  // two "edit"s elsewhere, neither the module's
      {"usersPublic.read", "core/routes.js", "r1"},        // kebab file of a camel module
      {"views.mailLists.index", "app/urls.py", "v1"},      // snake file of a camel module
      {"search", "webapp.py", "s1"},                       // the route's own file
      {"unique_view", "core/routes.js", "u1"},             // the only one anywhere
  };
  for (const Case& c : cases) {
    const handlers_schema::RouteEntry route{.method = "GET", .path = "/x", .handler = c.handler, .file = c.file, .line = 2};
    const backend::NodeRow* found = handlers_analysis::route_handler_node(route, nodes);
    EXPECT_EQ(found ? found->id : std::string(), c.expected) << c.handler;
  }
}

}  // namespace
