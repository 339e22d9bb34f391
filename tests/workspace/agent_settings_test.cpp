// The agent client's settings files: lenient reading, sorted pretty
// writing through a temporary sibling, and the scope names.
#include <gmock/gmock.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"
#include "workspace/agent_settings.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(AgentSettings, ReadsLenientlyAndWritesSortedPrettyText) {
  testing_support::TempDir dir;
  const fs::path file = dir.path() / ".claude" / "settings.json";
  EXPECT_EQ(*intent::read_settings_json(file, dir.path()), nlohmann::json::object());  // missing
  dir.write(".claude/settings.json", " \n\t ");
  EXPECT_EQ(*intent::read_settings_json(file, dir.path()), nlohmann::json::object());
  dir.write(".claude/settings.json", "[1]");
  EXPECT_EQ(*intent::read_settings_json(file, dir.path()), nlohmann::json::array({1}));
  dir.write(".claude/settings.json", "{oops");
  auto bad = intent::read_settings_json(file, dir.path());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "invalid JSON in " + file.string());
  // The cause says where, in this program's words, not the library's tag.
  EXPECT_EQ(bad.error().one_line(), "invalid JSON in " + file.string() + ": key must be a string at line 1 column 2");

  // A link is read only when it stays inside the folder the file belongs
  // in: a cloned link to a key is refused, never parsed and quoted.
  testing_support::TempDir outside;
  ASSERT_TRUE(base::write_file_atomically(outside.path() / "id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n"));
  ASSERT_TRUE(base::write_file_atomically(dir.path() / "shared.json", "{\"a\":1}"));
  fs::remove(file);
  fs::create_symlink(outside.path() / "id_rsa", file);
  auto refused = intent::read_settings_json(file, dir.path());
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().one_line(), HasSubstr("outside " + fs::canonical(dir.path()).string()));
  EXPECT_THAT(refused.error().one_line(), ::testing::Not(HasSubstr("BEGIN")));
  fs::remove(file);
  fs::create_symlink("../shared.json", file);
  EXPECT_EQ(*intent::read_settings_json(file, dir.path()), nlohmann::json({{"a", 1}}));

  const fs::path fresh = dir.path() / "new" / ".claude" / "settings.json";
  ASSERT_TRUE(intent::write_settings_json(fresh, nlohmann::json::parse(R"({"b": {"z": 1, "a": []}, "a": "é"})")));
  EXPECT_EQ(base::read_file(fresh).value_or(""), "{\n  \"a\": \"é\",\n  \"b\": {\n    \"a\": [],\n    \"z\": 1\n  }\n}");
}

TEST(AgentSettings, ScopesNameTheProjectOrTheUserFile) {
  EXPECT_TRUE(intent::settings_path("project")->string().ends_with("/.claude/settings.json"));
  auto unknown = intent::settings_path("Project");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "unknown scope 'Project' \u2014 expected 'project' or 'global'");
  EXPECT_TRUE(intent::is_home_scope("global"));
  EXPECT_FALSE(intent::is_home_scope("local"));
}

}  // namespace
