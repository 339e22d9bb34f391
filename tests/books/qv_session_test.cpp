// The session side: book hooks in the client's settings, auto-capture
// from a journal, inline markers and a transcript, strip-markers, and the
// hosted hub against a local fake.
#include <gmock/gmock.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include "books/qv_fixture.h"
#include "support/unprivileged.h"

namespace {

using books_testing::git_in;
using books_testing::QvRepoTest;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

TEST_F(QvRepoTest, HooksInstalledTwiceBesideOthersThenUninstalled) {
  const fs::path settings = repo() / ".claude" / "settings.json";
  const std::string users = R"({"zeta": 1, "hooks": {"Stop": [{"hooks": [{"type": "command", "command": "other-tool"}]}]}})";
  ASSERT_TRUE(base::write_file_atomically(settings, users));
  for (int i = 0; i < 2; ++i) {
    auto run = qv({"watch", "install"});
    EXPECT_EQ(run.stdout_text, "book hooks installed\n");
    EXPECT_THAT(run.stderr_text, HasSubstr("Installed Corvelle book hooks (Stop + UserPromptSubmit) into "));
  }
  // The user's one-line file keeps its layout; the entries are added to it.
  const std::string text = base::read_file(settings).value_or("");
  EXPECT_EQ(text,
            R"({"zeta": 1, "hooks": {"Stop": [{"hooks": [{"type": "command", "command": "other-tool"}]}, )"
            R"({"hooks":[{"command":"cvn qv auto-capture # corvelle-book-hook","type":"command"}]}], )"
            R"("UserPromptSubmit": [{"hooks":[{"command":"cvn qv session-pointer # corvelle-book-hook","type":"command"}]}]}})");
  EXPECT_EQ(qv({"watch", "uninstall"}).stdout_text, "book hooks removed\n");
  EXPECT_EQ(base::read_file(settings).value_or(""), users);
  EXPECT_EQ(qv({"watch", "uninstall"}).stdout_text, "no book hooks found\n");
  // The user's own file lives under the temporary HOME.
  EXPECT_EQ(qv({"watch", "install", "--scope", "global"}).exit_code, 0);
  EXPECT_TRUE(fs::exists(home() / ".claude" / "settings.json"));
  auto bad = qv({"watch", "install", "--scope", "Project"});
  EXPECT_THAT(bad.stderr_text, HasSubstr("unknown scope 'Project' \u2014 expected 'project' or 'global'"));
  ASSERT_TRUE(base::write_file_atomically(settings, "[1]"));
  EXPECT_THAT(qv({"watch", "install"}).stderr_text, HasSubstr("settings root must be object"));
  EXPECT_EQ(base::read_file(settings).value_or(""), "[1]");
}

TEST_F(QvRepoTest, AutoCaptureWithJournalMarkersAndTranscript) {
  // Nothing moved since there is no commit beyond the first book: first a
  // capture, then a stop with HEAD unmoved does nothing.
  git_in(repo(), {"checkout", "-q", "-b", "work"});
  commit("base.py", "x = 1\n", "base");
  ASSERT_EQ(qv({"save", "--name", "base"}).exit_code, 0);
  const std::string payload_text =
      nlohmann::json{{"session_id", "s1"}, {"transcript_path", (temp().path() / "t.jsonl").string()}}.dump();
  EXPECT_EQ(qv({"auto-capture"}, {}, payload_text).stdout_text, "\n");

  // 201 markers: the first 200 become chapters, the last one is summed up.
  std::string source = "w = 0  # #QV: chose tokens\n";
  for (int i = 0; i < 200; ++i) source += fmt::format("v{} = {}  # #QV(perf): marker {}\n", i, i, i);
  commit("many.py", source, "Add many markers");
  qv({"session-pointer"}, {}, payload_text);
  qv({"chapter", "chose tokens"});
  // A transcript whose text is longer than what the summary gets.
  std::string transcript;
  const std::string filler(190, 'a');
  size_t bytes = 0;
  for (int i = 0; bytes < 20000; ++i) {
    std::string line = nlohmann::json{{"message", {{"role", i % 2 ? "assistant" : "user"},
                                                   {"content", nlohmann::json::array({{{"type", "text"}, {"text", fmt::format("{:05} {}", i, filler)}},
                                                                                      {{"type", "tool_use"}, {"name", "x"}}})}}}}
                           .dump();
    transcript += line + "\n";
    bytes += filler.size() + 20;
  }
  transcript += R"({"message":{"role":"system","content":"skip me"}})" "\n";
  ASSERT_TRUE(base::write_file_atomically(temp().path() / "t.jsonl", transcript));
  provider().on("POST", "/api/chat", testing_support::FakeReply{.body = books_testing::chat_reply("- because")});

  auto run = qv({"auto-capture"}, {{"CV_CORVELLE_MARKERS", "on"}}, payload_text);
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_THAT(run.stdout_text, HasSubstr("captured book for `Add many markers` (qv_"));
  EXPECT_FALSE(fs::exists(repo() / ".corvelle" / "journal" / "s1.jsonl"));
  // The "why" request got the tail of the transcript: at most 16384 bytes,
  // no system line, no tool block.
  std::string why_prompt;
  for (const auto& r : provider().requests()) {
    auto body = nlohmann::json::parse(r.body);
    if (body["messages"][0]["content"].get<std::string>().starts_with("You distill"))
      why_prompt = body["messages"][1]["content"];
  }
  ASSERT_FALSE(why_prompt.empty());
  EXPECT_LE(why_prompt.size(), 16384u);
  EXPECT_GT(why_prompt.size(), 16000u);
  EXPECT_THAT(why_prompt, Not(HasSubstr("skip me")));
  EXPECT_THAT(why_prompt, Not(HasSubstr("00000 ")));

  auto parsed = nlohmann::json::parse(qv({"log", "--json"}).stdout_text)[0];
  EXPECT_EQ(parsed["name"], "Add many markers");
  const std::string notes = parsed["notes"];
  EXPECT_THAT(notes, HasSubstr("# session\n\n- because\n\n## Chapters\n"));
  EXPECT_THAT(notes, HasSubstr("marker 198\n"));
  EXPECT_THAT(notes, Not(HasSubstr("marker 199\n")));
  EXPECT_THAT(notes, HasSubstr("\u2026(1 more inline markers not captured \u2014 diff too large)"));
  // The journal's chapter and the same marker text appear once.
  size_t first = notes.find("chose tokens");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(notes.find("chose tokens", first + 1), std::string::npos);
  // A second stop without new commits captures nothing.
  EXPECT_EQ(qv({"auto-capture"}, {{"CV_CORVELLE_MARKERS", "on"}}, payload_text).stdout_text, "\n");
  // Without a provider nothing is sent anywhere.
  commit("more.py", "y = 2\n", "more");
  const size_t before = provider().requests().size();
  EXPECT_EQ(qv({"auto-capture"}, {{"CV_TEXT_PROVIDER", "off"}}, payload_text).stdout_text, "\n");
  EXPECT_EQ(provider().requests().size(), before);
}

TEST_F(QvRepoTest, AFailedAutoCaptureIsReportedAndStillSucceeds) {
  commit("a.py", "x = 1\n", "a");
  ASSERT_TRUE(base::write_file_atomically(temp().path() / "t.jsonl",
                                          R"({"message":{"role":"user","content":"why not"}})" "\n"));
  provider().on("POST", "/api/chat", testing_support::FakeReply{.body = books_testing::chat_reply("- reason")});
  // The store's folder is a file: the book cannot be written.
  ASSERT_TRUE(base::write_file_atomically(repo() / ".corvelle", "not a folder"));
  const std::string payload =
      nlohmann::json{{"session_id", "s"}, {"transcript_path", (temp().path() / "t.jsonl").string()}}.dump();
  auto run = qv({"auto-capture"}, {}, payload);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.stdout_text, "\n");
  EXPECT_THAT(run.stderr_text, HasSubstr("qv auto-capture: "));
}

TEST_F(QvRepoTest, StripMarkersKeepsCodeAndLineEnds) {
  commit("a.ts", "const a = 1; // #QV(x): keep code\r\n// #QV: whole line\r\nconst b = 2;\r\n", "ts");
  commit("b.sh", "# #QV: only\n# #QV: lines", "sh");
  auto dry = qv({"strip-markers", "--range", "a..b"});
  EXPECT_EQ(dry.stdout_text, "a.ts:1: keep code\na.ts:2: whole line\nb.sh:1: only\nb.sh:2: lines\n\n4 marker(s) found "
                             "(dry run \u2014 pass --apply to rewrite)\n");
  EXPECT_THAT(dry.stderr_text, HasSubstr("--range is ignored"));
  EXPECT_THAT(base::read_file(repo() / "a.ts").value_or(""), HasSubstr("#QV"));
  auto applied = qv({"strip-markers", "--apply"});
  EXPECT_THAT(applied.stdout_text, HasSubstr("stripped 4 marker line(s) \u2014 uncommitted, review with `git diff`\n"));
  EXPECT_EQ(base::read_file(repo() / "a.ts").value_or(""), "const a = 1;\r\nconst b = 2;\r\n");
  EXPECT_EQ(base::read_file(repo() / "b.sh").value_or("x"), "");
  EXPECT_EQ(qv({"strip-markers"}).stdout_text, "no inline markers found in the working tree\n");
}

TEST_F(QvRepoTest, StripMarkersNamesFilesItCouldNotRewrite) {
  commit("a.ts", "// #QV: one\nx;\n", "a");
  commit("ro/b.ts", "// #QV: two\ny;\n", "b");
  testing_support::hand_over(temp().path());
  ASSERT_EQ(::chmod((repo() / "ro").c_str(), 0555), 0);
  std::vector<std::string> argv = testing_support::unprivileged_prefix();
  for (std::string arg : {testing_support::cvn_binary(), std::string("qv"), std::string("strip-markers"),
                          std::string("--apply")})
    argv.push_back(arg);
  auto environment = env();
  environment["GIT_CONFIG_GLOBAL"] = "/dev/null";
  auto run = base::run_process({.argv = argv, .cwd = repo(), .set_env = environment});
  ::chmod((repo() / "ro").c_str(), 0755);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_THAT(run->stderr_text, HasSubstr("qv strip-markers: cannot write ro/b.ts"));
  EXPECT_THAT(run->stdout_text, HasSubstr("a.ts:1: one\n\nstripped 1 marker line(s)"));
  EXPECT_EQ(base::read_file(repo() / "a.ts").value_or(""), "x;\n");
  EXPECT_EQ(base::read_file(repo() / "ro" / "b.ts").value_or(""), "// #QV: two\ny;\n");
}

TEST_F(QvRepoTest, HostedHubPublishAndPull) {
  testing_support::FakeHttpServer hub;
  ASSERT_EQ(qv({"remote", "add", hub.url() + "/hub/"}).exit_code, 0);
  hub.on("GET", "/hub/corvane",
         testing_support::FakeReply{.body = R"({"corvane":[{"name":"login-flow","id":"qv_1","summary":"s"}]})"});
  EXPECT_EQ(qv({"remote", "list"}).stdout_text, fmt::format("{:<24} {:<14} s\n\n", "login-flow", "qv_1"));
  EXPECT_EQ(qv({"remote", "search", "log in", "--json"}).stdout_text,
            "[\n  {\n    \"name\": \"login-flow\",\n    \"id\": \"qv_1\",\n    \"summary\": \"s\"\n  }\n]\n");
  EXPECT_EQ(hub.requests().back().target, "/hub/corvane?q=log%20in");
  // What another user published is shown one row per book, its escape
  // sequences and line breaks as blanks.
  hub.on("GET", "/hub/corvane",
         testing_support::FakeReply{
             .body = R"({"corvane":[{"name":"x\u001b]0;pwned\u0007","id":"qv_2\r","summary":"s\u001b[2J\nfake row"}]})"});
  EXPECT_EQ(qv({"remote", "list"}).stdout_text, fmt::format("{:<24} {:<14} s [2J fake row\n\n", "x ]0;pwned ", "qv_2 "));

  git_in(repo(), {"checkout", "-q", "-b", "work"});
  commit("a.py", "def a():\n    pass\n", "a");
  ASSERT_EQ(qv({"save"}).exit_code, 0);  // "Login Flow" on corvelle/login-flow
  auto mismatch = qv({"remote", "push", "Login Flow"});
  EXPECT_THAT(mismatch.stderr_text, HasSubstr("invalid feature name"));
  auto book = stored().at(0);
  book.name = "other-name";
  ASSERT_TRUE(books::save_book(repo(), book));
  EXPECT_THAT(qv({"remote", "push", "other-name"}).stderr_text,
              HasSubstr("the hub stores a book on the branch corvelle/other-name"));
  book.name = "login-flow";
  ASSERT_TRUE(books::save_book(repo(), book));
  hub.on("POST", "/hub/corvane/login-flow", testing_support::FakeReply{.status = 413});
  EXPECT_THAT(qv({"remote", "push", "login-flow"}).stderr_text, HasSubstr("feature too large to publish"));
  hub.on("POST", "/hub/corvane/login-flow", testing_support::FakeReply{.status = 201});
  auto published = qv({"remote", "push", "login-flow"});
  ASSERT_EQ(published.exit_code, 0) << published.stderr_text;
  const std::string bundle = hub.requests().back().body;
  EXPECT_EQ(hub.requests().back().headers["content-type"], "application/octet-stream");
  EXPECT_TRUE(bundle.starts_with("# v2 git bundle"));

  // Pulled into a fresh repository from the bundle the hub keeps.
  const fs::path other = temp().path() / "other";
  git_in(temp().path(), {"clone", "-q", repo().string(), other.string()});
  ASSERT_EQ(qv({"remote", "add", hub.url() + "/hub"}, {}, std::nullopt, other).exit_code, 0);
  EXPECT_THAT(qv({"remote", "pull", "My-Feature"}, {}, std::nullopt, other).stderr_text, HasSubstr("invalid feature name"));
  hub.on("GET", "/hub/corvane/gone/bundle", testing_support::FakeReply{.status = 404});
  EXPECT_THAT(qv({"remote", "pull", "gone"}, {}, std::nullopt, other).stderr_text,
              HasSubstr("feature `gone` not found on the hub (try: cvn qv remote search)"));
  hub.on("GET", "/hub/corvane/junk/bundle", testing_support::FakeReply{.body = "not a bundle"});
  EXPECT_THAT(qv({"remote", "pull", "junk"}, {}, std::nullopt, other).stderr_text,
              HasSubstr("server returned an invalid bundle for `junk`"));
  hub.on("GET", "/hub/corvane/login-flow/bundle",
         testing_support::FakeReply{.body = bundle, .content_type = "application/octet-stream"});
  auto pulled = qv({"remote", "pull", "login-flow"}, {}, std::nullopt, other);
  ASSERT_EQ(pulled.exit_code, 0) << pulled.stderr_text;
  EXPECT_THAT(pulled.stdout_text, HasSubstr("Registered `login-flow` (" + book.id + ")"));
  EXPECT_EQ(git_in(other, {"rev-parse", "corvelle/login-flow"}), book.head_ref);
  EXPECT_EQ(stored(other).size(), 1u);
}

}  // namespace
