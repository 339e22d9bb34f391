// The memory and prompt tools served by the built `cvn mcp` over its pipes,
// and the `cvn prompt` and `cvn hook` commands, on a small indexed project
// with a HOME of the test's own.
#include <fstream>
#include <functional>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "index/auto_index.h"
#include "memory/project_namespace.h"
#include "memory_server/server_child.h"
#include "records/tool_use_directive.h"
#include "support/fake_http_server.h"
#include "support/pipe_peer.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Runs the built program against a throwaway project and home directory and checks the text it
// answers, either as JSON-RPC over a child's pipes or as one-shot commands. In the pipe tests a
// request goes out through `call`, which waits in `answer` for the reply with the same id, so
// requests run one at a time and need distinct ids within a child. A session starts with
// `initialize` and ends by closing the child's stdin and waiting for its exit. The one-shot tests
// that render a prompt first build the graph with `index_project`, because no server is running to
// do it.
class ServedMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ofstream does not create missing parent directories, so the project directory must exist
    // before app.py is written.
    fs::create_directories(root());
    fs::create_directories(home());
    // `parse` calls `lex`, which gives the graph two functions and one call. The tests look for
    // these names and for the text `def parse(text)`, so changing the source changes their
    // expectations. The temporary stream closes at the end of the statement, so the file is
    // complete before a child starts.
    std::ofstream(root() / "app.py") << "def lex(text):\n    return text.split()\n\n\ndef parse(text):\n    return lex(text)\n";
  }
  // `root` and `home` are siblings, so what the program writes below HOME stays out of the indexed
  // project.
  fs::path root() const { return dir_.path() / "project"; }
  fs::path home() const { return dir_.path() / "home"; }
  // Returned by value: a test adds variables to its own copy and leaves the other tests'
  // environment as it was.
  std::map<std::string, std::string> env() const {
    return {{"HOME", home().string()}, {"CV_DISABLE_LLM_CLASSIFY", "1"}, {"OLLAMA_URL", "http://127.0.0.1:9"}};
  }
  // Names removed from a child's environment, so that settings in the shell running the tests
  // cannot change the answers. The cloud test sets one of them itself and therefore takes that
  // name out of the list.
  std::vector<std::string> unset() const {
    return {"CV_MEMOS_KEY", "CV_MEMOS_DEFAULT_KEY", "CV_MEMOS_SELF_HOSTED", "CV_MEMOS_LOCAL", "CV_MEMOS_ENDPOINT",
            "CVN_MEMORY_SCOPE", "CV_MEMOS_PREFER"};
  }

  // Indexes the project's files into its graph, as `cvn watch` would.
  void index_project() const {
    const backend::WatchConfig config{.root = root()};
    auto graph = backend::Backend::connect("datalog", root(), config);
    // A fatal assertion returns from this helper only. The failure is recorded, but the calling
    // test goes on, possibly without a graph.
    ASSERT_TRUE(graph) << graph.error().message();
    ::testing::internal::CaptureStderr();
    // What the indexer prints to stderr is caught and dropped. The capture ends before the
    // assertion below, since an early return in between would leave stderr captured for the tests
    // that follow.
    auto indexed = backend::auto_index(*graph, config);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(indexed) << indexed.error().message();
  }

  // gtest builds a new fixture object for each test, so no files carry over between tests. As a
  // member it also outlives the children declared in a test body.
  testing_support::TempDir dir_;
};

// Reads lines until one is a JSON object with the wanted id, and drops what comes before it, such
// as notifications, plain text or replies to other ids. After 100 lines, or once no line arrives,
// it records a failure with the child's stderr and returns null.
json answer(mcp_testing::McpChild& child, int id) {
  for (int i = 0; i < 100; ++i) {
    auto line = child.receive(60s);
    if (!line) break;
    // With exceptions turned off, a line that is not JSON parses to a discarded value, which fails
    // the is_object test and is skipped.
    auto value = json::parse(*line, nullptr, false);
    if (value.is_object() && value.contains("id") && value["id"] == id) return value;
  }
  // ADD_FAILURE rather than an ASSERT macro, because those return without a value and cannot be
  // used in a function that returns one.
  ADD_FAILURE() << "no answer " << id << "\n" << child.stderr_text();
  return nullptr;
}

// Sends one tools/call request and returns the text of the reply's first content block. A protocol
// error comes back as text starting with "ERROR: ", so a caller's comparison fails with the
// server's own message in view.
std::string call(mcp_testing::McpChild& child, int id, const std::string& tool, const json& arguments) {
  child.send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                  {"params", {{"name", tool}, {"arguments", arguments}}}}
                 .dump());
  const json reply = answer(child, id);
  if (reply.contains("error")) return "ERROR: " + reply["error"]["message"].get<std::string>();
  return reply["result"]["content"][0]["text"].get<std::string>();
}

TEST_F(ServedMemory, ToolsAnswerThroughToolsCall) {
  // One server process takes all the calls below, so a later call sees what an earlier one saved:
  // the list finds the memory stored just before it.
  mcp_testing::McpChild child(root(), env(), {}, {.unset_env = unset()});
  child.send(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                  {"params", {{"protocolVersion", "2024-11-05"}, {"capabilities", json::object()},
                              {"clientInfo", {{"name", "agent"}, {"version", "1"}}}}}}
                 .dump());
  ASSERT_TRUE(answer(child, 1).is_object());
  // A notification carries no id and gets no reply, so nothing is awaited here.
  child.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");

  EXPECT_TRUE(call(child, 2, "code_prompt_components", json::object()).starts_with("# Prompt components\n"));
  const std::string saved = call(child, 3, "code_memory", {{"action", "save"}, {"text", "parse splits words"}, {"category", "decision"}});
  EXPECT_TRUE(saved.starts_with("Memorized [mem_")) << saved;
  EXPECT_NE(call(child, 4, "code_memory", {{"action", "list"}}).find("parse splits words"), std::string::npos);
  // A local save goes to a file below HOME whose name is derived from the project's path, which
  // keeps the memories of different projects apart.
  EXPECT_TRUE(fs::exists(home() / ".cvn" / "memory" / (local_memory::path_namespace(root()) + ".jsonl")));
  EXPECT_EQ(call(child, 5, "code_config", {{"action", "append"}, {"content", "# Rules"}}), "Appended to local CLAUDE.md.");
  EXPECT_TRUE(call(child, 6, "code_checkpoint", {{"action", "status"}}).starts_with("Session: "));
  EXPECT_EQ(call(child, 7, "code_knowledge", {{"action", "save"}, {"subject", "parse"}, {"note", "entry point"}}),
            "Saved knowledge about 'parse' (1 total entries)");

  // This test never calls `index_project`, so the body of `parse` can appear in the prompt only if
  // the server has read the project on its own.
  const std::string prompt = call(child, 8, "code_prompt_component", {{"name", "write_tests"}, {"target", "parse"}});
  EXPECT_TRUE(prompt.starts_with(records::TOOL_USE_DIRECTIVE)) << prompt;
  EXPECT_NE(prompt.find("def parse(text)"), std::string::npos) << prompt;
  // The tests slot holds code_test_for's own answer.
  EXPECT_NE(prompt.find("### Existing tests that cover it (if any)\nNo tests found for `parse`."), std::string::npos)
      << prompt;
  // End of input is the child's signal to stop. It has to come before the wait, or the server
  // would go on waiting for requests.
  child.close_stdin();
  EXPECT_TRUE(child.wait_exit().has_value());
}

// A one-line note longer than one answer: the output cap cut back to the
// heading's line break and showed "## subject" only. It is read in pages
// now, each naming the offset of the next, and the pages put together are
// the note, multi-byte characters and all.
TEST_F(ServedMemory, ALongOneLineNoteIsReadInPages) {
  auto environment = env();
  environment["CV_SESSION_TOKEN_BLOCK"] = "100000000";  // no automatic checkpoint notice above the pages
  environment["CV_SESSION_TOKEN_WARN"] = "100000000";
  mcp_testing::McpChild child(root(), environment, {}, {.unset_env = unset()});
  child.send(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                  {"params", {{"protocolVersion", "2024-11-05"}, {"capabilities", json::object()},
                              {"clientInfo", {{"name", "agent"}, {"version", "1"}}}}}}
                 .dump());
  ASSERT_TRUE(answer(child, 1).is_object());
  // The repeated piece is 33 bytes in UTF-8, with characters of three and four bytes, so 9,091
  // copies make a note of 300,003 bytes. It has no line break a page could be cut at, and many
  // byte positions fall inside a character.
  std::string note;
  while (note.size() < 300'000) note += "日本語の注 🙂 lexer state ";
  ASSERT_TRUE(call(child, 2, "code_knowledge", {{"action", "save"}, {"subject", "lexer"}, {"note", note}})
                  .starts_with("Saved knowledge about 'lexer'"));
  std::string joined;
  std::size_t offset = 0;
  int id = 3;
  // The bound ends the loop if the offset stops advancing. It also sets a least page size: 300,003
  // bytes in 40 pages need more than 7,500 bytes each on average, or the joined text comes out
  // short.
  for (int page = 0; page < 40 && offset < note.size(); ++page) {
    const std::string text = call(child, id++, "code_knowledge",
                                  {{"action", "read"}, {"subject", "lexer"}, {"offset", offset}});
    ASSERT_TRUE(text.starts_with("## lexer\n\n")) << text.substr(0, 200);
    EXPECT_EQ(text.find("OUTPUT TRUNCATED"), std::string::npos);
    // The marker after the page text repeats the offset that was asked for, so a page taken from
    // another position is not found here.
    const std::size_t mark = text.find(fmt::format("\n\n[note bytes {}-", offset));
    ASSERT_NE(mark, std::string::npos) << text.substr(text.size() - 300);
    // The heading "## lexer" and its two line breaks take 10 bytes, so the note's text runs from
    // byte 10 up to the marker.
    joined += text.substr(10, mark - 10);
    // The next offset is worked out from the bytes received, not read from the answer. If the
    // marker of the first page stood at 20010, the page would hold 20,000 bytes and would have to
    // name offset 20000.
    const std::size_t next = offset + (mark - 10);
    // The last page has nothing after it, so the hint to read on is expected only while bytes
    // remain.
    if (next < note.size())
      EXPECT_NE(text.find(fmt::format("read on with code_knowledge(action=\"read\", subject=\"lexer\", offset={})]", next)),
                std::string::npos);
    offset = next;
  }
  EXPECT_EQ(joined, note);
  // Offsets count from zero, so one equal to the note's size is already past the end and gets an
  // explanation instead of an empty page.
  EXPECT_EQ(call(child, id++, "code_knowledge", {{"action", "read"}, {"subject", "lexer"}, {"offset", note.size()}}),
            fmt::format("The note about 'lexer' holds {} bytes; offset={} lies past its end.\n", note.size(), note.size()));
  child.close_stdin();
  EXPECT_TRUE(child.wait_exit().has_value());
}

// How often the project's log says a first pass of the watcher is over:
// what it found gone from disk is queued for removal by then.
std::size_t first_passes_done(const fs::path& root) {
  // Before the first session there is no log. The stream then fails to open, the loop ends at once
  // and the count is 0.
  std::ifstream in(root / ".cvn" / "mcp.log");
  std::string line;
  std::size_t count = 0;
  while (std::getline(in, line))
    if (line.find("watching for changes") != std::string::npos) ++count;
  return count;
}

// A note's links into the graph outlive the server. Its node names no file,
// and the next start's first pass took it for a file deleted from disk and
// removed it with every link, while the mark that the notes were brought
// into the graph stayed: `related` found nothing again for good. A graph
// made again (its cache gone) gets the notes back at the next memory call.
TEST_F(ServedMemory, NotesKeepTheirGraphLinksAcrossRestarts) {
  auto environment = env();
  // Puts the graph's cache inside the test's directory, where the test can delete it between two
  // sessions.
  environment["CVN_CACHE_ROOT"] = (dir_.path() / "cache").string();
  // Shared by the sessions and by `related`, so ids keep rising over all the children and none is
  // used twice.
  int id = 0;
  // Runs one whole server lifetime around `body`: start, handshake, wait for the watcher's first
  // pass, the body's calls, shutdown. The process has exited when it returns, so the next session
  // is a true restart.
  auto session = [&](const std::function<void(mcp_testing::McpChild&)>& body) {
    // Counted before the server starts, since the log grows from one session to the next. Only a
    // count above this one shows that the new process has finished its own first pass.
    const std::size_t passes = first_passes_done(root());
    mcp_testing::McpChild child(root(), environment, {}, {.unset_env = unset()});
    child.send(json{{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "initialize"},
                    {"params", {{"protocolVersion", "2024-11-05"}, {"capabilities", json::object()},
                                {"clientInfo", {{"name", "agent"}, {"version", "1"}}}}}}
                   .dump());
    ASSERT_TRUE(answer(child, id).is_object());
    child.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    // Polls for at most 600 times 100 ms, one minute. Running out of time is no failure here: the
    // body then runs anyway and its own checks decide.
    for (int i = 0; i < 600 && first_passes_done(root()) <= passes; ++i) std::this_thread::sleep_for(100ms);
    body(child);
    child.close_stdin();
    EXPECT_TRUE(child.wait_exit().has_value());
  };
  auto related = [&](mcp_testing::McpChild& child, const std::string& text) {
    return call(child, ++id, "code_memory", {{"action", "related"}, {"text", text}});
  };
  // The text names one file in double brackets and one symbol in backticks, which gives the two
  // links expected. The plain word "lexer" adds none.
  session([&](mcp_testing::McpChild& child) {
    const std::string saved =
        call(child, ++id, "code_memory", {{"action", "save"}, {"text", "[[app.py]] holds `parse` and its lexer"}});
    EXPECT_NE(saved.find("[+2 graph links]"), std::string::npos) << saved;
  });
  // Round 0 restarts on the graph the first session left. Round 1 starts after the cache was
  // deleted, so its links must be made again from the stored notes.
  for (int round = 0; round < 2; ++round) {
    session([&](mcp_testing::McpChild& child) {
      // Asked again while the removal the first pass queued would land.
      for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(related(child, "app.py").starts_with("1 memory for file `app.py`:")) << round;
        EXPECT_TRUE(related(child, "parse").starts_with("1 memory for symbol `parse`:")) << round;
        // Five rounds of 200 ms watch the links for about a second, because a queued removal could
        // land after a first good answer.
        std::this_thread::sleep_for(200ms);
      }
    });
    // Done between sessions, when no server has the cache open.
    if (round == 0) fs::remove_all(dir_.path() / "cache");
  }
}

// The cloud actions against the program's own memory server: what save
// stores, recall and browse find, and the texts name no key or built-in
// cloud that is not there.
TEST_F(ServedMemory, CloudActionsAgainstTheProgramsOwnMemoryServer) {
  // A second child process plays the cloud service. It must be listening before the tool server
  // gets its address.
  memory_server_testing::ServerChild server({home(), {}, {}});
  ASSERT_TRUE(server.listening()) << server.stderr_text();
  auto environment = env();
  environment["CV_MEMOS_SELF_HOSTED"] = server.base() + "/product";
  std::vector<std::string> unset_names;
  // The variable set just above must not also be on the list of names to remove.
  for (const auto& name : unset())
    if (name != "CV_MEMOS_SELF_HOSTED") unset_names.push_back(name);
  mcp_testing::McpChild child(root(), environment, {}, {.unset_env = unset_names});
  child.send(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                  {"params", {{"protocolVersion", "2024-11-05"}, {"capabilities", json::object()},
                              {"clientInfo", {{"name", "agent"}, {"version", "1"}}}}}}
                 .dump());
  ASSERT_TRUE(answer(child, 1).is_object());

  const std::string saved =
      call(child, 2, "code_memory", {{"action", "save"}, {"text", "the lexer splits on blanks"}, {"cloud", true}});
  EXPECT_TRUE(saved.starts_with("Memorized (task: ")) << saved;
  const std::string recalled = call(child, 3, "code_memory", {{"action", "recall"}, {"text", "lexer"}, {"cloud", true}});
  EXPECT_NE(recalled.find("the lexer splits on blanks"), std::string::npos) << recalled;
  // A masked key would show as asterisks. No key is configured here, so none may appear.
  EXPECT_EQ(recalled.find("****"), std::string::npos) << recalled;
  const std::string browsed = call(child, 4, "code_memory", {{"action", "browse"}, {"cloud", true}});
  // A total of 1 shows that the single save was stored once and reached the service, not just the
  // local file.
  EXPECT_TRUE(browsed.starts_with("Memory Store (page 1/1, 1 total)")) << browsed;
  EXPECT_NE(browsed.find("the lexer splits on blanks"), std::string::npos) << browsed;
  const std::string status = call(child, 5, "code_memory", {{"action", "status"}, {"cloud", true}});
  EXPECT_NE(status.find("API key: none (the service takes requests without one)\nTotal memories: 1\n"),
            std::string::npos)
      << status;
  // Without `cloud` the same action reports on local memory. Its text must name the setting that
  // turns the service on and mention nothing built in.
  const std::string local = call(child, 6, "code_memory", {{"action", "status"}});
  EXPECT_EQ(local.find("built-in"), std::string::npos) << local;
  EXPECT_NE(local.find("CV_MEMOS_SELF_HOSTED=true"), std::string::npos) << local;
  child.close_stdin();
  EXPECT_TRUE(child.wait_exit().has_value());

  auto help = testing_support::run_cvn({.args = {"memory-server", "--help"}, .env = env()});
  EXPECT_EQ(help.stdout_text.find("out of the box"), std::string::npos) << help.stdout_text;
  EXPECT_NE(help.stdout_text.find("CV_MEMOS_SELF_HOSTED=true"), std::string::npos) << help.stdout_text;
}

TEST_F(ServedMemory, PromptCommandListsAndRendersWithoutAddingANewline) {
  // Listing takes no project and runs before anything is indexed, so it may not depend on a graph.
  auto listed = testing_support::run_cvn({.args = {"prompt", "list"}, .env = env(), .unset_env = unset()});
  EXPECT_EQ(listed.exit_code, 0);
  EXPECT_TRUE(listed.stdout_text.starts_with("refactor_safely           Refactor a function without breaking")) << listed.stdout_text;
  // Rendered from the project's graph, which the command reads as it is.
  index_project();
  auto rendered = testing_support::run_cvn(
      {.args = {"prompt", "run", "explain_function", "parse", "-p", root().string()}, .env = env(), .unset_env = unset()});
  EXPECT_EQ(rendered.exit_code, 0) << rendered.stderr_text;
  EXPECT_TRUE(rendered.stdout_text.starts_with(records::TOOL_USE_DIRECTIVE));
  EXPECT_NE(rendered.stdout_text.find("def parse(text)"), std::string::npos) << rendered.stdout_text;
  // The match includes the final line break, so a second one added by the command would make this
  // fail.
  EXPECT_TRUE(rendered.stdout_text.ends_with("siblings + linked knowledge notes\n")) << rendered.stdout_text;
  auto unknown = testing_support::run_cvn(
      {.args = {"prompt", "run", "nope", "parse", "-p", root().string()}, .env = env(), .unset_env = unset()});
  // An unknown component is an error with exit code 1, and the names that would work go to stderr,
  // leaving stdout for rendered prompts.
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_NE(unknown.stderr_text.find("Unknown component 'nope'. Available: refactor_safely"), std::string::npos)
      << unknown.stderr_text;
}

// A name two files define (each driver's own `static reg_w`): the prompt
// shows one body, and its calls are that body's, not both joined.
TEST_F(ServedMemory, PromptSlotsSpeakOfTheDefinitionTheyShow) {
  std::ofstream(root() / "a.c") << "static int low_a(int v) { return v; }\n"
                                   "static int reg_w(int v) { return low_a(v); }\n"
                                   "int a_start(void) { return reg_w(1); }\n";
  std::ofstream(root() / "b.c") << "static int low_b(int v) { return v; }\n"
                                   "static int reg_w(int v) { return low_b(v) + 1; }\n"
                                   "int b_start(void) { return reg_w(2); }\n";
  // Both C files have to be on disk by now, as the graph holds only what this pass reads.
  index_project();
  auto rendered = testing_support::run_cvn(
      {.args = {"prompt", "run", "explain_function", "reg_w", "-p", root().string()}, .env = env(), .unset_env = unset()});
  ASSERT_EQ(rendered.exit_code, 0) << rendered.stderr_text;
  const std::string& text = rendered.stdout_text;
  EXPECT_NE(text.find("// File: ./a.c:2"), std::string::npos) << text;
  EXPECT_NE(text.find("// Also defined: ./b.c:2"), std::string::npos) << text;
  EXPECT_NE(text.find("### What it calls\nFunctions called by 'reg_w':\n- low_a (./a.c:1"), std::string::npos) << text;
  // `low_b` is called only from the body in b.c, so finding it anywhere would mean that the two
  // definitions were mixed.
  EXPECT_EQ(text.find("low_b"), std::string::npos) << text;
  // `a_start` lies in the same file as the definition shown and is counted as omitted. `b_start`
  // calls the other `reg_w`, so it may not turn up as an external caller.
  EXPECT_NE(text.find("### Where it gets called from\nNo external callers found for 'reg_w' (1 self/same-file "
                      "caller omitted)."),
            std::string::npos)
      << text;
}

TEST_F(ServedMemory, HookCommandAnswersOnOneLine) {
  std::ofstream(root() / ".cvn.json") << "{}";
  const json event{{"cwd", root().string()}, {"tool_name", "Read"}, {"tool_input", {{"file_path", "app.py"}}}};
  // No working directory is passed to the command, so the project is known only from the event's
  // "cwd" field.
  auto blocked = testing_support::run_cvn({.args = {"hook", "block"}, .env = env(), .stdin_data = event.dump()});
  EXPECT_EQ(blocked.exit_code, 0);
  const json decision = json::parse(blocked.stdout_text);
  EXPECT_EQ(decision["permissionDecision"], "deny");
  // One line break in the whole output means the decision is a single line of JSON.
  EXPECT_EQ(std::count(blocked.stdout_text.begin(), blocked.stdout_text.end(), '\n'), 1);
  // An event that cannot be parsed leads to no decision: nothing is printed, and the exit code
  // stays 0.
  auto garbage = testing_support::run_cvn({.args = {"hook", "block"}, .env = env(), .stdin_data = "{not json"});
  EXPECT_EQ(garbage.exit_code, 0);
  EXPECT_EQ(garbage.stdout_text, "");
}

TEST_F(ServedMemory, PrecompactKeepsTheAgentsOwnCheckpoint) {
  std::ofstream(root() / ".cvn.json") << "{}";
  // No server has run here to create the directory, and the checkpoint could not be written
  // without it.
  fs::create_directories(root() / ".cvn");
  const fs::path record = root() / ".cvn" / "checkpoint.json";
  const std::string agent = R"({"calls":3,"summary":"[Session Checkpoint] 3 calls","timestamp":"t","tokens":9})";
  std::ofstream(record) << agent;
  const std::string event = json{{"cwd", root().string()}}.dump();
  auto kept = testing_support::run_cvn({.args = {"hook", "precompact"}, .env = env(), .stdin_data = event});
  EXPECT_EQ(kept.exit_code, 0);
  EXPECT_EQ(kept.stdout_text, "");
  std::ifstream in(record);
  // Compared byte for byte, so even writing the same fields back in another order or spacing would
  // fail.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), agent);
  // Without a summary of the agent's, the command's own checkpoint is made.
  fs::remove(record);
  // The same command and event as before. Only the missing record differs, so it alone decides
  // whether a checkpoint is written.
  auto made = testing_support::run_cvn({.args = {"hook", "precompact"}, .env = env(), .stdin_data = event});
  EXPECT_EQ(made.exit_code, 0);
  EXPECT_EQ(made.stdout_text, "");
  ASSERT_TRUE(fs::exists(record));
  std::ifstream again(record);
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(again), {}).find("[Manual CLI checkpoint]"), std::string::npos);
}

TEST_F(ServedMemory, SmeltCommandStoresOnceAndSendsTheBodyInTheRequest) {
  testing_support::FakeHttpServer service;
  auto smelt_env = env();
  // The address keeps its spelling; only the keywords are read in any case.
  smelt_env["CV_MEMOS_SELF_HOSTED"] = service.url() + "/API";
  smelt_env["CV_MEMOS_KEY"] = "k-9";
  // The service's answer is a string that itself holds JSON, hence the doubled escapes. Its two
  // triples lie on either side of the confidence threshold, 0.9 kept and 0.49 dropped.
  service.on("POST", "/API/chat", {.body = R"({"answer":"[{\"subject\":\"parse\",\"predicate\":\"calls\",\"object\":\"lex\",\"confidence\":0.9},)"
                                            R"({\"subject\":\"a\",\"predicate\":\"b\",\"object\":\"c\",\"confidence\":0.49}]"})"});
  const std::string prose(200000, 'p');  // far beyond what a command line holds
  auto first = testing_support::run_cvn({.args = {"smelt"}, .cwd = root(), .env = smelt_env, .stdin_data = prose});
  ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
  // The triple below the threshold gets a SKIP line but does not add to the skipped count in the
  // summary.
  EXPECT_EQ(first.stdout_text,
            "Smelting 200000 chars of prose...\n  SAVE (parse) --[calls]--> (lex)  conf=0.90\n"
            "  SKIP (a) --[b]--> (c)  conf=0.49 [below threshold]\n\nSmelted: 1 saved, 0 skipped\n"
            "Graph total: 1 tier-1, 0 tier-2, 0 linked to code\n");
  // The service gives the same answer again. The triple is recognised although the first run was
  // another process, so it was kept on disk.
  auto second = testing_support::run_cvn({.args = {"smelt"}, .cwd = root(), .env = smelt_env, .stdin_data = prose});
  EXPECT_NE(second.stdout_text.find("  DEDUP (parse) --[calls]--> (lex)\n"), std::string::npos) << second.stdout_text;
  const auto request = service.requests().at(0);
  EXPECT_EQ(request.path, "/API/chat");
  EXPECT_EQ(request.headers.at("authorization"), "Token k-9");
  EXPECT_EQ(json::parse(request.body)["conversation_id"], "cg-smelt-cli");
  // Two runs with the same triple still count as one entry.
  auto stats = testing_support::run_cvn({.args = {"smelt", "--stats", "--prune"}, .cwd = root(), .env = smelt_env});
  EXPECT_TRUE(stats.stdout_text.starts_with("Smelt Statistics:\n  Tier 1 (high confidence, linked): 1\n")) << stats.stdout_text;
}

}  // namespace
