// `cvn synthesize` on a small project indexed for real, with the text
// provider and the embedder as a local fake of the Ollama chat and embed
// endpoints: hash-only runs, skipping, `--all`, failure counters, the
// embed-failure line, and `.cvn/bio_dirty.txt`.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "base/atomic_file.h"
#include "index/auto_index.h"
#include "support/fake_http_server.h"
#include "support/run_cvn.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FakeHttpServer;
using testing_support::FakeReply;
using testing_support::FakeRequest;

// The body of one complete, non-streamed Ollama chat answer, with the text under message.content.
std::string chat_reply(const std::string& content) {
  return nlohmann::json{{"model", "tiny"}, {"message", {{"role", "assistant"}, {"content", content}}}}.dump();
}

// SetUp indexes a small project in the test process, then cvn() runs the binary on it. Both use
// the variables from env(), so they resolve to the same store, and later runs within a test see
// what earlier ones saved.
class SynthesizeCommand : public ::testing::Test {
 protected:
  fs::path project() const { return dir_.path() / "proj"; }
  // Used twice: SetUp applies it to the test process and cvn() passes it to the child. A location
  // changed for only one of them would leave the binary without the graph.
  std::map<std::string, std::string> env() const {
    return {{"HOME", (dir_.path() / "home").string()},
            {"CVN_CACHE_ROOT", (dir_.path() / "cache").string()},
            {"XDG_CACHE_HOME", (dir_.path() / "xdg").string()},
            {"QUIET_INDEX", "1"}};
  }
  void SetUp() override {
    fs::create_directories(dir_.path() / "home");
    // Three functions in two files. The expected counts in the tests rest on this, so adding a
    // function or file here changes them.
    ASSERT_TRUE(base::write_file_atomically(project() / "a.py",
                                            "def one():\n    return two()\n\n\ndef two():\n    return 1\n"));
    ASSERT_TRUE(base::write_file_atomically(project() / "sub/b.py", "def three():\n    return 3\n"));
    // Has to come before connect, which would otherwise work with the caller's own home and cache
    // folders.
    for (const auto& [name, value] : env()) process_env_.set(name, value);
    // The graph is local to SetUp, so this handle is gone before a test starts the binary on the
    // same store.
    auto graph = backend::Backend::connect("datalog", project(), backend::WatchConfig{.root = project()});
    ASSERT_TRUE(graph) << graph.error().message();
    auto written = backend::auto_index(*graph, backend::WatchConfig{.root = project()});
    ASSERT_TRUE(written) << written.error().message();
  }
  // Runs the binary inside the project. map::insert keeps a key that is already present, so
  // `extra` can add variables but cannot override those from env().
  base::ProcessOutput cvn(std::vector<std::string> args, std::map<std::string, std::string> extra) const {
    auto all = env();
    all.insert(extra.begin(), extra.end());
    return testing_support::run_cvn({.args = std::move(args), .cwd = project(), .env = all});
  }
  // Points both the text provider and the embedder at the local server. The model name "tiny" is
  // checked later in the stored record.
  std::map<std::string, std::string> fake(const FakeHttpServer& server) const {
    return {{"CV_TEXT_PROVIDER", "ollama"},
            {"CV_EMBED_PROVIDER", "ollama"},
            {"OLLAMA_URL", server.url()},
            {"CV_OLLAMA_TEXT_MODEL", "tiny"}};
  }
  // With both providers off no text or vector is made, and a run stores hashes only.
  std::map<std::string, std::string> offline() const {
    return {{"CV_TEXT_PROVIDER", "none"}, {"CV_EMBED_PROVIDER", "none"}};
  }
  // Put back after the test, so later tests keep their own stores.
  mutable testing_support::ScopedEnv process_env_;
  testing_support::TempDir dir_;
};

// What a first run prints for the project from SetUp: 3 functions, 2 files and 2 modules, 7
// entities in all.
constexpr std::string_view kAllNew =
    "Synthesizing biographies: level=all mode=--dirty\n"
    "functions: 3 synthesized, 0 skipped, 0 failed\nfiles:     2 synthesized, 0 skipped, 0 failed\n"
    "modules:   2 synthesized, 0 skipped, 0 failed\n";

// Three runs over one store: the first saves hashes without a model, the second finds them
// unchanged and skips everything although a provider is now there, and --all ignores the hashes
// and writes all the texts.
TEST_F(SynthesizeCommand, HashOnlyThenProviderSkipsUntilForced) {
  ASSERT_TRUE(base::write_file_atomically(project() / ".cvn/bio_dirty.txt", "./a.py\n"));
  auto run = cvn({"synthesize"}, offline());
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(run.stdout_text, kAllNew);
  // A run that succeeds takes the list of changed entities away.
  EXPECT_FALSE(fs::exists(project() / ".cvn/bio_dirty.txt"));

  FakeHttpServer server;
  server.on("POST", "/api/chat", FakeReply{.body = chat_reply("Does things. Well.")});
  server.on("POST", "/api/embed", FakeReply{.body = R"({"embeddings": [[0.5, 0.25]]})"});
  run = cvn({"synthesize"}, fake(server));
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(run.stdout_text,
            "Synthesizing biographies: level=all mode=--dirty\n"
            "functions: 0 synthesized, 3 skipped, 0 failed\nfiles:     0 synthesized, 2 skipped, 0 failed\n"
            "modules:   0 synthesized, 2 skipped, 0 failed\n");
  // The skipping must happen before the model is asked, not after an answer has been thrown away.
  EXPECT_EQ(server.count("POST", "/api/chat"), 0u) << "unchanged hashes ask no model";

  run = cvn({"synthesize", "--all"}, fake(server));
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(run.stdout_text,
            "Synthesizing biographies: level=all mode=--all\n"
            "functions: 3 synthesized, 0 skipped, 0 failed\nfiles:     2 synthesized, 0 skipped, 0 failed\n"
            "modules:   2 synthesized, 0 skipped, 0 failed\n");
  // 3 + 2 + 2 = 7: one chat request for each entity, and below one embed request for each text.
  // The counts cover the --all run alone, as the run before it sent no chat request.
  EXPECT_EQ(server.count("POST", "/api/chat"), 7u);
  EXPECT_EQ(server.count("POST", "/api/embed"), 7u);
  // The file prompt carries its functions' first sentences.
  bool file_prompt_seen = false;
  for (const auto& request : server.requests())
    if (request.body.find("File: ./a.py") != std::string::npos) {
      file_prompt_seen = true;
      // No earlier run stored any text, so this sentence can only come from the same run. The
      // functions must therefore be written before the prompts of their files are built.
      EXPECT_NE(request.body.find("- one: Does things."), std::string::npos) << request.body;
    }
  // Without this the loop would also pass when no file prompt had been sent.
  EXPECT_TRUE(file_prompt_seen);

  // Reads the store directly to check what the child process saved.
  auto graph = backend::Backend::open("datalog", project(), backend::WatchConfig{.root = project()});
  ASSERT_TRUE(graph);
  auto symbols = graph->list_symbols();
  ASSERT_TRUE(symbols && !symbols->empty());
  // Any symbol will do, since the fake server gives the same answer to every request.
  auto record = graph->get_biography(symbols->front().id, "function");
  ASSERT_TRUE(record && *record);
  EXPECT_EQ((*record)->bio_text, "Does things. Well.");
  EXPECT_EQ((*record)->bio_model, "tiny");
  // 0.5 and 0.25 are exact in binary floating point, so plain equality holds after the trip
  // through JSON and the store.
  EXPECT_EQ((*record)->bio_vector, (std::vector<float>{0.5f, 0.25f}));
}

TEST_F(SynthesizeCommand, FailuresAreCountedAndRetried) {
  FakeHttpServer server;
  // Fails only the request that names `two` in backquotes. The function one calls two, but its
  // prompt does not match, as the count of a single failure below shows.
  server.on("POST", "/api/chat", [](const FakeRequest& request) {
    if (request.body.find("`two`") != std::string::npos) return FakeReply{.status = 500, .body = "{}"};
    return FakeReply{.body = chat_reply("Fine.")};
  });
  // An unusable embed answer costs only the vector: the functions still count as synthesized.
  server.on("POST", "/api/embed", FakeReply{.body = "not json"});
  ASSERT_TRUE(base::write_file_atomically(project() / ".cvn/bio_dirty.txt", "./a.py\n"));
  auto run = cvn({"synthesize", "--level", "fn"}, fake(server));
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  // "fn" is accepted as a short form and printed as "function". The exit status stays 0 although
  // one function failed.
  EXPECT_EQ(run.stdout_text,
            "Synthesizing biographies: level=function mode=--dirty\n"
            "functions: 2 synthesized, 0 skipped, 1 failed\nfiles:     0 synthesized, 0 skipped, 0 failed\n"
            "modules:   0 synthesized, 0 skipped, 0 failed\n");
  EXPECT_NE(run.stderr_text.find("synthesize: fn `two` generation failed: "), std::string::npos) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("synthesize: embed failed (skipping vector): "), std::string::npos) << run.stderr_text;

  // The failed one is tried again; the others are skipped.
  run = cvn({"synthesize", "--level", "function"}, fake(server));
  // A failed function leaves no hash that would let it be skipped. The two others are skipped even
  // though they have no vector, so a failed embedding alone does not bring a retry.
  EXPECT_NE(run.stdout_text.find("functions: 0 synthesized, 2 skipped, 1 failed\n"), std::string::npos)
      << run.stdout_text;

  // A run that ends in an error keeps the list of changed entities.
  ASSERT_TRUE(base::write_file_atomically(project() / ".cvn/bio_dirty.txt", "./a.py\n"));
  // The list is written afresh just before this run, so the check below does not depend on what
  // the earlier runs did with it.
  run = cvn({"synthesize", "--level", "bogus"}, fake(server));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.stderr_text, "Error: unknown synthesis level 'bogus'; valid: function, file, module, all\n");
  // The level is checked before the heading is printed, so standard output stays empty.
  EXPECT_EQ(run.stdout_text, "");
  EXPECT_TRUE(fs::exists(project() / ".cvn/bio_dirty.txt"));
}

}  // namespace
