// The Swift walker on a small app file: import, class, struct, enum,
// protocol, extension and actor with their methods, and a free function.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse_test_support.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SwiftWalker, AppFileEntitiesAndImports) {
  auto file = parse_testing::parse_ok("./Sources/App.swift", R"(import Foundation
import UIKit

class Service: Base {
    func run() -> Int { helper(); return 1 }
}

struct Point { func len() -> Double { 0 } }

enum Color { case red }

protocol Greeter { func greet() }

extension Point { func scale() {} }

func main() {
    func nested() {}
    print("x")
}

actor Bank { func deposit() {} }
)");
  EXPECT_EQ(file.language, parser::Language::Swift);
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./Sources/App.swift - 0", "CLASS Service - 3", "METHOD run Service 4",
                          "STRUCT Point - 7", "METHOD len Point 7", "ENUM Color - 9", "CLASS Greeter - 11",
                          "METHOD greet Greeter 11", "CLASS Point - 13", "METHOD scale Point 13",
                          "FUNCTION main - 15", "METHOD nested main 16", "CLASS Bank - 20",
                          "METHOD deposit Bank 20"));
  EXPECT_THAT(file.imports, ElementsAre("import Foundation", "import UIKit"));
  EXPECT_THAT(file.calls, IsEmpty());  // Swift records no calls
  // The return type is a second "name" field in the grammar; the name is
  // the function's own identifier.
  const auto* run = parse_testing::find_entity(file, "run");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->end_line, 4u);
}

}  // namespace
