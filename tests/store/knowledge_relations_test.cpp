// Knowledge notes and insights in a real store: stored lists, search,
// tiers and links, recall counting and pruning; and the links of notes to
// a symbol name.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "graph_fixture.h"
#include "store/datalog_store.h"
#include "store/value_decoding.h"

namespace datalog_store {
namespace {

using store_testing::node;

// GoogleTest builds a new fixture object for each test, so each one starts on an empty in-memory
// store. The exact counts and insight tallies asserted below depend on that.
class KnowledgeRelations : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = DatalogStore::open_in_memory();
    // A fatal failure in SetUp keeps the test body from running, which lets the tests dereference
    // `store` without checking it.
    ASSERT_TRUE(opened);
    store.emplace(std::move(*opened));
  }
  std::optional<DatalogStore> store;
};

TEST_F(KnowledgeRelations, NotesKeepTheirListsAndAreFound) {
  EXPECT_EQ(*store->save_knowledge("auth", "Tokens \"expire\"\nhourly", {"api", " auth "}, {"Parser", "Lexer"}), 1);
  // Only the tag holds "token" here, not the subject or the text, so the search below finds this
  // note through its tags alone.
  EXPECT_EQ(*store->save_knowledge("cache", "Keeps things", {"token-cache"}, {}), 2);
  auto note = store->get_knowledge("auth");
  ASSERT_TRUE(note && *note);
  EXPECT_EQ((*note)->note, "Tokens \"expire\"\nhourly");  // a note's lines are its own
  EXPECT_EQ((*note)->tags, (std::vector<std::string>{"api", "auth"}));
  EXPECT_EQ((*note)->linked_names, (std::vector<std::string>{"Parser", "Lexer"}));
  EXPECT_EQ((*note)->created_at, (*note)->updated_at);

  auto subjects = [](const std::vector<KnowledgeRecord>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.subject);
    return out;
  };
  // Case is ignored: "TOKEN" meets "Tokens" in the first note's text and "token-cache" in the
  // second's tags.
  EXPECT_EQ(subjects(*store->search_knowledge("TOKEN")), (std::vector<std::string>{"auth", "cache"}));
  EXPECT_EQ(subjects(*store->search_knowledge("things")), (std::vector<std::string>{"cache"}));
  EXPECT_EQ(subjects(*store->search_knowledge("lexer")), std::vector<std::string>{}) << "linked names are not searched";
  EXPECT_EQ(subjects(*store->knowledge_linked_to("Parser")), (std::vector<std::string>{"auth"}));
  // Unlike the search, the lookup by linked name respects case.
  EXPECT_EQ(subjects(*store->knowledge_linked_to("parser")), std::vector<std::string>{});

  EXPECT_FALSE(*store->delete_knowledge("absent"));
  EXPECT_TRUE(*store->delete_knowledge("auth"));
  // The outer result still succeeds for a missing note; the optional inside it is what is empty.
  EXPECT_FALSE(*store->get_knowledge("auth"));
  EXPECT_EQ(store->list_knowledge()->size(), 1u);
}

TEST(SplitList, TrimsBlanksThenQuotes) {
  EXPECT_EQ(split_list(",, ,'x',"), (std::vector<std::string>{"x"}));
  // Blanks are trimmed before the quotes come off, so ' c ' keeps its inner spaces and yields " c
  // ".
  EXPECT_EQ(split_list(" a ,\"b\", ' c '"), (std::vector<std::string>{"a", "b", " c "}));
  EXPECT_EQ(split_list(""), std::vector<std::string>{});
}

TEST_F(KnowledgeRelations, InsightTiersLinksAndDuplicates) {
  ASSERT_TRUE(store->put_nodes({node("a", "Auth Service", "CLASS", "./a.py"), node("t", "Token Cache", "CLASS", "./t.py")}));
  EXPECT_TRUE(*store->store_insight({"Auth Service", "uses", "Token Cache", 0.9}, "h1"));
  EXPECT_FALSE(*store->store_insight({"Auth Service", "uses", "Token Cache", 0.9}, "h1")) << "same source twice";
  // The bounds: 0.9 lands in tier one, while 0.8 and 0.5 land in tier two. 0.49 is refused, and so
  // is NaN, which a plain "less than 0.5" test would let through because comparisons with NaN are
  // false.
  EXPECT_TRUE(*store->store_insight({"A", "is", "B", 0.8}, "h"));
  EXPECT_TRUE(*store->store_insight({"C", "is", "D", 0.5}, "h"));
  EXPECT_FALSE(*store->store_insight({"E", "is", "F", 0.49}, "h"));
  EXPECT_FALSE(*store->store_insight({"E", "is", "F", std::nan("")}, "h"));

  auto all = store->insights_min_confidence("", 0.0);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  std::map<std::string, std::int64_t> tiers;
  for (const InsightRecord& insight : *all) tiers[insight.id] = insight.tier;
  // An id joins the lowercased first and last parts with underscores for spaces; the middle word
  // is left out, so "A is B" becomes insight_a_b.
  EXPECT_EQ(tiers, (std::map<std::string, std::int64_t>{
                       {"insight_a_b", 2}, {"insight_auth_service_token_cache", 1}, {"insight_c_d", 2}}));
  EXPECT_EQ(store->insights_min_confidence("TOKEN", 0.0)->size(), 1u);
  EXPECT_EQ(store->insights_min_confidence("", 0.85)->size(), 1u);
  // One tier-one insight, two of tier two, and two links, both from the first insight: no nodes
  // are named A, B, C or D.
  EXPECT_EQ(*store->insight_stats(), (InsightStats{1, 2, 2}));

  auto first = store->recall_insights("Token Cache");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 1u);
  // A recall returns the count as it stood before that recall, so the first shows 0 and the second
  // shows 1.
  EXPECT_EQ((*first)[0].recall_count, 0);
  EXPECT_EQ((*first)[0].linked_names, (std::vector<std::string>{"Auth Service", "Token Cache"}));
  EXPECT_EQ((*store->recall_insights("Token Cache"))[0].recall_count, 1);
  EXPECT_TRUE(store->recall_insights("nothing")->empty());
}

TEST_F(KnowledgeRelations, PruneRemovesNeverRecalledWeakInsights) {
  ASSERT_TRUE(store->put_nodes({node("x", "X", "CLASS", "./x.py")}));
  ASSERT_TRUE(*store->store_insight({"X", "is", "strong", 0.95}, "h"));
  ASSERT_TRUE(*store->store_insight({"Y", "is", "weak", 0.85}, "h"));
  ASSERT_TRUE(*store->store_insight({"X", "was", "recalled", 0.82}, "h"));
  ASSERT_TRUE(*store->store_insight({"Z", "is", "tier two", 0.6}, "h"));
  // This recall reaches "strong" and "recalled", and it is what later spares "recalled", whose
  // 0.82 is under the pruning bound.
  ASSERT_EQ(store->recall_insights("X")->size(), 2u);
  // Linked to X like the two above, but stored after the recall.
  ASSERT_TRUE(*store->store_insight({"X", "is", "fading", 0.85}, "h"));
  // Four of tier one, one of tier two, and three links, all to X, since Y and Z have no nodes.
  ASSERT_EQ(*store->insight_stats(), (InsightStats{4, 1, 3}));
  // Tier two and the never-recalled tier ones below 0.9 go.
  EXPECT_EQ(*store->prune_insights(0.9), 3);
  std::vector<std::string> left;
  auto insights = store->insights_min_confidence("", 0.0);
  ASSERT_TRUE(insights);
  for (const auto& insight : *insights) left.push_back(insight.id);
  EXPECT_EQ(left, (std::vector<std::string>{"insight_x_recalled", "insight_x_strong"}));
  // The pruned insight's link to X went with it; the two kept insights' stay.
  EXPECT_EQ(*store->insight_stats(), (InsightStats{2, 0, 2}));
  // "strong" at 0.95 is now below the bound too, but it has been recalled, so nothing goes.
  EXPECT_EQ(*store->prune_insights(0.99), 0);
}

}  // namespace
}  // namespace datalog_store
