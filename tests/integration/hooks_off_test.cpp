// `cvn hooks` then `cvn hooks --off`, run as the user runs them, give back
// the project's settings file exactly as the user had it, byte for byte:
// the event lists and "hooks" object the user left empty stay, those cvn
// made go. A file installed by an older cvn (no record of what it made)
// keeps the older behaviour: a list only cvn's entries filled goes with them.
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class HooksOff : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(project());
    dir_.write("project/.cvn.json", "{}");
  }
  fs::path project() const { return dir_.path() / "project"; }
  fs::path settings() const { return project() / ".claude/settings.json"; }
  fs::path record() const { return project() / ".cvn/hook_containers.json"; }
  void hooks(std::vector<std::string> args) const {
    args.insert(args.begin(), "hooks");
    const auto out = testing_support::run_cvn({.args = args,
                                               .cwd = project(),
                                               .env = {{"HOME", (dir_.path() / "home").string()},
                                                       {"CVN_CACHE_ROOT", (dir_.path() / "cache").string()},
                                                       {"CVN_NO_TELEMETRY", "1"},
                                                       {"CVN_NPM_REGISTRY", "http://127.0.0.1:9"}}});
    ASSERT_EQ(out.exit_code, 0) << out.stdout_text << out.stderr_text;
  }
  json read_settings() const { return json::parse(base::read_file(settings()).value_or("null")); }

  testing_support::TempDir dir_;
};

TEST_F(HooksOff, GivesBackExactlyTheContainersTheUserHad) {
  const json other = {{"hooks", json::array({{{"type", "command"}, {"command", "other-tool check"}}})},
                      {"matcher", "Read"}};
  const std::vector<json> cases = {
      {{"hooks", {{"PreToolUse", json::array()}, {"Stop", json::array()}}}, {"model", "x"}},
      {{"hooks", json::object()}},
      {{"model", "x"}},
      json::object(),
      {{"hooks", {{"PreToolUse", json::array({other})}, {"SessionStart", json::array()}}}},
  };
  std::vector<std::string> texts;
  for (const json& users : cases) texts.push_back(users.dump(2));
  // The user's own layout: four spaces, keys out of order, a last line end.
  texts.push_back("{\n    \"permissions\": {\"deny\": [\"Read(./secret)\"]},\n    \"hooks\": {\n"
                  "        \"Stop\": []\n    }\n}\n");
  for (const std::string& users : texts) {
    base::write_file_atomically(settings(), users);
    hooks({});
    // Installed twice, as every update does: the record of the first
    // install still tells the user's lists from cvn's.
    hooks({});
    ASSERT_NE(base::read_file(settings()).value_or("").find("# corvane-hooks"), std::string::npos);
    hooks({"--off"});
    // Byte for byte: what cvn did not add keeps its layout.
    EXPECT_EQ(base::read_file(settings()).value_or(""), users);
  }
}

TEST_F(HooksOff, AFileWithoutARecordLosesTheListsOnlyCvnFilled) {
  base::write_file_atomically(settings(), R"({"hooks": {"Stop": []}, "model": "x"})");
  hooks({});
  ASSERT_TRUE(fs::exists(record()));
  fs::remove(record());  // as an older cvn left it
  hooks({"--off"});
  EXPECT_EQ(read_settings(), json({{"model", "x"}}));
}

}  // namespace
