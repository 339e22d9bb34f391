// Domain analysis and expert selection: the keyword tables' scoring (exact
// and contained keywords, the shared keyword, the 0.1 cut) and the panel
// rules (mean scores, tie order, strategies, the architect fallback, the
// critic and the synthesizer).
#include "agent/domain_analyzer.h"
#include "agent/expert_selection.h"

#include <gtest/gtest.h>

namespace {

using Kind = agent::ExpertRole::Kind;

std::map<std::string, agent::Domain> analyze(const std::string& name, const std::string& description = "",
                                             nlohmann::json input = nullptr) {
  auto task = agent::AgentTask::create(name, description);
  task.input = std::move(input);
  std::map<std::string, agent::Domain> by_name;
  for (auto& domain : agent::DomainAnalyzer().analyze(task)) by_name.emplace(domain.name, domain);
  return by_name;
}

TEST(DomainAnalyzer, NoKeywordNoDomain) { EXPECT_TRUE(analyze("hello").empty()); }

TEST(DomainAnalyzer, SharedKeywordCountsForBothDomains) {
  auto domains = analyze("component");
  ASSERT_EQ(domains.size(), 2u);
  EXPECT_EQ(domains.at("architecture").confidence, 1.0f);
  EXPECT_EQ(domains.at("uiux").keywords, std::vector<std::string>{"component"});
}

TEST(DomainAnalyzer, ScoresAndWords) {
  // authentication: 1.0 exact + 0.5 for "auth"; api: 1.0 exact; ratio 1.0/1.5.
  auto domains = analyze("authentication api");
  EXPECT_EQ(domains.at("security").confidence, 1.0f);
  EXPECT_FLOAT_EQ(domains.at("api").confidence, 1.0f / 1.5f);
  // Contained keywords: build, guide and quick contain "ui"; specific
  // contains "ci" and "spec"; "api," is no exact match but contains "api".
  auto partial = analyze("build guide quick specific api,");
  EXPECT_EQ(partial.at("uiux").keywords, (std::vector<std::string>{"build", "guide", "quick"}));
  EXPECT_EQ(partial.at("devops").keywords, std::vector<std::string>{"specific"});
  EXPECT_EQ(partial.at("testing").keywords, std::vector<std::string>{"specific"});
  EXPECT_EQ(partial.at("api").keywords, std::vector<std::string>{"api,"});
  EXPECT_EQ(partial.at("uiux").confidence, 1.0f);  // 1.5, the top score
  EXPECT_FLOAT_EQ(partial.at("api").confidence, 0.5f / 1.5f);
  // Case folds; each occurrence counts; the word is recorded once.
  auto repeated = analyze("Database DATABASE database");
  EXPECT_EQ(repeated.at("database").keywords, std::vector<std::string>{"database"});
  // The input's compact JSON text is read too, as one word here.
  auto from_input = analyze("x", "", {{"k", "Docker"}});
  EXPECT_EQ(from_input.at("devops").keywords, std::vector<std::string>{R"({"k":"docker"})"});
}

TEST(DomainAnalyzer, RelativeConfidenceCut) {
  // security 10 and api 0.5: api at 0.05 is dropped.
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "security ";
  auto dropped = analyze(ten + "apix");
  EXPECT_EQ(dropped.size(), 1u);
  auto kept = analyze(ten + "api");  // 1.0 of 10: exactly 0.1 survives
  ASSERT_TRUE(kept.contains("api"));
  EXPECT_EQ(kept.at("api").confidence, 0.1f);
}

std::vector<agent::Domain> domains(std::initializer_list<std::pair<const char*, float>> list) {
  std::vector<agent::Domain> out;
  for (auto [name, confidence] : list) out.push_back({name, confidence, {}});
  return out;
}

std::string panel_text(const std::vector<agent::ScoredExpert>& panel) {
  std::string text;
  for (const auto& e : panel) text += fmt::format("{}={} ", agent::debug_text(e.role), e.score.value);
  return text;
}

TEST(ExpertSelection, DefaultPanels) {
  const auto config = agent::ExpertSelectionConfig::defaults();
  const std::vector<std::pair<std::vector<agent::Domain>, std::string>> cases{
      {{}, "Architect=0.5 Critic=1 Synthesizer=1 "},
      {domains({{"security", 1.0f}, {"api", 0.4f}}), "Security=1 Api=0.4 Critic=1 Synthesizer=1 "},
      {domains({{"devops", 1.0f}}), "Architect=0.5 Critic=1 Synthesizer=1 "},
      {domains({{"uiux", 1.0f}}), "Architect=0.5 Critic=1 Synthesizer=1 "},
      {domains({{"architecture", 1.0f}, {"testing", 0.5f}, {"database", 0.5f}, {"api", 0.25f}}),
       "Architect=1 Database=0.5 Testing=0.5 Critic=1 Synthesizer=1 "},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(panel_text(config.select_experts(input)), expected);
}

TEST(ExpertSelection, Strategies) {
  auto config = agent::ExpertSelectionConfig::defaults();
  config.strategy = agent::SelectionStrategy::min_score(50);
  EXPECT_EQ(panel_text(config.select_experts(domains({{"security", 0.5f}, {"api", 0.49f}}))),
            "Security=0.5 Critic=1 Synthesizer=1 ");

  config.strategy = agent::SelectionStrategy::top_n(0);
  config.include_critic = false;
  EXPECT_TRUE(config.select_experts(domains({{"security", 1.0f}})).empty());

  config.strategy = agent::SelectionStrategy::top_n(1);
  EXPECT_EQ(panel_text(config.select_experts(domains({{"security", 1.0f}, {"api", 0.5f}}))), "Security=1 ");

  config.strategy = agent::SelectionStrategy::all();
  config.include_critic = true;
  EXPECT_EQ(panel_text(config.select_experts(domains({{"testing", 0.2f}, {"performance", 0.3f}, {"security", 0.3f},
                                                        {"database", 0.1f}, {"api", 1.0f}}))),
            "Api=1 Security=0.3 Performance=0.3 Testing=0.2 Database=0.1 Critic=1 Synthesizer=1 ");
}

}  // namespace
