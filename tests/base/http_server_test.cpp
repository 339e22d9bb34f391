// The HTTP server module as the serving commands use it: loaded from the
// bytes this program carries, serving real requests on a loopback port;
// and the loader's refusals of files that are not a matching module.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/http_module.h"
#include "base/http_server.h"
#include "base/process.h"
#include "support/eventually.h"
#include "support/slow_http_clients.h"
#include "support/temp_dir.h"

namespace {

namespace http = base::http;

// One request on a fresh connection, the whole answer as sent.
std::string exchange(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connect comes back as text, so the caller's comparison fails and shows it.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "(no connection)";
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  // Reads until the server closes the connection, so requests need "Connection: close"; on a
  // connection kept open this loop would go on waiting.
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return answer;
}

// Without a line end, find gives npos and the whole answer is returned, so "(no connection)" shows
// up in full in a failed check.
std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }
// The body is what follows the first blank line, the 4 skipping "\r\n\r\n" itself. It is taken as
// sent, with no chunked decoding, and is empty when the head never ended.
std::string body_of(const std::string& answer) {
  auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? "" : answer.substr(end + 4);
}

// Owns a configured server and the thread that runs its accept loop, for the length of one test.
// Routes and handlers must be set before the server is moved in, since serving starts in the
// constructor.
class Serving {
 public:
  explicit Serving(http::Server server) : server_(std::move(server)) {
    // Bound before the thread starts, so port() is settled once the constructor returns and no
    // lock is needed to read it.
    port_ = server_.bind_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen(); });
    // Stopping before the accept loop runs would leave it running for ever.
    EXPECT_TRUE(testing_support::eventually([this] { return server_.is_running(); }, std::chrono::seconds(10)));
  }
  ~Serving() {
    // The stop must come before the join: listen() holds the thread until then, and destroying a
    // thread that was not joined would end the process.
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  http::Server server_;
  int port_ = -1;
  // The thread's lambda holds `this`, so the object must stay where it was built; the declared
  // destructor and the thread member already rule out moves and copies.
  std::thread thread_;
};

// Sets up one route or handler per behaviour, then checks each through a raw socket, so that
// status line, headers and body are compared as they go over the wire.
TEST(HttpServerModule, TheEmbeddedModuleServesRoutesFiltersAndBodyLimits) {
  auto server = http::Server::create();
  ASSERT_TRUE(server) << server.error().message();
  // The lookup uses "x-probe" while the request sends "X-Probe", so this also covers header names
  // matching whatever their case.
  server->get("/echo/([a-z]+)", [](const http::Request& request, http::Response& response) {
    response.set_header("X-Seen", std::string(request.header("x-probe").value_or("none")));
    // Takes the last value of a repeated parameter: for "q=1&q=2" the count is 2, index 1 gives
    // "2", and the body becomes "abc|2".
    response.set_content(request.matches.at(1) + "|" + request.param("q", request.param_count("q") - 1), "text/plain");
  });
  server->route({"POST", "/bounded",
                 [](const http::Request& request, http::Response& response) {
                   // The handler runs even when the body was over the limit, and has to choose the
                   // 413 itself.
                   const char* state = request.body_state == http::BodyState::complete    ? "complete"
                                       : request.body_state == http::BodyState::too_large ? "too large"
                                                                                          : "incomplete";
                   response.status = request.body_state == http::BodyState::complete ? 200 : 413;
                   response.set_content(std::string(state) + ":" + request.body, "text/plain");
                 },
                 http::BodyReading::bounded, 8});
  server->get("/throws", [](const http::Request&, http::Response&) { throw std::runtime_error("boom"); });
  server->put("/refused", [](const http::Request&, http::Response& response) {
    response.status = 405;
    response.set_header("Allow", "GET");
  });
  // Runs ahead of the routes: a request with Host "denied" gets 403 although /echo/abc would
  // match, and `unhandled` passes the others on to their route.
  server->set_pre_routing_handler([](const http::Request& request, http::Response& response) {
    if (request.header("Host").value_or("") != "denied") return http::Outcome::unhandled;
    response.status = 403;
    response.set_content("no", "text/plain");
    return http::Outcome::handled;
  });
  server->set_error_handler([](const http::Request&, http::Response& response) {
    // Leaves other failures as they are, which is why the 405 and the 500 in the table are
    // expected with an empty body.
    if (response.status != 404) return http::Outcome::unhandled;
    response.set_content("nothing here", "text/plain");
    return http::Outcome::handled;
  });
  // Asked before the move below, after which `server` no longer holds the server to ask.
  ASSERT_TRUE(server->routes_status());
  Serving serving(std::move(*server));
  ASSERT_GT(serving.port(), 0);

  auto echo = exchange(serving.port(), "GET /echo/abc?q=1&q=2 HTTP/1.1\r\nHost: x\r\nX-Probe: yes\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(status_line(echo), "HTTP/1.1 200 OK");
  EXPECT_NE(echo.find("X-Seen: yes\r\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("Content-Type: text/plain\r\n"), std::string::npos) << echo;
  EXPECT_EQ(body_of(echo), "abc|2");

  struct Case {
    std::string request, status, body;
  };
  // Against the limit of 8 bytes, "hello" fits with 5. The chunked body announces no length and
  // passes the limit only in its second chunk, at 6 + 5 = 11 bytes; the handler then sees none of
  // it, hence the bare "too large:".
  for (const auto& c : std::vector<Case>{
           {"POST /bounded HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello",
            "HTTP/1.1 200 OK", "complete:hello"},
           {"POST /bounded HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
            "6\r\nhello \r\n5\r\nworld\r\n0\r\n\r\n",
            "HTTP/1.1 413 Payload Too Large", "too large:"},
           {"GET /throws HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 500 Internal Server Error", ""},
           {"PUT /refused HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
            "HTTP/1.1 405 Method Not Allowed", ""},
           {"GET /echo/abc HTTP/1.1\r\nHost: denied\r\nConnection: close\r\n\r\n", "HTTP/1.1 403 Forbidden", "no"},
           {"GET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 404 Not Found",
            "nothing here"},
       }) {
    auto answer = exchange(serving.port(), c.request);
    EXPECT_EQ(status_line(answer), c.status) << c.request;
    EXPECT_EQ(body_of(answer), c.body) << c.request;
  }
  // A failed handler leaves the server serving.
  EXPECT_EQ(status_line(exchange(serving.port(), "GET /echo/a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")),
            "HTTP/1.1 200 OK");
}

// Clients that send their heads a line at a time hold no worker: more of
// them than there are workers leave the server answering others, and each
// is answered 408 and closed once its head is late.
TEST(HttpServerModule, SlowHeadsAreTimedOutWhileOthersAreServed) {
  auto server = http::Server::create();
  ASSERT_TRUE(server) << server.error().message();
  server->get("/health", [](const http::Request&, http::Response& response) { response.set_content("ok", "text/plain"); });
  // A server whose workers the slow heads held would answer only after
  // this deadline: the bound below is well short of it, and long enough
  // for a loaded machine.
  server->set_head_deadline(std::chrono::milliseconds(6000));
  Serving serving(std::move(*server));
  // More clients than processors, by 20; hardware_concurrency() may return 0 when the number is
  // unknown, and 20 clients then remain.
  const int count = static_cast<int>(std::thread::hardware_concurrency()) + 20;
  testing_support::SlowHttpClients slow(static_cast<std::uint16_t>(serving.port()), count,
                                        std::chrono::milliseconds(300));
  // Checked first, because the timings below mean something only while all the slow clients are
  // connected.
  ASSERT_EQ(slow.connected(), count);
  for (int i = 0; i < 3; ++i) {
    const auto started = std::chrono::steady_clock::now();
    auto answer = exchange(serving.port(), "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(body_of(answer), "ok");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  }
  // Every slow client must get the 408, so the count has to match exactly; the 30 seconds leave
  // room beyond the 6 second deadline.
  EXPECT_EQ(slow.closed_with("HTTP/1.1 408 Request Timeout", std::chrono::seconds(30)), count);
  // Asked once more to show that timing out the slow clients did not stop the server.
  EXPECT_EQ(body_of(exchange(serving.port(), "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")),
            "ok");
}

// Bodies go out as the program gave them, whatever the client accepts
// (the library's own brotli took minutes on large answers); a shared body
// is sent whole, also to HEAD as its length.
TEST(HttpServerModule, BodiesAreSentAsGivenAndGzipIsTheProgramsChoice) {
  auto server = http::Server::create();
  ASSERT_TRUE(server) << server.error().message();
  // 300'003 bytes held by a shared pointer, which the handler's capture keeps alive as long as the
  // route exists. The "end" makes a cut body differ from a whole one.
  auto big = std::make_shared<const std::string>(std::string(300'000, 'x') + "end");
  server->get("/shared", [big](const http::Request&, http::Response& response) {
    response.set_shared_content(big, "application/json");
  });
  server->get("/plain", [](const http::Request&, http::Response& response) {
    response.set_content(std::string(100'000, 'y'), "application/json");
  });
  Serving serving(std::move(*server));
  // The client offers both br and gzip, yet no Content-Encoding may appear and the sizes must be
  // those of the unpacked text.
  for (const char* path : {"/shared", "/plain"}) {
    auto answer = exchange(serving.port(), std::string("GET ") + path +
                                               " HTTP/1.1\r\nHost: x\r\nAccept-Encoding: br, gzip\r\n"
                                               "Connection: close\r\n\r\n");
    EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK") << path;
    EXPECT_EQ(answer.find("Content-Encoding"), std::string::npos) << path;
    EXPECT_EQ(body_of(answer).size(), std::string(path) == "/shared" ? big->size() : 100'000u) << path;
  }
  auto head = exchange(serving.port(), "HEAD /shared HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(head.find("Content-Length: " + std::to_string(big->size()) + "\r\n"), std::string::npos) << head;
  EXPECT_EQ(body_of(head), "");

  // Compression is a call the program makes itself. Nearly all of the text is one repeated letter,
  // so it must shrink below 300'003 / 100 = 3'000 bytes.
  auto packed = http::gzip(*big);
  ASSERT_TRUE(packed) << packed.error().message();
  EXPECT_LT(packed->size(), big->size() / 100);
  // Unpacked by the gzip command rather than by the module, so the format is checked by a second
  // implementation; the command must be installed where the test runs.
  auto unpacked = base::run_process({.argv = {"gzip", "-dc"}, .stdin_data = *packed});
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(unpacked->stdout_text, *big);

  struct Case {
    const char* accept;
    bool gzip;
  };
  // A weight of zero refuses a coding and any other weight accepts it. "*" covers gzip too, unless
  // gzip has an entry of its own: in "gzip;q=0.0, *" that entry wins.
  for (const auto& c : std::vector<Case>{{"gzip", true}, {"br, gzip;q=0.5", true}, {"deflate", false},
                                         {"gzip;q=0", false}, {"*", true}, {"gzip;q=0.0, *", false}}) {
    http::Request request;
    request.headers = {{"Accept-Encoding", c.accept}};
    EXPECT_EQ(http::accepts_gzip(request), c.gzip) << c.accept;
  }
}

TEST(HttpServerModule, ABadPatternIsReportedBeforeServing) {
  auto server = http::Server::create();
  ASSERT_TRUE(server) << server.error().message();
  server->get("/fine", [](const http::Request&, http::Response&) {});
  server->get("/([unclosed", [](const http::Request&, http::Response&) {});
  // Registered after the bad pattern, and must not take its place in the message: the earlier
  // failure is the one reported.
  server->route({"BREW", "/pot", [](const http::Request&, http::Response&) {}});
  auto status = server->routes_status();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "the route GET /([unclosed could not be registered");
}

// Where code from a memory file is refused, the module goes through a
// private temporary file that is gone once the module is open.
TEST(HttpServerModule, TheTemporaryFileRouteLeavesNothingBehind) {
  testing_support::TempDir tmp;
  // TMPDIR names the test's own folder while the module is loaded.
  struct ScopedTmpdir {
    explicit ScopedTmpdir(const std::filesystem::path& folder) {
      // Copied into a string at once, because the setenv that follows may invalidate the pointer
      // getenv gave.
      if (const char* value = std::getenv("TMPDIR")) saved = value;
      ::setenv("TMPDIR", folder.c_str(), 1);
    }
    // A variable that was not set before is removed again rather than left empty, as the two are
    // different states to later readers.
    ~ScopedTmpdir() { saved ? ::setenv("TMPDIR", saved->c_str(), 1) : ::unsetenv("TMPDIR"); }
    std::optional<std::string> saved;
  };
  std::stringstream bytes;
  bytes << std::ifstream(CVN_HTTP_MODULE_FILE, std::ios::binary).rdbuf();
  // A module file that could not be opened would leave the stream empty; stopping here keeps that
  // apart from a refusal by the loader.
  ASSERT_FALSE(bytes.str().empty());
  {
    ScopedTmpdir scoped(tmp.path());
    auto table = http::open_module_bytes_from_temporary_file(bytes.str());
    ASSERT_TRUE(table) << table.error().message();
    // Read through the table while the folder is checked to be empty, so the module has to stay
    // usable after its file is removed.
    EXPECT_EQ((*table)->version, http::kModuleVersion);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  }
  // Bytes that are no module are refused the same way, and cleaned up too.
  ScopedTmpdir scoped(tmp.path());
  auto refused = http::open_module_bytes_from_temporary_file(std::string(100, 'x'));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("could not load the HTTP server module: "));
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

// Each file fails at a later stage than the one before: opening it, reading its header, finding
// the entry point, and comparing versions.
TEST(HttpServerModule, FilesThatAreNotAMatchingModuleAreRefused) {
  testing_support::TempDir dir;
  // About 100 bytes, longer than a 64-byte ELF header, so the loader complains of the header's
  // content and not of a file too short.
  std::ofstream(dir.path() / "text.so") << std::string(20, '-') << " not a shared object " << std::string(60, '-') << "\n";
  struct Case {
    std::filesystem::path file;
    std::string error_part;
  };
  // The module named stale is in fact one version ahead of this program, so a newer module is
  // refused as well.
  for (const auto& c : std::vector<Case>{
           {dir.path() / "missing.so", "No such file or directory"},
           {dir.path() / "text.so", "invalid ELF header"},
           {ODD_MODULE_WITHOUT_ENTRY, "has no entry point cvn_http_module_table"},
           {ODD_MODULE_STALE_VERSION,
            "is of version " + std::to_string(http::kModuleVersion + 1) + ", this program needs version " +
                std::to_string(http::kModuleVersion)},
       }) {
    auto table = http::open_module_file(c.file);
    ASSERT_FALSE(table) << c.file;
    // The common opening and the specific reason are checked apart, as the text between them can
    // hold a path that depends on the machine.
    EXPECT_TRUE(table.error().message().starts_with("could not load the HTTP server module: ")) << table.error().message();
    EXPECT_NE(table.error().message().find(c.error_part), std::string::npos) << table.error().message();
  }
}

}  // namespace
