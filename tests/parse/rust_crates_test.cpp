#include "parse/rust_crates.h"

#include <gtest/gtest.h>

namespace {

TEST(RustCrates, WhichFilesOfAPackageCanNameEachOther) {
  struct Case {
    const char* caller;
    const char* candidate;
    bool apart;
  };
  const Case cases[] = {
      {"./src/a.rs", "./src/b/c.rs", false},               // one library
      {"./tests/a.rs", "./src/b.rs", false},               // a test sees the library
      {"./tests/a.rs", "./tests/b.rs", true},              // two tests
      {"./tests/a.rs", "./tests/common/mod.rs", false},    // a helper module of its folder
      {"./src/lib.rs", "./tests/common/mod.rs", true},     // the library sees no test
      {"./src/lib.rs", "./examples/demo.rs", true},
      {"./examples/demo.rs", "./benches/speed.rs", true},
      {"./src/bin/tool.rs", "./src/bin/other/main.rs", true},
      {"./src/bin/tool.rs", "./src/lib.rs", false},
      {"./src/lib.rs", "./src/bin/tool.rs", true},
      {"./crates/a/tests/t.rs", "./crates/b/tests/t.rs", false},  // other packages of a workspace
      {"./crates/a/tests/t.rs", "./crates/a/tests/u.rs", true},
      {"./build.rs", "./tests/a.rs", false},               // no crate folder: no rule
  };
  for (const Case& c : cases)
    EXPECT_EQ(parser::rust_crates_apart(c.caller, c.candidate), c.apart) << c.caller << " -> " << c.candidate;
}

}  // namespace
