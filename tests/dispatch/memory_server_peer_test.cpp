// The memory tools and the question tools against the program's own
// `cvn memory-server` as the self-hosted memory service: a note saved to
// the service is recalled from it, and the question tools, which ask a
// `/chat` route this server does not have, fall back to the raw text.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "support/eventually.h"
#include "support/pipe_peer.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// `cvn memory-server --port 0` in the background; its address from the
// line it prints once it listens.
class MemoryServer {
 public:
  // Starts the server as a child process and returns once its address has been read from its error
  // file. If no address appears within 20 seconds, url() stays empty, so a test has to check it
  // before use.
  explicit MemoryServer(const fs::path& home) : errors_(home / "memory-server.err") {
    pid_ = ::fork();
    if (pid_ == 0) {
      // Input and output go to /dev/null, while stderr goes to the file the parent polls for the
      // address. Truncating that file keeps an address from an earlier start from being taken for
      // this one.
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      ::setenv("HOME", home.c_str(), 1);
      std::string binary = testing_support::cvn_binary();
      // argv holds pointers into these strings, so args must be complete before the pointers are
      // taken and must not change until execv. The null pointer added last marks the end of the
      // list for execv.
      std::vector<std::string> args{binary, "memory-server", "--port", "0"};
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(binary.c_str(), argv.data());
      ::_exit(127);
    }
    const std::regex listening("listening on (http://127\\.0\\.0\\.1:[0-9]+/product)");
    testing_support::eventually(
        [&] {
          // The match refers into text, so text has to be a named string that lives until url_ has
          // taken its copy. A file that is absent or still without the line gives no match and is
          // read again.
          std::smatch found;
          const std::string text = base::read_file(errors_).value_or("");
          if (!std::regex_search(text, found, listening)) return false;
          url_ = found[1];
          return true;
        },
        20s);
  }
  // Waiting after the signal reaps the child and makes sure the server has ended before the test's
  // temporary folder goes.
  ~MemoryServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& url() const { return url_; }
  std::string errors() const { return base::read_file(errors_).value_or(""); }

 private:
  pid_t pid_ = -1;
  fs::path errors_;
  std::string url_;
};

// Folds both outcomes of a call into one string, with "ERROR: " in front of a JSON-RPC error, so
// that a test compares plain text. An answer without an error must hold at least one content item.
std::string answer_text(const json& answer) {
  if (answer.contains("error")) return "ERROR: " + answer["error"]["message"].get<std::string>();
  return answer["result"]["content"][0]["text"].get<std::string>();
}

TEST(MemoryServerPeer, NotesRoundTripAndQuestionsFallBackToTheRawText) {
  testing_support::TempDir dir;
  const fs::path home = dir.path() / "home";
  const fs::path root = dir.path() / "shop";
  fs::create_directories(home);
  fs::create_directories(root);
  std::ofstream(root / "shop.py") << "def total(items):\n    return sum(items)\n";
  // Declared after the folder and before the MCP child, so that destruction runs the other way:
  // child, server, then the folder both of them use.
  MemoryServer server(home);
  ASSERT_FALSE(server.url().empty()) << server.errors();

  mcp_testing::McpChild child(root,
                              {{"HOME", home.string()},
                               {"CVN_CACHE_ROOT", (dir.path() / "cache").string()},
                               {"CV_MEMOS_SELF_HOSTED", server.url()},
                               {"CV_EMBED_PROVIDER", "none"}},
                              {}, {.stderr_path = dir.path() / "mcp.err", .unset_env = {"CV_MEMOS_KEY"}});
  // Sends one request and reads lines until one carries its id; notifications and lines that are
  // not JSON are passed over. The 60 seconds apply to each line waited for, not to the whole
  // exchange.
  auto request = [&](int id, const std::string& method, const json& params) {
    child.send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump());
    while (auto line = child.receive(60s)) {
      json answer = json::parse(*line, nullptr, false);
      if (!answer.is_discarded() && answer.contains("id") && answer["id"] == id) return answer;
    }
    ADD_FAILURE() << "no answer to " << id << ": " << child.stderr_text();
    return json();
  };
  auto call = [&](int id, const std::string& tool, const json& arguments) {
    return answer_text(request(id, "tools/call", {{"name", tool}, {"arguments", arguments}}));
  };
  // The handshake comes before the tool calls. The notification that follows has no id and gets no
  // answer, so it is sent directly instead of through request.
  request(1, "initialize", {{"protocolVersion", "2024-11-05"}, {"clientInfo", {{"name", "t"}, {"version", "1"}}}});
  child.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");

  // Answers are matched by id, so the ids in this test must differ from one another but need not
  // rise.
  const std::string saved =
      call(2, "code_memory", {{"action", "save"}, {"text", "totals round half up"}, {"cloud", true}});
  EXPECT_FALSE(saved.starts_with("ERROR")) << saved << server.errors();
  const std::string recalled = call(3, "code_memory", {{"action", "recall"}, {"text", "totals"}, {"cloud", true}});
  EXPECT_NE(recalled.find("totals round half up"), std::string::npos) << recalled << server.errors();
  EXPECT_NE(recalled.find(" rel:1.00 "), std::string::npos) << "the hit's score is shown: " << recalled;
  // An id that matches nothing deletes nothing, and the answer says so.
  const std::string missed =
      call(6, "code_memory", {{"action", "delete"}, {"memory_ids", {"#1"}}, {"cloud", true}});
  EXPECT_TRUE(missed.starts_with("ERROR: No memory deleted: none has the id #1.")) << missed;
  // The service chooses the id, so it is read out of the recalled text. The match points into
  // recalled, which has to outlive it.
  std::smatch id;
  ASSERT_TRUE(std::regex_search(recalled, id, std::regex("id:(mem_[0-9a-z_]+)"))) << recalled;
  EXPECT_EQ(call(7, "code_memory", {{"action", "delete"}, {"memory_ids", {id[1].str()}}, {"cloud", true}}),
            "Deleted 1 memories: " + id[1].str());
  // A second recall proves that the note is gone, beyond what the delete answer claims.
  EXPECT_EQ(call(8, "code_memory", {{"action", "recall"}, {"text", "totals"}, {"cloud", true}}).find("totals round"),
            std::string::npos);
  // A route this service does not offer is named, not a bare "Not Found".
  EXPECT_EQ(call(9, "code_memory", {{"action", "update"}, {"text", "totals now round down"}, {"cloud", true}}),
            "ERROR: MemOS HTTP 404: Not Found (the memory service has no " + server.url() + "/feedback)");

  // The raw read comes first, because the digest's fallback must end with exactly this text. The
  // reason given in the parentheses is left open.
  const std::string raw = call(4, "code_get", {{"name", "total"}});
  const std::string smart = call(5, "code_smart_read", {{"name", "total"}, {"question", "what?"}});
  EXPECT_TRUE(smart.starts_with("[smart digest failed (")) << smart;
  EXPECT_TRUE(smart.ends_with("raw output:]\n\n" + raw)) << smart;
  child.close_stdin();
  EXPECT_TRUE(child.wait_exit().has_value());
}

}  // namespace
