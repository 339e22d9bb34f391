// code_callers of a Ruby `initialize`: `Point.new(1)` is linked to the
// class it makes, so the answer lists the class's constructions too, for
// the one `initialize` the hint picks; of several it says how to pick one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "store/datalog_store.h"
#include "tools/navigation/callers.h"
#include "tools/navigation/nav_fixture.h"

namespace {

using nlohmann::json;

const nav_testing::ProjectFiles& made_classes() {
  static const nav_testing::ProjectFiles project = {
      {"lib/point.rb", "class Point\n  def initialize(x)\n    @x = x\n  end\nend\n"},
      {"lib/shape.rb", "module Geo\n  class Shape\n    def initialize\n    end\n  end\nend\n"},
      {"lib/use.rb",
       "require_relative 'point'\nclass Plot\n  def draw\n    Point.new(1)\n  end\n  def frame\n"
       "    Geo::Shape.new\n  end\nend\n"},
  };
  return project;
}

TEST(RubyInitializeCallers, ListTheConstructionsOfItsClass) {
  struct Case {
    json arguments;
    std::vector<std::string> expected;
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {{{"name", "initialize"}, {"file", "lib/point.rb"}},
       {"'initialize' runs when 'Point' (./lib/point.rb) is made: `Point.new` calls are linked to the class.\n"
        "Functions that call 'Point':\n- draw (./lib/use.rb:3 → calls at :4)"},
       {"frame"}},
      // A class nested in a module: its own `initialize`, by the class's path.
      {{{"name", "initialize"}, {"file", "lib/shape.rb"}},
       {"'initialize' runs when 'Shape' (./lib/shape.rb) is made", "- frame (./lib/use.rb:6 → calls at :7)"},
       {"draw"}},
      {{{"name", "initialize"}}, {"pass `file` to list the constructions of one class's `initialize` too"}, {"draw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    nav_testing::NavFixture fixture(made_classes());
    ASSERT_TRUE(fixture.backend().embedded_store()->resolve_calls());
    auto answer = handlers_core::handle_code_callers(fixture.state(), c.arguments);
    ASSERT_TRUE(answer) << answer.error();
    for (const std::string& text : c.expected) EXPECT_NE(answer->find(text), std::string::npos) << *answer;
    for (const std::string& text : c.absent) EXPECT_EQ(answer->find(text), std::string::npos) << *answer;
  }
}

}  // namespace
