// Routes of real frameworks through the built `cvn mcp` on an indexed
// project: a Flask app with two decorated routes, a Django urls.py whose
// re_path spans lines, an Express app with a router mounted from another
// file, and one mounted through the project's own mounting method under a
// prefix held in a constant. code_route names each route's handler with
// its full path,
// code_route_trace finds that handler and follows its calls, and
// code_taint finds a decorated handler like any function, and a request
// handler class's own request (cgi_info) reaching the command it runs.
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Builds one message of the session: dump() without an indent keeps the JSON on a single line, and
// the newline ends the message. The id comes back in the answer and is how the test finds it
// again.
std::string request(int id, const json& params) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", params}}.dump() + "\n";
}

TEST(RouteHandlers, FlaskDjangoAndMountedExpressRoutesReachTheirHandlers) {
  testing_support::TempDir dir;
  // The project gets its own subfolder so that the cache, home and config folders set below lie
  // beside it and not inside the tree being indexed.
  const std::filesystem::path root = dir.path() / "project";
  // Both routes share the path /items, so only the method tells their handlers apart. The listing
  // gives the decorator's line (8 and 14), while a trace gives the line of the function it
  // reaches, such as 5 for load_items.
  dir.write("project/shop/app.py",
            "import subprocess\n"
            "from flask import Flask, request\n"
            "app = Flask(__name__)\n"
            "\n"
            "def load_items(kind):\n"
            "    return [kind]\n"
            "\n"
            "@app.route('/items', methods=['GET'])\n"
            "def items():\n"
            "    kind = request.args.get('kind')\n"
            "    subprocess.call(kind, shell=True)\n"
            "    return load_items(kind)\n"
            "\n"
            "@app.post('/items')\n"
            "def add_item():\n"
            "    return 'ok'\n");
  dir.write("project/archive/urls.py",
            "from django.urls import re_path\n"
            "from archive import views\n"
            "urlpatterns = [\n"
            "    re_path(\n"
            "        r'^list/(?P<name>[^/]+)/$',\n"
            "        views.overview,\n"
            "        name='overview'),\n"
            "]\n");
  dir.write("project/archive/views.py", "def overview(request, name):\n    return name\n");
  // Two ways to mount: `users` is the router itself, while `commentRouter()` is the result of
  // calling an exported function. The mount path goes in front of the router's own, so '/api' and
  // '/users/:id' make /api/users/:id.
  dir.write("project/web/app.js",
            "const express = require('express');\n"
            "const users = require('./users');\n"
            "const commentRouter = require('./comments');\n"
            "const app = express();\n"
            "app.use('/api', users);\n"
            "app.use('/api/comments', commentRouter());\n");
  // Ghost's shape: a folder whose index hands the routes module on, which
  // exports a function making the router; and a router made in place.
  dir.write("project/web/comments/index.js", "module.exports = require('./routes');\n");
  dir.write("project/web/comments/routes.js",
            "const express = require('express');\n"
            "module.exports = function commentRoutes() {\n"
            "    const router = express.Router();\n"
            "    router.get('/counts', counts);\n"
            "    return router;\n"
            "};\n"
            "function counts(req, res) {}\n");
  dir.write("project/web/keys.js",
            "const {Router} = require('express');\n"
            "module.exports = {\n"
            "    wellKnown: Router()\n"
            "        .get('/jwks.json', (req, res) => res.json({}))\n"
            "};\n");
  // Ghost's mounting: the project's own method that hands its path on to
  // `use`, a prefix held in a constant another module exports, and a
  // router used without a prefix below that mount.
  dir.write("project/web/express.js",
            "const express = require('express');\n"
            "module.exports = (name) => {\n"
            "    const app = express();\n"
            "    app.lazyUse = function lazyUse(mountPath, requireFn) {\n"
            "        app.use(mountPath, lazy(() => requireFn()));\n"
            "    };\n"
            "    return app;\n"
            "};\n");
  dir.write("project/web/paths.js", "const BASE_API_PATH = '/ghost/api';\nmodule.exports.BASE_API_PATH = BASE_API_PATH;\n");
  dir.write("project/web/backend.js",
            "const express = require('./express');\n"
            "const {BASE_API_PATH} = require('./paths');\n"
            "const backendApp = express('backend');\n"
            "backendApp.lazyUse(BASE_API_PATH, require('./api'));\n");
  // This inner `use` has no path and adds nothing, so the full path is '/ghost/api' from paths.js
  // plus '/tags' from routes.js. Losing any link between backend.js and routes.js would leave the
  // route with a shorter path.
  dir.write("project/web/api/index.js",
            "const routes = require('./routes');\n"
            "module.exports = function setupApiApp() {\n"
            "    const apiApp = express('api');\n"
            "    apiApp.use(routes());\n"
            "    return apiApp;\n"
            "};\n");
  dir.write("project/web/api/routes.js",
            "module.exports = function apiRoutes() {\n"
            "    const router = express.Router('api');\n"
            "    router.get('/tags', browseTags);\n"
            "    return router;\n"
            "};\n"
            "function browseTags(req, res) {}\n");
  dir.write("project/web/users.js",
            "const router = require('express').Router();\n"
            "function lookup(id) {\n  return id;\n}\n"
            "function show(req, res) {\n  res.send(lookup(req.params.id));\n}\n"
            "router.del('/users/:id', show);\n"
            "module.exports = router;\n");

  dir.write("project/cgi/server.py",
            "import subprocess\n"
            "from http.server import SimpleHTTPRequestHandler\n"
            "class CGIHandler(SimpleHTTPRequestHandler):\n"
            "    def run_cgi(self):\n"
            "        dir, rest = self.cgi_info\n"
            "        rest, _, found = rest.partition('?')\n"
            "        cmdline = ['/cgi-bin/' + dir]\n"
            "        cmdline.append(found)\n"
            "        p = subprocess.Popen(cmdline,\n"
            "                             stdout=subprocess.PIPE)\n");

  testing_support::CvnRun run;
  run.args = {"mcp", root.string()};
  // The last three variables point into the temp folder, so the run neither depends on nor changes
  // the cache and settings of whoever runs the test.
  run.env = {{"CV_COMPRESS", "none"},        {"CV_NO_DAEMON", "1"},
             {"CV_NO_SUPERVISE", "1"},       {"CVN_NO_TELEMETRY", "1"},
             {"CVN_CACHE_ROOT", (dir.path() / "cache").string()}, {"HOME", (dir.path() / "home").string()},
             {"XDG_CONFIG_HOME", (dir.path() / "config").string()}};
  // The whole session is written up front: the handshake with id 1, a notification that has no id
  // and so gets no answer, then seven tool calls with ids 2 to 8.
  run.stdin_data =
      json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
           {"params", {{"protocolVersion", "2024-11-05"}, {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}}
          .dump() +
      "\n" + R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n" +
      request(2, {{"name", "code_route"}, {"arguments", json::object()}}) +
      request(3, {{"name", "code_route_trace"}, {"arguments", {{"route", "/items"}, {"method", "GET"}}}}) +
      request(4, {{"name", "code_route_trace"}, {"arguments", {{"route", "/list/python-dev/"}}}}) +
      request(5, {{"name", "code_route_trace"}, {"arguments", {{"route", "/api/users/:id"}, {"method", "DELETE"}}}}) +
      request(6, {{"name", "code_taint"}, {"arguments", {{"symbol", "items"}}}}) +
      request(7, {{"name", "code_taint"}, {"arguments", {{"symbol", "run_cgi"}}}}) +
      request(8, {{"name", "code_route_trace"}, {"arguments", {{"route", "/ghost/api/tags"}, {"method", "GET"}}}});
  const base::ProcessOutput served = testing_support::run_cvn(run);
  ASSERT_EQ(served.exit_code, 0) << served.stderr_text;
  std::map<int, std::string> texts;
  std::istringstream lines(served.stdout_text);
  for (std::string line; std::getline(lines, line);) {
    // With exceptions turned off, a line that is not JSON gives a discarded value and is skipped
    // instead of ending the test. The handshake's answer is dropped by the check below, as its
    // result has no content.
    const json answer = json::parse(line, nullptr, false);
    if (answer.is_discarded() || !answer.contains("id") || !answer.contains("result") ||
        !answer["result"].contains("content"))
      continue;
    texts[answer["id"].get<int>()] = answer["result"]["content"][0]["text"].get<std::string>();
  }

  const std::string& listed = texts[2];
  // Each string is a whole table row, so method, full path, handler, file and line must all agree
  // within one row.
  for (const char* row : {"| GET | /items | items | shop/app.py:8 |", "| POST | /items | add_item | shop/app.py:14 |",
                          "| ANY | /list/(?P<name>[^/]+)/ | views.overview | archive/urls.py:4 |",
                          "| DELETE | /api/users/:id | show | web/users.js:8 |",
                          "| GET | /api/comments/counts | counts | web/comments/routes.js:4 |",
                          "| GET | /jwks.json | (inline) | web/keys.js:4 |",
                          "| GET | /ghost/api/tags | browseTags | web/api/routes.js:3 |"})
    EXPECT_NE(listed.find(row), std::string::npos) << row << "\n" << listed;

  EXPECT_NE(texts[3].find("[CONTROLLER] items (shop/app.py:"), std::string::npos) << texts[3];
  EXPECT_NE(texts[3].find("load_items (shop/app.py:5)"), std::string::npos) << texts[3];
  // The request gives a concrete path: `[^/]+` in the listed pattern takes "python-dev". The
  // handler is then found in views.py, not in the file that holds the route.
  EXPECT_NE(texts[4].find("[CONTROLLER] overview (archive/views.py:1)"), std::string::npos) << texts[4];
  EXPECT_NE(texts[5].find("[CONTROLLER] show (web/users.js:"), std::string::npos) << texts[5];
  EXPECT_NE(texts[5].find("lookup (web/users.js:2)"), std::string::npos) << texts[5];
  EXPECT_NE(texts[8].find("[CONTROLLER] browseTags (web/api/routes.js:6)"), std::string::npos) << texts[8];
  // Indexing the map with an id that got no answer yields an empty text, which would pass this
  // check. The positive checks above are what show that these four answers arrived.
  for (int id : {3, 4, 5, 8}) EXPECT_EQ(texts[id].find("Handler not found"), std::string::npos) << texts[id];

  EXPECT_TRUE(texts[6].starts_with("Taint of `items` in shop/app.py:\n")) << texts[6];
  EXPECT_NE(texts[7].find("[command] cmdline (L7) \u2192 subprocess. at L9 in run_cgi"), std::string::npos) << texts[7];
}

}  // namespace
