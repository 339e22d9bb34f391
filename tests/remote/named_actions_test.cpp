// Named actions: the loader's limits at their bounds, the list answer and
// real runs under `sh` with a shortened time-out.
#include <gtest/gtest.h>

#include <signal.h>

#include <mutex>

#include "base/atomic_file.h"
#include "remote/named_actions.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string action_file(const std::vector<std::pair<std::string, std::string>>& actions) {
  json list = json::array();
  for (const auto& [name, command] : actions) list.push_back({{"name", name}, {"command", command}});
  return list.dump();
}

class Actions : public ::testing::Test {
 protected:
  fs::path file() const { return root_.path() / ".cvn/actions.json"; }
  void declare(const std::string& text) const { root_.write(".cvn/actions.json", text); }
  std::string load_error() const {
    auto loaded = actions::load_actions(root_.path());
    return loaded ? "" : loaded.error().message();
  }
  std::vector<json> run(const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::vector<json> events;
    std::mutex mutex;
    actions::run_action(
        root_.path(), name, "r1",
        [&](json value) {
          std::lock_guard lock(mutex);
          events.push_back(std::move(value));
        },
        {.timeout = timeout});
    return events;
  }

  testing_support::TempDir root_;
};

TEST_F(Actions, TheLoaderKeepsEveryLimitAtItsBound) {
  EXPECT_EQ(load_error(), "");  // no file: an empty list
  const std::string p = file().string();
  const std::string name32(32, 'a');
  const std::string command4096(4095, 'x');
  struct Case {
    std::string text;
    std::string error;
  };
  std::vector<std::pair<std::string, std::string>> fifty, fifty_one;
  for (int i = 0; i < 51; ++i) (i < 50 ? fifty : fifty_one).emplace_back("a" + std::to_string(i), "true");
  fifty_one.insert(fifty_one.begin(), fifty.begin(), fifty.end());
  const Case cases[] = {
      {action_file({{name32, "true"}}), ""},
      {action_file({{name32 + "a", "true"}}),
       "invalid action name \"" + name32 + "a\" (must match ^[a-zA-Z0-9_-]{1,32}$)"},
      {action_file({{"", "true"}}), "invalid action name \"\" (must match ^[a-zA-Z0-9_-]{1,32}$)"},
      {action_file({{"a.b", "true"}}), "invalid action name \"a.b\" (must match ^[a-zA-Z0-9_-]{1,32}$)"},
      {action_file({{"t", "1"}, {"T", "2"}, {"t", "3"}}), "duplicate action name \"t\""},
      {action_file({{"t", ""}}), "action \"t\": empty command"},
      {action_file({{"t", "é" + command4096}}), ""},  // 4,096 characters, more bytes
      {action_file({{"t", "xx" + command4096}}), "action \"t\": command exceeds 4096 chars"},
      {action_file(fifty), ""},
      {action_file(fifty_one), p + ": 51 actions exceeds limit of 50"},
  };
  for (const auto& c : cases) {
    declare(c.text);
    EXPECT_EQ(load_error(), c.error) << c.text.substr(0, 80);
  }

  // Exactly 65,536 bytes are read; one more byte is refused unread.
  std::string exact = action_file({{"t", "true"}});
  exact += std::string(65536 - exact.size(), ' ');
  declare(exact);
  EXPECT_EQ(load_error(), "");
  declare(exact + " ");
  EXPECT_EQ(load_error(), p + ": 65537 bytes exceeds limit of 65536 bytes");
  declare("{");
  EXPECT_TRUE(load_error().starts_with("parse " + p + ": ")) << load_error();
}

TEST_F(Actions, TheListCarriesOnlyWhatWasDeclared) {
  declare(R"([{"name":"a","command":"true"},{"name":"b","command":"x","danger":false,"description":"d"}])");
  auto list = actions::load_actions(root_.path());
  ASSERT_TRUE(list);
  EXPECT_EQ(actions::actions_response("l", *list).dump(),
            R"({"actions":[{"command":"true","name":"a"},{"command":"x","danger":false,"description":"d","name":"b"}],"id":"l","type":"actions_response"})");
}

TEST_F(Actions, ARunStreamsItsOutputAndReportsTheExitCode) {
  declare(action_file({{"fail", "echo hello; exit 2"}, {"where", "pwd"}, {"killed", "kill -9 $$"}}));
  auto events = run("fail");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].dump(), R"({"data":{"name":"fail"},"id":"r1","kind":"started","type":"action_event"})");
  EXPECT_EQ(events[1].dump(),
            R"({"data":{"chunk":"hello\n","stream":"stdout"},"id":"r1","kind":"output","type":"action_event"})");
  EXPECT_EQ(events[2].dump(), R"({"data":{"code":2,"timed_out":false},"id":"r1","kind":"done","type":"action_event"})");

  events = run("where");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1]["data"]["chunk"], fs::canonical(root_.path()).string() + "\n");

  events = run("killed");
  EXPECT_EQ(events.back()["data"], (json{{"code", -1}, {"timed_out", false}}));

  events = run("nope");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["data"], (json{{"error", "unknown action"}}));

  declare("[");
  events = run("fail");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0]["data"]["error"].get<std::string>().starts_with("actions.json: parse ")) << events[0];
}

TEST_F(Actions, TheTimeOutKillsTheWholeGroupEvenASleeperHoldingStdout) {
  declare(action_file({{"hold", "sleep 30 & echo $! > sleeper.pid; echo started"}}));
  auto events = run("hold", std::chrono::milliseconds(500));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["data"], (json{{"code", -1}, {"timed_out", true}}));
  const pid_t sleeper = std::stoi(*base::read_file(root_.path() / "sleeper.pid"));
  // Dead soon after the kill: gone, or a zombie its new parent has not
  // reaped yet.
  auto dead = [&] {
    if (::kill(sleeper, 0) != 0) return true;
    auto stat = base::read_file("/proc/" + std::to_string(sleeper) + "/stat");
    if (!stat) return true;
    auto close = stat->rfind(')');
    return close != std::string::npos && stat->substr(close + 2, 1) == "Z";
  };
  EXPECT_TRUE(testing_support::eventually(dead, std::chrono::seconds(5)));
}

}  // namespace
