// Bool values keep their type through every way in and out of the store:
// inline writes, rule writes, row import, named and recursive rules,
// aggregates and literal comparisons. SQLite itself keeps them as 0/1.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datalog/database.h"

namespace {

using datalog::Database;
using datalog::List;
using datalog::Mode;
using datalog::Row;
using datalog::Value;

class BoolValues : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = Database::open("mem");
    ASSERT_TRUE(db) << db.error().message();
    db_ = std::move(*db);
    auto created = db_->run_script(":create flag {id: String => on: Bool default false, n: Int default 0}");
    ASSERT_TRUE(created) << created.error().message();
    ASSERT_TRUE(db_->run_script("?[id, on] <- [['a', true], ['b', false]] :put flag {id => on}"));
    ASSERT_TRUE(db_->run_script("?[id] <- [['c']] :put flag {id}"));  // default false
    ASSERT_TRUE(db_->import_rows("flag", {"id", "on", "n"}, {{Value("d"), Value(true), Value(1)}}));
    ASSERT_TRUE(db_->run_script("?[id, on] := id = 'e', on = (2 > 1) :put flag {id => on}"));
  }

  std::vector<Row> rows(const std::string& script) {
    auto result = db_->run_script(script, {}, Mode::Mutable);
    EXPECT_TRUE(result) << script << ": " << result.error().message();
    return result ? result->rows : std::vector<Row>{};
  }

  std::unique_ptr<Database> db_;
};

TEST_F(BoolValues, ReadBackAsBoolFromEveryWriter) {
  auto all = rows("?[id, on] := *flag{id, on}");
  ASSERT_EQ(all.size(), 5u);
  std::vector<bool> expected = {true, false, false, true, true};
  for (std::size_t i = 0; i < all.size(); ++i) {
    ASSERT_TRUE(all[i][1].is_bool()) << all[i][0].to_text() << " read back as " << all[i][1].kind_name();
    EXPECT_EQ(all[i][1], Value(static_cast<bool>(expected[i])));
  }
  // Int cells beside them stay Int.
  EXPECT_TRUE(rows("?[n] := *flag{id: 'd', n}").at(0).at(0).is_int());
}

TEST_F(BoolValues, LiteralsCompareAndOrder) {
  using R = std::vector<Row>;
  EXPECT_EQ(rows("?[id] := *flag{id, on: true}"), (R{{"a"}, {"d"}, {"e"}}));
  EXPECT_EQ(rows("?[id] := *flag{id, on}, on = false"), (R{{"b"}, {"c"}}));
  EXPECT_EQ(rows("?[id] := *flag{id, on}, on != true"), (R{{"b"}, {"c"}}));
  EXPECT_EQ(rows("?[on, count(id)] := *flag{id, on}"), (R{{Value(false), 2}, {Value(true), 3}}));
  EXPECT_EQ(rows("?[b, c] := b = (1 < 2), c = starts_with('ab', 'b')"), (R{{Value(true), Value(false)}}));
  EXPECT_EQ(rows("?[x] := x in [true]"), (R{{Value(true)}}));
}

TEST_F(BoolValues, SurviveNamedRulesRecursionAndAggregates) {
  using R = std::vector<Row>;
  EXPECT_EQ(rows("r[id, on] := *flag{id, on}\n?[on] := r[_, on]"), (R{{Value(false)}, {Value(true)}}));
  EXPECT_EQ(rows("r[id, on] := *flag{id, on}\nr[id, on] := r[id, on], on = true\n?[id, on] := r[id, on], id = 'a'"),
            (R{{"a", Value(true)}}));
  EXPECT_EQ(rows("?[max(on), min(on)] := *flag{id, on}"), (R{{Value(true), Value(false)}}));
  auto collected = rows("?[collect(on)] := *flag{id, on}, id in ['a', 'b']");
  ASSERT_EQ(collected.size(), 1u);
  List items = collected[0][0].as_list();
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (List{Value(false), Value(true)}));
}

TEST_F(BoolValues, TypeErrorsAreClear) {
  struct Case {
    const char* script;
    const char* error;
  };
  for (const Case& c : std::vector<Case>{
           {"?[id, on] <- [['x', 1]] :put flag {id => on}", "expects Bool, got Int"},
           {"?[id, n] <- [['x', true]] :put flag {id => n}", "expects Int, got Bool"},
           {":create loose {k: String => v}\n", ""},
           {"?[k, v] <- [['x', true]] :put loose {k => v}", "cannot keep a Bool; declare it Bool"},
           {"?[x] := x = true\n?[x] := x = 1", "holds Bool values in one rule and other values in another"},
       }) {
    SCOPED_TRACE(c.script);
    auto result = db_->run_script(c.script);
    if (!*c.error) {
      ASSERT_TRUE(result) << result.error().message();
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message().find(c.error), std::string::npos) << result.error().message();
  }
}

}  // namespace
