#include "parse/rust_features.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "parse/parse_source_file.h"
#include "parse/rust_cfg.h"

namespace {

TEST(RustFeatures, TheDefaultBuildsFeaturesFromTheManifest) {
  const auto features = parser::read_cargo_features(
      "[package]\nname = \"x\"\n[dependencies]\nserde = { version = \"1\", optional = true }\n"
      "log = { version = \"0.4\", optional = true }\nmemchr = \"2\"\n"
      "[target.'cfg(unix)'.dependencies]\nlibc = { version = \"0.2\", optional = true }\n"
      "[features]\ndefault = [\"std\", \"serde/derive\", \"log?/std\", \"dep:libc\"]\nstd = [\"alloc\"]\n"
      "alloc = []\nnightly = []\n");
  ASSERT_TRUE(features);
  for (const char* on : {"default", "std", "alloc", "serde"}) EXPECT_TRUE(features->enabled.contains(on)) << on;
  // (`log?/std` turns on log's feature only if log is on; `dep:` no feature.)
  for (const char* off : {"nightly", "log", "libc"}) EXPECT_FALSE(features->enabled.contains(off)) << off;
  for (const char* name : {"serde", "log", "libc", "nightly", "std"}) EXPECT_TRUE(features->declared.contains(name));
  EXPECT_FALSE(features->declared.contains("memchr"));

  EXPECT_FALSE(parser::read_cargo_features("[package]\nname = \"x\"\n"));  // nothing to settle
  EXPECT_FALSE(parser::read_cargo_features("[features\ndefault = ["));     // no TOML
  // No default: every declared feature is off.
  const auto bare = parser::read_cargo_features("[features]\nstd = []\n");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->enabled.empty());
}

TEST(RustFeatures, ACfgOfDeclaredFeaturesIsSettled) {
  const parser::RustFeatures features{{"std"}, {"std", "unaligned"}};
  struct Case {
    const char* attribute;
    bool without, with;
  };
  const Case cases[] = {
      {"#[cfg(feature = \"std\")]", true, true},
      {"#[cfg(not(feature = \"std\"))]", true, false},
      {"#[cfg(feature = \"unaligned\")]", true, false},
      {"#[cfg(feature=\"unaligned\")]", true, false},
      {"#[cfg(any(feature = \"unaligned\", test))]", true, true},       // test stays open
      {"#[cfg(all(feature = \"std\", not(feature = \"unaligned\")))]", true, true},
      {"#[cfg(all(unix, feature = \"unaligned\"))]", true, false},
      {"#[cfg(feature = \"nightly\")]", true, true},                   // undeclared: open
      {"#[cfg(not(feature = \"nightly\"))]", true, true},
      {"#[cfg(target_os = \"linux\")]", true, true},
      {"#[cfg(miri)]", false, false},
      {"#![cfg(feature = \"unaligned\")]", true, false},  // a file's or module's own
      {"#![cfg(not(feature = \"unaligned\"))]", true, true},
      {"#![cfg(test)]", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parser::rust_cfg_may_hold(c.attribute), c.without) << c.attribute;
    EXPECT_EQ(parser::rust_cfg_may_hold(c.attribute, &features), c.with) << c.attribute;
  }
}

// Each entity of the Rust file `source` (but the file's own) by name,
// with whether it is marked as left out of the default build.
std::map<std::string, bool> left_out_marks(const std::string& source, const parser::RustFeatures* features) {
  parser::ParserCache cache;
  parser::SyntaxTree tree;
  auto parsed = parser::parse_source_file(cache, "a.rs", source, tree, nullptr, features);
  EXPECT_TRUE(parsed);
  std::map<std::string, bool> out;
  if (parsed)
    for (const parser::ParsedEntity& e : parsed->entities)
      if (e.kind != parser::NodeKind::File) out[e.name] = e.default_left_out;
  return out;
}

// What the default build leaves out stays an entity, marked: an item
// under a settled-off switch and whatever it holds; what the features do
// not settle, or another build's switch (`test`), is not marked.
TEST(RustFeatures, ItemsTheBuildLeavesOutStayMarked) {
  const std::string source =
      "#[inline]\n#[cfg(feature = \"off\")]\nfn gone() {}\n"
      "impl S {\n    #[cfg(not(feature = \"on\"))]\n    fn inner() {}\n    fn kept() {}\n}\n"
      "#[cfg(feature = \"off\")]\nmod held {\n    pub struct Held;\n    impl Held {\n        fn deep() {}\n    }\n}\n"
      "#[cfg(test)]\nfn tested() {}\n"
      "#[cfg(feature = \"elsewhere\")]\nfn open() {}\n";
  const parser::RustFeatures features{{"on"}, {"on", "off"}};
  const auto marked = left_out_marks(source, &features);
  for (const char* name : {"gone", "inner", "Held", "deep"}) {
    ASSERT_TRUE(marked.contains(name)) << name;
    EXPECT_TRUE(marked.at(name)) << name;
  }
  for (const char* name : {"kept", "tested", "open"}) {
    ASSERT_TRUE(marked.contains(name)) << name;
    EXPECT_FALSE(marked.at(name)) << name;
  }
  // Without the crate's features nothing is marked.
  for (const auto& [name, off] : left_out_marks(source, nullptr)) EXPECT_FALSE(off) << name;
}

// A file or an inline module under its own `#![cfg(..)]` that the build
// settles false is left out whole; one under a switch left open
// (`#![cfg(test)]`) or settled true is kept, and so is what lies beside
// the module.
TEST(RustFeatures, AFileOrModuleUnderItsOwnSettledOffSwitchIsLeftOut) {
  const parser::RustFeatures features{{"on"}, {"on", "off"}};
  const auto marked = [&](const std::string& source) { return left_out_marks(source, &features); };
  const std::string body = "//! Docs.\n\nuse core::fmt;\npub struct Heap;\nimpl Heap {\n    pub fn push(&mut self) {}\n}\n"
                           "pub fn make() -> Heap {\n    Heap\n}\n";
  struct Case {
    const char* head;
    bool left_out;
  };
  for (const Case& c : {Case{"#![cfg(feature = \"off\")]\n", true}, Case{"#![cfg(not(feature = \"on\"))]\n", true},
                        Case{"#![cfg(test)]\n", false}, Case{"#![cfg(feature = \"on\")]\n", false},
                        Case{"#![allow(dead_code)]\n", false}}) {
    const auto out = marked(c.head + body);
    for (const char* name : {"Heap", "push", "make"}) {
      ASSERT_TRUE(out.contains(name)) << c.head << name;
      EXPECT_EQ(out.at(name), c.left_out) << c.head << name;
    }
  }
  const auto module = marked("mod held {\n    #![cfg(feature = \"off\")]\n    pub fn inner() {}\n}\nfn beside() {}\n");
  ASSERT_TRUE(module.contains("inner") && module.contains("beside"));
  EXPECT_TRUE(module.at("inner"));
  EXPECT_FALSE(module.at("beside"));
}

}  // namespace
