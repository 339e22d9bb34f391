// The built memory server on a loopback port: start-up, the token layer,
// envelopes and the framework's rejections.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "memory_server/server_child.h"
#include "support/fake_http_server.h"
#include "support/slow_http_clients.h"
#include "support/temp_dir.h"

namespace {

using memory_server_testing::get;
using memory_server_testing::post;
using memory_server_testing::ServerChild;
using memory_server_testing::ServerRun;
using nlohmann::json;

// A fake Ollama that never gives a vector, at once (no retries).
struct NoEmbeddings {
  NoEmbeddings() { ollama.on("POST", "/api/embed", testing_support::FakeReply{200, R"({"embeddings":[]})"}); }
  testing_support::FakeHttpServer ollama;
};

// Tests start their own servers here because the arguments and environment differ. A server is a
// local of the test body, so it is gone before home and embed are destroyed. Two servers started
// in one test share the same home.
struct ServerFixture : ::testing::Test {
  // The result is a plain value, so a test can add environment entries before it starts the child.
  ServerRun run(std::vector<std::string> args = {}) {
    return {home.path(), std::move(args), {{"OLLAMA_URL", embed.ollama.url()}}};
  }
  testing_support::TempDir home;
  NoEmbeddings embed;
};

TEST_F(ServerFixture, StartsOnTheRealPortAndAnswersHealthAndStatus) {
  ServerChild server(run());
  ASSERT_TRUE(server.listening()) << server.stderr_text();
  EXPECT_NE(server.port(), 0);
  // The whole of standard error is compared, so an additional line at start-up fails the test. The
  // printed port must be the one the system picked, not the 0 that was asked for.
  EXPECT_EQ(server.stderr_text(), "backend: jsonl\ncvn memory-server listening on http://127.0.0.1:" +
                                      std::to_string(server.port()) + "/product\n");
  auto health = get(server.base() + "/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok");
  // This route ignores both the body and its content type, unlike /product/add, which answers 415
  // to text/plain.
  auto status = post(server.base() + "/product/scheduler/status", "not even json", std::nullopt, "text/plain");
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.body, R"({"code":0,"data":{"backend":"jsonl","queue_depth":0,"status":"ok","version":"0.9.183"}})");
}

// The HTTP server module comes out of the executable: mapped from an
// anonymous memory file, nothing written to the temporary folder.
TEST_F(ServerFixture, TheHttpModuleIsLoadedFromTheProgramItself) {
  testing_support::TempDir tmp;
  auto options = run();
  // The child gets an empty temporary folder of its own, so a file left there could come only from
  // this run.
  options.env["TMPDIR"] = tmp.path().string();
  ServerChild server(options);
  ASSERT_TRUE(server.listening()) << server.stderr_text();
  std::stringstream maps;
  // On Linux this file lists what is mapped into the running child, and an anonymous memory file
  // appears there under "/memfd:" and its name.
  maps << std::ifstream("/proc/" + std::to_string(server.pid()) + "/maps").rdbuf();
  EXPECT_NE(maps.str().find("/memfd:cvn-http-module"), std::string::npos) << maps.str();
  EXPECT_NE(maps.str().find("libcpp-httplib"), std::string::npos);
  // Checked while the server is still running, so a module file kept there for the life of the
  // process would be seen.
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  EXPECT_EQ(get(server.base() + "/health").body, "ok");
}

TEST_F(ServerFixture, StartUpErrorsEndTheCommand) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {{"--bind", "localhost"}, "Error: invalid socket address syntax\n"},
           {{"--backend", "Nope"}, "Error: unknown backend 'Nope'. expected: jsonl | falkor | falkor:<url>\n"},
           {{"--backend", "falkor:"}, "Error: invalid FalkorDB URL\n\nCaused by:\n    Redis URL did not parse"},
           {{"--bind", "0.0.0.0"}, "Error: refusing to serve on 0.0.0.0 without a token: anyone who can reach that "
                                   "address could read and write every memory. Set --token or CV_MEMOS_SERVER_TOKEN, "
                                   "or bind 127.0.0.1 (a reverse proxy on the same host reaches it there)\n"},
       }) {
    // The constructor returns as soon as the child ends, so these cases do not use up its 20
    // seconds.
    ServerChild server(run(c.args));
    EXPECT_FALSE(server.listening());
    EXPECT_EQ(server.wait_exit(std::chrono::seconds(10)), 1);
    // The text is searched for rather than compared whole, since other lines may surround it.
    EXPECT_NE(server.stderr_text().find(c.error), std::string::npos) << server.stderr_text();
  }
}

TEST_F(ServerFixture, APortInUseIsAnError) {
  ServerChild first(run());
  ASSERT_TRUE(first.listening()) << first.stderr_text();
  // An explicit "--port" keeps ServerChild from adding its own "--port 0", so the second server
  // really asks for the taken port.
  ServerChild second(run({"--port", std::to_string(first.port())}));
  EXPECT_FALSE(second.listening());
  EXPECT_EQ(second.wait_exit(std::chrono::seconds(10)), 1);
  EXPECT_NE(second.stderr_text().find("Error: Address already in use"), std::string::npos) << second.stderr_text();
}

TEST_F(ServerFixture, AnAddressOtherThanLoopbackIsServedWithAToken) {
  ServerChild server(run({"--bind", "0.0.0.0", "--token", "s3cret"}));
  ASSERT_TRUE(server.listening()) << server.stderr_text();
  EXPECT_NE(server.stderr_text().find("listening on http://0.0.0.0:"), std::string::npos);
  // The token must not appear in the start-up output.
  EXPECT_EQ(server.stderr_text().find("s3cret"), std::string::npos);
  EXPECT_EQ(get(server.base() + "/health", "Bearer s3cret").status, 200);
}

TEST_F(ServerFixture, AConfiguredTokenGuardsEveryPath) {
  ServerChild server(run({"--token", "s3cret"}));
  ASSERT_TRUE(server.listening()) << server.stderr_text();
  struct Case {
    std::optional<std::string> authorization;
    std::string path;
    long status;
  };
  // The prefixes "Bearer" and "Token" are accepted capitalised or in lower case, a bare token
  // works too, and outer blanks are trimmed. "BEARER" is not a known prefix, and a second space
  // after "Bearer" spoils the match. The token is checked before the path: an unknown path gives
  // 401 without it and 404 with it, so outsiders cannot find out which paths exist.
  for (const auto& c : std::vector<Case>{
           {"Bearer s3cret", "/product/scheduler/status", 200},
           {"bearer s3cret", "/product/scheduler/status", 200},
           {"Token s3cret", "/product/scheduler/status", 200},
           {"token s3cret", "/product/scheduler/status", 200},
           {"s3cret", "/product/scheduler/status", 200},
           {"  Bearer s3cret  ", "/product/scheduler/status", 200},
           {"BEARER s3cret", "/product/scheduler/status", 401},
           {"Bearer  s3cret", "/product/scheduler/status", 401},
           {"Bearer s3cre", "/product/scheduler/status", 401},
           {std::nullopt, "/product/scheduler/status", 401},
           {std::nullopt, "/no/such/path", 401},
           {"Bearer s3cret", "/no/such/path", 404},
       }) {
    auto response = post(server.base() + c.path, "{}", c.authorization);
    EXPECT_EQ(response.status, c.status) << c.authorization.value_or("(none)") << " " << c.path;
    if (c.status == 401) {
      EXPECT_EQ(response.body, "");
    }
  }
  // The health route gets no exception once a token is set.
  EXPECT_EQ(get(server.base() + "/health").status, 401);
  EXPECT_EQ(get(server.base() + "/health", "Token s3cret").status, 200);
}

TEST_F(ServerFixture, ABlankTokenOptionLeavesTheServerOpenOnLoopback) {
  // A blank option still takes precedence over the environment: the token "real" is not used, and
  // the request without one succeeds. If the variable filled in for the blank option, the reply
  // would be 401.
  auto options = run({"--token", "   "});
  options.env["CV_MEMOS_SERVER_TOKEN"] = "real";
  ServerChild server(options);
  ASSERT_TRUE(server.listening()) << server.stderr_text();
  EXPECT_EQ(post(server.base() + "/product/scheduler/status", "{}").status, 200);
}

TEST_F(ServerFixture, TheEnvironmentTokenIsUsedWithoutTheOption) {
  auto options = run();
  options.env["CV_MEMOS_SERVER_TOKEN"] = "from-env";
  ServerChild server(options);
  ASSERT_TRUE(server.listening()) << server.stderr_text();
  // The 401 shows that the variable alone turns the check on.
  EXPECT_EQ(post(server.base() + "/product/scheduler/status", "{}").status, 401);
  EXPECT_EQ(post(server.base() + "/product/scheduler/status", "{}", "Bearer from-env").status, 200);
}

TEST_F(ServerFixture, WithoutATokenEachPresentedTokenIsItsOwnCaller) {
  ServerChild server(run());
  ASSERT_TRUE(server.listening()) << server.stderr_text();
  auto add = [&](std::optional<std::string> auth, const std::string& user, const std::string& text) {
    return post(server.base() + "/product/add",
                json{{"user_id", user}, {"messages", {{{"role", "user"}, {"content", text}}}}}.dump(), auth);
  };
  // Returns the number of memories the given caller sees in the default namespace.
  auto count = [&](std::optional<std::string> auth, const std::string& user) {
    auto reply = post(server.base() + "/product/get_memory", json{{"user_id", user}}.dump(), auth);
    return json::parse(reply.body)["data"]["total"].get<int>();
  };
  // With a token presented, the token alone identifies the caller. "Bearer one" and "Token one"
  // are the same caller because the prefix is not part of the token, while "two" sees nothing.
  EXPECT_EQ(add("Bearer one", "alice", "first").status, 200);
  EXPECT_EQ(count("Bearer one", "bob"), 1);  // the user_id does not choose the memories
  EXPECT_EQ(count("Token one", "alice"), 1);
  EXPECT_EQ(count("Bearer two", "alice"), 0);
  // Without a token the user_id does choose: alice sees one memory, and the empty name stands for
  // "anonymous", which has none.
  EXPECT_EQ(add(std::nullopt, "alice", "shared").status, 200);
  EXPECT_EQ(count(std::nullopt, "alice"), 1);
  EXPECT_EQ(count(std::nullopt, ""), 0);  // "anonymous"

  // Names that would reach another caller's files are refused.
  for (const std::string user : {"a__b", "a_", "a  b_"}) {
    // Store file names join their parts with two underscores, so a double underscore or one at the
    // end of a user name would blur where the caller stops and the namespace starts.
    auto reply = add(std::nullopt, user, "x");
    EXPECT_EQ(reply.status, 400) << user;
    EXPECT_EQ(reply.body, R"({"code":-1,"message":"invalid user_id"})");
  }
  EXPECT_EQ(add(std::nullopt, "a", "mine").status, 200);
  // A total of 1 shows that none of the refused requests left a memory with user "a".
  EXPECT_EQ(count(std::nullopt, "a"), 1);
}

TEST_F(ServerFixture, BodiesTheServerCannotUseGetTheFrameworkTexts) {
  ServerChild server(run());
  ASSERT_TRUE(server.listening()) << server.stderr_text();
  std::string url = server.base() + "/product/add";
  // The body is valid JSON, so the content type alone causes the refusal.
  auto wrong_type = post(url, "{}", std::nullopt, "text/plain");
  EXPECT_EQ(wrong_type.status, 415);
  EXPECT_EQ(wrong_type.body, "Expected request with `Content-Type: application/json`");
  auto not_json = post(url, "{nope");
  EXPECT_EQ(not_json.status, 400);
  EXPECT_TRUE(not_json.body.starts_with("Failed to parse the request body as JSON: ")) << not_json.body;
  // JSON that parses but lacks a required field gives 422, where broken syntax gives 400.
  auto missing = post(server.base() + "/reinforce", R"({"text":"t"})");
  EXPECT_EQ(missing.status, 422);
  EXPECT_TRUE(missing.body.starts_with("Failed to deserialize the JSON body into the target type: ")) << missing.body;
  EXPECT_NE(missing.body.find("missing field `memory_id`"), std::string::npos) << missing.body;
  // A depth of 300 is rejected while reading the body, whereas 200 is accepted and lowered to 5 by
  // the route.
  auto out_of_range = post(server.base() + "/map/neighbors", R"({"neuron":"x","depth":300})");
  EXPECT_EQ(out_of_range.status, 422);

  // The limit itself is accepted; one byte more is not buffered.
  std::string at_limit = R"({"user_id":"a","pad":")";
  // The 2 stands for the closing quote and brace, so the body comes to exactly 2,097,152 bytes,
  // which is 2 MiB.
  at_limit += std::string(2'097'152 - at_limit.size() - 2, 'x') + "\"}";
  ASSERT_EQ(at_limit.size(), 2'097'152U);
  EXPECT_EQ(post(url, at_limit).status, 400);  // read, then "no message content"
  // A trailing space keeps the JSON valid, so only the length can cause the 413.
  auto over = post(url, at_limit + " ");
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.body, "Failed to buffer the request body: length limit exceeded");

  // An unknown path gives 404, while a known path with the wrong method gives 405.
  EXPECT_EQ(post(server.base() + "/nowhere", "{}").status, 404);
  EXPECT_EQ(get(server.base() + "/product/add").status, 405);
  EXPECT_EQ(post(server.base() + "/health", "{}").status, 405);
  // The server still serves after all of them.
  EXPECT_EQ(get(server.base() + "/health").body, "ok");
}

}  // namespace

namespace {

// Takes free choice of headers, including Host. Unlike get(), it records no failure when the
// transfer fails but returns a default response, leaving the verdict to the caller's checks.
http_client::HttpResponse get_with(const std::string& url, std::vector<std::pair<std::string, std::string>> headers) {
  http_client::HttpRequest request;
  request.url = url;
  request.headers = std::move(headers);
  request.timeout = std::chrono::seconds(30);
  auto response = http_client::perform(request);
  return response ? *response : http_client::HttpResponse{};
}

// Another user's memories are this server's answers: a page cannot get
// them by rebinding a name of its own to 127.0.0.1, nor by sending the
// user's browser, token or not.
TEST_F(ServerFixture, RebindingHostsAndOtherOriginsAreRefused) {
  // The rules must hold for an open server and for one with a token, so the whole table runs
  // against both.
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--token", "secret"}}) {
    ServerChild server(run(args));
    ASSERT_TRUE(server.listening()) << server.stderr_text();
    const std::string url = server.base() + "/health";
    const std::pair<std::string, std::string> token{"Authorization", "Bearer secret"};
    struct Case {
      std::vector<std::pair<std::string, std::string>> headers;
      long status;
    };
    // A foreign Host is refused even with the right port, and so are a foreign Origin and a
    // cross-site request. Loopback names pass whatever their port: "[::1]:1" is accepted although
    // the server does not listen on port 1.
    for (const auto& c : std::vector<Case>{
             {{{"Host", "attacker.example"}}, 403},
             {{{"Host", "attacker.example:" + std::to_string(server.port())}}, 403},
             {{{"Origin", "https://attacker.example"}}, 403},
             {{{"Sec-Fetch-Site", "cross-site"}}, 403},
             {{{"Host", "localhost:" + std::to_string(server.port())}}, 200},
             {{{"Host", "[::1]:1"}}, 200},
             {{{"Origin", "http://127.0.0.1:" + std::to_string(server.port())}}, 200},  // its own origin
             {{{"Sec-Fetch-Site", "same-origin"}}, 200},
         }) {
      auto headers = c.headers;
      // The valid token goes along in the second round, so a 403 there is due to the other header,
      // and a 200 is not blocked by a 401.
      if (!args.empty()) headers.push_back(token);
      auto answer = get_with(url, headers);
      EXPECT_EQ(answer.status, c.status) << c.headers.front().first << ": " << c.headers.front().second;
      if (c.status == 403) {
        // The refusal must not carry the health answer in its body.
        EXPECT_EQ(answer.body.find("ok"), std::string::npos);
      }
    }
  }
}

// Connections that never finish their heads do not lock others out.
TEST_F(ServerFixture, SlowHeadsLeaveTheServerAnswering) {
  ServerChild server(run());
  ASSERT_TRUE(server.listening()) << server.stderr_text();
  testing_support::SlowHttpClients slow(server.port(), 40, std::chrono::milliseconds(2000));
  // If some of the slow clients had failed to connect, the server would not be under the intended
  // load and the checks below would prove little.
  ASSERT_EQ(slow.connected(), 40);
  for (int i = 0; i < 3; ++i) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(get(server.base() + "/health").body, "ok");
    // get() itself waits up to 30 seconds, so without this bound an answer held up behind the slow
    // connections could still pass.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  }
}

}  // namespace
