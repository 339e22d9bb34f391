// The Zig walker on a small program: @import declarations, functions inside
// a struct and at top level, and an extern signature.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse_test_support.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ZigWalker, ProgramEntitiesAndImports) {
  auto file = parse_testing::parse_ok("./src/main.zig", R"(const std = @import("std");
const mod = @import("mod.zig");

const Point = struct {
    x: i32,
    pub fn len(self: Point) i32 {
        return self.x;
    }
};

const Color = enum { red, green };

extern fn puts(s: [*]const u8) c_int;

pub fn main() void {
    @import("std").debug.print("x", .{});
    const n = @intCast(3);
    _ = n;
}
)");
  EXPECT_EQ(file.language, parser::Language::Zig);
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./src/main.zig - 0", "FUNCTION len - 5", "FUNCTION puts - 12",
                          "FUNCTION main - 14"));
  // The call whose callee starts with @import("std") and the builtin inside
  // it are one import, not two.
  EXPECT_THAT(file.imports, ElementsAre("std", "mod.zig", "std"));
  EXPECT_THAT(file.calls, IsEmpty());  // Zig records no calls
}

TEST(ZigWalker, ImportWithoutAQuotedNameImportsNothing) {
  auto file = parse_testing::parse_ok("e.zig", "const a = @import(\"\");\nconst b = @import(name);\n");
  EXPECT_THAT(file.imports, IsEmpty());
}

}  // namespace
