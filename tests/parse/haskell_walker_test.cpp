// The Haskell walker on small modules: imports, data, newtype and synonym
// types, top-level functions and bindings, and a where-bound function.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse_test_support.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(HaskellWalker, ModuleEntitiesAndImports) {
  auto file = parse_testing::parse_ok("./src/Shapes.hs", R"(module Shapes where

import Data.List (sort)
import qualified Data.Map as M

data Shape = Circle Double | Square Double

newtype Name = Name String

area :: Shape -> Double
area (Circle r) = pi * r * r

run x = go x
  where
    go y = y + 1
)");
  EXPECT_EQ(file.language, parser::Language::Haskell);
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./src/Shapes.hs - 0", "TYPE Shape - 5", "TYPE Name - 7", "FUNCTION area - 10",
                          "FUNCTION run - 12", "METHOD go run 14"));
  // The import keyword shares the declaration's kind name but is no import.
  EXPECT_THAT(file.imports, ElementsAre("import Data.List (sort)", "import qualified Data.Map as M"));
  EXPECT_THAT(file.calls, IsEmpty());
}

TEST(HaskellWalker, TypeDeclarationsGiveNoScope) {
  // A data declaration names no scope for what follows inside it, and a
  // function after it is still top level.
  auto file = parse_testing::parse_ok("t.hs", "data T = T { f :: Int }\nmain' = 1\ng x = x\n");
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE t.hs - 0", "TYPE T - 0", "FUNCTION main' - 1", "FUNCTION g - 2"));
}

TEST(HaskellWalker, BindingsAndTypeSynonymsAreDefinitions) {
  // A point-free definition and a top-level value are bindings with no
  // parameters, a type synonym is a type; a signature defines nothing, and
  // a binding local to a function is one of its values.
  auto file = parse_testing::parse_ok("./src/Report.hs", R"(module Report (render, total) where

type Score = (String, Int)

render :: Score -> String
render = fst

limit :: Int
limit = 10

total :: [Int] -> Int
total xs = sum xs + offset
  where
    offset = limit

instance Show Thing where
  show = const "thing"
)");
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./src/Report.hs - 0", "TYPE Score - 2", "FUNCTION render - 5",
                          "FUNCTION limit - 8", "FUNCTION total - 11", "FUNCTION show - 16"));
}

// A function written as several equations is one function: its entity
// spans them all, so that reading it shows the whole function and its
// callers reach one node. A where-bound function of one equation stays its
// own, equations of another name start a new function, and a comment
// between equations does not split them.
TEST(HaskellWalker, EquationsOfOneFunctionAreOneEntity) {
  auto file = parse_testing::parse_ok("./src/Logic.hs", R"(module Logic where

bool :: Bool -> Int
bool True = 1
-- the other case
bool False = 0

fact 0 = 1
fact n = n * go n
  where
    go 0 = 1
    go m = m
bool2 x = x
)");
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./src/Logic.hs - 0", "FUNCTION bool - 3", "FUNCTION fact - 7", "METHOD go fact 10",
                          "FUNCTION bool2 - 12"));
  EXPECT_EQ(file.entities[1].end_line, 5u);
  EXPECT_EQ(file.entities[2].end_line, 11u);
  EXPECT_EQ(file.entities[3].end_line, 11u);
  EXPECT_EQ(file.entities[4].end_line, 12u);
}

// A literate module is read as the code it holds: Bird-track lines and a
// `\begin{code}` block, on their own rows, with the prose between left
// out (read as code, a guard's `otherwise` was a function of its own).
TEST(HaskellWalker, LiterateModulesAreReadAsTheirCode) {
  auto file = parse_testing::parse_ok("./src/Lexer.lhs", R"(This module lexes.

> module Lexer where

> classify :: Char -> Int
> classify c
>   | c == ' ' = 0
>   | otherwise = 1

Some prose with = signs, f x = y.

\begin{code}
twice :: Int -> Int
twice x = x * 2
\end{code}
)");
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./src/Lexer.lhs - 0", "FUNCTION classify - 5", "FUNCTION twice - 13"));
}

}  // namespace
