// The route and client-call tables on the declarations and calls they exist
// to find, and on near misses.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parse/route_patterns.h"

namespace {

using parser::client_patterns;
using parser::route_patterns;

struct Case {
  std::string text;
  std::size_t entry;  // 1-based table position
  std::string method;
  std::string target;
  std::optional<std::string> receiver = std::nullopt;
};

// Which entry of the table matches first, or 0 for none.
std::size_t first_matching_entry(const std::vector<parser::HttpPattern>& table, const std::string& text) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (parser::match_http_pattern(table[i], text)) return i + 1;
  return 0;
}

void expect_cases(const std::vector<parser::HttpPattern>& table, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_LE(c.entry, table.size());
    auto match = parser::match_http_pattern(table[c.entry - 1], c.text);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->method, c.method);
    EXPECT_EQ(match->target, c.target);
    EXPECT_EQ(match->receiver, c.receiver);
  }
}

TEST(RoutePatterns, TablesCompileCompletelyAndInOrder) {
  EXPECT_EQ(route_patterns().size(), 14u);
  EXPECT_EQ(client_patterns().size(), 12u);
  // The same values on every access.
  EXPECT_EQ(&route_patterns(), &route_patterns());
  EXPECT_EQ(route_patterns()[0].pattern.pattern(), R"(@\w+\.(get|post|put|delete|patch)\s*\(\s*["'`]([^"'`]+))");
}

TEST(RoutePatterns, RouteDeclarationsOfEachFramework) {
  expect_cases(route_patterns(), {
      {"@app.get('/items/{id}')", 1, "get", "/items/{id}"},
      {"router.post('/login', h)", 2, "post", "/login"},
      {"@Get(':id')", 3, "Get", ":id"},
      {"@GetMapping(value = '/a')", 4, "Get", "/a"},
      {"@PostMapping(\"/orders\")", 4, "Post", "/orders"},
      {"@RequestMapping('/base')", 5, "ANY", "/base"},
      {"e.GET(\"/health\", h)", 6, "GET", "/health"},
      {"r.Get(\"/users\", list)", 7, "Get", "/users"},
      {"http.HandleFunc(\"/users\", s.list)", 8, "ANY", "/users"},
      {"  get '/posts'", 9, "get", "/posts"},
      {"match '/x'", 10, "ANY", "/x"},
      {"[HttpGet(\"{id}\")]", 11, "Get", "{id}"},
      {"[Route(\"api/[controller]\")]", 12, "ANY", "api/[controller]"},
      {"app.MapPost(\"/todos\", create)", 13, "Post", "/todos"},
      {"Route::any('/webhook', fn)", 14, "any", "/webhook"},
  });
}

TEST(RoutePatterns, ClientCallsOfEachLibrary) {
  expect_cases(client_patterns(), {
      {"axios.get('/api/users')", 1, "get", "/api/users", "axios"},
      {"requests.POST(\"https://x/y\")", 1, "POST", "https://x/y", "requests"},
      {"FETCH('/a')", 2, "ANY", "/a"},
      {"await got(`https://api/x`)", 3, "ANY", "https://api/x"},
      {"urllib.request.urlopen('http://h/p')", 4, "ANY", "http://h/p"},
      {"http.NewRequest('POST', '/api/x', body)", 5, "POST", "/api/x"},
      {"{ URL: '/items' }", 6, "ANY", "/items"},
      {"rest.getForObject(\"/u/1\", User.class)", 7, "get", "/u/1"},
      {"client.post().uri(\"/orders\")", 8, "post", "/orders"},
      {"URI.create(\"http://svc/a\")", 9, "ANY", "http://svc/a"},
      {"await client.GetAsync(\"/api/v1\")", 10, "Get", "/api/v1"},
      {"$this->http->get('/users')", 11, "get", "/users"},
      {"Http::patch('/p/1')", 12, "patch", "/p/1"},
  });
}

TEST(RoutePatterns, NearMissesAndCaptureLimits) {
  // The first argument of NewRequestWithContext is not quoted.
  EXPECT_FALSE(parser::match_http_pattern(client_patterns()[4], "NewRequestWithContext(ctx, 'GET', '/y')"));
  // Route entry 9 is anchored at the start of the text given.
  EXPECT_FALSE(parser::match_http_pattern(route_patterns()[8], "x = get '/posts'"));
  // Route entry 2 needs app or router as the whole receiver name.
  EXPECT_FALSE(parser::match_http_pattern(route_patterns()[1], "myapp.get('/a')"));
  // got is case-sensitive, fetch is not.
  EXPECT_FALSE(parser::match_http_pattern(client_patterns()[2], "GOT('/a')"));
  // A quote ends the capture.
  auto match = parser::match_http_pattern(route_patterns()[1], R"(app.get('/a"b'))");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->target, "/a");
  // An empty path is no path.
  EXPECT_EQ(first_matching_entry(route_patterns(), "app.get('')"), 0u);
  EXPECT_EQ(first_matching_entry(route_patterns(), "print('hello')"), 0u);
}

TEST(RoutePatterns, WordClassesAreUnicodeAware) {
  // \w takes non-ASCII letters, so a receiver name with an accent is whole
  // (an ASCII-only \w would see a word boundary after the accent).
  auto match = parser::match_http_pattern(client_patterns()[0], "données.get('/a')");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->receiver, "données");
}

TEST(RoutePatterns, BadRowIsLeftOutAndTheRestKeepOrder) {
  std::vector<parser::HttpPatternSpec> specs = {
      {R"(first\(\s*)", {}, 1, {}, {}},
      {R"(broken(\s*)", {}, 1, {}, {}},
      {R"(third\(\s*)", {}, 1, {}, {}},
  };
  auto compiled = parser::compile_http_patterns(specs);
  ASSERT_EQ(compiled.size(), 2u);
  EXPECT_TRUE(parser::match_http_pattern(compiled[0], "first('/a')"));
  EXPECT_TRUE(parser::match_http_pattern(compiled[1], "third('/a')"));
}

}  // namespace
