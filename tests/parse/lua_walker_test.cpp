// The Lua walker on a small module: require imports in both call forms,
// module functions, a local helper, a nested function and calls.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse_test_support.h"

namespace {

using ::testing::ElementsAre;

TEST(LuaWalker, ModuleEntitiesImportsAndCalls) {
  auto file = parse_testing::parse_ok("./lua/server.lua", R"(local socket = require "socket"
local json = require('cjson')
local M = {}

function M.start(port)
  print("x")
  socket.bind(port)
  local function inner() return json.encode(port) end
end

local function helper()
  return 1
end

obj:method(helper())
return M
)");
  EXPECT_EQ(file.language, parser::Language::Lua);
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./lua/server.lua - 0", "FUNCTION M.start - 4", "METHOD inner M.start 7",
                          "FUNCTION helper - 10"));
  EXPECT_THAT(file.imports, ElementsAre("socket", "cjson"));
  EXPECT_THAT(parse_testing::call_rows(file),
              ElementsAre("./lua/server.lua -> require @1", "./lua/server.lua -> require @2",
                          "M.start -> print @6", "M.start -> socket.bind @7", "inner -> json.encode @8",
                          "./lua/server.lua -> obj:method @15", "./lua/server.lua -> helper @15"));
  EXPECT_THAT(file.calls[3].arguments, ElementsAre("port"));
}

TEST(LuaWalker, FunctionsAssignedToANameAreDefinitions) {
  // Each function of a list takes the variable at its place, one of a
  // table's named field that field's name; one passed as an argument or
  // held at a computed key takes none, and its calls stay the enclosing
  // function's.
  auto file = parse_testing::parse_ok("a.lua",
                                      "local new = function(t) return wrap(t) end\n"
                                      "M.parse, M.skip = function(s) lex(s) end, function() end\n"
                                      "function M.run()\n  local step = function() go() end\n"
                                      "  each(list, function(x) use(x) end)\nend\n"
                                      "local T = { f = function() end, [k] = function() end }\n");
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE a.lua - 0", "FUNCTION new - 0", "FUNCTION M.parse - 1", "FUNCTION M.skip - 1",
                          "FUNCTION M.run - 2", "METHOD step M.run 3", "FUNCTION f - 6"));
  EXPECT_THAT(parse_testing::call_rows(file),
              ElementsAre("new -> wrap @1", "M.parse -> lex @2", "step -> go @4", "M.run -> each @5",
                          "M.run -> use @5"));
}

TEST(LuaWalker, RequireWithoutAPlainModuleNameImportsNothing) {
  // An empty name, a computed name and no argument give no import, but the
  // calls are still recorded.
  auto file = parse_testing::parse_ok("r.lua", "require ''\nrequire(name)\nrequire()\n");
  EXPECT_TRUE(file.imports.empty());
  EXPECT_EQ(file.calls.size(), 3u);
}

}  // namespace
