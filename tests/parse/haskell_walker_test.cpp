// The Haskell walker on a small module: imports, data and newtype types, a
// top-level function and a where-bound one inside it.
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
  EXPECT_THAT(parse_testing::entity_rows(file), ElementsAre("FILE t.hs - 0", "TYPE T - 0", "FUNCTION g - 2"));
}

}  // namespace
