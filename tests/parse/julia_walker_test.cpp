// The Julia walker on a small module: using/import statements, structs,
// an abstract type, functions and a macro inside the module, and calls.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse_test_support.h"

namespace {

using ::testing::ElementsAre;

TEST(JuliaWalker, ModuleEntitiesImportsAndCalls) {
  auto file = parse_testing::parse_ok("./src/Geo.jl", R"(module Geo

using LinearAlgebra
import Base: show

struct Point
    x::Float64
end

mutable struct Box
    items::Vector
end

abstract type Shape end

function norm2(p::Point)
    sqrt(p.x^2)
end

macro twice(ex)
    esc(ex)
end

end

function foo(x)
    Base.println(x)
    println(foo(x))
end
)");
  EXPECT_EQ(file.language, parser::Language::Julia);
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./src/Geo.jl - 0", "CLASS Geo - 0", "STRUCT Point Geo 5", "STRUCT Box Geo 9",
                          "STRUCT Shape Geo 13", "METHOD norm2 Geo 15", "METHOD twice Geo 19",
                          "FUNCTION foo - 25"));
  EXPECT_THAT(file.imports, ElementsAre("using LinearAlgebra", "import Base: show"));
  // A definition's head names it and calls nothing (as recorded, every
  // function called itself, and none was ever dead); a real recursive call
  // stays. Base.println starts with no identifier and records nothing.
  EXPECT_THAT(parse_testing::call_rows(file),
              ElementsAre("norm2 -> sqrt @17", "twice -> esc @21", "foo -> println @28", "foo -> foo @28"));
  EXPECT_THAT(file.calls[0].arguments, ElementsAre("p"));
}

TEST(JuliaWalker, UnnamedDefinitionKeepsTheOuterScopeForItsInsides) {
  // A qualified method name is no plain identifier: no entity, and the
  // function inside it belongs to the module.
  auto file = parse_testing::parse_ok("m.jl", "module M\nfunction Base.show(io)\n  function inner() end\nend\nend\n");
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE m.jl - 0", "CLASS M - 0", "METHOD inner M 2"));
}

// The short form defines a function as `function ... end` does, also with
// `where` and a declared result; its head calls nothing. An assignment of
// a call's value, or to an element, defines nothing.
TEST(JuliaWalker, ShortFormDefinitionsAreFunctions) {
  auto file = parse_testing::parse_ok("./src/Stacks.jl", R"(module Stacks

size_of(s) = length(s)
first_of(s::Vector{T}) where T = s[1]
typed(x)::Int = convert(Int, x)

function run(s)
    n = size_of(s)
    s[1] = n
    inner(y) = y + n
    inner(2)
end

end
)");
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./src/Stacks.jl - 0", "CLASS Stacks - 0", "METHOD size_of Stacks 2",
                          "METHOD first_of Stacks 3", "METHOD typed Stacks 4", "METHOD run Stacks 6",
                          "METHOD inner run 9"));
  EXPECT_THAT(parse_testing::call_rows(file),
              ElementsAre("size_of -> length @3", "typed -> convert @5", "run -> size_of @8", "run -> inner @11"));
}

}  // namespace
