// `code_service_map`: the scanner's pieces (path and method normalising,
// route matching, the detectors on one line each), and the tool over two
// fixture repositories that call each other (cross, self and unmatched
// calls, a Flask methods list), named by `repos` or by the registry of a
// temp HOME; the walk's skipped folders and depth limit; one repository.
#include "tools/analysis/service_map_tool.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tools/analysis/analysis_graph.h"
#include "workspace/project_registry.h"

namespace {

using handlers_analysis::handle_code_service_map;
using nlohmann::json;
using service_map::ServiceEndpoint;

// Each piece is tried alone here, so a wrong count in the repository tests below can be traced to
// one of them.
TEST(ServiceMapScanner, NormalisingMatchingAndDetectors) {
  // Surrounding spaces, scheme, host with port, query and trailing slash all go, so a full URL and
  // a bare route compare as the same text.
  EXPECT_EQ(service_map::normalize_path(" https://api.example.com:8443/users/?page=2 "), "/users");
  EXPECT_EQ(service_map::normalize_path("users/{id}"), "/users/{id}");
  // The root is the one path that keeps its trailing slash; stripping it would leave the empty
  // text that stands for no path.
  EXPECT_EQ(service_map::normalize_path("/"), "/");
  // A host without a path gives empty text, not "/", so it is not taken for a call to the root
  // route.
  EXPECT_EQ(service_map::normalize_path("http://host"), "");
  EXPECT_EQ(service_map::normalize_path("?x"), "");
  // `request` names no verb, so it becomes the wildcard method.
  EXPECT_EQ(service_map::normalize_method(" request "), "ANY");
  EXPECT_EQ(service_map::normalize_method("Post"), "POST");

  struct Case {
    const char* route;
    const char* call;
    bool matches;
  };
  // A parameter fills exactly one segment, so `:id` takes neither zero nor two, while a closing
  // `*` takes several (`users/42`). Literal segments are case-sensitive. A typed Flask or Django
  // parameter also limits the value: `int` refuses `login`, `slug` accepts it.
  for (const Case& c : std::initializer_list<Case>{{"/api/users/:id", "/api/users/42", true},
                                                   {"/api/users/{id}", "/api/users/42", true},
                                                   {"/api/users/<id>", "/api/users/42", true},
                                                   {"/api/*", "/api/users/42", true},
                                                   {"/api/users/:id", "/api/users", false},
                                                   {"/api/users/:id", "/api/users/42/orders", false},
                                                   {"/api/users", "/api/users", true},
                                                   {"/api/users", "/api/Users", false},
                                                   {"/users/<int:pk>", "/users/42", true},
                                                   {"/users/<int:pk>", "/users/login", false},
                                                   {"/users/<slug:s>", "/users/login", true}})
    EXPECT_EQ(service_map::route_matches(c.route, c.call), c.matches) << c.route << " ~ " << c.call;
  // ANY agrees with whatever method stands on the other side, and letter case does not count.
  EXPECT_TRUE(service_map::methods_agree("any", "POST"));
  EXPECT_TRUE(service_map::methods_agree("get", "GET"));
  EXPECT_FALSE(service_map::methods_agree("GET", "POST"));

  // `router.get` declares a route and the template starts with a variable, so neither gives a
  // call. For `NewRequest` the method comes from the first argument. The last field is the
  // one-based line.
  EXPECT_EQ(service_map::extract_outbound_calls(
                "router.get('/skip'); fetch(`${base}/users`); http.Post('/a'); x.get(\"http://h/b?q\")\n"
                "req, _ := http.NewRequest(\"PUT\", \"/c\", nil)\n"),
            (std::vector<ServiceEndpoint>{{"POST", "/a", 1}, {"GET", "/b", 1}, {"PUT", "/c", 2}}));
  // The vectors compare in order: the Rails and C# routes come before the Flask ones, although
  // they stand on later lines. A `methods` list gives one endpoint per entry, upper-cased; a
  // decorator without one gives ANY. `items/{id}` gains its leading slash.
  EXPECT_EQ(service_map::extract_routes("@app.route('/x', methods=['POST', 'get'])\n@bp.route(\"/y\")\n"
                                        "  get '/rails/:id'\n[HttpDelete(\"items/{id}\")]\n"),
            (std::vector<ServiceEndpoint>{{"GET", "/rails/:id", 3},
                                          {"DELETE", "/items/{id}", 4},
                                          {"POST", "/x", 1},
                                          {"GET", "/x", 1},
                                          {"ANY", "/y", 2}}));
}

// Two small services that call each other. Any change to these files shifts the totals in
// `kTwoRepoMap`.
class TwoRepos : public ::testing::Test {
 protected:
  void SetUp() override {
    users = dir.path() / "users";
    billing = dir.path() / "billing";
    dir.write("users/server.js",
              "app.get('/api/users/:id', (req, res) => res.json({}));\n"
              "fetch('/invoices/7');\n"
              "axios.get('/api/users/1');\n");
    // Were `node_modules` walked, the calls would total 6 and the `/invoices` edges would read ×2.
    dir.write("users/node_modules/lib/index.js", "fetch('/invoices/1');\n");
    dir.write("users/a/b/c/d/e/f/g/h/i/j/deep.js", "fetch('/invoices/2');\n");  // 11 levels down
    // With the file above it this pins the depth limit from both sides: this call must be counted,
    // as one of the two unmatched ones, and the deeper one must not.
    dir.write("users/a/b/c/d/e/f/g/h/i/ok.js", "axios.post('/nowhere');\n");     // 10 levels down
    // One decorator, two routes. The first call carries host, port and query, which must be
    // dropped before it can match users' `/api/users/:id`.
    dir.write("billing/app.py",
              "@app.route('/invoices/<id>', methods=['GET', 'POST'])\n"
              "def invoice(id):\n"
              "    requests.get('http://users-svc:8080/api/users/42?x=1')\n"
              "    urllib.request.urlopen('https://external.example.com/v1/x')\n");
  }

  testing_support::TempDir dir;
  std::filesystem::path users, billing;
};

// The 5 calls are 3 from users and 2 from billing. The fetch of `/invoices/7` names no method, so
// it agrees with both the GET and the POST route and gives two edges from one call. `/nowhere` and
// the external URL are the 2 unmatched.
const std::string kTwoRepoMap =
    "Service map: 2 repo(s) · 5 outbound call(s) · 3 route(s)\n  repos: users, billing\n\n"
    "Cross-repo service edges (3):\n"
    "  billing → users  [GET /api/users/:id]  ×1\n"
    "  users → billing  [GET /invoices/<id>]  ×1\n"
    "  users → billing  [POST /invoices/<id>]  ×1\n\n"
    "Within-repo (self) calls (1):\n  users  [GET /api/users/:id]  ×1\n\n"
    "2 outbound call(s) matched no known route (external API or unindexed service).\n";

TEST_F(TwoRepos, NamedByReposOrByTheRegistry) {
  analysis_testing::AnalysisGraph graph({}, {});
  // The root is in scope even when `repos` leaves it out. Below, the number 7 in the list is
  // skipped without an error, and billing's trailing slash must not make it a second repository.
  graph.set_root(billing);
  // The root named again is not added twice.
  EXPECT_EQ(*graph.call(handle_code_service_map, {{"repos", {users.string(), 7, billing.string() + "/"}}}), kTwoRepoMap);

  testing_support::ScopedEnv env;
  // HOME must point into the temp folder before the first registration, or the projects would be
  // written to the registry of whoever runs the test.
  env.set("HOME", (dir.path() / "home").string());
  ASSERT_TRUE(workspace::register_project("users", users, "users", 0));
  ASSERT_TRUE(workspace::register_project("billing", billing, "billing", 0));
  // The registry names both (in its own order); the current project is one of them.
  std::string in_registry_order = kTwoRepoMap;
  const std::string listed = "repos: users, billing";
  // Only the listing changes with the registry's order; the edges and totals stay the same.
  in_registry_order.replace(in_registry_order.find(listed), listed.size(), "repos: billing, users");
  EXPECT_EQ(*graph.call(handle_code_service_map, json::object()), in_registry_order);
  // An empty list reads no registry: the current project alone.
  EXPECT_EQ(*graph.call(handle_code_service_map, {{"repos", json::array()}}),
            "Service map: 1 repo(s) · 2 outbound call(s) · 2 route(s)\n  repos: billing\n\n"
            "No client→route links resolved (only one repo in scope — register peers with `cvn init` or pass "
            "`repos`).\n");
}

// The routes of Python and JavaScript are code_route's: Django's path()
// with the prefix of the include() that mounts them; Express's one-argument
// `app.get` reads a setting. Go routes come from the walk's own expressions.
TEST(ServiceMapRoutes, AreTheRoutesCodeRouteLists) {
  testing_support::TempDir dir;
  // The prefix `accounts/` stands in this file and the routes in the next, so `/accounts/login`
  // appears only if the include is followed.
  dir.write("site/site/urls.py",
            "from django.urls import include, path\n"
            "urlpatterns = [\n    path('accounts/', include('accounts.urls')),\n]\n");
  dir.write("site/accounts/urls.py",
            "from django.urls import path\nfrom . import views\n"
            "urlpatterns = [\n    path('login/', views.login_view),\n    path('<int:pk>/', views.detail),\n]\n");
  // One route and one call: `app.get` with a single argument counts as neither.
  dir.write("web/server.js",
            "app.get('/api/items', list);\nconst trust = app.get('trust proxy fn');\n"
            "axios.get('http://site-svc/accounts/login/');\n");
  // Nothing calls `/health`; it shows only in the route total.
  dir.write("web/health.go", "func main() {\n\tmux.HandleFunc(\"/health\", health)\n}\n");
  // The graph holds no nodes, so the routes must come from the files on disk.
  analysis_testing::AnalysisGraph graph({}, {});
  graph.set_root(dir.path() / "site");
  // The 4 routes are two from Django, one from Express and one from Go. A Django path names no
  // method, hence ANY, which the GET call agrees with. `<int:pk>` refuses `login`, so the call
  // gives a single edge.
  EXPECT_EQ(*graph.call(handle_code_service_map, {{"repos", {(dir.path() / "web").string()}}}),
            "Service map: 2 repo(s) · 1 outbound call(s) · 4 route(s)\n  repos: web, site\n\n"
            "Cross-repo service edges (1):\n  web → site  [ANY /accounts/login]  ×1\n\n"
            "0 outbound call(s) matched no known route (external API or unindexed service).\n");
}

}  // namespace
