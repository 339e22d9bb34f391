// Deliberation sessions: the exact stored text, what reads back (and the
// reader texts of what does not), the session files and the synthesis.
#include "agent/deliberation_records.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace {

using agent::ExpertRole;
using Kind = agent::ExpertRole::Kind;

// This session and `kSmallSessionText` describe the same data, so a change to one needs the same
// change in the other. The line and column numbers in the ReaderTexts test depend on that text
// too.
agent::DeliberationSession small_session() {
  agent::DeliberationSession s;
  s.id = "0b6f1c1e-3f7a-4a51-9a2e-2f1d1e6c9b10";
  s.task_id = "task-1";
  s.state = agent::DeliberationState::Deliberating;
  s.domains = {{"api", 0.9f, {"endpoint"}}};
  // The two experts cover both stored forms of a role: a plain kind is written as a word, while a
  // domain expert is an object holding its number.
  s.experts = {{ExpertRole::of(Kind::DevOps), 0.5f}, {ExpertRole::domain_expert(2), 1.0f}};
  // The round must be opened before `opinions[0]` can be used, as each call adds the list for one
  // round.
  s.consensus.start_next_round();
  // The values are positional and follow the order of the stored fields, from expert and
  // understanding to agreements and timestamp. Reordering the struct's members would break this
  // line or silently shift values.
  agent::ExpertOpinion opinion{ExpertRole::of(Kind::Critic), "u", "", {}, 0.25f, {"why?"}, {{"plan", true}}, 7};
  s.consensus.opinions[0].push_back(opinion);
  s.created_at = 1700000000000;
  s.updated_at = 1700000000500;
  return s;
}

// The text is compared byte for byte, so indentation and line breaks count. The floats 0.9f and
// 0.8f must appear as 0.9 and 0.8, without the extra digits they would show if printed as doubles,
// and whole scores keep their ".0".
constexpr std::string_view kSmallSessionText = R"({
  "id": "0b6f1c1e-3f7a-4a51-9a2e-2f1d1e6c9b10",
  "task_id": "task-1",
  "state": "Deliberating",
  "domains": [
    {
      "name": "api",
      "confidence": 0.9,
      "keywords": [
        "endpoint"
      ]
    }
  ],
  "experts": [
    [
      "dev_ops",
      0.5
    ],
    [
      {
        "domain": 2
      },
      1.0
    ]
  ],
  "consensus": {
    "confidence_threshold": 0.8,
    "agreement_threshold": 0.75,
    "max_rounds": 3,
    "current_round": 1,
    "opinions": [
      [
        {
          "expert": "critic",
          "understanding": "u",
          "approach": "",
          "concerns": [],
          "confidence": 0.25,
          "questions": [
            "why?"
          ],
          "agreements": {
            "plan": true
          },
          "timestamp": 7
        }
      ]
    ],
    "overall_confidence": 0.0
  },
  "created_at": 1700000000000,
  "updated_at": 1700000000500,
  "result": null,
  "error": null
})";

TEST(DeliberationSession, WrittenPrettyAndReadBackEqual) {
  auto session = small_session();
  // The agreement map is not part of the stored text. An entry is put in to show that writing
  // leaves it out, that it comes back empty, and that `same_stored_session` ignores the
  // difference.
  session.consensus.agreement_map[{"Critic", "plan"}] = true;
  EXPECT_EQ(agent::session_text(session), kSmallSessionText);
  auto back = agent::read_session(kSmallSessionText);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_TRUE(agent::same_stored_session(*back, session));
  EXPECT_TRUE(back->consensus.agreement_map.empty());
}

TEST(DeliberationSession, NonFiniteScoresAreWrittenAsFiniteNumbersSoTheSessionReadsBack) {
  auto session = small_session();
  // JSON has no NaN or infinity, and the reader refuses null for a score. NaN therefore becomes 0,
  // and each infinity becomes the largest finite float with the same sign.
  session.consensus.opinions[0][0].confidence = std::numeric_limits<float>::quiet_NaN();
  session.experts[0].score = std::numeric_limits<float>::infinity();
  session.consensus.overall_confidence = -std::numeric_limits<float>::infinity();
  auto text = agent::session_text(session);
  // Only the absent result and error are null.
  size_t nulls = 0;
  for (auto at = text.find("null"); at != std::string::npos; at = text.find("null", at + 1)) ++nulls;
  EXPECT_EQ(nulls, 2u) << text;
  auto back = agent::read_session(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->consensus.opinions[0][0].confidence, 0.0f);
  EXPECT_EQ(back->experts[0].score, std::numeric_limits<float>::max());
  EXPECT_EQ(back->consensus.overall_confidence, -std::numeric_limits<float>::max());
}

// The small session's text with one piece replaced.
std::string variant_of(std::string_view from, std::string_view to) {
  std::string text(kSmallSessionText);
  // The first match is the one replaced, so `from` must be long enough to be unique or to hit the
  // intended place first. `"confidence": 0.25`, for example, picks the opinion and not the
  // domain's 0.9.
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // If `from` was not found, `replace` throws `std::out_of_range` after the failed expectation, so
  // the test does not go on with unchanged text.
  return text.replace(at, from.size(), to);
}

std::string read_error(const std::string& text) {
  auto session = agent::read_session(text);
  return session ? std::string("(read fine)") : session.error().message();
}

TEST(DeliberationSession, ReaderTexts) {
  const std::string states =
      "one of `Created`, `AnalyzingDomains`, `SelectingExperts`, `Deliberating`, `CheckingConsensus`, `Ready`, "
      "`AwaitingClarification`, `Failed`, `Completed`";
  const std::string roles =
      "one of `architect`, `security`, `database`, `api`, `performance`, `testing`, `dev_ops`, `ui_ux`, "
      "`code_review`, `documentation`, `domain`, `critic`, `synthesizer`";
  // Columns count from 1, and here the error points at the last character read. Two spaces,
  // `"state":` and one space take 11 columns, so `"ready"` fills 12 to 18 and its closing quote
  // gives 18.
  EXPECT_EQ(read_error(variant_of(R"("Deliberating")", R"("ready")")),
            "unknown variant `ready`, expected " + states + " at line 4 column 18");
  // State names are matched by case, so "Ready" reads where "ready" was refused.
  EXPECT_EQ(read_error(variant_of(R"("Deliberating")", R"("Ready")")), "(read fine)");
  // The domain role needs its number, so the bare word is known but still refused.
  EXPECT_EQ(read_error(variant_of(R"("expert": "critic")", R"("expert": "domain")")),
            "invalid type: unit variant, expected newtype variant at line 34 column 28");
  EXPECT_EQ(read_error(variant_of(R"("expert": "critic")", R"("expert": "reviewer")")),
            "unknown variant `reviewer`, expected " + roles + " at line 34 column 30");
  // A role without a number may be written as an object, but then null is the only value it takes.
  EXPECT_EQ(read_error(variant_of(R"("expert": "critic")", R"("expert": {"critic": 1})")),
            "invalid type: integer `1`, expected unit at line 34 column 32");
  // A role object holds exactly one key, so a second one is refused even though both names are
  // known.
  EXPECT_EQ(read_error(variant_of(R"("expert": "critic")", R"("expert": {"domain": 4, "api": null})")),
            "expected value at line 34 column 41");
  EXPECT_EQ(read_error(variant_of(R"("expert": "critic")", R"("expert": 3)")), "expected value at line 34 column 20");
  EXPECT_EQ(read_error(variant_of(R"("expert": "critic")", R"("expert": {"domain": -1})")),
            "invalid value: integer `-1`, expected u32 at line 34 column 33");
  EXPECT_EQ(read_error(variant_of("\"dev_ops\",\n      0.5\n", "\"dev_ops\"\n")),
            "invalid length 1, expected a tuple of size 2 at line 17 column 5");
  EXPECT_EQ(read_error(variant_of("0.5\n", "0.5, 1\n")), "trailing characters at line 17 column 11");
  EXPECT_EQ(read_error(variant_of("\"updated_at\": 1700000000500,\n", "")),
            "missing field `updated_at` at line 54 column 1");
  // This refusal is why the writer must never turn a non-finite score into null.
  EXPECT_EQ(read_error(variant_of("\"confidence\": 0.25", "\"confidence\": null")),
            "invalid type: null, expected f32 at line 38 column 28");
  EXPECT_EQ(read_error(variant_of("\"timestamp\": 7", "\"timestamp\": -7")),
            "invalid value: integer `-7`, expected u64 at line 45 column 25");
}

TEST(DeliberationSession, AbsentResultAndErrorReadAsNoneAndAreWrittenAsNull) {
  // The comma before `"result"` is removed as well, since leaving it would put a trailing comma
  // before the closing brace. Unlike `updated_at`, these two fields may be absent.
  std::string text = variant_of(",\n  \"result\": null,\n  \"error\": null", "");
  auto session = agent::read_session(text);
  ASSERT_TRUE(session) << session.error().message();
  EXPECT_FALSE(session->result);
  EXPECT_FALSE(session->error);
  EXPECT_EQ(agent::session_text(*session), kSmallSessionText);
}

TEST(DeliberationSession, ArrayFormNeedsAllTenElements) {
  // In the array form the values stand in field order, and the consensus inside is an array of its
  // six fields as well. The closing bracket is left off so that each use below can end the list or
  // add a tenth element.
  std::string elements = R"(["i","t","Ready",[],[],[0.8,0.75,3,0,[],0.0],1,2,null)";
  // The array form must give even the error, which the object form lets one omit.
  EXPECT_EQ(read_error(elements + "]"),
            "invalid length 9, expected struct DeliberationSession with 10 elements at line 1 column 54");
  auto ten = agent::read_session(elements + ",\"why\"]");
  ASSERT_TRUE(ten) << ten.error().message();
  EXPECT_EQ(ten->error, "why");
  EXPECT_EQ(ten->state, agent::DeliberationState::Ready);
}

TEST(DeliberationFiles, SaveThenLoadAndRefuseUnsafeIds) {
  testing_support::TempDir dir;
  auto session = small_session();
  ASSERT_TRUE(agent::save_session(dir.path(), session));
  auto path = dir.path() / ".cvn" / "deliberation" / (session.id + ".json");
  EXPECT_EQ(base::read_file(path).value(), kSmallSessionText);
  auto loaded = agent::load_session(dir.path(), session.id);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(agent::same_stored_session(*loaded, session));

  EXPECT_FALSE(agent::load_session(dir.path(), "missing"));
  EXPECT_FALSE(agent::load_session(dir.path(), "../../etc/passwd"));
  session.id = "../outside";
  EXPECT_FALSE(agent::save_session(dir.path(), session));
  // Joined to `.cvn/deliberation`, the id "../outside" would lead to `.cvn/outside.json`, so that
  // is the place to look for a stray file.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".cvn" / "outside.json"));
}

TEST(DeliberationFiles, AFileThatDoesNotReadIsNoSessionAndIsKeptAsideBeforeASave) {
  testing_support::TempDir dir;
  auto session = small_session();
  // The text breaks off in the middle of `true`, like a file that was only partly written.
  auto path = dir.write(".cvn/deliberation/" + session.id + ".json", "{\"id\": tru");
  EXPECT_FALSE(agent::load_session(dir.path(), session.id));
  ASSERT_TRUE(agent::save_session(dir.path(), session));
  int kept = 0;
  // Only the ".bad-" part of the new name is relied on, so the folder is searched for it. The old
  // bytes must survive there unchanged while the new session takes the normal name.
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
    if (entry.path().filename().string().find(".bad-") != std::string::npos) {
      ++kept;
      EXPECT_EQ(base::read_file(entry.path()).value(), "{\"id\": tru");
    }
  EXPECT_EQ(kept, 1);
  EXPECT_TRUE(agent::load_session(dir.path(), session.id));
}

agent::ExpertOpinion opinion(Kind kind, float confidence, std::string understanding, std::string approach) {
  agent::ExpertOpinion o;
  o.expert = ExpertRole::of(kind);
  o.confidence = confidence;
  o.understanding = std::move(understanding);
  o.approach = std::move(approach);
  return o;
}

TEST(ConsensusSynthesis, LeadingOpinionDistinctListsAndRoleCount) {
  agent::ConsensusTracker tracker;
  tracker.start_next_round();
  tracker.start_next_round();
  // Two rounds are open but nobody has spoken, so there is nothing to synthesize.
  EXPECT_FALSE(tracker.synthesize());
  tracker.opinions[0] = {opinion(Kind::Architect, 0.9f, "first", "a"), opinion(Kind::Architect, 0.2f, "low", "")};
  tracker.opinions[1] = {opinion(Kind::Critic, 0.9f, "second", "a")};
  tracker.opinions[1][0].concerns = {"c", "c"};
  tracker.overall_confidence = 0.7f;
  auto result = tracker.synthesize();
  ASSERT_TRUE(result);
  // "first" and "second" both have confidence 0.9, and the tie goes to the later opinion.
  EXPECT_EQ(result->understanding, "second");
  // The approach "a" was given twice and is listed once, and the empty approach is left out.
  EXPECT_EQ(result->approaches, std::vector<std::string>{"a"});
  EXPECT_EQ(result->concerns, std::vector<std::string>{"c"});
  // Three opinions come from two roles, since the architect spoke twice, and roles are what is
  // counted.
  EXPECT_EQ(result->expert_count, 2u);
  EXPECT_EQ(result->rounds, 2u);
  // The confidence is the tracker's own overall value, not one worked out from 0.9, 0.2 and 0.9.
  EXPECT_EQ(result->confidence, 0.7f);
}

TEST(ExpertRoles, EqualityAndNames) {
  EXPECT_EQ(ExpertRole::domain_expert(3), ExpertRole::domain_expert(3));
  EXPECT_NE(ExpertRole::domain_expert(3), ExpertRole::domain_expert(4));
  EXPECT_NE(ExpertRole::of(Kind::Critic), ExpertRole::of(Kind::Synthesizer));
  EXPECT_EQ(agent::debug_text(ExpertRole::domain_expert(3)), "Domain(3)");
  // The short name "devops" differs from the stored word "dev_ops", so the two cannot be swapped
  // in stored text.
  EXPECT_EQ(agent::short_name(ExpertRole::of(Kind::DevOps)), "devops");
  EXPECT_EQ(agent::display_name(ExpertRole::of(Kind::UiUx)), "UI/UX Designer");
  EXPECT_EQ(records::to_compact(ExpertRole::of(Kind::DevOps)), R"("dev_ops")");
  // The object form with null is accepted when reading, though plain roles are written as bare
  // words.
  auto critic = records::from_text<ExpertRole>(R"({"critic":null})");
  ASSERT_TRUE(critic);
  EXPECT_EQ(*critic, ExpertRole::of(Kind::Critic));
}

}  // namespace
