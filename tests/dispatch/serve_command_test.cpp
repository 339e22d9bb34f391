// `cvn serve` and `cvn dashboard` as the user runs them: the four routes
// through curl, the Host check, the refused methods and preflight, another
// project's graph read without touching it, and the viewer page in
// Debian's headless Chromium.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "dispatch/indexed_project_fixture.h"
#include "support/graph_service_fake.h"
#include "support/npm_clients.h"
#include "support/slow_http_clients.h"
#include "workspace/project_config_record.h"
#include "workspace/project_registry_record.h"

namespace {

namespace fs = std::filesystem;
using report_testing::slurp;

// The server as a child in its own process group, ended with it.
class ServeChild {
 public:
  ServeChild(std::vector<std::string> args, const fs::path& cwd, const std::map<std::string, std::string>& env,
             const fs::path& log) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      ::unsetenv("CV_SERVE_HOST");
      if (::chdir(cwd.c_str()) != 0) ::_exit(127);
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      std::vector<char*> argv;
      const std::string binary = testing_support::cvn_binary();
      argv.push_back(const_cast<char*>(binary.c_str()));
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(binary.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~ServeChild() {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

struct Answer {
  long status = 0;
  std::string headers, body;
};

// curl with an explicit argument list; the headers and the body apart.
Answer curl(const std::string& url, std::vector<std::string> extra = {}) {
  std::vector<std::string> argv = {"curl", "-s", "-D", "-", "--max-time", "20"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(url);
  auto output = base::run_process({.argv = argv});
  Answer answer;
  if (!output) return answer;
  const std::string& text = output->stdout_text;
  const size_t split = text.find("\r\n\r\n");
  answer.headers = text.substr(0, split);
  answer.body = split == std::string::npos ? "" : text.substr(split + 4);
  if (answer.headers.size() > 9) answer.status = std::stol(answer.headers.substr(9, 3));
  return answer;
}

class Serve : public report_testing::IndexedProject {
 protected:
  void write_more() const override {
    std::string many;
    for (int i = 0; i < 120; ++i) many += "def f" + std::to_string(i) + "():\n    return " + std::to_string(i) + "\n\n";
    many += "def bcdefghij_abcdefghij_abcdefghij():\n    return 0\n";  // 31 characters
    write("api/many.py", many);
  }
  fs::path other() const { return dir_.path() / "other"; }
  fs::path registry_file() const { return dir_.path() / "home" / ".config" / "cvn" / "projects.json"; }
  void register_projects(const std::vector<workspace::ProjectEntry>& entries) const {
    workspace::ProjectRegistry registry;
    registry.projects = entries;
    ASSERT_TRUE(registry.save(registry_file()));
  }
  // Starts `cvn serve` and waits until it answers.
  std::unique_ptr<ServeChild> serve(std::uint16_t port) const {
    auto child = std::make_unique<ServeChild>(std::vector<std::string>{"serve", "--path", ".", "--port",
                                                                       std::to_string(port)},
                                              project(), env(), dir_.path() / "serve.log");
    for (int i = 0; i < 300; ++i) {
      if (curl(url(port, "/api/stats")).status == 200) return child;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the server did not answer: " << slurp(dir_.path() / "serve.log");
    return child;
  }
  // What a check script of tests/dispatch/scripts saw of the page in
  // headless Chromium (its JSON on standard output); a failed run or a
  // script's own error fails the test.
  std::optional<nlohmann::json> page_seen(const std::string& script_name,
                                          const std::vector<std::string>& arguments) const {
    const fs::path script = fs::path(CVN_SOURCE_DIR) / "tests/dispatch/scripts" / script_name;
    auto run = testing_support::run_node(script, arguments,
                                         {{"HOME", (dir_.path() / "home").string()},
                                          {"NODE_PATH", (testing_support::npm_folder() / "node_modules").string()}});
    if (!run) {
      ADD_FAILURE() << "node did not run " << script_name;
      return std::nullopt;
    }
    if (run->exit_code != 0) {
      ADD_FAILURE() << script_name << " ended with " << run->exit_code << ": " << run->stderr_text;
      return std::nullopt;
    }
    auto seen = nlohmann::json::parse(run->stdout_text, nullptr, false);
    if (seen.is_discarded() || seen.contains("error")) {
      ADD_FAILURE() << script_name << " saw: " << run->stdout_text;
      return std::nullopt;
    }
    return seen;
  }
  static std::string url(std::uint16_t port, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
};

TEST_F(Serve, RoutesMethodsHostsAndPreflight) {
  fs::create_directories(other());
  register_projects({{.name = "other", .path = other(), .graph_name = "other_code", .redis_port = 6381}});
  const std::uint16_t port = graph_service_testing::free_port();
  auto server = serve(port);

  auto page = curl(url(port, "/"));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.headers.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  EXPECT_NE(page.body.find("<title>Code Graph Visualizer</title>"), std::string::npos);
  EXPECT_EQ(curl(url(port, "/"), {"-I"}).status, 200);

  auto stats = curl(url(port, "/api/stats"));
  ASSERT_EQ(stats.status, 200);
  EXPECT_TRUE(stats.body.starts_with("{\"edges\":")) << stats.body;
  auto graph = nlohmann::ordered_json::parse(curl(url(port, "/api/graph")).body);
  EXPECT_EQ(graph["stats"]["total_nodes"], nlohmann::ordered_json::parse(stats.body)["nodes"]);
  EXPECT_EQ(graph["stats"]["total_nodes"], graph["nodes"].size());
  EXPECT_EQ(graph["nodes"][0].begin().key(), "id");

  EXPECT_EQ(curl(url(port, "/api/projects")).body,
            "{\"projects\":[{\"graph_name\":\"other_code\",\"name\":\"other\",\"path\":\"" + other().string() +
                "\",\"redis_port\":6381}]}");
  auto missing = curl(url(port, "/api/graph?graph=nope"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "Graph 'nope' not found");
  // A registered folder without configuration is read, never written.
  auto unconfigured = curl(url(port, "/api/graph?graph=other_code"));
  EXPECT_EQ(unconfigured.status, 500);
  EXPECT_TRUE(unconfigured.body.starts_with("Could not read project config: ")) << unconfigured.body;
  EXPECT_TRUE(fs::is_empty(other()));

  auto post = curl(url(port, "/api/graph"), {"-X", "POST", "-d", "x=1"});
  EXPECT_EQ(post.status, 405);
  EXPECT_NE(post.headers.find("Allow: GET, HEAD"), std::string::npos) << post.headers;
  auto other_path = curl(url(port, "/api/other"));
  EXPECT_EQ(other_path.status, 404);
  EXPECT_EQ(other_path.body, "");

  auto foreign = curl(url(port, "/api/graph"), {"-H", "Host: attacker.example"});
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(foreign.body.find("nodes"), std::string::npos);
  EXPECT_EQ(curl(url(port, "/api/stats"), {"-H", "Host: localhost:" + std::to_string(port)}).status, 200);
  EXPECT_EQ(curl(url(port, "/api/stats"), {"-H", "Host: [::1]:1"}).status, 200);

  auto preflight = curl(url(port, "/api/graph"), {"-X", "OPTIONS", "-H", "Origin: https://attacker.example", "-H",
                                                  "Access-Control-Request-Method: GET"});
  EXPECT_NE(preflight.status, 200);
  EXPECT_EQ(preflight.headers.find("Access-Control-Allow"), std::string::npos);
  auto cross = curl(url(port, "/api/graph"), {"-H", "Origin: https://attacker.example"});
  EXPECT_EQ(cross.headers.find("Access-Control-Allow"), std::string::npos);
}

// The graph document as the page fetches it: gzip when asked for, the same
// bytes either way, 304 for the entity tag the client holds, and again 200
// with a new tag once the graph has changed. The server keeps answering
// while slow clients hold connections open.
TEST_F(Serve, GraphDocumentIsSharedCompressedAndRevalidated) {
  const std::uint16_t port = graph_service_testing::free_port();
  auto server = serve(port);
  auto plain = curl(url(port, "/api/graph"));
  ASSERT_EQ(plain.status, 200);
  EXPECT_EQ(plain.headers.find("Content-Encoding"), std::string::npos);
  const size_t tag_at = plain.headers.find("ETag: ");
  ASSERT_NE(tag_at, std::string::npos) << plain.headers;
  const std::string tag = plain.headers.substr(tag_at + 6, plain.headers.find("\r\n", tag_at) - tag_at - 6);

  auto packed = curl(url(port, "/api/graph"), {"--compressed"});
  EXPECT_NE(packed.headers.find("Content-Encoding: gzip"), std::string::npos) << packed.headers;
  EXPECT_EQ(packed.body, plain.body);
  EXPECT_EQ(curl(url(port, "/api/graph"), {"-H", "If-None-Match: " + tag}).status, 304);

  {
    testing_support::SlowHttpClients slow(port, 40, std::chrono::milliseconds(2000));
    ASSERT_EQ(slow.connected(), 40);
    EXPECT_EQ(curl(url(port, "/api/stats"), {"--max-time", "3"}).status, 200);
  }

  write("api/later.py", "def later():\n    return 2\n");
  index(project());
  auto changed = curl(url(port, "/api/graph"), {"-H", "If-None-Match: " + tag});
  EXPECT_EQ(changed.status, 200);
  EXPECT_NE(changed.body.find("\"label\":\"later\""), std::string::npos);
  EXPECT_EQ(changed.headers.find(tag), std::string::npos);
}

// The part of the graph the page draws: no more nodes than asked for, the
// most connected of those the kind and the name keep, only edges among
// them, and the counts of the whole graph beside them. A limit that is not
// a number from 1 to 10000 is refused before any graph is read.
TEST_F(Serve, GraphPartIsBoundedByTheLimitAndTheFilters) {
  const std::uint16_t port = graph_service_testing::free_port();
  auto server = serve(port);
  auto whole = nlohmann::json::parse(curl(url(port, "/api/graph")).body);
  EXPECT_FALSE(whole.contains("truncated")) << "a graph within the default limit goes whole";
  EXPECT_FALSE(whole.contains("no_graph")) << "an indexed project has its graph";
  std::map<std::string, int> degree;
  for (const auto& edge : whole["edges"]) {
    ++degree[edge["from"].get<std::string>()];
    ++degree[edge["to"].get<std::string>()];
  }

  auto part = nlohmann::json::parse(curl(url(port, "/api/graph?limit=5")).body);
  ASSERT_EQ(part["nodes"].size(), 5u);
  EXPECT_EQ(part["stats"], whole["stats"]);
  EXPECT_EQ(part["matched"], whole["nodes"].size());
  std::set<std::string> sent;
  int least_sent = INT_MAX;
  for (const auto& node : part["nodes"]) {
    sent.insert(node["id"].get<std::string>());
    least_sent = std::min(least_sent, degree[node["id"].get<std::string>()]);
  }
  for (const auto& node : whole["nodes"])
    if (!sent.contains(node["id"].get<std::string>())) EXPECT_LE(degree[node["id"].get<std::string>()], least_sent);
  for (const auto& edge : part["edges"])
    EXPECT_TRUE(sent.contains(edge["from"].get<std::string>()) && sent.contains(edge["to"].get<std::string>()));

  size_t functions = 0;
  for (const auto& node : whole["nodes"]) functions += node["type"] == "FUNCTION";
  auto kind = nlohmann::json::parse(curl(url(port, "/api/graph?limit=10000&type=FUNCTION")).body);
  EXPECT_EQ(kind["matched"], functions);
  EXPECT_EQ(kind["nodes"].size(), functions);
  for (const auto& node : kind["nodes"]) EXPECT_EQ(node["type"], "FUNCTION");
  auto named = nlohmann::json::parse(curl(url(port, "/api/graph?limit=3&q=BCDEFGHIJ_abc")).body);
  ASSERT_EQ(named["nodes"].size(), 1u) << named;
  EXPECT_EQ(named["nodes"][0]["label"], "bcdefghij_abcdefghij_abcdefghij");

  // A kind in another case is the stored kind; a kind given without a
  // limit still filters; a kind the graph has never heard of is refused
  // with the known ones named, never taken for an empty answer.
  for (const std::string asked : {"function", "Function", "FUNCTION"}) {
    auto cased = nlohmann::json::parse(curl(url(port, "/api/graph?limit=10000&type=" + asked)).body);
    EXPECT_EQ(cased["matched"], functions) << asked;
  }
  size_t blocks = 0;
  for (const auto& node : whole["nodes"]) blocks += node["type"] == "block";
  ASSERT_GT(blocks, 0u) << "the analysis passes' kinds are stored in lower case";
  for (const std::string asked : {"block", "BLOCK"})
    EXPECT_EQ(nlohmann::json::parse(curl(url(port, "/api/graph?limit=10000&type=" + asked)).body)["matched"], blocks)
        << asked;
  auto unbounded = nlohmann::json::parse(curl(url(port, "/api/graph?type=function")).body);
  EXPECT_EQ(unbounded["nodes"].size(), functions);
  for (const auto& node : unbounded["nodes"]) EXPECT_EQ(node["type"], "FUNCTION");
  auto interfaces = curl(url(port, "/api/graph?limit=10&type=interface"));
  EXPECT_EQ(interfaces.status, 200) << "a code kind the project happens not to hold is known";
  EXPECT_EQ(nlohmann::json::parse(interfaces.body)["matched"], 0);
  for (const std::string path : {"/api/graph?limit=10&type=FUNCTON", "/api/graph?type=nosuch"}) {
    auto unknown = curl(url(port, path));
    EXPECT_EQ(unknown.status, 400) << path;
    EXPECT_NE(unknown.body.find("unknown node type"), std::string::npos) << unknown.body;
    EXPECT_NE(unknown.body.find("FILE, CLASS, FUNCTION, METHOD"), std::string::npos) << unknown.body;
  }

  for (const std::string limit : {"0", "-1", "abc", "", "1e3", "10001", "99999999999999999999", "%00"}) {
    auto refused = curl(url(port, "/api/graph?limit=" + limit + "&graph=nope"));
    EXPECT_EQ(refused.status, 400) << limit;
    EXPECT_TRUE(refused.body.starts_with("limit must be a whole number from 1 to 10000")) << refused.body;
  }
  EXPECT_EQ(curl(url(port, "/api/stats")).status, 200) << "the server still answers";
}

// A graph larger than an answer without a limit holds: its most connected
// part, saying it was cut and how to ask for more; an explicit limit is
// still followed, above the default too, and the filters still apply.
class ServeLargeGraph : public Serve {
 protected:
  void write_more() const override {
    std::string many;
    for (int i = 0; i < 5200; ++i) many += "def g" + std::to_string(i) + "():\n    return " + std::to_string(i) + "\n";
    many += "def hub():\n    return g1() + g2() + g3()\n";
    write("big/many.py", many);
  }
};

TEST_F(ServeLargeGraph, AnAnswerWithoutALimitIsCutAndSaysHowToAskForMore) {
  const std::uint16_t port = graph_service_testing::free_port();
  auto server = serve(port);
  auto cut = curl(url(port, "/api/graph"));
  ASSERT_EQ(cut.status, 200) << cut.body.substr(0, 300);
  auto document = nlohmann::json::parse(cut.body);
  const auto total = document["stats"]["total_nodes"].get<std::size_t>();
  ASSERT_GT(total, 5200u);
  EXPECT_EQ(document["nodes"].size(), 5000u);
  EXPECT_EQ(document["matched"], total);
  EXPECT_EQ(document["truncated"], true);
  EXPECT_EQ(document["limit"], 5000);
  EXPECT_NE(document["more"].get<std::string>().find("/api/graph?limit=N (1 to 10000)"), std::string::npos)
      << document["more"];
  std::set<std::string> sent;
  for (const auto& node : document["nodes"]) sent.insert(node["label"].get<std::string>());
  for (const char* connected : {"hub", "g1", "g2", "g3"}) EXPECT_TRUE(sent.contains(connected)) << connected;

  struct Asked {
    std::string query;
    std::size_t nodes;
  };
  for (const Asked& asked : {Asked{"limit=10000", 10000}, Asked{"limit=7", 7}, Asked{"limit=5000", 5000}}) {
    auto part = nlohmann::json::parse(curl(url(port, "/api/graph?" + asked.query)).body);
    EXPECT_EQ(part["nodes"].size(), asked.nodes) << asked.query;
    EXPECT_FALSE(part.contains("truncated")) << asked.query;
  }
  auto functions = nlohmann::json::parse(curl(url(port, "/api/graph?type=FUNCTION&q=g52")).body);
  EXPECT_EQ(functions["nodes"].size(), 1u + 10u) << functions["nodes"];  // g52 and g520..g529
  EXPECT_FALSE(functions.contains("truncated"));
}

// The page opens on the project the server was started for: /api/projects
// names its place in the registry, whatever order the projects were
// registered in, and names none when it is not registered.
TEST_F(Serve, ProjectListNamesTheServedProject) {
  fs::create_directories(other());
  register_projects({{.name = "other", .path = other(), .graph_name = "shop_code", .redis_port = 6381},
                     {.name = "shop", .path = project() / "", .graph_name = "shop_code", .redis_port = 6381}});
  const std::uint16_t port = graph_service_testing::free_port();
  auto server = serve(port);
  const std::string headers = curl(url(port, "/api/projects")).headers + "\r\n";
  EXPECT_NE(headers.find("X-Served-Project: 1\r\n"), std::string::npos) << headers;
  register_projects({{.name = "other", .path = other(), .graph_name = "other_code", .redis_port = 6381}});
  EXPECT_EQ(curl(url(port, "/api/projects")).headers.find("X-Served-Project"), std::string::npos);
}

TEST_F(Serve, DashboardNamesItsProjectOrFailsClearly) {
  auto none = cvn({"dashboard"});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_NE(none.stderr_text.find("Project '1' not found. Run 'cvn list' to see known projects."), std::string::npos)
      << none.stderr_text;
}

TEST_F(Serve, StartFailuresAreClearErrors) {
  // An empty host leaves nothing to bind.
  auto empty_host = cvn({"serve", "--path", ".", "--port", "1"}, {{"CV_SERVE_HOST", ""}});
  EXPECT_EQ(empty_host.exit_code, 1);
  EXPECT_NE(empty_host.stderr_text.find("could not resolve to any address"), std::string::npos)
      << empty_host.stderr_text;
  EXPECT_EQ(empty_host.stderr_text.find("not a loopback address"), std::string::npos) << empty_host.stderr_text;

  // A graph service that is not there.
  auto config = workspace::ProjectConfig::load_or_create(project());
  ASSERT_TRUE(config);
  config->backend = "falkor";
  config->redis_host = "127.0.0.1";
  config->redis_port = graph_service_testing::free_port();
  ASSERT_TRUE(config->save(project()));
  auto no_graph = cvn({"serve", "--path", ".", "--port", "1"});
  EXPECT_EQ(no_graph.exit_code, 1);
  EXPECT_NE(no_graph.stderr_text.find("Could not open project graph: "), std::string::npos) << no_graph.stderr_text;
  EXPECT_NE(no_graph.stderr_text.find("\n\nIf `cvn watch` is running on this project, stop it first \u2014 the "
                                      "local graph file is held by the watcher process."),
            std::string::npos)
      << no_graph.stderr_text;
}

// The HTTP library binds with SO_REUSEPORT unless told not to: a second
// server then bound the same port too, and the kernel shared the page's
// requests between the two projects' graphs.
TEST_F(Serve, APortAnotherServerHoldsIsAnError) {
  const std::uint16_t port = graph_service_testing::free_port();
  auto first = serve(port);
  auto second = cvn({"serve", "--path", ".", "--port", std::to_string(port)});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_NE(second.stderr_text.find("could not bind 127.0.0.1:" + std::to_string(port) +
                                    ": the port is in use by another program (choose another with --port)"),
            std::string::npos)
      << second.stderr_text;
  // Nothing told the user to open the address the other server holds.
  EXPECT_EQ(second.stderr_text.find("Open http://localhost:"), std::string::npos) << second.stderr_text;
  EXPECT_EQ(curl(url(port, "/api/stats")).status, 200) << "the first server still answers";
}

TEST_F(Serve, DashboardPrintsItsThreeLinesBeforeServing) {
  register_projects({{.name = "first", .path = dir_.path() / "first", .graph_name = "first_code", .redis_port = 6381},
                     {.name = "shop", .path = project(), .graph_name = "shop_code", .redis_port = 6381}});
  const std::uint16_t port = graph_service_testing::free_port();
  // By name: a list number would also match any temporary path holding
  // that digit, which the registry's path rule tries first.
  ServeChild child({"dashboard", "shop", "--port", std::to_string(port)}, project(), env(), dir_.path() / "dash.log");
  std::string log;
  for (int i = 0; i < 300; ++i) {
    if (curl(url(port, "/api/stats")).status == 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  log = slurp(dir_.path() / "dash.log");
  EXPECT_NE(log.find("Opening dashboard for 'shop'\n  Path: " + project().string() + "\n  URL:  http://localhost:" +
                     std::to_string(port) + "\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(curl(url(port, "/api/stats")).status, 200);
}

// --port 0 lets the system choose a free port: the address shown is the
// one that answers, never "localhost:0".
TEST_F(Serve, PortZeroShowsThePortTheSystemChose) {
  register_projects({{.name = "shop", .path = project(), .graph_name = "shop_code", .redis_port = 6381}});
  struct Case {
    std::vector<std::string> args;
    std::regex shown;
  };
  const std::regex logged("Open http://localhost:(\\d+) in your browser");
  const std::regex printed("Opening dashboard for 'shop'\n  Path: [^\n]*\n  URL:  http://localhost:(\\d+)\n");
  for (const Case& c : {Case{{"serve", "--path", ".", "--port", "0"}, logged},
                        Case{{"dashboard", "shop", "--port", "0"}, printed}}) {
    const fs::path log = dir_.path() / "zero.log";
    ServeChild child(c.args, project(), env(), log);
    std::smatch found;
    std::string text;
    for (int i = 0; i < 300; ++i) {
      text = slurp(log);
      if (std::regex_search(text, found, c.shown)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(found.empty()) << c.args[0] << ": " << text;
    const int port = std::stoi(found[1].str());
    EXPECT_GT(port, 0) << text;
    EXPECT_EQ(curl(url(static_cast<std::uint16_t>(port), "/api/stats")).status, 200) << c.args[0] << ": " << text;
    EXPECT_EQ(text.find("localhost:0"), std::string::npos) << text;
  }
}

// A project nobody has indexed yet: the answers and the page say there is
// no graph and how to make one, in place of an empty drawing.
TEST_F(Serve, AProjectNeverIndexedSaysHowToIndexIt) {
  write("../fresh/app.py", "def main():\n    return 0\n");
  const std::uint16_t port = graph_service_testing::free_port();
  ServeChild child({"serve", "--path", ".", "--port", std::to_string(port)}, other().parent_path() / "fresh", env(),
                   dir_.path() / "fresh.log");
  Answer stats;
  for (int i = 0; i < 300 && stats.status != 200; ++i) {
    stats = curl(url(port, "/api/stats"));
    if (stats.status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(stats.status, 200) << slurp(dir_.path() / "fresh.log");
  for (const std::string path : {"/api/stats", "/api/graph", "/api/graph?limit=10"}) {
    auto answer = curl(url(port, path));
    ASSERT_EQ(answer.status, 200) << path;
    auto body = nlohmann::json::parse(answer.body);
    ASSERT_TRUE(body.contains("no_graph")) << path << ": " << answer.body;
    const std::string text = body["no_graph"];
    EXPECT_NE(text.find("no graph yet"), std::string::npos) << text;
    EXPECT_NE(text.find("cvn watch"), std::string::npos) << text;
  }

  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "Debian's chromium is not installed (scripts/setup)";
  if (auto missing = testing_support::missing_npm_packages({"puppeteer-core"})) GTEST_SKIP() << *missing;
  auto page = page_seen("viewer_empty_graph_check.js", {"http://localhost:" + std::to_string(port)});
  ASSERT_TRUE(page);
  nlohmann::json seen = std::move(*page);
  EXPECT_TRUE(seen["noteVisible"]);
  EXPECT_NE(seen["note"].get<std::string>().find("no graph yet"), std::string::npos) << seen["note"];
  EXPECT_EQ(seen["nodeCount"], "0");
}

// Offline: the browser reaches nothing but the server, which serves the
// drawing library itself. The second project is larger than the page
// draws at once.
TEST_F(Serve, ViewerPageInHeadlessChromium) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "Debian's chromium is not installed (scripts/setup)";
  if (auto missing = testing_support::missing_npm_packages({"puppeteer-core"})) GTEST_SKIP() << *missing;
  // A second indexed project to switch to, and a project name in markup.
  std::string many = "def one():\n    return 1\n";
  for (int i = 0; i < 2100; ++i) many += "def g" + std::to_string(i) + "():\n    return one()\n";
  write("../other/lib.py", many);
  index(other());
  register_projects({{.name = "<img src=x onerror=window.pwned=1>", .path = other(), .graph_name = "other_code",
                      .redis_port = 6381},
                     {.name = "shop", .path = project(), .graph_name = "shop_code", .redis_port = 6381}});
  workspace::ProjectConfig config = workspace::ProjectConfig::defaults();
  config.name = "other";
  config.graph_name = "other_code";
  ASSERT_TRUE(config.save(other()));
  const std::uint16_t port = graph_service_testing::free_port();
  auto server = serve(port);

  const fs::path shot = dir_.path() / "viewer.png";
  auto page = page_seen("viewer_page_check.js", {"http://localhost:" + std::to_string(port), shot.string()});
  ASSERT_TRUE(page);
  nlohmann::json seen = std::move(*page);
  EXPECT_TRUE(seen["libraryLoaded"]);
  EXPECT_EQ(seen["counters"], seen["expected"]);
  EXPECT_EQ(seen["title"], "shop - Code Graph");
  EXPECT_EQ(seen["options"], (nlohmann::json{"<img src=x onerror=window.pwned=1>", "shop"}));
  EXPECT_FALSE(seen["pwned"]);
  EXPECT_EQ(seen["listRows"], 100);
  EXPECT_EQ(seen["fileRows"], seen["expectedFileRows"]);
  EXPECT_EQ(seen["searchRows"], (nlohmann::json{"tool_search"}));
  EXPECT_EQ(seen["longLabel"], (nlohmann::json{"...hij_abcdefghij_abcdefghij"}));
  EXPECT_TRUE(seen["detailsVisible"]);
  EXPECT_EQ(seen["detailLines"], "361 - 362");  // the lines of the file, counted from one
  EXPECT_EQ(seen["physics"], "Physics: OFF");
  EXPECT_GE(seen["autoRefreshRequests"], 2);
  EXPECT_EQ(seen["slowMaxInFlight"], 1);
  EXPECT_EQ(seen["switchedTitle"], "<img src=x onerror=window.pwned=1> - Code Graph");
  EXPECT_EQ(seen["switchedNodes"], seen["expectedSwitchedNodes"]);
  const int other_nodes = std::stoi(seen["switchedNodes"].get<std::string>());
  EXPECT_EQ(seen["drawnNote"], "Drawing the 2000 most connected of " + std::to_string(other_nodes) + " nodes; " +
                                   std::to_string(other_nodes - 2000) +
                                   " left out. Filter by type or search to draw others.");
  ASSERT_TRUE(seen["leftOutLabel"].is_string());
  const auto& found = seen["leftOutFound"];
  EXPECT_NE(std::find(found.begin(), found.end(), seen["leftOutLabel"]), found.end()) << found;
  EXPECT_EQ(seen["unboundedGraphRequests"], nlohmann::json::array());
  EXPECT_EQ(seen["foreign"], nlohmann::json::array());
  EXPECT_EQ(seen["consoleErrors"], nlohmann::json::array());
  EXPECT_EQ(seen["failedProjects"], (nlohmann::json{"Current Project"}));
  EXPECT_EQ(seen["failedGraphRequests"], 0);
  // No project registered: the served project's graph, not an empty page.
  EXPECT_EQ(seen["unregisteredOptions"], (nlohmann::json{"Current Project"}));
  EXPECT_EQ(seen["unregisteredNodes"], seen["expectedUnregisteredNodes"]);
  EXPECT_NE(seen["unregisteredNodes"], "0");
  EXPECT_GT(fs::file_size(shot), 10000u);
}

}  // namespace
