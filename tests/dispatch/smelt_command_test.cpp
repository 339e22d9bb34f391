// `cvn smelt` run as a user would, with the cloud memory service as a local
// fake: a smelt that saves nothing (no address, an answer without triples,
// an unreachable service, a refused request) fails with status 1 and says why; one that saves
// its triples succeeds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/fake_http_server.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FakeHttpServer;
using testing_support::FakeReply;

TEST(SmeltCommand, ASmeltThatSavesNothingFails) {
  testing_support::TempDir dir;
  fs::create_directories(dir.path() / "home");
  fs::create_directories(dir.path() / "proj");
  FakeHttpServer cloud;
  cloud.on("POST", "/empty/chat", FakeReply{200, R"({"answer":"I found nothing to extract."})"});
  cloud.on("POST", "/refused/chat", FakeReply{401, R"({"detail":"Invalid token"})"});
  cloud.on("POST", "/good/chat",
           FakeReply{200, nlohmann::json{{"answer", R"([{"subject":"parser","predicate":"uses","object":"lexer",)"
                                                    R"("confidence":0.9}])"}}
                              .dump()});
  // The address of a server that has stopped: nothing listens there.
  std::string stopped;
  {
    FakeHttpServer gone;
    stopped = gone.url();
  }
  struct Case {
    std::string endpoint;  // empty: none set
    int status;
    std::string expected;  // on stderr for a failure, on stdout for a success
  };
  for (const Case& c : {Case{"", 1, "Error: Cloud request failed: no cloud memory address is set"},
                        Case{cloud.url() + "/empty", 1, "Error: Failed to parse LLM response as JSON triples"},
                        Case{stopped, 1, "Error: Cloud request failed: "},
                        Case{cloud.url() + "/refused", 1,
                             "Error: Cloud request failed: HTTP status 401 from " + cloud.url() +
                                 R"(/refused/chat: {"detail":"Invalid token"})"},
                        Case{cloud.url() + "/good", 0, "Smelted: 1 saved, 0 skipped"}}) {
    testing_support::CvnRun run;
    run.args = {"smelt", "the parser uses the lexer"};
    run.cwd = dir.path() / "proj";
    run.env = {{"HOME", (dir.path() / "home").string()}, {"CVN_CACHE_ROOT", (dir.path() / "cache").string()}};
    if (!c.endpoint.empty()) run.env["CV_MEMOS_ENDPOINT"] = c.endpoint;
    run.unset_env = {"CV_MEMOS_SELF_HOSTED", "CV_MEMOS_KEY", "CV_MEMOS_DEFAULT_KEY"};
    if (c.endpoint.empty()) run.unset_env.push_back("CV_MEMOS_ENDPOINT");
    const auto out = testing_support::run_cvn(run);
    EXPECT_EQ(out.exit_code, c.status) << c.endpoint << "\n" << out.stdout_text << out.stderr_text;
    const std::string& shown = c.status == 0 ? out.stdout_text : out.stderr_text;
    EXPECT_NE(shown.find(c.expected), std::string::npos) << c.endpoint << "\n" << out.stdout_text << out.stderr_text;
  }
}

// Prose that is not UTF-8, on standard input or in a file, is refused
// before anything is asked of the model; it used to end the process with
// an uncaught error while the request was being written.
TEST(SmeltCommand, InputThatIsNotUtf8IsRefusedBeforeTheRequest) {
  testing_support::TempDir dir;
  fs::create_directories(dir.path() / "home");
  fs::create_directories(dir.path() / "proj");
  const fs::path notes = dir.write("notes.txt", "the parser \xff uses the lexer");
  FakeHttpServer cloud;
  cloud.on("POST", "/chat", FakeReply{200, R"({"answer":"[]"})"});
  for (const auto& [input, source] : std::vector<std::pair<std::string, std::string>>{
           {"-", "standard input"}, {notes.string(), notes.string()}}) {
    testing_support::CvnRun run;
    run.args = {"smelt", input};
    run.cwd = dir.path() / "proj";
    run.env = {{"HOME", (dir.path() / "home").string()},
               {"CVN_CACHE_ROOT", (dir.path() / "cache").string()},
               {"CV_MEMOS_ENDPOINT", cloud.url()}};
    run.unset_env = {"CV_MEMOS_SELF_HOSTED", "CV_MEMOS_KEY", "CV_MEMOS_DEFAULT_KEY"};
    run.stdin_data = "the parser \xff\xfe uses the lexer";
    const auto out = testing_support::run_cvn(run);
    EXPECT_EQ(out.exit_code, 1) << out.stderr_text;
    EXPECT_NE(out.stderr_text.find("Error: reading " + source + ": the text is not valid UTF-8\n"), std::string::npos)
        << out.stderr_text;
  }
  EXPECT_TRUE(cloud.requests().empty());
}

}  // namespace
