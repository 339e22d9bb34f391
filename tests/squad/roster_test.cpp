/*
 * Runs the squad's roster, invite and ceiling functions against real git repositories, writing
 * JSON files under `.conductor` by hand and checking both the returned values and what is left on
 * disk. The lookup tests build a repository with linked worktrees, so an agent's folder must be
 * traced back to the main checkout's roster. The other tests start from a bare repository and feed
 * in missing, malformed or oddly typed files to pin down the fallbacks. One test has several
 * threads update the same two files to show that no update is lost.
 */
#include "squad/roster.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "plan/git_repo.h"
#include "squad/member_ceilings.h"

namespace {

namespace fs = std::filesystem;
using plan_testing::GitRepo;

nlohmann::json read_json(const fs::path& path) { return nlohmann::json::parse(*base::read_file(path)); }

// Replaces the whole roster. It returns void because gtest's ASSERT macros need that, and having
// the assertion here lets the `Squad` constructor use it; a failed assertion leaves only this
// helper, so the caller carries on.
void write_roster(const fs::path& root, const nlohmann::json& roster) {
  fs::create_directories(root / ".conductor");
  ASSERT_TRUE(base::write_file_atomically(root / ".conductor/swarm.json", roster.dump(2)));
}

// A repository with two linked agent worktrees listed in its roster, the
// second reached in the roster through a symbolic link.
struct Squad {
  // Must stay the first member: the two paths below are initialised from `repo.temp()`, and
  // members are initialised in declaration order.
  GitRepo repo;
  fs::path one = repo.temp() / "wt-one";
  fs::path two = repo.temp() / "wt-two";
  Squad() {
    repo.git({"worktree", "add", "-q", "-b", "agent/one", one.string()});
    repo.git({"worktree", "add", "-q", "-b", "agent/two", two.string()});
    fs::create_directory_symlink(two, repo.temp() / "link-two");
    write_roster(repo.root(),
                 {{"feature", "f"},
                  {"agents",
                   {{{"title", "One"}, {"window", "one"}, {"worktree", one.string()}, {"tmux", 7}},
                    {{"title", "Two"}, {"window", "two"}, {"worktree", (repo.temp() / "link-two").string()}}}}});
  }
};

TEST(Roster, WhichAgentFindsTheMainRosterFromALinkedWorktree) {
  Squad squad;
  // The root comes back with links resolved, so the expected path is made canonical too; a
  // temporary folder reached through a link would otherwise compare unequal.
  auto root = fs::canonical(squad.repo.root());
  auto one = squad::which_agent(squad.one);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->first, root);
  EXPECT_EQ(one->second, "one");
  // The roster names the second worktree through a link.
  auto two = squad::which_agent(squad.two);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->second, "two");
  // The main checkout is no agent; a folder outside git is none either.
  EXPECT_FALSE(squad::which_agent(squad.repo.root()));
  EXPECT_FALSE(squad::which_agent(fs::temp_directory_path()));

  // An entry without a worktree ends the walk, even before a match.
  write_roster(
      squad.repo.root(),
      {{"agents", {{{"title", "x"}}, {{"title", "Two"}, {"window", "two"}, {"worktree", squad.two.string()}}}}});
  // The second entry names the worktree by its direct path and has a window, so the empty result
  // comes from the entry before it.
  EXPECT_FALSE(squad::which_agent(squad.two));
  // A match without a window is nothing.
  write_roster(squad.repo.root(), {{"agents", {{{"title", "Two"}, {"worktree", squad.two.string()}}}}});
  EXPECT_FALSE(squad::which_agent(squad.two));
}

TEST(Roster, RecommendSkillRecordsOnlyForAnAgentsAdd) {
  Squad squad;
  auto roster_file = squad.repo.root() / ".conductor/swarm.json";
  std::string before = *base::read_file(roster_file);
  // Any text can be the task here; what matters is that "lookup" returns the recommendation and
  // leaves the roster byte for byte the same.
  std::string line = squad::recommend_skill(squad.one, "lookup", "write the tests").value();
  EXPECT_TRUE(line.starts_with("skill: "));
  EXPECT_EQ(*base::read_file(roster_file), before);
  // Outside a squad agent's worktree an add records nothing, and says so.
  auto outside = squad::recommend_skill(squad.repo.root(), "add", "write the tests");
  ASSERT_FALSE(outside);
  // `substr(7)` drops the prefix "skill: ", which is 7 characters long, leaving the bare skill
  // name that the error quotes.
  EXPECT_EQ(outside.error().message(), "not an agent worktree in a squad: skill " + line.substr(7) + " was not recorded");
  EXPECT_EQ(*base::read_file(roster_file), before);

  // The same task text yields the same line as the lookup did, so the name stored in the roster
  // can be checked against it.
  EXPECT_EQ(squad::recommend_skill(squad.one, "add", "write the tests").value(), line);
  auto roster = read_json(roster_file);
  EXPECT_EQ(roster["agents"][0]["skill"], line.substr(7));
  EXPECT_FALSE(roster["agents"][1].contains("skill"));
  // Every other field survives the rewrite.
  EXPECT_EQ(roster["feature"], "f");
  EXPECT_EQ(roster["agents"][0]["tmux"], 7);
}

TEST(Roster, RemoveAgentBackendAndMissingOrBrokenRosters) {
  GitRepo repo;
  auto root = repo.root();
  auto file = root / ".conductor/swarm.json";
  // Removing from a squad that has no roster succeeds and must not create the file as a side
  // effect.
  EXPECT_TRUE(squad::remove_agent(root, "x"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(squad::has_squad(root));
  EXPECT_FALSE(squad::swarm_backend(root));

  write_roster(root, {{"backend", "aider --yes"},
                      {"agents", {{{"title", "Fix It"}}, {{"title", "Keep"}}, {{"title", "fix it"}}, 3}}});
  EXPECT_TRUE(squad::has_squad(root));
  EXPECT_EQ(squad::swarm_backend(root), "aider --yes");
  // The name is matched in its hyphenated, lower-case form, so "fix-it" takes out both "Fix It"
  // and "fix it". Of the four entries, "Keep" and the bare number 3 remain: an entry that is no
  // object is passed over and kept.
  ASSERT_TRUE(squad::remove_agent(root, "fix-it"));
  auto roster = read_json(file);
  ASSERT_EQ(roster["agents"].size(), 2u);
  EXPECT_EQ(roster["agents"][0]["title"], "Keep");
  EXPECT_EQ(roster["backend"], "aider --yes");

  // Not JSON: success, nothing written.
  ASSERT_TRUE(base::write_file_atomically(file, "{nope"));
  EXPECT_TRUE(squad::remove_agent(root, "keep"));
  EXPECT_EQ(*base::read_file(file), "{nope");
  EXPECT_FALSE(squad::swarm_backend(root));
  // A roster that is no object is rewritten unchanged in content.
  ASSERT_TRUE(base::write_file_atomically(file, "[1,2]"));
  EXPECT_TRUE(squad::remove_agent(root, "keep"));
  EXPECT_EQ(read_json(file), nlohmann::json::parse("[1,2]"));
}

TEST(Roster, InviteCountsAndCeilings) {
  GitRepo repo;
  auto root = repo.root();
  // With no files yet, the count is 0 and the ceilings take their defaults, 20 members and 5 per
  // agent.
  EXPECT_EQ(squad::invite_count(root, "a"), 0u);
  EXPECT_EQ(squad::max_members(root), 20u);
  EXPECT_EQ(squad::max_members_per_agent(root), 5u);
  squad::record_invite(root, "a");
  squad::record_invite(root, "a");
  EXPECT_EQ(squad::invite_count(root, "a"), 2u);
  EXPECT_EQ(*base::read_file(root / ".conductor/invites.json"), R"({"a":2})");

  struct Case {
    const char* stored;
    std::uint64_t count;
    std::uint64_t after_invite;
  };
  // A stored count that is negative, fractional or a string reads as 0, so the next invite writes
  // 1, while a valid 4 becomes 5. The neighbour "z" shows that repairing one agent's count keeps
  // the others.
  for (auto c : {Case{"-2", 0, 1}, Case{"1.5", 0, 1}, Case{"\"3\"", 0, 1}, Case{"4", 4, 5}}) {
    ASSERT_TRUE(
        base::write_file_atomically(root / ".conductor/invites.json", std::string(R"({"z":1,"b":)") + c.stored + "}"));
    EXPECT_EQ(squad::invite_count(root, "b"), c.count) << c.stored;
    squad::record_invite(root, "b");
    EXPECT_EQ(squad::invite_count(root, "b"), c.after_invite) << c.stored;
    EXPECT_EQ(squad::invite_count(root, "z"), 1u);
  }
  // An invites file holding an array has no counts to keep: the next invite replaces it with a new
  // object.
  ASSERT_TRUE(base::write_file_atomically(root / ".conductor/invites.json", "[]"));
  squad::record_invite(root, "b");
  EXPECT_EQ(*base::read_file(root / ".conductor/invites.json"), R"({"b":1})");

  struct Ceiling {
    const char* budget;
    std::uint64_t members;
    std::uint64_t per_agent;
  };
  // Zero is a real ceiling and is returned as 0, not taken for "unset". A negative, fractional or
  // string value, a missing key and a file that is not JSON give the defaults.
  for (auto c : {Ceiling{"{}", 20, 5}, Ceiling{R"({"max_members":0,"max_members_per_agent":0})", 0, 0},
                 Ceiling{R"({"max_members":3,"max_members_per_agent":2})", 3, 2},
                 Ceiling{R"({"max_members":-1,"max_members_per_agent":2.5})", 20, 5},
                 Ceiling{R"({"max_members":"9"})", 20, 5}, Ceiling{"not json", 20, 5}}) {
    ASSERT_TRUE(base::write_file_atomically(root / ".conductor/budget.json", c.budget));
    EXPECT_EQ(squad::max_members(root), c.members) << c.budget;
    EXPECT_EQ(squad::max_members_per_agent(root), c.per_agent) << c.budget;
  }
}

// Each thread does two read-change-write updates. If two of them could read the same old content,
// one change would overwrite the other and the final totals would fall below 8.
TEST(Roster, ConcurrentWritersAllLand) {
  GitRepo repo;
  auto root = repo.root();
  write_roster(root, {{"agents", nlohmann::json::array()}});
  constexpr int kWriters = 8;
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    // `i` is copied because the loop changes it while threads run; `root` is shared by reference
    // and outlives them, as they are joined below.
    writers.emplace_back([&, i] {
      squad::record_invite(root, "lead");
      auto added = squad::update_roster(root, [&](nlohmann::json& roster) -> base::Result<bool> {
        roster["agents"].push_back({{"title", "agent " + std::to_string(i)}});
        return true;
      });
      EXPECT_TRUE(added && *added == squad::RosterUpdate::Written);
    });
  }
  // The totals are read only after every writer has finished.
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(squad::invite_count(root, "lead"), static_cast<std::uint64_t>(kWriters));
  EXPECT_EQ(read_json(root / ".conductor/swarm.json")["agents"].size(), static_cast<size_t>(kWriters));
}

TEST(Roster, MasterModeWord) {
  // Case and surrounding blanks are ignored, but the whole word must match, so "masters" is
  // refused.
  for (auto [word, master] : std::vector<std::pair<const char*, bool>>{
           {"master", true}, {"  MaStEr\t", true}, {"masters", false}, {"manual", false}, {"", false}}) {
    EXPECT_EQ(squad::is_master_mode(word), master) << word;
  }
}

}  // namespace
