// The Dart walker on a small Flutter-style file: import and export
// directives, a class with a constructor, methods and a getter, an enum, an
// extension and top-level functions.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse_test_support.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(DartWalker, WidgetFileEntitiesAndImports) {
  auto file = parse_testing::parse_ok("./lib/counter.dart", R"(import 'package:flutter/material.dart';
export 'src/a.dart';

class Counter extends Base {
  int count = 0;
  Counter(this.count);
  void increment() {
    count++;
    helper();
  }
  int get value => count;
}

enum Color { red, green }

extension Ext on String {
  String twice() => this + this;
}

void main() {
  int local() => 1;
  runApp(Counter(1));
}
)");
  EXPECT_EQ(file.language, parser::Language::Dart);
  // A signature's entity spans the signature only; its body is a sibling.
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./lib/counter.dart - 0", "CLASS Counter - 3", "METHOD increment Counter 6",
                          "ENUM Color - 13", "CLASS Ext - 15", "METHOD twice Ext 16", "FUNCTION main - 19",
                          "FUNCTION local - 20"));
  EXPECT_THAT(file.imports, ElementsAre("import 'package:flutter/material.dart';", "export 'src/a.dart';"));
  EXPECT_THAT(file.calls, IsEmpty());  // Dart records no calls
  EXPECT_EQ(parse_testing::find_entity(file, "increment")->end_line, 6u);
}

}  // namespace
