// The Scala walker on a small service file: imports, class, trait, object,
// enum and case class, methods inside them and a top-level function.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse_test_support.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One source string goes through the Scala walker, and what comes back is checked whole: each
// entity in source order, each import as written, and no calls. Any construct added to the string
// needs its row in the expected list.
TEST(ScalaWalker, ServiceFileEntitiesAndImports) {
  auto file = parse_testing::parse_ok("./app/Service.scala", R"(package app

import scala.collection.mutable
import java.util.{List, Map}

class Service(repo: Repo) extends Base {
  def find(id: Int): User = repo.get(id)
}

trait Greeter { def greet(): Unit }

object Main {
  def main(args: Array[String]): Unit = {
    def local(): Int = 1
    println(local())
  }
}

enum Color { case Red, Green }

case class User(name: String)

def top(x: Int) = x
)");
  EXPECT_EQ(file.language, parser::Language::Scala);
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./app/Service.scala - 0", "CLASS Service - 5", "METHOD find Service 6",
                          "CLASS Greeter - 9", "METHOD greet Greeter 9", "CLASS Main - 11",
                          "METHOD main Main 12", "METHOD local main 13", "ENUM Color - 18",
                          "CLASS User - 20", "FUNCTION top - 22"));
  EXPECT_THAT(file.imports, ElementsAre("import scala.collection.mutable", "import java.util.{List, Map}"));
  EXPECT_THAT(file.calls, IsEmpty());  // Scala records no calls
  const auto* find = parse_testing::find_entity(file, "find");
  ASSERT_NE(find, nullptr);
  // `find` is written with a parameter and a result type, yet its entity carries neither.
  EXPECT_TRUE(find->parameters.empty());
  EXPECT_FALSE(find->return_type.has_value());
}

}  // namespace
