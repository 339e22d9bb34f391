// `code_config` on real files: the byte-exact reads and appends, backups,
// the global file under HOME, and a change-note line only when a service
// took the note.
#include "tools/memory/config_tool.h"

#include <cstring>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "memory/project_namespace.h"
#include "support/fake_http_server.h"
#include "support/file_size_limit.h"
#include "tools/memory/memory_state.h"

namespace {

using nlohmann::json;

class ConfigTool : public ::testing::Test {
 protected:
  mcp::ToolResult run(const json& arguments) { return handlers_memory::code_config(memory_.state(), arguments); }
  void put(const std::string& text) { ASSERT_TRUE(base::write_file_atomically(memory_.root() / "CLAUDE.md", text)); }
  std::string file() { return base::read_file(memory_.root() / "CLAUDE.md").value_or("<missing>"); }

  memory_testing::MemoryState memory_;
};

TEST_F(ConfigTool, SectionReadsFollowTheHeadingLevels) {
  struct Case {
    std::string content, section, expected;
  };
  const std::vector<Case> cases = {
      {"## A\na\n## B\nb\n### C\nc\n# D\nd\n## E\ne", "## B", "## B\nb\n### C\nc\n# D\nd"},
      {"## A\n## B\nb\n# C\nc", "## B", "## B\nb"},
      {"### X\nx\n## Y\ny\n### Z\nz", "### X", "### X\nx\n## Y\ny"},
      {"alpha Beta\n gamma", "Beta", "Beta"},
  };
  for (const auto& c : cases) {
    put(c.content);
    auto read = run({{"action", "read"}, {"section", c.section}});
    ASSERT_TRUE(read);
    const std::string prefix = "CLAUDE.md (local, section '" + c.section + "', ";
    ASSERT_TRUE(read->starts_with(prefix)) << *read;
    EXPECT_TRUE(read->ends_with(":\n\n" + c.expected)) << *read;
  }
  EXPECT_EQ(*run({{"action", "read"}, {"section", "## Q"}, {"scope", "local"}}),
            "Section '## Q' not found in local CLAUDE.md.\nUse action='sections' to list available sections.");
}

TEST_F(ConfigTool, AppendsAreByteExact) {
  struct Case {
    std::optional<std::string> existing;
    std::optional<std::string> section;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, "\nx\n"},
      {std::nullopt, "## Todo", "\n\n## Todo\nx\n"},
      {"# A\n## Notes\nold\n", "## Notes", "# A\n## Notes\nx\nold\n"},
      {"# A", "## Todo", "# A\n\n## Todo\nx\n"},
      {"# A\n## Notes", "## Notes", "# A\n## Notesx\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(memory_.root() / "CLAUDE.md");
    if (c.existing) put(*c.existing);
    json arguments{{"action", "append"}, {"content", "x"}};
    if (c.section) arguments["section"] = *c.section;
    auto appended = run(arguments);
    ASSERT_TRUE(appended) << appended.error();
    EXPECT_EQ(file(), c.expected);
    // No service configured: nothing was noted, and the answer does not say so.
    EXPECT_EQ(*appended, "Appended to local CLAUDE.md" + (c.section ? " under '" + *c.section + "'" : std::string()) + ".");
  }
}

// A full disk (here a file size limit below the new text): the error says
// why, as well as which file, and the file is left as it was.
TEST_F(ConfigTool, AnEditThatCannotBeWrittenSaysWhy) {
  put("# Rules\n");
  for (const char* action : {"append", "write"}) {
    mcp::ToolResult edited;
    {
      testing_support::FileSizeLimit full_disk(12);
      edited = run({{"action", action}, {"content", "- a rule longer than the limit"}});
    }
    ASSERT_FALSE(edited) << action;
    EXPECT_TRUE(edited.error().ends_with(std::strerror(EFBIG))) << edited.error();
    EXPECT_EQ(file(), "# Rules\n");
  }
}

TEST_F(ConfigTool, SectionsListHeadingsIndentedByLevel) {
  put("# Title\n  ## Sub\n#nospace\ntext");
  EXPECT_EQ(*run({{"action", "sections"}}),
            "CLAUDE.md (local, 4 lines, 30 bytes, 3 sections):\n\nTitle\n  Sub\nnospace\n\n"
            "Use action='read', section='## Section Name' to read a specific section.");
}

// The first backup is the user's own hand-written file: no later write may
// replace it, and a text already kept is not copied again.
TEST_F(ConfigTool, WritesKeepEveryEarlierTextUnderItsOwnName) {
  auto first = run({{"action", "write"}, {"content", "one"}});
  EXPECT_EQ(*first, "Written local CLAUDE.md (3 bytes).");
  put("my own rules\n");
  const std::filesystem::path backup = memory_.root() / "CLAUDE.md.bak";
  auto backup_text = [&](const std::string& suffix) {
    return base::read_file(backup.string() + suffix).value_or("<missing>");
  };
  EXPECT_EQ(*run({{"action", "write"}, {"content", "two!"}}),
            "Written local CLAUDE.md (4 bytes).\nBackup saved to " + backup.string());
  EXPECT_EQ(*run({{"action", "write"}, {"content", "three"}}),
            "Written local CLAUDE.md (5 bytes).\nBackup saved to " + backup.string() + ".2");
  EXPECT_EQ(backup_text(""), "my own rules\n");
  EXPECT_EQ(backup_text(".2"), "two!");
  EXPECT_EQ(file(), "three");

  put("two!");
  EXPECT_EQ(*run({{"action", "write"}, {"content", "four"}}),
            "Written local CLAUDE.md (4 bytes).\nEarlier text already kept in " + backup.string() + ".2");
  EXPECT_EQ(backup_text(".3"), "<missing>");

  // With no free name left the write is refused and the file kept.
  for (int n = 3; n <= 100; ++n) ASSERT_TRUE(base::write_file_atomically(backup.string() + "." + std::to_string(n), "x"));
  auto refused = run({{"action", "write"}, {"content", "five"}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("its current text could not be kept aside"), std::string::npos) << refused.error();
  EXPECT_EQ(file(), "four");
  EXPECT_EQ(backup_text(""), "my own rules\n");
}

TEST_F(ConfigTool, GlobalScopeIsTheUsersFileAndNeedsAHome) {
  auto written = run({{"action", "write"}, {"scope", "global"}, {"content", "g"}});
  ASSERT_TRUE(written);
  EXPECT_EQ(base::read_file(memory_.home() / ".claude" / "CLAUDE.md").value_or(""), "g");
  // "Global" is not "global": refused, rather than reading (or writing) the
  // project's file instead of the user's.
  EXPECT_EQ(run({{"action", "write"}, {"scope", "Global"}, {"content", "x"}}).error(),
            "Invalid scope 'Global'. Must be one of: global, local");
  EXPECT_EQ(file(), "<missing>");
}

TEST_F(ConfigTool, ArgumentErrors) {
  EXPECT_EQ(run(json::object()).error(), "Missing action (read|write|append|sections)");
  EXPECT_EQ(run({{"action", "drop"}}).error(), "Unknown action: drop. Use: read|write|append|sections");
  EXPECT_EQ(run({{"action", "write"}}).error(), "Missing content for write");
  EXPECT_EQ(run({{"action", "append"}, {"content", 3}}).error(), "Missing content for append");
}

TEST_F(ConfigTool, ChangeNoteIsClaimedOnlyWhenTheServiceTookIt) {
  testing_support::FakeHttpServer service;
  service.on_sequence("POST", "/add/message",
                      {{.body = R"({"code":200,"data":{"task_id":"t1"}})"}, {.body = R"({"code":-1,"message":"quota"})"}});
  memory_.hosted_cloud(service.url());
  EXPECT_EQ(*run({{"action", "write"}, {"content", "a"}}), "Written local CLAUDE.md (1 bytes).\nAuto-saved change note to memory.");
  EXPECT_EQ(*run({{"action", "append"}, {"content", "b"}}), "Appended to local CLAUDE.md.");
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].headers.at("authorization"), "Token k-123");
  EXPECT_EQ(json::parse(requests[0].body),
            json::parse(R"({"conversation_id":")" + local_memory::path_namespace(memory_.root()) +
                        R"(","messages":[{"content":"Overwrote local CLAUDE.md: a","role":"user"}],)"
                        R"("tags":["config-change"],"user_id":"claude-code"})"));
}

// Reads are confined like writes: an instruction file that is a link out of
// its folder (the project, or the home folder for the global file) is
// neither written through, shown nor copied aside as a backup.
TEST_F(ConfigTool, ALinkLeadingOutIsNeitherReadWrittenNorCopiedAside) {
  testing_support::TempDir outside;
  const auto key = outside.write("id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n");
  std::filesystem::create_symlink(key, memory_.root() / "CLAUDE.md");
  std::filesystem::create_directories(memory_.home() / ".claude");
  std::filesystem::create_symlink(key, memory_.home() / ".claude" / "CLAUDE.md");
  for (const std::string scope : {"local", "global"}) {
    for (const json& call : {json{{"action", "read"}}, json{{"action", "sections"}}, json{{"action", "write"}, {"content", "x"}},
                             json{{"action", "append"}, {"content", "x"}}}) {
      json arguments = call;
      arguments["scope"] = scope;
      auto answered = run(arguments);
      ASSERT_FALSE(answered) << arguments.dump() << " answered " << *answered;
      EXPECT_NE(answered.error().find("symbolic link to " + key.string()), std::string::npos) << answered.error();
      EXPECT_EQ(answered.error().find("secret"), std::string::npos) << answered.error();
    }
  }
  EXPECT_EQ(base::read_file(key).value_or(""), "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n");
  EXPECT_FALSE(std::filesystem::exists(memory_.root() / "CLAUDE.md.bak"));
  EXPECT_FALSE(std::filesystem::exists(memory_.home() / ".claude" / "CLAUDE.md.bak"));

  // A link that stays inside the project is the project's file.
  std::filesystem::remove(memory_.root() / "CLAUDE.md");
  ASSERT_TRUE(base::write_file_atomically(memory_.root() / "docs" / "AGENTS.md", "# Shared\n"));
  std::filesystem::create_symlink("docs/AGENTS.md", memory_.root() / "CLAUDE.md");
  auto read = run({{"action", "read"}});
  ASSERT_TRUE(read) << read.error();
  EXPECT_NE(read->find("# Shared"), std::string::npos) << *read;
}

}  // namespace
