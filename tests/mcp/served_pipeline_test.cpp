// The tool-call pipeline as `cvn mcp` serves it, over its pipes: output
// compression by CV_COMPRESS (and its debug line), the outside summariser
// that smart mode never runs, token accounting in cl100k tokens, the agenda
// tool and its pending reminder, and tools not built yet answered as errors.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "mcp/output_compression.h"
#include "mcp/token_count.h"
#include "mcp/tool_dispatcher.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// A small project: a module with comments, a docstring and white space for
// minify to strip, and a second file for the listing.
constexpr const char* kModule = R"(# Settings loading for the demo application.
import json


def load_settings(path):
    """Read the settings file and fill in defaults."""
    # The file may be missing on a first run.
    try:
        with open(path) as handle:
            data = json.load(handle)
    except FileNotFoundError:
        data = {}
    data.setdefault("name",    "demo")
    data.setdefault("retries",   3)
    return data


def save_settings(path, data):
    with open(path, "w") as handle:
        json.dump(data, handle, indent=2)
)";

// Each test gets a fresh temporary project and decides itself when `start` launches a server on
// it, so one test can run several servers in turn over the same files. `request` makes one
// blocking round trip, `call` wraps it for tools, and `text_of` or `error_of` unpacks the answer.
// `stop` must run before the next `start` and before `last_stderr` is read.
class ServedPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("project/src/settings.py", kModule);
    dir.write("project/src/main.py", "from settings import load_settings\n\n\ndef main():\n    return load_settings('s.json')\n");
    // Enough files for a listing above the compression floor.
    for (const char* name : {"cache", "cli", "config", "database", "logging", "network", "report", "storage"})
      dir.write(fmt::format("project/src/{}/{}_helpers.py", name, name), "VALUE = 1\n");
    // `start` points the child's HOME here, so the server does not see the home directory of
    // whoever runs the tests.
    fs::create_directories(dir.path() / "home");
  }

  fs::path root() const { return dir.path() / "project"; }

  // HOME is set last and so overrides any value in `env`. The `initialize` request goes out before
  // any tool call, and the handshake is checked here for every test.
  void start(std::map<std::string, std::string> env, mcp_testing::McpChildOptions options = {}) {
    env["HOME"] = (dir.path() / "home").string();
    server = std::make_unique<mcp_testing::McpChild>(root(), std::move(env), std::vector<std::string>{}, options);
    EXPECT_EQ(request("initialize", json::object())["result"]["protocolVersion"], "2024-11-05");
  }

  // Closing stdin is what tells the server to end, and it must then exit with 0. The stderr text
  // is copied before the child object is destroyed, and the empty pointer left behind keeps
  // `TearDown` from stopping it twice.
  void stop() {
    server->close_stdin();
    EXPECT_EQ(server->wait_exit(), 0) << server->stderr_text();
    last_stderr = server->stderr_text();
    server.reset();
  }

  // Also ends a server that a failed ASSERT left running, so its exit code is checked in that case
  // too.
  void TearDown() override {
    if (server) stop();
  }

  // Sends one line and takes the next line received as its answer, so requests cannot overlap, and
  // any other line in between fails the id check. After a timeout `answer` starts as null;
  // `answer["id"]` turns it into an object with a null id, which fails the comparison without
  // throwing and leaves callers an object they can query.
  json request(const std::string& method, const json& params) {
    const int id = next_id++;
    server->send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump());
    auto line = server->receive(60s);
    EXPECT_TRUE(line.has_value()) << "no answer; stderr:\n" << server->stderr_text();
    json answer = line ? json::parse(*line) : json();
    EXPECT_EQ(answer["id"], id);
    return answer;
  }

  json call(const std::string& tool, const json& arguments = json::object()) {
    return request("tools/call", json{{"name", tool}, {"arguments", arguments}});
  }

  // Reads only the first content item. An error answer fails the test here and yields an empty
  // string, so the caller goes on to its own checks.
  static std::string text_of(const json& answer) {
    EXPECT_TRUE(answer.contains("result")) << answer.dump();
    return answer.value("/result/content/0/text"_json_pointer, "");
  }
  // -32603 is the JSON-RPC code for an internal error; the default of 0 makes an answer without a
  // code fail as well.
  static std::string error_of(const json& answer) {
    EXPECT_TRUE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(answer.value("/error/code"_json_pointer, 0), -32603);
    return answer.value("/error/message"_json_pointer, "");
  }

  // A log that cannot be read counts as empty.
  std::string log_text() const { return base::read_file(root() / ".cvn" / "mcp.log").value_or(""); }

  testing_support::TempDir dir;
  std::unique_ptr<mcp_testing::McpChild> server;
  std::string last_stderr;  // of the server `stop` ended
  // Not reset by `start`, so ids stay unique across all servers of one test.
  int next_id = 1;
};

// code_get and code_files answer prose, code_overview JSON.
struct ServedTexts {
  std::string get, files, overview;
};

// Runs the compressor inside the test process to get the expected text and token counts. Only the
// mode is set; the other settings keep their defaults.
compress::CompressionResult compressed(compress::CompressionMode mode, const std::string& text) {
  compress::CompressionSettings settings;
  settings.mode = mode;
  return compress::compress_output(settings, text);
}

// Runs one server per mode on the same project and collects everything first. The texts of the
// "none" run then serve as the originals: compressing them in process must give exactly what each
// other mode served.
TEST_F(ServedPipeline, EachCompressionModeGivesItsTextWithTheDebugLineAboveFivePercent) {
  struct Mode {
    const char* name;
    std::optional<std::string> setting;  // none: CV_COMPRESS unset
    compress::CompressionMode mode;
  };
  // The last entry pins the default: with no CV_COMPRESS the server must behave as in Smart mode.
  const Mode modes[] = {{"none", "none", compress::CompressionMode::None},
                        {"minify", "minify", compress::CompressionMode::Minify},
                        {"toon", "toon", compress::CompressionMode::Toon},
                        {"unset", std::nullopt, compress::CompressionMode::Smart}};
  const json get_arguments{{"name", "load_settings"}};
  const json files_arguments = json::object();

  std::map<std::string, ServedTexts> served;
  std::map<std::string, std::string> logs, banners;
  for (const Mode& mode : modes) {
    std::map<std::string, std::string> env;
    mcp_testing::McpChildOptions options;
    options.global_args = {"-v"};
    // Leaving the variable out of `env` is not enough for the unset case, since the child could
    // inherit one from the environment of the test run.
    if (mode.setting) env["CV_COMPRESS"] = *mode.setting;
    else options.unset_env = {"CV_COMPRESS"};
    // Each run needs its own log, or a line written under an earlier mode would satisfy the search
    // below. On the first pass there is no file and `remove` just returns false.
    fs::remove(root() / ".cvn" / "mcp.log");
    start(env, options);
    // Braced initialisers are evaluated left to right, so the three calls go out in the order of
    // the fields.
    served[mode.name] = {text_of(call("code_get", get_arguments)), text_of(call("code_files", files_arguments)),
                         text_of(call("code_overview"))};
    // `last_stderr` is filled here, and the log is read only once the server has ended.
    stop();
    logs[mode.name] = log_text();
    banners[mode.name] = last_stderr;
  }

  const ServedTexts& plain = served["none"];
  // A text under the compression floor would make the mode comparisons below prove nothing, so the
  // test ends here if the project yields too little.
  ASSERT_GE(mcp::count_tokens(plain.get), 50u) << plain.get;
  ASSERT_GE(mcp::count_tokens(plain.files), 50u) << plain.files;
  ASSERT_GE(mcp::count_tokens(plain.overview), 50u) << plain.overview;
  // Shows that the original holds a comment for minify to strip.
  EXPECT_NE(plain.get.find("# The file may be missing on a first run."), std::string::npos) << plain.get;

  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    const ServedTexts& texts = served[mode.name];
    const std::string& log = logs[mode.name];
    // The banner names the mode that is applied.
    const std::string& banner = banners[mode.name];
    if (mode.mode == compress::CompressionMode::None)
      EXPECT_EQ(banner.find("Compression enabled"), std::string::npos) << banner;
    else
      EXPECT_NE(banner.find(fmt::format("Compression enabled: {}\n", mcp::compression_mode_name(mode.mode))),
                std::string::npos)
          << banner;
    for (const auto& [original, seen] : {std::pair{plain.get, texts.get}, std::pair{plain.files, texts.files},
                                         std::pair{plain.overview, texts.overview}}) {
      const compress::CompressionResult expected = compressed(mode.mode, original);
      EXPECT_EQ(seen, expected.text);
      const std::string line = fmt::format("Compressed {} → {} tokens ({:.1f}% saved, method: {})",
                                           expected.tokens_before, expected.tokens_after,
                                           compress::saved_percent(expected.tokens_before, expected.tokens_after),
                                           expected.label);
      // The line must be there exactly when the saving is above 5, before rounding: 5.0 expects
      // none, while 5.04 expects one although it prints as 5.0%.
      const bool logged = log.find(line) != std::string::npos;
      EXPECT_EQ(logged, compress::saved_percent(expected.tokens_before, expected.tokens_after) > 5.0) << line;
    }
  }
  // Each mode really changed something the agent sees.
  EXPECT_NE(served["minify"].get, plain.get);
  EXPECT_EQ(served["minify"].get.find('\n'), std::string::npos);
  EXPECT_EQ(served["toon"].files, plain.files);  // prose is not JSON
  EXPECT_NE(served["toon"].overview, plain.overview);
  // The project defines functions and constants but no class, hence the zero.
  EXPECT_TRUE(served["toon"].overview.starts_with("classes: 0\n")) << served["toon"].overview;
  // The default mode serves code and listings as they are in the file.
  EXPECT_EQ(served["unset"].get, plain.get);
  EXPECT_EQ(served["unset"].files, plain.files);
  // Stricter than the loop, which looks only for the exact lines it expects: no compression line
  // of any kind may appear.
  EXPECT_EQ(logs["none"].find("Compressed "), std::string::npos);
}

TEST_F(ServedPipeline, SmartModeNeverRunsGeminiAndSummarizeModeDoes) {
  const fs::path fakes = dir.path() / "fakes";
  const fs::path record = dir.path() / "gemini-calls";
  ASSERT_TRUE(base::write_file_atomically(
      fakes / "gemini", "#!/bin/sh\necho called >> \"" + record.string() + "\"\necho 'a short summary'\n"));
  fs::permissions(fakes / "gemini", fs::perms::owner_all);
  const std::string path = fakes.string() + ":/usr/bin:/bin";
  // Plain prose of more than 500 tokens: the agenda echoes the item back.
  std::string prose = "Remember to walk through the migration notes with the team";
  while (mcp::count_tokens(prose) < 600) prose += " and then go over the rollout once more";

  start({{"CV_COMPRESS", "smart"}, {"PATH", path}});
  const std::string smart = text_of(call("code_agenda", {{"action", "add"}, {"text", prose}}));
  stop();
  // Has to be checked before the second server starts, because that run creates the record.
  EXPECT_FALSE(fs::exists(record)) << "smart mode sent the text to gemini";
  EXPECT_NE(smart.find("Added item [1]: Remember to walk"), std::string::npos) << smart;

  start({{"CV_COMPRESS", "summarize"}, {"PATH", path}});
  const std::string summarized = text_of(call("code_agenda", {{"action", "add"}, {"text", prose}}));
  stop();
  // The summary replaces the whole answer, and the single line in the record proves one call for
  // one tool answer.
  EXPECT_EQ(summarized, "a short summary");
  EXPECT_EQ(base::read_file(record).value_or(""), "called\n");
}

TEST_F(ServedPipeline, TheSessionLineCountsTheTextsAsSentInCl100kTokens) {
  // A limit this low makes the notice due from the first answer on.
  start({{"CV_SESSION_TOKEN_WARN", "10"}});
  std::uint64_t total = 0;
  std::uint64_t quarter_bytes = 0;
  for (int calls = 1; calls <= 3; ++calls) {
    const std::string text = text_of(calls == 2 ? call("code_get", {{"name", "main"}}) : call("code_files", json::object()));
    // Searches from the end, since the notice is the tail of the answer. What stands before it is
    // what gets counted, so the notice itself never enters the total.
    const size_t notice = text.rfind("\n\n[session: ");
    ASSERT_NE(notice, std::string::npos) << text;
    total += mcp::count_tokens(text.substr(0, notice));
    // Bytes divided by four, rounded up: 10 bytes give 13 / 4 = 3.
    quarter_bytes += (notice + 3) / 4;
    EXPECT_EQ(text.substr(notice), fmt::format("\n\n[session: {} tokens, {} calls — code_checkpoint(action=\"save\") "
                                               "then /clear to free context]",
                                               total, calls));
  }
  // Not the rough bytes / 4 estimate: the count is the encoder's.
  EXPECT_NE(total, quarter_bytes);
}

TEST_F(ServedPipeline, TheAgendaIsServedAndItsReminderFollowsOtherTools) {
  start({});
  // The exact match also shows that the agenda tool's own answer carries no reminder, even with an
  // item pending.
  EXPECT_EQ(text_of(call("code_agenda", {{"action", "add"}, {"text", "write the tests"}})),
            "Added item [1]: write the tests\n\n## Agenda\n\n○ [1] write the tests\n\n0/1 complete");
  const std::string reminder =
      "\n\n---\n📋 **1 agenda item(s) still pending:**\n  ○ [1] write the tests\nCall `code_agenda(action=\"done\", "
      "id=N)` when finished, or `code_agenda(action=\"list\")` to review.";
  const std::string files = text_of(call("code_files"));
  EXPECT_TRUE(files.ends_with(reminder)) << files;
  EXPECT_EQ(text_of(call("code_agenda", {{"action", "list"}})), "## Agenda\n\n○ [1] write the tests\n\n0/1 complete");
  EXPECT_TRUE(text_of(call("code_agenda", {{"action", "done"}, {"id", 1}})).starts_with("✓ Item [1] done."));
  // With the only item done, the reminder must be gone from the same tool that showed it before.
  EXPECT_EQ(text_of(call("code_files")).find("agenda item(s) still pending"), std::string::npos);
  stop();
  // The agenda outlives the server.
  EXPECT_NE(base::read_file(root() / ".cvn" / "agenda.json").value_or("").find("write the tests"), std::string::npos);
}

TEST_F(ServedPipeline, AToolsErrorIsAnErrorAlsoInsideAScript) {
  start({});
  const std::string refusal = "Missing 'session_id' parameter";
  EXPECT_EQ(error_of(call("deliberation_status")), refusal);
  // The script's error wraps the tool's message unchanged, behind a prefix that names the tool as
  // `deliberation_status` although the script called `cvn.deliberation.status`.
  EXPECT_EQ(error_of(call("cvn_run", {{"code", "return cvn.deliberation.status()"}})),
            "cvn_run: JS error: tool deliberation_status failed: " + refusal);
  // The list still names it.
  bool listed = false;
  const json list = request("tools/list", json::object());
  for (const json& tool : list["result"]["tools"])
    listed |= tool["name"] == "deliberation_status";
  EXPECT_TRUE(listed);
}

}  // namespace
