// The Ruby walker on a small Rails-style controller file: modules and
// classes as scopes, singleton methods, the parameter kinds it reads,
// require calls as imports and receiver-qualified callees.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse_test_support.h"

namespace {

using namespace parse_testing;
using ::testing::ElementsAre;

constexpr std::string_view kController = R"(require 'json'
require_relative 'lib/util'

module Admin
  class UsersController < ApplicationController
    include Auth
    def index
      users = User.all
      render json: users
    end

    def self.find(id)
      where(id: id).first
    end

    def greet(name, greeting = 'hi', *rest, **opts, &blk)
      obj.save!
    end

    def tail(*)
    end
  end
end

def helper
  puts 'x'
end

puts 'x'
require File.expand_path('boot', __dir__)
Kernel.require 'set'
)";

TEST(RubyWalker, ControllerEntitiesImportsAndCalls) {
  auto file = parse_ok("./app/admin.rb", kController);
  EXPECT_EQ(file.language, parser::Language::Ruby);
  // The superclass and the included module are bases; neither gives a
  // framework role.
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE ./app/admin.rb - 0", "CLASS Admin - 3", "CLASS UsersController Admin 4",
                          "TYPE UsersController::extends::ApplicationController UsersController 4",
                          "TYPE UsersController::extends::Auth UsersController 5", "METHOD index UsersController 6", "METHOD find UsersController 11",
                          "METHOD greet UsersController 15", "METHOD tail UsersController 19",
                          "FUNCTION helper - 24"));
  EXPECT_FALSE(find_entity(file, "UsersController")->framework_role);
  // A require's nested call (File.expand_path) is not visited.
  EXPECT_THAT(file.imports, ElementsAre("require 'json'", "require_relative 'lib/util'",
                                        "require File.expand_path('boot', __dir__)", "Kernel.require 'set'"));
  EXPECT_THAT(call_rows(file),
              ElementsAre("UsersController -> include @6", "index -> User.all @8", "index -> render @9",
                          "find -> where(id: id).first @13", "find -> where @13", "greet -> obj.save! @17",
                          "greet -> obj @17",
                          "helper -> puts @26", "./app/admin.rb -> puts @29"));
}

TEST(RubyWalker, BasesByConstantPathOnly) {
  // A qualified base is matched by its own name (its marker keeps the
  // path as written); a class made by a call
  // (Struct.new) and an include inside a method or of a non-constant name
  // give no base.
  auto file = parse_ok("m.rb",
                       "module Util\n  include Comparable, ::Enumerable\nend\n"
                       "class Model < ActiveRecord::Base\n  def f\n    include Other\n  end\nend\n"
                       "class Point < Struct.new(:x)\n  include mixin\nend\n");
  std::vector<std::string> bases;
  for (const auto& e : file.entities)
    if (e.kind == parser::NodeKind::Type) bases.push_back(e.name + " -> " + e.targets.at(0));
  EXPECT_THAT(bases, ElementsAre("Util::extends::Comparable -> Comparable", "Util::extends::Enumerable -> Enumerable",
                                 "Model::extends::ActiveRecord::Base -> Base"));
  EXPECT_NE(find_entity(file, "Point"), nullptr);
}

TEST(RubyWalker, ParametersByKind) {
  auto file = parse_ok("./app/admin.rb", kController);
  struct Expected {
    const char* method;
    std::vector<std::string> names;
  };
  for (const Expected& want : {Expected{"greet", {"name", "greeting", "*rest"}}, Expected{"tail", {"*"}},
                               Expected{"find", {"id"}}, Expected{"index", {}}}) {
    const auto* e = find_entity(file, want.method);
    ASSERT_NE(e, nullptr) << want.method;
    std::vector<std::string> names;
    for (const auto& p : e->parameters) {
      names.push_back(p.name);
      EXPECT_FALSE(p.type_annotation || p.default_value) << p.name;
    }
    EXPECT_EQ(names, want.names) << want.method;
  }
  const auto* greet = find_entity(file, "greet");
  EXPECT_EQ(greet->parameters[1].start_col, 20u);  // greeting = 'hi'
  EXPECT_EQ(greet->parameters[1].end_col, 35u);
}

TEST(RubyWalker, BrokenInputKeepsWhatParsed) {
  // The unclosed parameter list swallows class A into an ERROR node; the
  // method, the class after it and their calls are still read.
  auto file = parse_ok("b.rb", "class A\n  def ok\n    run(1)\n  end\n  def broken(x\n    go(\n  end\nend\n"
                               "class B\n  def z; y(2); end\nend\n");
  EXPECT_THAT(entity_rows(file), ::testing::IsSupersetOf({"CLASS B - 8", "METHOD z B 9"}));
  EXPECT_NE(find_entity(file, "ok"), nullptr);
  EXPECT_THAT(call_rows(file), ::testing::IsSupersetOf({"ok -> run @3", "z -> y @10"}));
}

// A bare name is a method call unless a local of that name is bound above
// it in its method, class or file (a parameter, an assignment, a block's
// parameter, a rescue variable), as Ruby's own parser decides; an
// attribute assigned (`shell.padding = v`) calls its setter.
TEST(RubyWalker, BareNamesAreCallsUnlessALocalIsBoundAbove) {
  auto file = parse_ok("./shell.rb", R"(class Shell
  def run(items, opts = {})
    total = 0
    items.each { |item| total += size_of(item) }
    count = helper_count
    log count, key: verbose
    shell.say total
    all_commands[name]
    later = 1 if ready?
    later
  rescue Error => e
    e
  end
  attr_reader :x
  def x=(value)
    @x = value
    shell.padding = value
    shell.depth += 1
  end
  private
end
)");
  EXPECT_THAT(call_rows(file),
              ElementsAre("run -> items.each @4", "run -> size_of @4", "run -> helper_count @5", "run -> log @6",
                          "run -> verbose @6", "run -> shell.say @7", "run -> shell @7", "run -> all_commands @8",
                          "run -> name @8", "run -> ready? @9", "Shell -> attr_reader @14", "x= -> shell.padding= @17", "x= -> shell @17",
                          "x= -> shell.depth @18", "x= -> shell @18", "Shell -> private @20"));
}

}  // namespace
