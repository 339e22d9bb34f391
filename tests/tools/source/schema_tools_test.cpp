// The route, schema and environment tools through the built server on a
// web fixture (NestJS, Express, Flask, Django; Drizzle, Prisma, SQLAlchemy,
// Django models; .env, compose, Dockerfile), with their filters, and again
// with no rg on PATH. The extractors' finer rules are checked directly.
#include <algorithm>

#include <map>

#include <gtest/gtest.h>

#include "backend/embedded_graph_store.h"
#include "mcp/request_context.h"
#include "parse/file_graph.h"
#include "store/datalog_store.h"
#include "support/temp_dir.h"
#include "tools/source/env_extraction.h"
#include "tools/source/route_extraction.h"
#include "tools/source/schema_extraction.h"
#include "tools/source/schema_tools.h"
#include "tools/source/source_project.h"

namespace {

using nlohmann::json;
using source_testing::SourceProject;

// The expected answers are compared byte for byte, so the length of this rule matters as much as
// the words around it.
constexpr const char* kRule = "──────────────────────────────────────────────────";

// Writes at least one file for each framework and format the tools are expected to find. The
// expected answers name file and line for most entries, so adding or removing a line in a fixture
// shifts the numbers in the tests that use it.
void write_web_fixture(const SourceProject& p) {
  p.write("src/users.controller.ts",
          "@Controller('users')\n"
          "export class UsersController {\n"
          "  @Get(':id')\n"
          "  async findOne(id: string) {}\n"
          "  @Post()\n"
          "  create() {}\n"
          "}\n");
  // The query string is cut from the path, leaving /health. The map.get call has the shape of a
  // route with a path-like argument, but it must not be listed, since its receiver is a plain map
  // and it has no handler.
  p.write("src/server.js",
          "const app = express();\n"
          "app.get('/health?probe=1', ok);\n"
          "router.post(\"/api/users\", create);\n"
          "const v = map.get('/k');\n");
  // One decorator with two methods gives two rows at the same line. The mixed quotes and the
  // lower-case "post" check that both quote styles are read and that the method is printed in
  // upper case.
  p.write("app/views.py",
          "@app.route('/login', methods=['GET', \"post\"])\n"
          "def login():\n"
          "    pass\n");
  // The regular expression's anchors are dropped, so ^api/items/$ is shown as /api/items/, and the
  // as_view() call is reduced to the class name ItemView. Such an entry names no HTTP method and
  // is listed as ANY.
  p.write("app/urls.py", "urlpatterns = [\n    re_path(r'^api/items/$', ItemView.as_view()),\n]\n");
  // A column's type is the name of the builder function called for it: serial('id').primaryKey()
  // gives serial, and the options passed to varchar are left out.
  p.write("db/schema.ts",
          "export const users = pgTable('users', {\n"
          "  id: serial('id').primaryKey(),\n"
          "  email: varchar('email', { length: 256 }),\n"
          "});\n");
  // The optional mark stays part of the type, as in String?, while field attributes are dropped.
  // The @@index line belongs to the model block but is no column.
  p.write("prisma/schema.prisma", "model Post {\n  id Int @id\n  title String? @unique\n  @@index([title])\n}\n");
  // The first class is listed under its __tablename__, user_roles, and the second, which has none,
  // under its class name. Both sit in one file, so the two kinds of model must be told apart class
  // by class.
  p.write("app/models.py",
          "class User(db.Model):\n"
          "    __tablename__ = 'user_roles'\n"
          "    id = Column(Integer, primary_key=True)\n"
          "\n"
          "class Article(models.Model):\n"
          "    title = models.CharField(max_length=200)\n");
  // OPENAPI_KEY holds "API" in the middle of its name, which lets the filter "api" show that it
  // matches anywhere in a name and not just at the start.
  p.write("web/config.ts", "const url = process.env.API_URL;\nconst k = process.env['OPENAPI_KEY'];\n");
  p.write(".env", "# comment\nDEBUG=1\nAPI_URL=http://x\n");
  // The block mixes a list item with a mapping entry. The item yields DATABASE_URL, while the
  // expected answer for NODE_ENV names the Dockerfile alone, so the mapping line after a list item
  // adds no occurrence here.
  p.write("docker-compose.yml",
          "services:\n  web:\n    environment:\n      - DATABASE_URL=postgres://db\n      NODE_ENV: production\n");
  p.write("Dockerfile", "FROM node\nARG VERSION=1\nENV NODE_ENV production\n");
}

// Each title ends in a blank line, and the tests append the body straight to it, so a body in an
// expected answer starts without newlines of its own.
const std::string kRoutesTitle = "🛣️ HTTP ROUTES\n" + std::string(kRule) + "\n\n";
const std::string kSchemaTitle = "📊 DATABASE SCHEMA\n" + std::string(kRule) + "\n\n";
const std::string kEnvTitle = "🔐 ENVIRONMENT VARIABLES\n" + std::string(kRule) + "\n\n";

// Sends one batch of requests to a single server and checks each answer by its index. The fixture
// is shared by the whole batch, so an answer without matches comes from the filter and not from an
// empty project.
TEST(SchemaTools, RoutesTablesAndVariablesOfAWebProject) {
  SourceProject project;
  write_web_fixture(project);
  // texts[i] answers the i-th request here, so a new request belongs at the end; one put in the
  // middle would shift every later index below.
  const auto texts = project.serve({{"code_route", json::object()},
                                    {"code_route", {{"route", "/users"}, {"method", "POST"}}},
                                    {"code_route", {{"method", "get"}}},
                                    {"code_schema", json::object()},
                                    {"code_schema", {{"table", "USER"}}},
                                    {"code_schema", {{"table", "orders"}}},
                                    {"code_env", {{"name", "api"}}},
                                    {"code_env", {{"name", "node_env"}}},
                                    {"code_env", {{"name", "nothing"}}},
                                    {"code_route", {{"route", "/users/42"}}}});
  // Routes are listed in a fixed order, NestJS, then Express, Flask and Django, and within a file
  // by line. The comparison covers the whole text, so a change in that order fails as surely as a
  // missing route.
  EXPECT_EQ(texts[0], kRoutesTitle +
                          "Found 7 routes:\n\n| Method | Path | Handler | Location |\n"
                          "|--------|------|---------|----------|\n"
                          "| GET | /users/:id | findOne | src/users.controller.ts:3 |\n"
                          "| POST | /users | create | src/users.controller.ts:5 |\n"
                          "| GET | /health | ok | src/server.js:2 |\n"
                          "| POST | /api/users | create | src/server.js:3 |\n"
                          "| GET | /login | login | app/views.py:1 |\n"
                          "| POST | /login | login | app/views.py:1 |\n"
                          "| ANY | /api/items/ | ItemView | app/urls.py:2 |\n");
  // Both filters must hold. "/users" is found inside a path, so /api/users matches too, while GET
  // /users/:id matches the path and is dropped by the method.
  EXPECT_EQ(texts[1], kRoutesTitle +
                          "Found 2 routes:\n\n| Method | Path | Handler | Location |\n"
                          "|--------|------|---------|----------|\n"
                          "| POST | /users | create | src/users.controller.ts:5 |\n"
                          "| POST | /api/users | create | src/server.js:3 |\n");
  // A concrete path, as a request log shows it, finds the route whose
  // template takes it.
  EXPECT_EQ(texts[9], kRoutesTitle +
                          "Found 1 routes:\n\n| Method | Path | Handler | Location |\n"
                          "|--------|------|---------|----------|\n"
                          "| GET | /users/:id | findOne | src/users.controller.ts:3 |\n");
  // The method filter is compared with case: "get" matches none of the GET routes, and the answer
  // falls back to listing what exists. The check stops after the first listed route, as the full
  // set is covered by the first answer.
  EXPECT_TRUE(texts[2].starts_with(kRoutesTitle + "No routes match filter.\n\nAll routes:\n"
                                                  "  GET /users/:id → findOne (src/users.controller.ts:3)\n"))
      << texts[2];
  // A Drizzle or Prisma column fills two cells, but a Python column is one cell with the type in
  // brackets, such as "id (Integer)". The text pins this difference under the shared two-column
  // heading.
  EXPECT_EQ(texts[3], kSchemaTitle +
                          "## users (drizzle)\nFile: db/schema.ts\n\n| Column | Type |\n|--------|------|\n"
                          "| id | serial |\n| email | varchar |\n\n"
                          "## Post (prisma)\nFile: prisma/schema.prisma\n\n| Column | Type |\n|--------|------|\n"
                          "| id | Int |\n| title | String? |\n\n"
                          "## user_roles (sqlalchemy)\nFile: app/models.py\n\n| Column | Type |\n|--------|------|\n"
                          "| id (Integer) |\n\n"
                          "## Article (django)\nFile: app/models.py\n\n| Column | Type |\n|--------|------|\n"
                          "| title (CharField) |\n\n");
  // The table filter ignores case and matches part of a name, so USER finds both users and
  // user_roles. Post and Article must be left out.
  EXPECT_EQ(texts[4], kSchemaTitle +
                          "## users (drizzle)\nFile: db/schema.ts\n\n| Column | Type |\n|--------|------|\n"
                          "| id | serial |\n| email | varchar |\n\n"
                          "## user_roles (sqlalchemy)\nFile: app/models.py\n\n| Column | Type |\n|--------|------|\n"
                          "| id (Integer) |\n\n");
  // A table name that matches nothing is answered with the list of known tables, each with its
  // kind and file, so that the caller can ask again with a name that exists.
  EXPECT_EQ(texts[5], kSchemaTitle +
                          "Table 'orders' not found.\n\nAvailable tables:\n  • users (drizzle) in db/schema.ts\n"
                          "  • Post (prisma) in prisma/schema.prisma\n  • user_roles (sqlalchemy) in app/models.py\n"
                          "  • Article (django) in app/models.py\n");
  // Two variables in the map's own order.
  const std::string api_url = "## API_URL\n**Defined in:**\n  • defined (.env:3)\n**Read in:**\n  • web/config.ts:1\n\n";
  // A variable that is read but defined in no scanned file gets no "Defined in" heading at all,
  // rather than an empty one.
  const std::string openapi = "## OPENAPI_KEY\n**Read in:**\n  • web/config.ts:2\n\n";
  const std::string header = kEnvTitle + "Found 2 env vars:\n\n";
  // Either order of the two sections passes, so the test fixes the content of each section and not
  // the map's iteration order.
  EXPECT_TRUE(texts[6] == header + api_url + openapi || texts[6] == header + openapi + api_url) << texts[6];
  // The name filter ignores case: node_env finds NODE_ENV.
  EXPECT_EQ(texts[7], kEnvTitle + "Found 1 env vars:\n\n## NODE_ENV\n**Defined in:**\n  • dockerfile-env (Dockerfile:3)\n\n");
  // An unknown name is answered with all variables. Their order is left open, so the names are
  // looked up one at a time, each as a full bullet line; the closing newline keeps a longer name
  // from passing for a shorter one.
  EXPECT_TRUE(texts[8].starts_with(kEnvTitle + "Env var 'nothing' not found.\n\nAll env vars:\n")) << texts[8];
  for (const char* name : {"DEBUG", "API_URL", "OPENAPI_KEY", "DATABASE_URL", "VERSION", "NODE_ENV"})
    EXPECT_NE(texts[8].find(std::string("  • ") + name + "\n"), std::string::npos) << name;
}

// Uses the same fixture as the full test, so the empty route and schema answers can come only from
// the changed PATH. It pins that the tools then still answer in their normal form instead of
// failing.
TEST(SchemaTools, WithoutRgOnlyTheEnvFilesAreRead) {
  SourceProject project;
  write_web_fixture(project);
  // The fourth argument replaces the server's PATH with a directory prepared for git, which leaves
  // rg out of reach. Git stays available, so rg is the difference under test.
  const auto texts = project.serve({{"code_route", json::object()},
                                    {"code_schema", json::object()},
                                    {"code_env", json::object()}},
                                   {{"PATH", project.bin_with({"git"}).string()}});
  // With no route at all, the answer says which patterns were searched for, unlike the filter's
  // "No routes match filter" text, which lists the routes that do exist.
  EXPECT_EQ(texts[0], kRoutesTitle +
                          "No routes found.\n\nSearched for:\n  • NestJS: @Get/@Post/@Put/@Delete decorators\n"
                          "  • Express/Hono/Fastify: <router>.get('/path', ...)\n"
                          "  • FastAPI/Flask: @app.get('/path') / @app.route('/path', methods=[...])\n"
                          "  • Django: path()/re_path()/url() in urls.py\n");
  EXPECT_EQ(texts[1], kSchemaTitle +
                          "No schema files found.\n\nSearched for:\n  • Drizzle: pgTable/mysqlTable/sqliteTable in *.ts\n"
                          "  • Prisma: model definitions in *.prisma\n  • SQLAlchemy / Django: models in *.py\n");
  // In the full run API_URL also has a "Read in" part from web/config.ts. Here just its definition
  // in .env remains, since that read is found by searching the code.
  const std::string debug = "## DEBUG\n**Defined in:**\n  • defined (.env:2)\n\n";
  const std::string api_url = "## API_URL\n**Defined in:**\n  • defined (.env:3)\n\n";
  const std::string header = kEnvTitle + "Found 2 env vars:\n\n";
  EXPECT_TRUE(texts[2] == header + debug + api_url || texts[2] == header + api_url + debug) << texts[2];
}

// Calls the handlers directly, with a state built by hand, because the case needs a graph whose
// file paths do not exist below the server's root. The handlers find nothing in the directory and
// must append the warning to their usual empty answer.
TEST(SchemaTools, NothingFoundInAGraphIndexedElsewhereAddsTheMismatchWarning) {
  testing_support::TempDir dir;
  auto store = datalog_store::DatalogStore::open_in_memory();
  // The store is dereferenced and moved into the backend below, so the test has to stop here if
  // opening it failed.
  ASSERT_TRUE(store);
  auto state = std::make_shared<mcp::McpServerState>();
  state->root = dir.path();
  state->backend =
      std::make_shared<backend::Backend>(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
  // Nothing in the test creates these paths below the root, so the indexed files are missing
  // there. Each one gets a graph of its own holding a single FILE node, enough for the backend to
  // know the path.
  for (const char* file : {"./gone/a.py", "./gone/b.py"}) {
    graph::FileGraph graph{file, {}, {}};
    parser::CodeNode node;
    node.id = std::string("file_") + file;
    node.name = file;
    node.node_type = "FILE";
    node.file_path = file;
    graph.nodes.push_back(node);
    ASSERT_TRUE(state->backend->replace_file_graph(graph));
  }
  auto context = mcp::RequestContext::unlimited();
  // The warning quotes the root, which is a new temporary directory, so the text has to be put
  // together at run time. It begins with a newline, which leaves a blank line after the body.
  const std::string warning =
      "\n⚠  Path mismatch: the graph was indexed at a different path than this MCP server's root (" +
      dir.path().string() +
      "). Results may be empty or stale. Restart with `cvn mcp -p <correct-path>` or re-index with `cvn watch .`\n";
  // Here the whole answer is short enough to compare. For routes and schema the check covers the
  // last search hint and the warning after it, which shows that the warning comes last and appears
  // once the hints are complete.
  EXPECT_EQ(*handlers_schema::handle_code_env(*state, json::object(), context),
            kEnvTitle + "No environment variables found.\n" + warning);
  EXPECT_TRUE(handlers_schema::handle_code_route(*state, json::object(), context)->ends_with(
      "  • Django: path()/re_path()/url() in urls.py\n" + warning));
  EXPECT_TRUE(handlers_schema::handle_code_schema(*state, json::object(), context)->ends_with(
      "  • SQLAlchemy / Django: models in *.py\n" + warning));
}

// Checks how a controller's prefix and a method's argument are joined when either is empty, a lone
// slash or missing.
TEST(RouteExtraction, Controllers) {
  std::vector<handlers_schema::RouteEntry> routes;
  // With the prefix /users, an empty @Get() gives /users, '/' keeps its slash as /users/, and
  // 'list#x' loses the part from the '#'. The 'skip' method is expected to give no route, because
  // another decorator stands between its @Get and the method name.
  handlers_schema::extract_nest_routes(
      "@Controller('/users')\nclass A {\n  @Get()\n  all() {}\n  @Get('/')\n  root() {}\n  @Get('list#x')\n  list() {}\n"
      "  @Get('skip')\n  @UseGuards(X)\n  guarded() {}\n}\n",
      "a.ts", routes);
  // The entries are indexed next, so a wrong count has to end the test before a read past the
  // vector's end.
  ASSERT_EQ(routes.size(), 3u);
  EXPECT_EQ(routes[0].path, "/users");
  EXPECT_EQ(routes[1].path, "/users/");
  EXPECT_EQ(routes[2].path, "/users/list");
  EXPECT_EQ(routes[2].line, 7u);

  // The extractor appends to the vector it is given, so the first source's routes must go before
  // the second is read. A class without @Controller has no prefix, and its paths start at the
  // root: 'list' becomes /list and an empty argument becomes /.
  routes.clear();
  handlers_schema::extract_nest_routes("class B {\n  @Get('list')\n  list() {}\n  @Get()\n  all() {}\n}\n", "b.ts", routes);
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes[0].path, "/list");
  EXPECT_EQ(routes[1].path, "/");
}

// Small extracts of real projects: an Express app with a mounted router
// that uses router.del and route chains, a Flask app with a blueprint,
// and a Django urls.py whose entries span lines and include another.
TEST(RouteExtraction, HandlersMountsAndEntriesOverSeveralLines) {
  testing_support::TempDir dir;
  // The map is walked in name order, so hyperkitty/urls.py is read before site/urls.py, which
  // mounts it, whereas app.js comes before the router it mounts. Routes must therefore get the
  // right prefix whichever side is read first. The env lookup app.get('env') and the axios call
  // are there to be ignored.
  const std::map<std::string, std::string> files = {
      {"app.js",
       "const express = require('express');\nconst users = require('./routes/users');\nconst app = express();\n"
       "app.use('/api', users);\napp.get('/health', (req, res) => res.send('ok'));\n"
       "app.get('env');\naxios.get('/remote', cb);\n"},
      {"routes/users.js",
       "const router = require('express').Router();\nrouter.get('/users', list);\n"
       "router.del('/users/:id', asyncHandler(remove));\n"
       "router.route('/users/:id')\n  .get(show)\n  .put(function update(req, res) {});\nmodule.exports = router;\n"},
      {"shop/__init__.py", "from flask import Flask\nfrom .views import bp\napp = Flask(__name__)\n"
                           "app.register_blueprint(bp, url_prefix='/shop')\n"},
      {"shop/views.py",
       "from flask import Blueprint\nbp = Blueprint('shop', __name__, url_prefix='/ignored')\n\n"
       "@bp.route('/items', methods=['GET', \"post\"])\n@login_required\ndef items():\n    return []\n\n"
       "@bp.get('/items/<int:item_id>')\nasync def item(item_id):\n    return {}\n"},
      {"site/urls.py",
       "from django.urls import include, path, re_path\nurlpatterns = [\n    path('hk/', include('hyperkitty.urls')),\n"
       "    path('', views.home, name='home'),\n]\n"},
      {"hyperkitty/urls.py",
       "urlpatterns = [\n    re_path(\n        r'^list/(?P<mlist_fqdn>[^/@]+@[^/@]+)/$',\n        mlist.overview,\n"
       "        name='hk_list_overview'),\n    re_path(r'^api/$', TemplateView.as_view(template_name='x.html')),\n]\n"},
  };
  for (const auto& [file, text] : files) dir.write(file, text);
  // Stands in for the project's module lookup: the importing file and the module as written there
  // give a file, or nothing if the pair is unknown. Relative JavaScript paths, Python's leading
  // dot and dotted names all pass through it, and each must reach it unchanged for the table to
  // match.
  const handlers_schema::ModuleResolver resolve = [&](std::string_view from, std::string_view module) {
    static const std::map<std::pair<std::string, std::string>, std::string> known = {
        {{"app.js", "./routes/users"}, "routes/users.js"},
        {{"shop/__init__.py", ".views"}, "shop/views.py"},
        {{"site/urls.py", "hyperkitty.urls"}, "hyperkitty/urls.py"}};
    auto found = known.find({std::string(from), std::string(module)});
    return found == known.end() ? std::optional<std::string>() : std::optional<std::string>(found->second);
  };
  // Both vectors collect over all files. A mount found in one file usually concerns routes from
  // another, so neither can be started afresh in the loop.
  std::vector<handlers_schema::RouteEntry> routes;
  std::vector<handlers_schema::RouteMount> mounts;
  for (const auto& [file, text] : files) {
    if (file.ends_with(".js")) handlers_schema::extract_router_calls(text, file, resolve, routes, mounts);
    // Both Python extractors see each .py file, Flask or Django. The exact list below also shows
    // that neither reports the other's routes, since a duplicate would make it longer.
    if (file.ends_with(".py")) {
      handlers_schema::extract_python_routes(text, file, resolve, routes, mounts);
      handlers_schema::extract_django_routes(text, file, resolve, routes, mounts);
    }
  }
  // Prefixes are added once the loop has seen each file; joined earlier, the hyperkitty routes
  // would miss the hk/ that site/urls.py supplies afterwards.
  handlers_schema::join_mount_prefixes(routes, mounts);
  std::vector<std::string> got;
  for (const auto& route : routes)
    got.push_back(route.method + " " + route.path + " " + route.handler + " " + route.file + ":" + std::to_string(route.line));
  // Sorting makes the comparison independent of the order in which files and mounts were handled.
  std::sort(got.begin(), got.end());
  // The prefix given at registration wins over the blueprint's own, so /items becomes /shop/items
  // and /ignored never appears. A wrapper gives way to the view inside it, asyncHandler(remove) to
  // remove; router.del counts as DELETE; an unnamed function shows as (inline), a named one by its
  // name. An entry spread over lines is placed at its opening line, 2 for mlist.overview, but each
  // call of a route chain at its own, 5 and 6. The include entries themselves are no routes.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "ANY / views.home site/urls.py:4",
                     "ANY /hk/api/ TemplateView hyperkitty/urls.py:6",
                     "ANY /hk/list/(?P<mlist_fqdn>[^/@]+@[^/@]+)/ mlist.overview hyperkitty/urls.py:2",
                     "DELETE /api/users/:id remove routes/users.js:3",
                     "GET /api/users list routes/users.js:2",
                     "GET /api/users/:id show routes/users.js:5",
                     "GET /health (inline) app.js:5",
                     "GET /shop/items items shop/views.py:4",
                     "GET /shop/items/<int:item_id> item shop/views.py:9",
                     "POST /shop/items items shop/views.py:4",
                     "PUT /api/users/:id update routes/users.js:6",
                 }));
}

// The routes a registered ModelAdmin's get_urls adds sit below the admin
// site's mount, at the model's place (app folder, model name lowered); with
// no mount in the project, or for a class no register names, as written.
TEST(RouteExtraction, AdminGetUrlsBelowTheSiteMount) {
  // Four ways to write admin routes: a class registered by a call further down, one registered by
  // decorator, one never registered, and a get_urls that belongs to no class. UserAdmin's register
  // call comes last, so the class cannot be tied to its model while its body is being read. The
  // local wrap function checks that the inner self.members is taken as handler.
  const std::string admin_py =
      "from django.contrib import admin\n\n"
      "class UserAdmin(admin.ModelAdmin):\n"
      "    def get_urls(self):\n"
      "        return [\n"
      "            path('<id>/password/', self.admin_site.admin_view(self.user_change_password)),\n"
      "        ] + super().get_urls()\n\n"
      "@admin.register(Group)\n"
      "class GroupAdmin(admin.ModelAdmin):\n"
      "    def get_urls(self):\n"
      "        def wrap(view):\n"
      "            return view\n"
      "        urls = [\n"
      "            path('<id>/members/', wrap(self.members)),\n"
      "        ]\n"
      "        return urls\n\n"
      "class LooseAdmin(admin.ModelAdmin):\n"
      "    def get_urls(self):\n"
      "        return [path('loose/', self.loose)]\n\n"
      "def get_urls():\n"
      "    return [path('plain/', views.plain)]\n\n"
      "admin.site.register(User, UserAdmin)\n";
  // The admin site is mounted through two levels, site/ and then admin/. A model's route therefore
  // combines four parts: site/admin/, the folder accounts, the model user and the path
  // <id>/password/.
  const std::string mounted = "urlpatterns = [\n    path('site/', include('portal.inner')),\n]\n";
  const std::string inner = "urlpatterns = [\n    path('admin/', admin.site.urls),\n]\n";
  const handlers_schema::ModuleResolver resolve = [](std::string_view, std::string_view module) {
    return module == "portal.inner" ? std::optional<std::string>("portal/inner.py") : std::optional<std::string>();
  };
  // The paths are listed in the order the routes were extracted, as this test does not sort; the
  // admin file comes first in both cases.
  struct Case {
    bool mounted;
    std::vector<std::string> paths;
  };
  // With the mount present, admin.site.urls is also listed as a route itself, the fifth entry. The
  // two routes without a registered model read the same in both cases, so the mount must leave
  // them alone.
  const Case cases[] = {
      {true,
       {"/site/admin/accounts/user/<id>/password/ self.user_change_password",
        "/site/admin/accounts/group/<id>/members/ self.members", "/loose/ self.loose", "/plain/ views.plain",
        "/site/admin/ admin.site.urls"}},
      {false,
       {"/<id>/password/ self.user_change_password", "/<id>/members/ self.members", "/loose/ self.loose",
        "/plain/ views.plain"}},
  };
  for (const Case& c : cases) {
    std::vector<handlers_schema::RouteEntry> routes;
    std::vector<handlers_schema::RouteMount> mounts;
    // The admin file is read before the files that mount the site, so its routes have to keep
    // their link to the site until the join. The model's folder is taken from this file path,
    // accounts/admin.py.
    handlers_schema::extract_django_routes(admin_py, "accounts/admin.py", resolve, routes, mounts);
    if (c.mounted) {
      handlers_schema::extract_django_routes(mounted, "portal/urls.py", resolve, routes, mounts);
      handlers_schema::extract_django_routes(inner, "portal/inner.py", resolve, routes, mounts);
    }
    // The join also runs without a mount, and there it has to leave the admin routes at their
    // written paths instead of dropping them.
    handlers_schema::join_mount_prefixes(routes, mounts);
    std::vector<std::string> got;
    for (const auto& route : routes) got.push_back(route.path + " " + route.handler);
    EXPECT_EQ(got, c.paths) << "mounted: " << c.mounted;
  }
}

// HyperKitty's urls.py in small: lists of the same file included under a
// prefix (by name, in place, one inside another), a prefix written as two
// adjacent literals, a view wrapped in a decorator call, and entries
// commented out or shown in a docstring, which are no routes.
TEST(RouteExtraction, DjangoListsIncludedInPlaceAndCommentedEntries) {
  const std::string urls =
      "\"\"\"Example: path('doc/', views.doc) is no route.\"\"\"\n"
      "list_patterns = [\n"
      "    path('latest', mlist.archives, name='latest'),\n"
      "    path('feed/', check_private(MailingListFeed()), name='feed'),\n"
      "]\n"
      "api_list_patterns = [\n"
      "    path('threads/', api_thread.ThreadList.as_view()),\n"
      "]\n"
      "api_patterns = [\n"
      "    re_path(r'^list/(?P<fqdn>[^/@]+)/', include(api_list_patterns)),\n"
      "]\n"
      "urlpatterns = [\n"
      "    path('', index.index),\n"
      "    path('password_change/', wrap(self.password_change, cacheable=True), name='pc'),\n"
      "    path('profile/', include([\n"
      "        path('votes', accounts.votes),\n"
      "    ])),\n"
      "    re_path(r'^list/(?P<fqdn>[^/@]+)/', include(list_patterns)),\n"
      "    re_path(r'^list/(?P<fqdn>[^/@]+)/message/'\n"
      "        r'(?P<hash>\\w+)/', include((message_patterns, 'hk'))),\n"
      "    path('api/', include(api_patterns)),\n"
      "    #url(r'^old/$', compat.message),\n"
      "]\n"
      "message_patterns = [path('vote', message.vote)]\n";
  // Finds no module for any name, which shows that lists included by name or in place are joined
  // within the file, without the resolver.
  const handlers_schema::ModuleResolver resolve = [](std::string_view, std::string_view) {
    return std::optional<std::string>();
  };
  std::vector<handlers_schema::RouteEntry> routes;
  std::vector<handlers_schema::RouteMount> mounts;
  handlers_schema::extract_django_routes(urls, "urls.py", resolve, routes, mounts);
  handlers_schema::join_mount_prefixes(routes, mounts);
  std::vector<std::string> got;
  for (const auto& route : routes) got.push_back(route.path + " " + route.handler + " :" + std::to_string(route.line));
  // Prefixes nest: threads/ sits in api_list_patterns, included under list/(?P<fqdn>[^/@]+)/ by
  // api_patterns, itself included under api/, which gives /api/list/(?P<fqdn>[^/@]+)/threads/. A
  // route keeps the line of its own entry, 7 here, not that of the include. The two adjacent
  // literals become one prefix, and of the tuple (message_patterns, 'hk') the list alone shapes
  // the path.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "/list/(?P<fqdn>[^/@]+)/latest mlist.archives :3",
                     "/list/(?P<fqdn>[^/@]+)/feed/ MailingListFeed :4",
                     "/api/list/(?P<fqdn>[^/@]+)/threads/ api_thread.ThreadList :7",
                     "/ index.index :13",
                     // A wrapper's options follow the view it wraps (Django's admin site).
                     "/password_change/ self.password_change :14",
                     "/profile/votes accounts.votes :16",
                     "/list/(?P<fqdn>[^/@]+)/message/(?P<hash>\\w+)/vote message.vote :24",
                 }));

  // The same in JavaScript: a commented call and one in a block comment
  // are no routes; a regular expression holding "//" opens no comment.
  routes.clear();
  // Mounts are cleared along with the routes, so that nothing collected from urls.py is left when
  // the JavaScript source is read.
  mounts.clear();
  handlers_schema::extract_router_calls(
      "const re = /https?:\\/\\//;\n// router.get('/old', legacy);\n/* router.get('/older', legacy); */\n"
      "router.get('/new', fresh);\nrouter.get(\"/a//b\", twice);\n",
      "r.js", resolve, routes, mounts);
  got.clear();
  for (const auto& route : routes) got.push_back(route.path + " " + route.handler + " :" + std::to_string(route.line));
  EXPECT_EQ(got, (std::vector<std::string>{"/new fresh :4", "/a//b twice :5"}));
}

// Covers where a table's body ends when the source does not say so plainly: a Drizzle call whose
// brackets never close, and Python classes bounded by indentation.
TEST(SchemaExtraction, UnclosedDrizzleBodiesAndPythonClassBodies) {
  std::vector<handlers_schema::SchemaTable> tables;
  // The object is never closed, and 600 spaces separate the two columns. Column a is close to the
  // call and is taken; b lies too far on and must stay out, so a missing bracket does not pull
  // distant code into the table.
  std::string body = "export const t = pgTable('t', {\n  a: text('a'),\n" + std::string(600, ' ') + "b: text('b'),\n";
  handlers_schema::extract_drizzle_tables(body, "t.ts", tables);
  ASSERT_EQ(tables.size(), 1u);
  // A Drizzle column is stored as one string with the bar in it, which is how it comes to fill two
  // cells in the printed table.
  EXPECT_EQ(tables[0].columns, (std::vector<std::string>{"a | text"}));

  tables.clear();
  // Row counts as a table through its columns although its base is plain object, and neither the
  // blank line nor the deeper comment ends its body before name. Helper and Next have neither
  // columns nor a table name and are dropped. In Column('id', Integer) the first argument is a
  // string and not a type, so the column is listed as a bare id.
  handlers_schema::extract_python_models(
      "class Helper(object):\n    pass\n\nclass Row(object):\n    id = Column('id', Integer)\n\n        # deep comment\n"
      "    name: Mapped[str]\nclass Next(Base):\n    pass\nclass Named(Base):\n    __tablename__ = 'named'\n",
      "m.py", tables);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].name, "Row");
  EXPECT_EQ(tables[0].columns, (std::vector<std::string>{"id", "name (str)"}));
  // A __tablename__ is enough to make a table, even with no column in the body.
  EXPECT_EQ(tables[1].name, "named");
  EXPECT_TRUE(tables[1].columns.empty());
}

// A base named "...Base..." is SQLAlchemy's declarative base only when the
// body says so: Django's AbstractUser (on AbstractBaseUser) is a Django
// model by its fields, and a manager on BaseUserManager is no table.
TEST(SchemaExtraction, ABaseInTheNameIsAGuessTheBodyDecides) {
  std::vector<handlers_schema::SchemaTable> tables;
  // UserManager has a base with "Base" in its name but no field and no table name, so it must not
  // appear. AbstractUser is decided by its models.CharField and models.EmailField, Account by its
  // table name and Column.
  handlers_schema::extract_python_models(
      "class UserManager(BaseUserManager):\n    use_in_migrations = True\n\n    def create_user(self, name):\n"
      "        return name\n\n"
      "class AbstractUser(AbstractBaseUser, PermissionsMixin):\n    username = models.CharField(max_length=150)\n"
      "    email = models.EmailField(blank=True)\n\n"
      "class Account(Base):\n    __tablename__ = 'accounts'\n    id = Column(Integer, primary_key=True)\n",
      "models.py", tables);
  // Whole entries are compared, in the order of the classes, so a wrong kind or a table too many
  // fails as well as a wrong column. Field arguments such as max_length are not kept.
  const std::vector<handlers_schema::SchemaTable> expected = {
      {"AbstractUser", "models.py", "django", {"username (CharField)", "email (EmailField)"}},
      {"accounts", "models.py", "sqlalchemy", {"id (Integer)"}},
  };
  EXPECT_EQ(tables, expected);
}

TEST(EnvExtraction, ReadsCodeComposeAndDockerfiles) {
  // All collectors add to this one map, as they do not clear it; each source therefore uses
  // variable names of its own, so that an expected list holds the occurrences of one file.
  handlers_schema::EnvVariableMap variables;
  handlers_schema::collect_javascript_env(
      "\n\n\n\n\n\nconst u = process.env.DB_URL || process.env['DB_USER']\n", "web/api.ts", variables);
  // A bare `environ` is os's in a file importing it from os; elsewhere (a
  // WSGI application's parameter) and as another object's attribute it
  // holds a request's variables.
  handlers_schema::collect_python_env(
      "import os\nfrom os import environ\nport = int(os.environ.get('SEARX_PORT', 8888))\n"
      "debug = os.getenv(\"SEARX_DEBUG\") or environ['SEARX_HOME']\n",
      "searx/settings.py", variables);
  // This file imports os but not environ, so the bare parameter and the environ attributes of
  // request and self are not the process's. APP_ROOT, on the same line as self.environ, is read
  // through os and must still be found.
  handlers_schema::collect_python_env(
      "import os\n\n\n\n\n\n\ndef app(environ, start):\n"
      "    path = environ.get('PATH_INFO') or request.environ['REMOTE_ADDR']\n"
      "    home = self.environ.get(\"HTTP_HOST\") or os.environ[\"APP_ROOT\"]\n",
      "wsgi/app.py", variables);
  handlers_schema::collect_compose_env(
      "services:\n  web:\n    environment:\n      - NODE_ENV=production\n      - URL=http://x:80\n"
      "  worker:\n    environment:\n      QUEUE: jobs\n      RETRIES: 3\n",
      "docker-compose.yml", variables);
  handlers_schema::collect_dockerfile_env(
      "FROM python\nARG VERSION=1\n# the app\nENV APP_HOME=/app \\\n    PORT=8080 \\\n    LANG C.UTF-8\n"
      "ENV LEGACY value with spaces\n",
      "Dockerfile", variables);
  using Occ = handlers_schema::EnvOccurrence;
  // Indexing with [] adds an empty list for a missing name, so a variable that was not collected
  // shows up as a mismatch and not as a crash.
  EXPECT_EQ(variables["DB_URL"], (std::vector<Occ>{{"read", "web/api.ts", 7}}));
  EXPECT_EQ(variables["DB_USER"], (std::vector<Occ>{{"read", "web/api.ts", 7}}));
  EXPECT_EQ(variables["SEARX_PORT"], (std::vector<Occ>{{"read", "searx/settings.py", 3}}));
  EXPECT_EQ(variables["SEARX_DEBUG"], (std::vector<Occ>{{"read", "searx/settings.py", 4}}));
  EXPECT_EQ(variables["SEARX_HOME"], (std::vector<Occ>{{"read", "searx/settings.py", 4}}));
  EXPECT_EQ(variables["APP_ROOT"], (std::vector<Occ>{{"read", "wsgi/app.py", 10}}));
  // Asks with contains, because [] would create the very entry whose absence is being checked.
  for (const char* request_variable : {"PATH_INFO", "REMOTE_ADDR", "HTTP_HOST"})
    EXPECT_FALSE(variables.contains(request_variable)) << request_variable;
  EXPECT_EQ(variables["NODE_ENV"], (std::vector<Occ>{{"docker-compose", "docker-compose.yml", 4}}));
  EXPECT_EQ(variables["URL"], (std::vector<Occ>{{"docker-compose", "docker-compose.yml", 5}}));
  EXPECT_EQ(variables["QUEUE"].size(), 1u);
  EXPECT_EQ(variables["RETRIES"].size(), 1u);
  EXPECT_EQ(variables["VERSION"], (std::vector<Occ>{{"dockerfile-arg", "Dockerfile", 2}}));
  EXPECT_EQ(variables["APP_HOME"], (std::vector<Occ>{{"dockerfile-env", "Dockerfile", 4}}));
  EXPECT_EQ(variables["PORT"], (std::vector<Occ>{{"dockerfile-env", "Dockerfile", 4}}));
  EXPECT_EQ(variables["LEGACY"], (std::vector<Occ>{{"dockerfile-env", "Dockerfile", 7}}));
  EXPECT_FALSE(variables.contains("LANG")) << "a name=value instruction reads no bare words";
}

// An assignment sets a variable for the process (flask's cli sets
// FLASK_DEBUG), and a membership test reads one (app.py's
// `"FLASK_ENV" in os.environ`); neither is a read or goes unseen.
TEST(EnvExtraction, AssignmentsSetAndMembershipTestsRead) {
  handlers_schema::EnvVariableMap variables;
  // The two lines differ only in what follows the subscript: a single = sets the variable, while
  // == compares it and is a read.
  handlers_schema::collect_python_env(
      "import os\n\ndef f(value):\n    os.environ[\"FLASK_DEBUG\"] = \"1\" if value else \"0\"\n"
      "    same = os.environ['FLASK_DEBUG'] == '1'\n",
      "cli.py", variables);
  // In the last line '256' is looked for in the value that get returns, so TERM is read and 256 is
  // no name. The line above tests the environment itself, once through os and once through the
  // imported environ, and "not in" reads just as "in" does.
  handlers_schema::collect_python_env(
      "import os\nfrom os import environ\n\n\n\n\ndef f():\n"
      "    if \"FLASK_ENV\" in os.environ or 'HOME' not in environ:\n"
      "        color = '256' in os.environ.get('TERM', '')\n",
      "app.py", variables);
  // With no import of environ from os, the name is simply the function's parameter, and the
  // membership test yields nothing.
  handlers_schema::collect_python_env("def app(environ):\n    if 'HTTP_HOST' in environ:\n", "wsgi.py", variables);
  handlers_schema::collect_javascript_env(
      "\n\nprocess.env.NODE_ENV = 'test'; if (process.env.NODE_ENV === 'x') {}\n", "run.js", variables);
  using Occ = handlers_schema::EnvOccurrence;
  EXPECT_EQ(variables["FLASK_DEBUG"], (std::vector<Occ>{{"set in code", "cli.py", 4}, {"read", "cli.py", 5}}));
  EXPECT_EQ(variables["FLASK_ENV"], (std::vector<Occ>{{"read", "app.py", 8}}));
  EXPECT_EQ(variables["HOME"], (std::vector<Occ>{{"read", "app.py", 8}}));
  EXPECT_FALSE(variables.contains("HTTP_HOST")) << "a WSGI environ is the request's";
  EXPECT_FALSE(variables.contains("256")) << "a test of a variable's value is no membership test";
  EXPECT_EQ(variables["TERM"], (std::vector<Occ>{{"read", "app.py", 9}}));
  EXPECT_EQ(variables["NODE_ENV"], (std::vector<Occ>{{"set in code", "run.js", 3}, {"read", "run.js", 3}}));
}

// What a reader of the file calls an environment read is one, and nothing in
// a comment or a string is: each case is one file and the variables it
// must yield (name, kind, line), in name order.
TEST(EnvExtraction, ReadsWhatTheCodeReads) {
  using Found = std::vector<std::tuple<std::string, std::string, std::uint32_t>>;
  // The ending of the file name chooses the collector, .py for Python and anything else for
  // JavaScript; the file is not read from disk, its text is given here.
  struct Case {
    const char* why;
    const char* file;
    const char* text;
    Found expected;
  };
  const std::vector<Case> cases = {
      {"a docstring's, a comment's and a message's example is no read", "compat.py",
       "import os\ndef which():\n    \"\"\"Uses os.environ.get(\"PATH\").\"\"\"\n"
       "    # os.environ['__PYVENV_LAUNCHER__'] = x\n    log('set os.environ[\"HOME\"] first')\n"
       "    return os.environ.get('PATH')\n",
       {{"PATH", "read", 6}}},
      {"an f-string's interpolation is code", "f.py", "import os\nprint(f\"home={os.environ['HOME']}\")\n",
       {{"HOME", "read", 2}}},
      {"a name built at run time is no variable's", "su.py",
       "import os\nv = os.environ.get('DJANGO_SUPERUSER_' + field.upper())\nw = os.environ['A_%s' % k]\n"
       "x = os.getenv(f'P_{k}')\n",
       {}},
      {"del, pop, setdefault, putenv and unsetenv change the environment", "d.py",
       "import os\ndel os.environ[\"X\"]\nos.environ.pop('Y', None)\nos.environ.setdefault('Z', '1')\n"
       "os.putenv('P', '1')\nos.unsetenv('U')\nos.environ['A'] += ':b'\n",
       {{"A", "set in code", 7},
        {"P", "set in code", 5},
        {"U", "unset in code", 6},
        {"X", "unset in code", 2},
        {"Y", "unset in code", 3},
        {"Z", "set in code", 4}}},
      {"an argument on the next line, a name that is no identifier", "s.py",
       "import os\nbase = os.environ.get(\n    \"ProgramFiles(x86)\",\n)\n",
       {{"ProgramFiles(x86)", "read", 2}}},
      {"os under another name, getenv imported from os; another object's getenv is not os's", "a.py",
       "import sys, os as _os\nfrom os import getenv\nt = _os.environ.get(\"TERM\")\nu = getenv('USER')\n"
       "v = config.getenv('NOT_OS')\n",
       {{"TERM", "read", 3}, {"USER", "read", 4}}},
      {"the environment and os's functions under names of the file's own", "n.py",
       "import os\nfrom os import (path,\n    environ as E, getenv as g)\ngetenv = os.getenv\n"
       "E['A'] = g('B') + getenv(\"C\"); env = os.environ; env.get('D')\n"
       "if 'F' not in E: del E['G']\n",
       {{"A", "set in code", 5},
        {"B", "read", 5},
        {"C", "read", 5},
        {"D", "read", 5},
        {"F", "read", 6},
        {"G", "unset in code", 6}}},
      {"a name bound in a function holds there; a parameter of the name is the caller's", "s.py",
       "import os\n\n\ndef venv(\n    known,\n) -> None:\n    env: dict = os.environ\n"
       "    if 'LAUNCHER' in env:\n        pass\n\n    def inner():\n        return env.pop('INNER')\n"
       "\n\ndef spawn(args, env=None):\n    if env is None:\n        env = os.environ\n    env.get('PASSED')\n"
       "\n\ndef other():\n    return env['ELSEWHERE'], env.copy()\n",
       {{"INNER", "unset in code", 12}, {"LAUNCHER", "read", 8}}},
      {"a WSGI application's parameter is the request's environ, in a file importing os's too", "w.py",
       "from os import environ, getenv\n\ndef app(environ, start_response):\n    return environ['PATH_INFO']\n\n"
       "def home(getenv=None):\n    return environ.get('HOME'), getenv('NO')\n",
       {{"HOME", "read", 7}}},
      {"a module's alias is seen from its functions, a class body's not from its methods", "c.py",
       "import os\nenviron = os.environ\n\nclass Console:\n    _env = os.environ\n    if 'TERM' in _env:\n"
       "        pass\n\n    def size(self, environ):\n        return _env.get('COLUMNS') or environ['LINES']\n\n"
       "def home():\n    return environ['HOME']\n",
       {{"HOME", "read", 13}, {"TERM", "read", 6}}},
      {"the environment kept on the instance is read through self in every method of its class", "i.py",
       "import os\n\nclass Env:\n    _base = os.environ\n\n    def __init__(self):\n        self._environ = os.environ\n"
       "\n    def get(self, key):\n        return self._environ.get('PORT'), self._base['HOME']\n\n"
       "class Other:\n    def get(self):\n        return self._environ.get('NOT_THIS_CLASS')\n",
       {{"HOME", "read", 10}, {"PORT", "read", 10}}},
      {"JavaScript: process.env kept on the instance, by assignment or as a field", "k.ts",
       "class Config {\n  private readonly vars = process.env;\n  constructor() {\n    this.env = process.env;\n  }\n"
       "  port() { return this.env.PORT ?? this.vars['HOST']; }\n"
       "  user() { const { USER, HOME: home } = this.env; return USER + home; }\n}\nclass Other {\n"
       "  f() { return this.env.NOT_THIS_CLASS; }\n}\nconst env = process.env;\nconst { LANG } = env;\n"
       "const { NOPE } = env.nested;\n",
       {{"HOME", "read", 7},
        {"HOST", "read", 6},
        {"LANG", "read", 13},
        {"PORT", "read", 6},
        {"USER", "read", 7},
        {"nested", "read", 14}}},
      {"JavaScript: comments, strings and computed names are no reads; templates' interpolations are", "a.js",
       "// process.env.COMMENTED\nconst s = 'process.env.QUOTED';\n/* process.env.BLOCK */\n"
       "const t = `${process.env.HOME}/x`;\nconst k = process.env['A_' + x];\ndelete process.env.GONE;\n"
       "process.env[`TPL`] = process.env[`A_${x}`];\n",
       {{"GONE", "unset in code", 6}, {"HOME", "read", 4}, {"TPL", "set in code", 7}}},
      {"JavaScript: process.env under a name of the file's own, where it holds; a parameter is the caller's", "c.js",
       "const env = process.env;\nconst NODE_ENV = env.NODE_ENV;\nconst { env: e2, argv } = process;\n"
       "function f(env) { return env.NOPE; }\nfunction g() {\n  let local = process.env;\n  local['LOCAL'] = 1;\n"
       "  delete e2.GONE;\n  return e2.HOME + `${env.TPL}`;\n}\nlocal.OUTSIDE;\n// env.COMMENTED\n",
       {{"GONE", "unset in code", 8},
        {"HOME", "read", 9},
        {"LOCAL", "set in code", 7},
        {"NODE_ENV", "read", 2},
        {"TPL", "read", 9}}},
      {"JavaScript: destructuring process.env reads each key at its line", "b.ts",
       "const {\n  PORT,\n  HOST: host = 'x',\n  ...rest\n} = process.env;\nconst { a } = process.env.NESTED;\n",
       {{"HOST", "read", 3}, {"NESTED", "read", 6}, {"PORT", "read", 2}}},
  };
  for (const Case& c : cases) {
    // A new map for each case keeps one case's variables from appearing in the next, as several of
    // them use names such as HOME.
    handlers_schema::EnvVariableMap variables;
    if (std::string_view(c.file).ends_with(".py")) handlers_schema::collect_python_env(c.text, c.file, variables);
    else handlers_schema::collect_javascript_env(c.text, c.file, variables);
    Found found;
    for (const auto& [name, occurrences] : variables)
      for (const auto& o : occurrences) {
        EXPECT_EQ(o.file, c.file);
        found.emplace_back(name, o.kind, o.line);
      }
    // Comparing the whole list also catches names that should not be there, which is the point of
    // the cases built from comments, strings and other objects' attributes.
    EXPECT_EQ(found, c.expected) << c.why;
  }
}

}  // namespace
