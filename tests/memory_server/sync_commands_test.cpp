// `cvn signal`, `absorb`, `pulse` and `remote` as the built binary, against
// the built memory server (and, for replies it never gives, a fake), each
// side in a HOME of its own.
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "memory/sync_files.h"
#include "memory/memory_home.h"
#include "memory/project_namespace.h"
#include "memory_server/server_child.h"
#include "support/fake_http_server.h"
#include "support/run_cvn.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using memory_server_testing::ServerChild;
using memory_server_testing::ServerRun;
using nlohmann::json;

struct Client {
  testing_support::TempDir home;
  base::ProcessOutput run(std::vector<std::string> args) {
    return testing_support::run_cvn({.args = std::move(args),
                                     .env = {{"HOME", home.path().string()}, {"CVN_NO_TELEMETRY", "1"}},
                                     .unset_env = {"CVN_CRASH_REPORTS"}});
  }
  void note(const std::string& ns, const std::string& id, const std::string& at, const std::string& text = "a note") {
    auto dir = home.path() / ".cvn" / "memory";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / (ns + ".jsonl"), std::ios::app)
        << json{{"id", id}, {"text", text}, {"tags", json::array()}, {"created_at", at}, {"project", ns}}.dump()
        << "\n";
  }
  json sync_state() {
    std::ifstream in(home.path() / ".cvn" / "sync_state.json");
    return json::parse(in, nullptr, false);
  }
};

struct SyncTest : ::testing::Test {
  SyncTest() {
    ollama.on("POST", "/api/embed", testing_support::FakeReply{200, R"({"embeddings":[]})"});
    server = std::make_unique<ServerChild>(ServerRun{server_home.path(), {}, {{"OLLAMA_URL", ollama.url()}}});
  }
  testing_support::TempDir server_home;
  testing_support::FakeHttpServer ollama;
  std::unique_ptr<ServerChild> server;
};

TEST_F(SyncTest, SignalThenAbsorbRoundTrips) {
  ASSERT_TRUE(server->listening()) << server->stderr_text();
  Client a;
  EXPECT_EQ(a.run({"signal"}).stderr_text, "Error: no remote set — `cvn remote set <url>` first\n");
  EXPECT_EQ(a.run({"remote", "set", server->base() + "//"}).stdout_text, "remote set: " + server->base() + "\n");
  EXPECT_EQ(a.run({"remote", "get"}).stdout_text,
            "remote: " + server->base() + "\nauth:   none (no token stored)\n");
  EXPECT_EQ(a.run({"signal"}).stdout_text, "no local corvane to signal\n");
  a.note("notes", "n1", "2025-01-01T00:00:00+00:00", "The parser reads the config");
  a.note("notes", "n2", "2025-01-02T10:30:00+00:00");
  std::string total_line = ", remote " + server->base() + "\n";
  auto dry = a.run({"signal", "--dry-run"});
  EXPECT_EQ(dry.stdout_text,
            "[notes] would signal 2 engrams (since (never))\n  · 2025-01-01 00:00 n1  The parser reads the config\n"
            "  · 2025-01-02 10:30 n2  a note\n");
  auto first = a.run({"signal"});
  EXPECT_EQ(first.stdout_text,
            "[notes] signaled 2 (deduped 0) → cursor 2025-01-02 10:30\n\ntotal: 2 signaled, 0 deduped" + total_line);
  EXPECT_EQ(a.sync_state()["remotes"][server->base()]["notes"]["last_impulse"], "2025-01-02T10:30:00+00:00");
  EXPECT_EQ(a.run({"signal"}).stdout_text,
            "[notes] up to date (cursor 2025-01-02 10:30)\n\ntotal: 0 signaled, 0 deduped" + total_line);
  EXPECT_EQ(a.run({"signal", "--since", "2000"}).stdout_text,
            "[notes] signaled 0 (deduped 2) → cursor 2025-01-02 10:30\n\ntotal: 0 signaled, 2 deduped" + total_line);

  // A second machine bootstraps the namespace.
  Client b;
  b.run({"remote", "set", server->base()});
  EXPECT_EQ(b.run({"absorb"}).stdout_text,
            "nothing to absorb (no corvane known locally — set --corvelle to bootstrap)\n");
  auto absorbed = b.run({"absorb", "--corvelle", "notes"});
  EXPECT_EQ(absorbed.stdout_text, "[notes] absorbed 2 \n\ntotal: 2 absorbed\n");
  EXPECT_EQ(b.run({"absorb", "--corvelle", "notes"}).stdout_text, "[notes] absorbed 0 \n\ntotal: 0 absorbed\n");
  auto pulse = b.run({"pulse"}).stdout_text;
  EXPECT_NE(pulse.find("remote: " + server->base() + "\n\ncorvelle"), std::string::npos) << pulse;
  EXPECT_NE(pulse.find(fmt::format("{:<24}  {:>10}  {:>10}  {:<20}\n", "notes", 0, 2, "2025-01-02 10:30")),
            std::string::npos)
      << pulse;

  // A note still pending when absorbing is pushed by the next signal.
  Client c;
  c.run({"remote", "set", server->base()});
  c.note("notes", "c1", "2024-06-01T00:00:00+00:00", "local only");
  EXPECT_EQ(c.run({"absorb", "--corvelle", "notes"}).stdout_text, "[notes] absorbed 2 \n\ntotal: 2 absorbed\n");
  EXPECT_EQ(c.run({"signal"}).stdout_text,
            "[notes] signaled 1 (deduped 2) → cursor 2025-01-02 10:30\n\ntotal: 1 signaled, 2 deduped" + total_line);
}

// Both checks carry the stored token (a server with a token guards
// /health too); a failed check makes the command fail; only an http(s)
// address is stored.
// A store taken over from its folder-name key goes on from where the old
// name's push stopped: nothing already on the remote is sent again, only
// notes written after it go out, under the new name, and what the remote
// holds under the old name is still absorbed.
TEST_F(SyncTest, AStoreTakenOverFromItsFolderNameSendsNothingAlreadySent) {
  ASSERT_TRUE(server->listening()) << server->stderr_text();
  Client a;
  a.run({"remote", "set", server->base()});
  a.note("project", "n1", "2025-01-01T00:00:00+00:00");
  a.note("project", "n2", "2025-01-02T00:00:00+00:00");
  ASSERT_TRUE(a.run({"signal"}).stdout_text.starts_with("[project] signaled 2 (deduped 0)"));

  const auto root = a.home.path() / "work" / "project";
  std::filesystem::create_directories(root);
  std::string taken;
  {
    testing_support::ScopedEnv env;
    env.set("HOME", a.home.path().string());
    auto ns = local_memory::project_namespace(root);
    ASSERT_TRUE(ns) << ns.error().one_line();
    taken = *ns;
  }
  ASSERT_NE(taken, "project");
  EXPECT_EQ(a.run({"pulse"}).stdout_text.find("(never)"), std::string::npos);
  EXPECT_EQ(a.run({"signal"}).stdout_text,
            "[" + taken + "] up to date (cursor 2025-01-02 00:00)\n\ntotal: 0 signaled, 0 deduped, remote " +
                server->base() + "\n");
  a.note(taken, "n3", "2025-01-03T00:00:00+00:00");
  EXPECT_TRUE(a.run({"signal"}).stdout_text.starts_with("[" + taken + "] signaled 1 (deduped 0) → cursor 2025-01-03"));
  EXPECT_EQ(a.sync_state()["remotes"][server->base()][taken]["last_impulse"], "2025-01-03T00:00:00+00:00");

  // What another machine still pushes under the old name is absorbed into
  // the taken-over store; the notes sent from here are not taken twice.
  Client b;
  b.run({"remote", "set", server->base()});
  b.note("project", "b1", "2025-01-04T00:00:00+00:00", "from the other machine");
  ASSERT_TRUE(b.run({"signal"}).stdout_text.starts_with("[project] signaled 1"));
  EXPECT_EQ(a.run({"absorb"}).stdout_text, "[" + taken + "] absorbed 1 \n\ntotal: 1 absorbed\n");
  EXPECT_EQ(a.run({"absorb"}).stdout_text, "[" + taken + "] absorbed 0 \n\ntotal: 0 absorbed\n");
}

TEST_F(SyncTest, RemoteTestSendsTheTokenAndFailsWhenACheckFails) {
  testing_support::TempDir guarded_home;
  ServerChild guarded(ServerRun{guarded_home.path(), {"--token", "sekrit"}, {{"OLLAMA_URL", ollama.url()}}});
  ASSERT_TRUE(guarded.listening()) << guarded.stderr_text();
  Client a;
  a.run({"remote", "set", guarded.base(), "--token", "sekrit"});
  auto passed = a.run({"remote", "test"});
  EXPECT_EQ(passed.exit_code, 0) << passed.stdout_text;
  EXPECT_NE(passed.stdout_text.find("/health\n   200 OK\n"), std::string::npos) << passed.stdout_text;
  a.run({"remote", "set", guarded.base(), "--token", "wrong"});
  auto refused = a.run({"remote", "test"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.stdout_text.find("/health\n   FAIL: HTTP status 401"), std::string::npos) << refused.stdout_text;
  EXPECT_EQ(refused.stderr_text, "");  // the lines above said it

  for (const std::string bad : {"not-a-url", "ftp://host", "http://", "http:///path", "localhost:8000"}) {
    auto set = a.run({"remote", "set", bad});
    EXPECT_EQ(set.exit_code, 1) << bad;
    EXPECT_NE(set.stderr_text.find("not an http(s) address: " + bad), std::string::npos) << set.stderr_text;
  }
  // A credential in the address would be printed with it: refused, and
  // neither the error nor the stored file holds it.
  for (const std::string with_secret : {"http://ada:pw-1@127.0.0.1:9", "https://pw-1@memory.example/x"}) {
    auto set = a.run({"remote", "set", with_secret});
    EXPECT_EQ(set.exit_code, 1) << with_secret;
    EXPECT_NE(set.stderr_text.find("holds a user name or password"), std::string::npos) << set.stderr_text;
    EXPECT_EQ(set.stderr_text.find("pw-1"), std::string::npos) << set.stderr_text;
  }
  EXPECT_EQ(a.run({"remote", "get"}).stdout_text,
            "remote: " + guarded.base() + "\nauth:   override token in remote.json\n");
  EXPECT_EQ(a.run({"remote", "set", "HTTPS://memory.example/"}).exit_code, 0);
  EXPECT_EQ(a.run({"remote", "set", "https://memory.example/a@b"}).exit_code, 0);  // "@" in the path only
}

// The token goes over https, or over plain http to this machine only: a
// plain http remote elsewhere is refused with the token, at `remote set`
// and, for a remote stored before, by every command that would send it.
// The token itself is never printed.
TEST(SyncTransport, TheTokenGoesOnlyOverHttpsOrToThisMachine) {
  const std::string token = "tok-7f3a";
  struct Case {
    std::string url;
    bool taken;
  };
  const Case cases[] = {
      {"http://memory.example", false},       {"HTTP://Memory.Example:8080/x", false},
      {"http://127.0.0.1.example.com", false}, {"http://[::2]:9", false},
      {"http://10.0.0.5:9", false},           {"https://memory.example", true},
      {"http://localhost:9", true},           {"http://LOCALHOST:9", true},
      {"http://127.0.0.2:9/", true},          {"http://[::1]:9", true},
  };
  for (const Case& c : cases) {
    Client a;
    auto set = a.run({"remote", "set", c.url, "--token", token});
    EXPECT_EQ(set.exit_code, c.taken ? 0 : 1) << c.url << set.stderr_text;
    EXPECT_EQ(std::filesystem::exists(a.home.path() / ".cvn" / "remote.json"), c.taken) << c.url;
    if (!c.taken) EXPECT_NE(set.stderr_text.find("Use an https:// address"), std::string::npos) << set.stderr_text;
    EXPECT_EQ((set.stdout_text + set.stderr_text).find(token), std::string::npos);
  }
  // Without a token nothing secret goes: any http remote is taken.
  Client plain;
  EXPECT_EQ(plain.run({"remote", "set", "http://memory.example"}).exit_code, 0);

  // A remote stored before with a token on plain http sends nothing.
  Client stored;
  std::filesystem::create_directories(stored.home.path() / ".cvn");
  std::ofstream(stored.home.path() / ".cvn" / "remote.json")
      << json{{"url", "http://memory.example"}, {"token", token}}.dump();
  stored.note("alpha", "n1", "2025-01-01T00:00:00+00:00");
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"remote", "test"}, {"signal"}, {"absorb", "--corvelle", "alpha"}}) {
    auto run = stored.run(command);
    EXPECT_EQ(run.exit_code, 1) << command[0];
    EXPECT_TRUE(run.stderr_text.starts_with("Error: refusing to send the remote's token over plain http to "
                                            "memory.example"))
        << run.stderr_text;
    EXPECT_EQ(run.stdout_text.find("→"), std::string::npos) << run.stdout_text;
    EXPECT_EQ((run.stdout_text + run.stderr_text).find(token), std::string::npos);
  }
  EXPECT_EQ(stored.run({"remote", "get"}).stdout_text,
            "remote: http://memory.example\nauth:   override token in remote.json\n");
}

TEST_F(SyncTest, RemoteTestProbes) {
  ASSERT_TRUE(server->listening()) << server->stderr_text();
  Client a;
  EXPECT_EQ(a.run({"remote", "test"}).stderr_text, "Error: no remote set\n");
  a.run({"remote", "set", server->base(), "--token", "sekrit"});
  auto probed = a.run({"remote", "test"});
  EXPECT_EQ(probed.exit_code, 0);
  EXPECT_EQ(probed.stdout_text,
            "→ GET  " + server->base() + "/health\n   200 OK\n→ POST " + server->base() +
                "/product/scheduler/status\n   " +
                R"({"code":0,"data":{"backend":"jsonl","queue_depth":0,"status":"ok","version":"0.9.183"}})" + "\n");
  EXPECT_EQ(a.run({"remote", "get"}).stdout_text,
            "remote: " + server->base() + "\nauth:   override token in remote.json\n");
  EXPECT_EQ(memory_testing::mode_of(a.home.path() / ".cvn" / "remote.json"), 0600U);
  EXPECT_EQ(memory_testing::mode_of(a.home.path() / ".cvn"), 0700U);

  a.run({"remote", "set", "http://127.0.0.1:9"});
  auto closed = a.run({"remote", "test"});
  EXPECT_EQ(closed.exit_code, 1);
  EXPECT_NE(closed.stdout_text.find("/health\n   FAIL: "), std::string::npos) << closed.stdout_text;
  EXPECT_NE(closed.stdout_text.find("/product/scheduler/status\n   FAIL: "), std::string::npos);
  EXPECT_EQ(a.run({"remote", "clear"}).stdout_text, "remote cleared\n");
  EXPECT_EQ(a.run({"remote", "clear"}).stdout_text, "remote cleared\n");
  EXPECT_EQ(a.run({"remote", "get"}).stdout_text, "(no remote set — run `cvn remote set <url>`)\n");
}

TEST(SyncReplies, AnEngramTheServerDidNotStoreKeepsTheCursor) {
  testing_support::FakeHttpServer remote;
  remote.on_sequence(
      "POST", "/signal/batch",
      {testing_support::FakeReply{200, R"({"code":0,"data":{"accepted":1,"deduped":0,"new_cursor":"2025-01-02",)"
                                       R"("errors":["upsert n2: disk full","synapses n1: busy"]}})"},
       testing_support::FakeReply{200, R"({"code":1,"message":"no"})"},
       testing_support::FakeReply{200, R"({"code":0})"},
       testing_support::FakeReply{200, R"({"code":0,"data":{}})"}});
  Client a;
  a.run({"remote", "set", remote.url(), "--token", "tok"});
  a.note("notes", "n1", "2025-01-01");
  a.note("notes", "n2", "2025-01-02");
  auto lost = a.run({"signal"});
  EXPECT_EQ(lost.stdout_text, "[notes] signaled 1 (deduped 0) → cursor (never)\n\ntotal: 1 signaled, 0 deduped, "
                              "remote " + remote.url() + "\n");
  EXPECT_EQ(lost.stderr_text, "[notes] upsert n2: disk full\n[notes] synapses n1: busy\n");
  EXPECT_TRUE(a.sync_state().is_discarded());  // nothing recorded
  auto sent = json::parse(remote.requests().back().body);
  EXPECT_EQ(sent["corvelle"], "notes");
  EXPECT_EQ(sent["engrams"].size(), 2U);
  EXPECT_EQ(remote.requests().back().headers.at("authorization"), "Token tok");

  EXPECT_EQ(a.run({"signal"}).stderr_text,
            R"([notes] signal FAILED: server rejected batch: {"code":1,"message":"no"})" "\n");
  EXPECT_EQ(a.run({"signal"}).stderr_text, "[notes] signal FAILED: no data field in response\n");
  EXPECT_EQ(remote.requests().back().body, remote.requests().front().body);  // the whole namespace again
  EXPECT_TRUE(a.run({"signal"}).stdout_text.starts_with("[notes] signaled 0 (deduped 0) → cursor 2025-01-02\n"));
  EXPECT_EQ(a.sync_state()["remotes"][remote.url()]["notes"]["last_impulse"], "2025-01-02");
}

// A remote that refuses the token, or answers with megabytes of what is
// not JSON, makes the push fail (exit 1, no cursor recorded, the notes
// kept for the next run); the error quotes only the start of the reply,
// its escape sequences escaped, and never the token.
TEST(SyncReplies, AFailedPushFailsTheCommandAndQuotesOnlyTheStartOfTheReply) {
  testing_support::FakeHttpServer remote;
  remote.on_sequence("POST", "/signal/batch",
                     {testing_support::FakeReply{401, R"({"code":401,"message":"bad token"})"},
                      testing_support::FakeReply{200, "\x1b[2J" + std::string(std::size_t{5} << 20, 'x')},
                      testing_support::FakeReply{200, R"({"code":0,"data":{"accepted":1,"deduped":0}})"}});
  Client a;
  a.run({"remote", "set", remote.url(), "--token", "sekrit-123"});
  a.note("notes", "n1", "2025-01-01");
  const std::string total_line = "\ntotal: 0 signaled, 0 deduped, remote " + remote.url() + "\n";

  auto refused = a.run({"signal"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.stdout_text, total_line);
  EXPECT_EQ(refused.stderr_text, "[notes] signal FAILED: HTTP status 401 from " + remote.url() +
                                     R"(/signal/batch: {"code":401,"message":"bad token"})" "\n");
  auto flooded = a.run({"signal"});
  EXPECT_EQ(flooded.exit_code, 1);
  EXPECT_EQ(flooded.stdout_text, total_line);
  EXPECT_EQ(flooded.stderr_text,
            "[notes] signal FAILED: the reply is not JSON: \\u{1b}[2J" + std::string(508, 'x') + "\u2026 (5242884 bytes)\n");
  for (const auto& run : {refused, flooded})
    EXPECT_EQ((run.stdout_text + run.stderr_text).find("sekrit"), std::string::npos);
  EXPECT_TRUE(a.sync_state().is_discarded());

  auto sent = a.run({"signal"});
  EXPECT_EQ(sent.exit_code, 0) << sent.stderr_text;
  EXPECT_EQ(a.sync_state()["remotes"][remote.url()]["notes"]["last_impulse"], "2025-01-01");
  EXPECT_EQ(remote.requests().size(), 3U);
  EXPECT_EQ(remote.requests().back().body, remote.requests().front().body);  // the same note again
}

// A remote that answers every page with the same memories and a total it
// never reaches (one that ignores the page number) ends the absorb at the
// first page that repeats, with each memory taken once.
TEST(SyncReplies, ARemoteRepeatingOnePageEndsTheAbsorb) {
  testing_support::FakeHttpServer remote;
  remote.on("POST", "/product/get_memory",
            testing_support::FakeReply{200, R"({"code":0,"data":{"total":1000000000,"memory_detail_list":[)"
                                            R"({"memory_id":"r1","content":"one","create_time":1700000000},)"
                                            R"({"memory_id":"r2","content":"two","create_time":1700000001}]}})"});
  Client a;
  a.run({"remote", "set", remote.url()});
  auto absorbed = a.run({"absorb", "--corvelle", "notes"});
  EXPECT_EQ(absorbed.exit_code, 0) << absorbed.stderr_text;
  EXPECT_EQ(absorbed.stdout_text, "[notes] absorbed 2 \n\ntotal: 2 absorbed\n");
  EXPECT_EQ(absorbed.stderr_text,
            "[notes] page 2 of " + remote.url() + "/product/get_memory repeats earlier pages; stopped there\n");
  EXPECT_EQ(remote.count("POST", "/product/get_memory"), 2U);
}

TEST(SyncFiles, ListsFormatsAndResolves) {
  memory_testing::MemoryHome home;
  EXPECT_TRUE(signal_cli::local_corvelles()->empty());
  EXPECT_FALSE(std::filesystem::exists(home.memory_dir()));
  std::filesystem::create_directories(home.memory_dir());
  for (const char* name : {"alpha.jsonl", "Beta.jsonl", "notes.txt", "server__anon__x.jsonl", "skills__anon.jsonl"})
    std::ofstream(home.memory_dir() / name) << "";
  EXPECT_EQ(*signal_cli::local_corvelles(), (std::vector<std::string>{"Beta", "alpha", "skills__anon"}));
  EXPECT_EQ(signal_cli::impulse_label(""), "(never)");
  EXPECT_EQ(signal_cli::impulse_label("2025-03-04T05:06:07+00:00"), "2025-03-04 05:06");
  EXPECT_EQ(signal_cli::impulse_label("2025-03-04"), "2025-03-04");
  EXPECT_EQ(base::one_line_preview("a\nb", 70), "a b");
  EXPECT_EQ(base::one_line_preview(std::string(80, 'x'), 70), std::string(70, 'x') + "…");
  EXPECT_EQ(signal_cli::resolve_credential({"u", std::string("  ")}), std::nullopt);
  EXPECT_EQ(signal_cli::resolve_credential({"u", std::string("t")}), "t");
}

}  // namespace
