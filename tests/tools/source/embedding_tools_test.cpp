// The embedding tools through the built server, against a local fake of
// the Ollama embed endpoint whose vectors follow the symbol names: the
// index run and its second, unchanged run; search and similar with their
// exact ranked texts; the provider texts; batch size 0; and a project
// switch that does not wait for a provider call in flight.
#include <atomic>
#include <fstream>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "support/eventually.h"
#include "mcp/request_context.h"
#include "support/fake_http_server.h"
#include "support/graph_service_backend.h"
#include "support/graph_service_fake.h"
#include "support/scoped_env.h"
#include "tools/source/embedding_tools.h"
#include "support/pipe_peer.h"
#include "tools/source/source_project.h"
#include "workspace/project_registry_record.h"

namespace {

using nlohmann::json;
using source_testing::SourceProject;
using testing_support::FakeHttpServer;
using testing_support::FakeReply;
using namespace std::chrono_literals;

constexpr const char* kBilling =
    "def pay_invoice(amount):\n    return amount\n\n\n"
    "def refund_invoice(amount):\n    return -amount\n\n\n"
    "def parse_csv(text):\n    return text.split(',')\n\n\n"
    "def undo_payment(ref):\n    return ref\n";

// The vector of a symbol text or query: chosen by the first known name it
// holds, so every score below is known in advance.
std::vector<float> vector_for(const std::string& text) {
  // The vectors have length 1 and the query "payment retry" maps to {1, 0, 0}, so a symbol's score
  // is simply its first component: 1, 0.8, 0 and -0.25. Entries are tried in order and the first
  // name found in the text wins.
  const std::pair<const char*, std::vector<float>> table[] = {
      {"pay_invoice", {1, 0, 0}},     {"refund_invoice", {0.8f, 0.6f, 0}}, {"parse_csv", {0, 1, 0}},
      {"undo_payment", {-0.25f, 0.96824584f, 0}}, {"payment retry", {1, 0, 0}}};
  for (const auto& [name, vector] : table)
    if (text.find(name) != std::string::npos) return vector;
  // Three components, like the others: a zero vector of the right length scores 0, while a shorter
  // one would not be scored.
  return {0, 0, 0};
}

// The fake Ollama embed endpoint: one vector per input text.
void serve_vectors(FakeHttpServer& ollama) {
  ollama.on("POST", "/api/embed", [](const testing_support::FakeRequest& request) {
    json body = json::parse(request.body, nullptr, false);
    json embeddings = json::array();
    // The vectors go out in the order of the input texts, which is what ties a vector to its text,
    // as the reply carries no names.
    for (const auto& text : body["input"]) embeddings.push_back(vector_for(text.get<std::string>()));
    return FakeReply{.body = json{{"embeddings", embeddings}}.dump()};
  });
}

// The model name set here reappears in the expected tool texts, so the two must change together.
std::map<std::string, std::string> ollama_env(const FakeHttpServer& ollama) {
  return {{"CV_EMBED_PROVIDER", "ollama"}, {"OLLAMA_URL", ollama.url()}, {"CV_OLLAMA_EMBED_MODEL", "fixture-embed"}};
}

// The calls build on each other, so their order matters: the first two find an empty store, the
// third fills it, the fourth finds nothing to do, and the later ones read what was stored.
// texts[i] answers the call at position i.
TEST(EmbeddingTools, IndexSearchAndSimilarRankByStoredVectors) {
  SourceProject project;
  project.write("billing.py", kBilling);
  FakeHttpServer ollama;
  serve_vectors(ollama);
  const auto texts = project.serve({{"code_semantic_search", {{"query", "payment retry"}}},
                                    {"code_similar", {{"name", "pay_invoice"}}},
                                    {"code_embed_index", {{"batch_size", 0}}},
                                    {"code_embed_index", json::object()},
                                    {"code_semantic_search", {{"query", "payment retry"}}},
                                    {"code_semantic_search", {{"query", "payment retry"}, {"top_k", 2}}},
                                    {"code_semantic_search", {{"query", "payment retry"}, {"file_filter", "none/"}}},
                                    {"code_semantic_search", {{"query", "payment retry"}, {"top_k", 0}}},
                                    {"code_similar", {{"name", "pay_invoice"}, {"top_k", -1}}},
                                    {"code_similar", {{"name", "pay_invoice"}, {"top_k", 0}}},
                                    {"code_similar", {{"name", "missing"}}},
                                    {"code_semantic_search", {{"top_k", 2}}},
                                    {"code_similar", json::array()}},
                                   ollama_env(ollama));
  // An empty store is reported before the query is embedded; otherwise the request count checked
  // further down would be 6 and not 5.
  EXPECT_EQ(texts[0], "No embeddings yet for model `fixture-embed`. Run `code_embed_index` first.");
  EXPECT_EQ(texts[1], "No embeddings built yet — run `code_embed_index`.");
  ASSERT_TRUE(texts[2].starts_with("Embedded ")) << texts[2];
  EXPECT_TRUE(texts[2].ends_with(" symbols with `fixture-embed`; 0 unchanged, 0 failed")) << texts[2];
  // "Embedded " is 9 characters long, so the number starts at index 9 and runs to the next space:
  // "Embedded 4 symbols" gives "4". The later texts reuse it.
  const std::string count = texts[2].substr(9, texts[2].find(' ', 9) - 9);
  EXPECT_EQ(texts[3], "Already up to date — " + count + " symbols indexed (" + count + " unchanged)");
  // Batch size 0 took the default: the first run sent its 4 symbols in one
  // request; the 4 searches past the empty store embedded a query each.
  EXPECT_EQ(ollama.count("POST", "/api/embed"), 5u);

  // The score field is six characters wide: a positive score starts with a blank where a negative
  // one has its minus sign.
  const std::string pay = " 1.000 │ pay_invoice (FUNCTION) │ ./billing.py:1\n";
  const std::string refund = " 0.800 │ refund_invoice (FUNCTION) │ ./billing.py:5\n";
  const std::string header = "=== Semantic search: \"payment retry\" (model: fixture-embed, " + count + " symbols) ===\n\n";
  // Without top_k all four rows are listed, highest first. A score of zero or below does not drop
  // a row.
  EXPECT_EQ(texts[4], header + pay + refund + " 0.000 │ parse_csv (FUNCTION) │ ./billing.py:9\n" +
                          "-0.250 │ undo_payment (FUNCTION) │ ./billing.py:13\n");
  EXPECT_EQ(texts[5], header + pay + refund);
  // A filter that leaves no rows replaces the whole listing, header included, and is named in the
  // text. With top_k 0 and no filter, the same text comes without the part in parentheses.
  EXPECT_EQ(texts[6], "No matches for \"payment retry\" (file_filter: none/).");
  EXPECT_EQ(texts[7], "No matches for \"payment retry\".");
  // A top_k of -1 still lists rows, unlike 0. Only the first row is compared, so the test does not
  // fix how many follow.
  EXPECT_TRUE(texts[8].starts_with("=== Similar to `pay_invoice` ===\n\n" + refund)) << texts[8];
  EXPECT_EQ(texts[8].find(" 1.000 │ pay_invoice"), std::string::npos) << "the target itself is never listed";
  // With top_k 0, similar still prints its bare header, where search answers "No matches".
  EXPECT_EQ(texts[9], "=== Similar to `pay_invoice` ===\n\n");
  EXPECT_EQ(texts[10], "ERROR: Symbol 'missing' not found in embeddings");
  EXPECT_EQ(texts[11], "ERROR: semantic_search requires 'query'");
  // The arguments were an array here, not an object; that is answered like a missing name.
  EXPECT_EQ(texts[12], "ERROR: similar requires 'name'");
}

TEST(EmbeddingTools, ProviderTexts) {
  SourceProject project;
  project.write("billing.py", kBilling);
  const std::string disabled =
      "ERROR: embedding provider: embeddings disabled (CV_EMBED_PROVIDER=none) — semantic search and memory recall "
      "unavailable";
  // Nothing has been indexed in this project, yet all three tools give the provider error: it
  // comes before any text about an empty store or an unknown symbol.
  EXPECT_EQ(project.serve({{"code_embed_index", json::object()},
                           {"code_semantic_search", {{"query", "x"}}},
                           {"code_similar", {{"name", "x"}}}},
                          {{"CV_EMBED_PROVIDER", "none"}}),
            (std::vector<std::string>{disabled, disabled, disabled}));
  // code_similar reports a bad provider setting too, although it ranks by stored vectors and sends
  // no embed request of its own.
  EXPECT_EQ(project.serve_one("code_similar", {{"name", "x"}}, {{"CV_EMBED_PROVIDER", "word2vec"}}),
            "ERROR: embedding provider: unknown CV_EMBED_PROVIDER: word2vec (expected ollama|openai|local|none)");
  // The local model missing and its download failing: the tool says where
  // it looked, what it looked for and why the download failed.
  FakeHttpServer hub;
  const std::string local = project.serve_one(
      "code_semantic_search", {{"query", "x"}},
      {{"CV_EMBED_PROVIDER", "local"}, {"CV_LOCAL_EMBED_MODEL", "acme/tiny-model"}, {"CV_MODEL_HUB_URL", hub.url()}});
  // The text is compared in two pieces, leaving out the folder and the reason for the failure,
  // which are not fixed by the test.
  EXPECT_TRUE(local.starts_with("ERROR: embedding provider: loading local embed model 'acme/tiny-model' (first use "
                                "downloads ~30MB from the HF hub): model folder "))
      << local;
  EXPECT_NE(local.find("and the download from " + hub.url() + " failed: "), std::string::npos) << local;

  // Both embed routes fail, so the run finds no working one whichever it asks. The "unreachable"
  // text therefore also covers a provider that does answer, but with errors.
  FakeHttpServer down;
  down.on("POST", "/api/embed", FakeReply{.status = 500, .body = "{\"error\":\"model not loaded\"}"});
  down.on("POST", "/api/embeddings", FakeReply{.status = 500, .body = "{\"error\":\"model not loaded\"}"});
  const std::string text = project.serve_one("code_embed_index", json::object(), ollama_env(down));
  EXPECT_TRUE(text.starts_with("ERROR: Embedding provider unreachable — 0 of ")) << text;
  EXPECT_TRUE(text.ends_with("\n\nFix one of:\n"
                             "  • Start Ollama and pull the model:  ollama serve  &&  ollama pull nomic-embed-text\n"
                             "  • Point at a running Ollama:        set OLLAMA_URL=http://<host>:11434\n"
                             "  • Use OpenAI instead:               set CV_EMBED_PROVIDER=openai and OPENAI_API_KEY"))
      << text;
}

// A project switch while the provider holds a batch: the switch answers
// first, and the run then finishes on the project it started with.
TEST(EmbeddingTools, AProjectSwitchDoesNotWaitForTheProvider) {
  SourceProject project;
  project.write("billing.py", kBilling);
  // The folder has to exist before the next steps: an ofstream creates no directories, and
  // canonical throws for a path that is not there.
  const std::filesystem::path other = project.dir() / "other";
  std::filesystem::create_directories(other);
  std::ofstream(other / "tool.py") << "def other_tool():\n    return 1\n";
  workspace::ProjectRegistry registry;
  registry.projects.push_back({.name = "other", .path = std::filesystem::canonical(other), .graph_name = "other_code"});
  ASSERT_TRUE(registry.save(project.dir() / "home" / ".config" / "cvn" / "projects.json"));

  // The handler runs on the fake server's side and captures these by reference. They are declared
  // before the server so that they are destroyed after it. The mutex guards released; held is
  // atomic because the test polls it without the lock.
  std::mutex mutex;
  std::condition_variable released_cv;
  bool released = false;
  std::atomic<int> held{0};
  FakeHttpServer ollama;
  ollama.on("POST", "/api/embed", [&](const testing_support::FakeRequest& request) {
    // Counted on arrival, before the wait, so the test can tell that a batch is being held.
    ++held;
    std::unique_lock lock(mutex);
    // The predicate covers a release that came before the wait as well as a spurious wakeup. The
    // time limit lets the handler return even if the test ends early and never calls release.
    released_cv.wait_for(lock, 30s, [&] { return released; });
    json body = json::parse(request.body, nullptr, false);
    json embeddings = json::array();
    for (const auto& text : body["input"]) embeddings.push_back(vector_for(text.get<std::string>()));
    return FakeReply{.body = json{{"embeddings", embeddings}}.dump()};
  });
  auto release = [&] {
    // The flag is set under the mutex so that the change cannot fall between the handler's check
    // and its sleep, where the notification would be lost.
    std::lock_guard lock(mutex);
    released = true;
    released_cv.notify_all();
  };

  std::map<std::string, std::string> env = project.git_env();
  // insert leaves a key that git_env already set as it was, while the loop after it overwrites.
  env.insert({{"CVN_CACHE_ROOT", (project.dir() / "cache").string()},
              {"XDG_CACHE_HOME", (project.dir() / "xdg-cache").string()},
              {"XDG_DATA_HOME", (project.dir() / "data").string()}});
  for (const auto& [key, value] : ollama_env(ollama)) env[key] = value;
  mcp_testing::McpChild child(project.root(), env, {}, {.stderr_path = project.dir() / "mcp.stderr"});
  std::vector<json> answers;
  // Two requests are open at once and may be answered in either order. Answers to other ids are
  // kept, so if 2 arrived while 3 was awaited, a later answer_of(2) would still find it.
  auto answer_of = [&](int id) -> json {
    for (const json& seen : answers)
      if (seen["id"] == id) return seen;
    while (auto line = child.receive(60s)) {
      json answer = json::parse(*line, nullptr, false);
      // Lines that are not JSON and messages without an id, such as notifications, answer no
      // request and are passed over.
      if (answer.is_discarded() || !answer.contains("id")) continue;
      answers.push_back(answer);
      if (answer["id"] == id) return answer;
    }
    // The ASSERT macros need a function returning void, so this records the failure and hands back
    // a null value for the caller to check.
    ADD_FAILURE() << "no answer to " << id << ": " << child.stderr_text();
    return json();
  };
  auto call = [&](int id, const std::string& tool, const json& arguments) {
    child.send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                    {"params", {{"name", tool}, {"arguments", arguments}}}}.dump());
  };
  child.send(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                  {"params", {{"protocolVersion", "2024-11-05"}, {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}}
                 .dump());
  // The handshake has a fixed order: the reply to initialize first, then the notification, which
  // has no id and gets no answer to wait for.
  answer_of(1);
  child.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  // The index run first: wait until its batch is at the provider.
  call(2, "code_embed_index", json::object());
  ASSERT_TRUE(testing_support::eventually([&] { return held.load() > 0; }, 30s)) << child.stderr_text();
  // Sent only once the batch has arrived: a switch handled before the index run began could make
  // that run index the other project.
  call(3, "code_switch_project", {{"project", other.string()}});
  const json switched = answer_of(3);
  EXPECT_FALSE(switched.contains("error")) << switched.dump();
  EXPECT_EQ(held.load(), 1) << "the batch is still held while the switch answered";
  release();
  const json indexed = answer_of(2);
  ASSERT_TRUE(indexed.contains("result")) << indexed.dump();
  // The count tells the projects apart: billing.py holds four functions, the other project's
  // tool.py just one.
  EXPECT_TRUE(indexed["result"]["content"][0]["text"].get<std::string>().starts_with("Embedded 4 symbols"))
      << indexed.dump();
  // End of input is the server's signal to finish; it must then exit by itself with code 0.
  child.close_stdin();
  EXPECT_EQ(child.wait_exit(30s), 0) << child.stderr_text();
}

}  // namespace

namespace {

using graph_service_testing::bulk;
using graph_service_testing::FakeAction;
using graph_service_testing::integer;
using graph_service_testing::rows_reply;

// The same tools on the graph service, where vectors are Embedding nodes
// and the kind is the node's label: a deleted symbol is skipped without
// taking a place, and the statements quote what they are given.
TEST(EmbeddingTools, OnTheGraphService) {
  graph_service_testing::FakeGraphService service;
  // Replies are picked by fragments of the statement text, so a change in how the backend words
  // its statements ends in the empty reply at the bottom.
  service.answer_with([](std::string_view statement, std::size_t) {
    auto meta = [](const char* name, const char* file, std::int64_t line, const char* signature) {
      return FakeAction::reply(rows_reply({"n.name", "labels(n)[0]", "n.file_path", "n.start_line", "n.signature"},
                                          {{bulk(name), bulk("Function"), bulk(file), integer(line), bulk(signature)}}));
    };
    if (statement.find("RETURN count(e)") != std::string_view::npos)
      return FakeAction::reply(rows_reply({"count(e)"}, {{integer(3)}}));
    // "gone" ties with "pay" at 1.0 and is loaded first, so it ranks ahead of it. No branch below
    // knows its id, so its lookup returns no row, as for a deleted symbol.
    if (statement.find("RETURN e.symbol_id, e.vector_json") != std::string_view::npos)
      return FakeAction::reply(rows_reply({"e.symbol_id", "e.vector_json"}, {{bulk("gone"), bulk("[1,0]")},
                                                                             {bulk("pay"), bulk("[1,0]")},
                                                                             {bulk("it's"), bulk("[0.6,0.8]")}}));
    if (statement.find("{id: 'pay'}") != std::string_view::npos) return meta("pay", "./a.py", 3, "def pay()");
    // The quote in the id must arrive escaped. Unescaped, the statement would miss this branch,
    // get the empty reply, and the refund row would vanish from both results.
    if (statement.find("{id: 'it\\'s'}") != std::string_view::npos) return meta("refund", "./b.py", 0, "");
    return FakeAction::reply(rows_reply({"n.name"}, {}));
  });
  FakeHttpServer ollama;
  // A single fixed vector is enough, since the only text embedded here is the search query.
  // Against [1,0], the stored [0.6,0.8] scores 0.6.
  ollama.on("POST", "/api/embed", FakeReply{.body = R"({"embeddings":[[1,0]]})"});
  // The handlers run inside this process, so the settings go into its own environment, not to a
  // child.
  testing_support::ScopedEnv env;
  for (const auto& [key, value] : ollama_env(ollama)) env.set(key, value);

  mcp::McpServerState state;
  state.backend = std::make_shared<backend::Backend>(graph_service_testing::service_backend(service.port()));
  auto context = mcp::RequestContext::unlimited();
  auto search = handlers_smart::handle_code_semantic_search(state, {{"query", "q"}, {"top_k", 2}}, context);
  ASSERT_TRUE(search) << search.error();
  // With top_k 2 both live symbols appear although "gone" ranks first. Stored lines count from
  // zero, so 3 prints as 4 and 0 as 1, and the empty signature adds no second line.
  EXPECT_EQ(*search,
            "=== Semantic search: \"q\" (model: fixture-embed, 3 symbols) ===\n\n"
            " 1.000 │ pay (Function) │ ./a.py:4\n       def pay()\n"
            " 0.600 │ refund (Function) │ ./b.py:1\n");
  auto similar = handlers_smart::handle_code_similar(state, {{"name", "pay"}}, context);
  ASSERT_TRUE(similar) << similar.error();
  // The target "pay" is left out and "gone" is skipped, which leaves one row of the three.
  EXPECT_EQ(*similar, "=== Similar to `pay` ===\n\n 0.600 │ refund (Function) │ ./b.py:1\n");
}

}  // namespace
