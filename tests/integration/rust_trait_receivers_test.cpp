// Rust values whose methods are a trait's, served by the real cvn: a
// parameter written `impl Reader`, and a local made from a field of a
// type parameter the impl bounds (`let input = &mut self.section.clone()`,
// `let input = &mut self.section`): each call reaches the trait's method,
// as it does through `dyn Reader` or `T: Reader`; and an Option a match
// arm binds by `ref`, dereferenced by an `if let`, holds its type's value.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

TEST(RustTraitReceivers, ImplTraitParametersAndLocalsOfBoundFieldsReachTheTraitsMethod) {
  testing_support::TempDir dir;
  dir.write("p/Cargo.toml", "[package]\nname = \"reads\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
  dir.write("p/src/lib.rs", "pub mod reader;\npub mod addr;\n");
  dir.write("p/src/reader.rs",
            "pub trait Reader: Clone {\n    fn skip(&mut self, n: usize) -> usize;\n}\n\n"  // skip: 2
            "#[derive(Clone)]\npub struct Slice;\n\nimpl Slice {\n    pub fn width(&self) -> usize {\n        0\n    }\n}\n\n"
            "impl Reader for Slice {\n    fn skip(&mut self, n: usize) -> usize {\n        n\n    }\n}\n");  // width: 9, skip: 15
  dir.write("p/src/addr.rs",
            "use crate::reader::{Reader, Slice};\n\n"
            "pub struct DebugAddr<R> {\n    section: R,\n}\n\n"
            "impl<R: Reader> DebugAddr<R> {\n"
            "    pub fn through_clone(&self) -> usize {\n        let input = &mut self.section.clone();\n"
            "        input.skip(1)\n    }\n\n"
            "    pub fn through_borrow(&mut self) -> usize {\n        let input = &mut self.section;\n"
            "        input.skip(2)\n    }\n}\n\n"
            "pub fn through_impl(mut r: impl Reader) -> usize {\n    r.skip(3)\n}\n\n"
            "pub struct Concrete {\n    s: Slice,\n}\n\n"
            "impl Concrete {\n    pub fn borrow_concrete(&mut self) -> usize {\n        let i = &mut self.s;\n"
            "        i.skip(4)\n    }\n}\n\n"
            // (A match arm's `ref` binding of an Option, dereferenced by an
            // `if let`: what the Option holds.)
            "pub enum Source {\n    Plain,\n    Kept(Option<Slice>),\n}\n\n"
            "pub struct Other;\n\nimpl Other {\n    pub fn width(&self) -> usize {\n        1\n    }\n}\n\n"
            "impl Source {\n    pub fn kept_slice(&self) -> usize {\n        match *self {\n"
            "            Source::Kept(ref held) => {\n                if let Some(ref s) = *held {\n"
            "                    return s.width();\n                }\n                0\n            }\n"
            "            Source::Plain => 0,\n        }\n    }\n}\n");
  const std::map<std::string, std::string> env = mcp_testing::private_child_env(dir.path());
  mcp_testing::McpChild child(dir.path() / "p", env);
  mcp_testing::open_session(child);
  const std::string first = mcp_testing::call_until_found(child, 2, "code_callees", R"({"name": "through_impl"})",
                                                          "skip (", std::chrono::seconds(60));
  EXPECT_NE(first.find("skip (./src/reader.rs:2 "), std::string::npos) << first;
  const std::pair<const char*, const char*> cases[] = {
      {"through_clone", "skip (./src/reader.rs:2 "},
      {"through_borrow", "skip (./src/reader.rs:2 "},
      // (A field of the crate's own type: that type's impl.)
      {"borrow_concrete", "skip (./src/reader.rs:15 "},
      {"kept_slice", "width (./src/reader.rs:9 "},
  };
  int id = 3;
  for (const auto& [caller, expected] : cases) {
    const std::string callees =
        mcp_testing::call_text(child, id++, "code_callees", std::string(R"({"name": ")") + caller + "\"}");
    EXPECT_NE(callees.find(expected), std::string::npos) << caller << ": " << callees;
  }
  child.close_stdin();
  EXPECT_TRUE(child.wait_exit().has_value());
}

}  // namespace
