// A crate whose items come twice, under `#[cfg(feature = ..)]` and its
// opposite, served by the real cvn: both twins stay in the graph with
// their text and their own calls, and a call that could reach either
// reaches the one the crate's default features build.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kManifest =
    "[package]\nname = \"twins\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n"
    "[features]\ndefault = [\"std\"]\nstd = [\"alloc\"]\nalloc = []\nfast = []\n";

constexpr const char* kLib =
    "mod imp;\nmod user;\n\n"
    "#[cfg(feature = \"fast\")]\npub fn pick() -> u32 {\n    1\n}\n\n"       // pick: 5
    "#[cfg(not(feature = \"fast\"))]\npub fn pick() -> u32 {\n    2\n}\n\n"  // pick: 10
    "pub fn local_caller() -> u32 {\n    pick()\n}\n";

// Two modules of one file, each with its `Store`: `alloc` (on through
// `std`) builds the first, `not(std)` the second.
constexpr const char* kImp =
    "#[cfg(feature = \"alloc\")]\nmod boxed {\n    pub struct Store(pub u32);\n    impl Store {\n"
    "        pub fn load(&self) -> u32 {\n            self.0\n        }\n    }\n}\n"  // load: 5
    "#[cfg(feature = \"alloc\")]\npub use boxed::*;\n\n"
    "#[cfg(not(feature = \"std\"))]\nmod bare {\n    pub struct Store(pub u32);\n    impl Store {\n"
    "        pub fn load(&self) -> u32 {\n            helper(self.0)\n        }\n    }\n"  // load: 17
    "    fn helper(x: u32) -> u32 {\n        x + 1\n    }\n}\n"
    "#[cfg(not(feature = \"std\"))]\npub use bare::*;\n";

constexpr const char* kUser =
    "use crate::imp::Store;\n\npub fn use_store() -> u32 {\n    let s = Store(3);\n    s.load()\n}\n";

TEST(RustFeatureTwins, BothTwinsStayAndACallReachesTheDefaultBuildsOne) {
  testing_support::TempDir dir;
  dir.write("p/Cargo.toml", kManifest);
  dir.write("p/src/lib.rs", kLib);
  dir.write("p/src/imp.rs", kImp);
  dir.write("p/src/user.rs", kUser);
  const std::map<std::string, std::string> env = mcp_testing::private_child_env(dir.path());
  mcp_testing::McpChild child(dir.path() / "p", env);
  mcp_testing::open_session(child);
  const std::string callees = mcp_testing::call_until_found(child, 2, "code_callees", R"({"name": "use_store"})",
                                                            "load (", std::chrono::seconds(60));
  EXPECT_NE(callees.find("load (./src/imp.rs:5 "), std::string::npos) << callees;
  EXPECT_EQ(callees.find("imp.rs:17"), std::string::npos) << callees;
  // (In one file too: the twin `fast` would build is not the one called.)
  const std::string local = mcp_testing::call_text(child, 3, "code_callees", R"({"name": "local_caller"})");
  EXPECT_NE(local.find("pick (./src/lib.rs:10 "), std::string::npos) << local;

  // The twin the default build leaves out is still there to read and edit.
  const std::string both = mcp_testing::call_text(child, 4, "code_get", R"({"name": "load"})");
  EXPECT_NE(both.find("./src/imp.rs:5"), std::string::npos) << both;
  EXPECT_NE(both.find("./src/imp.rs:17"), std::string::npos) << both;
  const std::string off = mcp_testing::call_text(child, 5, "code_get", R"({"name": "pick", "file": "src/lib.rs", "line": 5})");
  EXPECT_NE(off.find("    1"), std::string::npos) << off;
  // Asked by its name alone, the twin the build makes comes first (the
  // one stored first is left out), the other named after it.
  const std::string built = mcp_testing::call_text(child, 7, "code_get", R"({"name": "pick"})");
  EXPECT_NE(built.find("    2"), std::string::npos) << built;
  EXPECT_EQ(built.find("    1\n"), std::string::npos) << built;
  EXPECT_NE(built.find("src/lib.rs:5"), std::string::npos) << built;
  // And its own calls stay in the graph.
  const std::string helper = mcp_testing::call_text(child, 6, "code_callees", R"({"name": "load"})");
  EXPECT_NE(helper.find("helper (./src/imp.rs:21 ← called at :18)"), std::string::npos) << helper;
  child.close_stdin();
  EXPECT_TRUE(child.wait_exit().has_value());
}

// Two files each under its own `#![cfg(..)]`, and the file of a type
// alias written once for each (minimal-lexical's `VecType` of HeapVec
// under `feature = "alloc"`, of StackVec otherwise): a call through the
// alias, in the alias's own file, reaches the type the default build
// makes, which another module holds.
TEST(RustFeatureTwins, AnAliasWrittenPerSwitchReachesTheBuiltTypeOfAnotherModule) {
  testing_support::TempDir dir;
  dir.write("p/Cargo.toml",
            "[package]\nname = \"vecs\"\nversion = \"0.1.0\"\nedition = \"2018\"\n\n"
            "[features]\ndefault = [\"std\"]\nstd = []\nalloc = []\n");
  dir.write("p/src/lib.rs", "pub mod heapvec;\npub mod stackvec;\npub mod bigint;\n");
  const auto vec_file = [](const char* switch_, const char* type) {
    return std::string("#![cfg(") + switch_ + ")]\n\npub struct " + type + "(u32);\n\nimpl " + type +
           " {\n    pub fn new() -> Self {\n        " + type +
           "(0)\n    }\n    pub fn try_push(&mut self, x: u32) {\n        self.0 = x;\n    }\n}\n";
  };
  dir.write("p/src/heapvec.rs", vec_file("feature = \"alloc\"", "HeapVec"));       // new: 6, try_push: 9
  dir.write("p/src/stackvec.rs", vec_file("not(feature = \"alloc\")", "StackVec"));
  dir.write("p/src/bigint.rs",
            "#[cfg(feature = \"alloc\")]\npub use crate::heapvec::HeapVec;\n"
            "#[cfg(not(feature = \"alloc\"))]\npub use crate::stackvec::StackVec;\n\n"
            "#[cfg(feature = \"alloc\")]\npub type VecType = HeapVec;\n"
            "#[cfg(not(feature = \"alloc\"))]\npub type VecType = StackVec;\n\n"
            "pub fn from_u64(x: u32) -> VecType {\n    let mut vec = VecType::new();\n    vec.try_push(x);\n    vec\n}\n\n"
            "pub fn grow(v: &mut VecType) {\n    v.try_push(1);\n}\n");
  const std::map<std::string, std::string> env = mcp_testing::private_child_env(dir.path());
  mcp_testing::McpChild child(dir.path() / "p", env);
  mcp_testing::open_session(child);
  const std::string made = mcp_testing::call_until_found(child, 2, "code_callees", R"({"name": "from_u64"})",
                                                         "try_push (", std::chrono::seconds(60));
  EXPECT_NE(made.find("new (./src/stackvec.rs:6 "), std::string::npos) << made;
  EXPECT_NE(made.find("try_push (./src/stackvec.rs:9 "), std::string::npos) << made;
  EXPECT_EQ(made.find("heapvec.rs"), std::string::npos) << made;
  const std::string grown = mcp_testing::call_text(child, 3, "code_callees", R"({"name": "grow"})");
  EXPECT_NE(grown.find("try_push (./src/stackvec.rs:9 "), std::string::npos) << grown;
  EXPECT_EQ(grown.find("heapvec.rs"), std::string::npos) << grown;
  // The file the build leaves out is still read whole.
  const std::string kept = mcp_testing::call_text(child, 4, "code_get", R"({"name": "HeapVec"})");
  EXPECT_NE(kept.find("./src/heapvec.rs:3"), std::string::npos) << kept;
  child.close_stdin();
  EXPECT_TRUE(child.wait_exit().has_value());
}

// Files a parent module names under a switch: once_cell's `mod imp;`
// written twice, each with its `#[path]` (imp_std.rs and imp_pl.rs),
// env_logger's `mod inner;` of regex.rs or string.rs, and a folder whose
// own `mod.rs` the build leaves out, with the file under it.
TEST(RustFeatureTwins, FilesAParentModuleNamesUnderASwitchTheBuildSettles) {
  testing_support::TempDir dir;
  dir.write("p/Cargo.toml",
            "[package]\nname = \"cell\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n"
            "[features]\ndefault = [\"std\"]\nstd = []\nparking_lot = []\nregex = []\n");
  dir.write("p/src/lib.rs",
            "#[cfg(all(feature = \"std\", feature = \"parking_lot\"))]\n#[path = \"imp_pl.rs\"]\nmod imp;\n\n"
            "#[cfg(all(feature = \"std\", not(feature = \"parking_lot\")))]\n#[path = \"imp_std.rs\"]\nmod imp;\n\n"
            "mod filter;\n#[cfg(feature = \"parking_lot\")]\nmod locks;\nmod spin;\n\n"
            "pub fn make() -> bool {\n    let cell = imp::OnceCell::new();\n    cell.ready()\n}\n\n"
            "pub fn hold() -> u8 {\n    let r = Raw::new();\n    r.take()\n}\n");
  const std::string cell =
      "pub(crate) struct OnceCell(u8);\n\nimpl OnceCell {\n    pub(crate) fn new() -> OnceCell {\n"
      "        OnceCell(0)\n    }\n    pub(crate) fn ready(&self) -> bool {\n        self.0 == 1\n    }\n}\n";
  dir.write("p/src/imp_pl.rs", cell);   // new: 4, ready: 7
  dir.write("p/src/imp_std.rs", cell);
  dir.write("p/src/filter/mod.rs",
            "#[cfg(feature = \"regex\")]\n#[path = \"regex.rs\"]\nmod inner;\n\n"
            "#[cfg(not(feature = \"regex\"))]\n#[path = \"string.rs\"]\nmod inner;\n\n"
            "pub fn matches(s: &str) -> bool {\n    let filter = inner::Filter::new(s);\n    filter.is_match(s)\n}\n");
  const std::string filter =
      "pub struct Filter(String);\n\nimpl Filter {\n    pub fn new(spec: &str) -> Filter {\n"
      "        Filter(spec.to_string())\n    }\n    pub fn is_match(&self, s: &str) -> bool {\n"
      "        self.0.contains(s)\n    }\n}\n";
  dir.write("p/src/filter/regex.rs", filter);  // new: 4, is_match: 7
  dir.write("p/src/filter/string.rs", filter);
  dir.write("p/src/locks/mod.rs", "mod raw;\n");
  const std::string raw =
      "pub struct Raw;\n\nimpl Raw {\n    pub fn new() -> Raw {\n        Raw\n    }\n"
      "    pub fn take(&self) -> u8 {\n        0\n    }\n}\n";
  dir.write("p/src/locks/raw.rs", raw);  // new: 4, take: 7
  dir.write("p/src/spin.rs", raw);
  const std::map<std::string, std::string> env = mcp_testing::private_child_env(dir.path());
  mcp_testing::McpChild child(dir.path() / "p", env);
  mcp_testing::open_session(child);
  const std::string made = mcp_testing::call_until_found(child, 2, "code_callees", R"({"name": "make"})",
                                                         "ready (", std::chrono::seconds(60));
  EXPECT_NE(made.find("new (./src/imp_std.rs:4 "), std::string::npos) << made;
  EXPECT_NE(made.find("ready (./src/imp_std.rs:7 "), std::string::npos) << made;
  EXPECT_EQ(made.find("imp_pl.rs"), std::string::npos) << made;
  const std::string matched = mcp_testing::call_text(child, 3, "code_callees", R"({"name": "matches"})");
  EXPECT_NE(matched.find("new (./src/filter/string.rs:4 "), std::string::npos) << matched;
  EXPECT_NE(matched.find("is_match (./src/filter/string.rs:7 "), std::string::npos) << matched;
  EXPECT_EQ(matched.find("regex.rs"), std::string::npos) << matched;
  // (A file under a folder the build leaves out is left out with it.)
  const std::string held = mcp_testing::call_text(child, 4, "code_callees", R"({"name": "hold"})");
  EXPECT_NE(held.find("take (./src/spin.rs:7 "), std::string::npos) << held;
  EXPECT_EQ(held.find("raw.rs"), std::string::npos) << held;
  // The files left out are still read whole.
  const std::string kept = mcp_testing::call_text(child, 5, "code_get", R"({"name": "take", "file": "src/locks/raw.rs"})");
  EXPECT_NE(kept.find("./src/locks/raw.rs:7"), std::string::npos) << kept;
  child.close_stdin();
  EXPECT_TRUE(child.wait_exit().has_value());
}

// The parent module edited while the server watches: `mod imp;` of
// imp_std.rs turned off and the one of imp_pl.rs on. The two files are
// read again with their text unchanged, and the calls of both the edited
// file and another file reach imp_pl.rs's twin; before, they kept
// reaching imp_std.rs until each file changed itself.
TEST(RustFeatureTwins, AnEditOfTheParentModuleSettlesItsFilesAnew) {
  testing_support::TempDir dir;
  dir.write("p/Cargo.toml",
            "[package]\nname = \"cell\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n"
            "[features]\ndefault = [\"std\"]\nstd = []\nparking_lot = []\n");
  const std::string lib_head = "pub mod user;\n\n";
  const std::string lib_tail = "\npub fn make() -> bool {\n    let cell = imp::OnceCell::new();\n    cell.ready()\n}\n";
  const auto twin = [](const char* first, const char* second) {
    return std::string("#[cfg(") + first + ")]\n#[path = \"imp_pl.rs\"]\nmod imp;\n\n#[cfg(" + second +
           ")]\n#[path = \"imp_std.rs\"]\nmod imp;\n";
  };
  dir.write("p/src/lib.rs", lib_head + twin("feature = \"parking_lot\"", "not(feature = \"parking_lot\")") + lib_tail);
  const std::string cell =
      "pub(crate) struct OnceCell(u8);\n\nimpl OnceCell {\n    pub(crate) fn new() -> OnceCell {\n"
      "        OnceCell(0)\n    }\n    pub(crate) fn ready(&self) -> bool {\n        self.0 == 1\n    }\n}\n";
  dir.write("p/src/imp_pl.rs", cell);  // new: 4, ready: 7
  dir.write("p/src/imp_std.rs", cell);
  dir.write("p/src/user.rs", "pub fn hold() -> bool {\n    let cell = crate::imp::OnceCell::new();\n    cell.ready()\n}\n");
  const std::map<std::string, std::string> env = mcp_testing::private_child_env(dir.path());
  mcp_testing::McpChild child(dir.path() / "p", env);
  mcp_testing::open_session(child);
  const std::string before = mcp_testing::call_until_found(child, 2, "code_callees", R"({"name": "hold"})",
                                                           "ready (", std::chrono::seconds(60));
  EXPECT_NE(before.find("ready (./src/imp_std.rs:7 "), std::string::npos) << before;

  dir.write("p/src/lib.rs", lib_head + twin("not(feature = \"parking_lot\")", "feature = \"never\"") + lib_tail);
  const std::string made = mcp_testing::call_until_found(child, 3, "code_callees", R"({"name": "make"})",
                                                         "ready (./src/imp_pl.rs:7 ", std::chrono::seconds(60));
  EXPECT_NE(made.find("ready (./src/imp_pl.rs:7 "), std::string::npos) << made;
  EXPECT_EQ(made.find("imp_std.rs"), std::string::npos) << made;
  const std::string held = mcp_testing::call_until_found(child, 4, "code_callees", R"({"name": "hold"})",
                                                         "ready (./src/imp_pl.rs:7 ", std::chrono::seconds(60));
  EXPECT_NE(held.find("new (./src/imp_pl.rs:4 "), std::string::npos) << held;
  EXPECT_EQ(held.find("imp_std.rs"), std::string::npos) << held;
  child.close_stdin();
  EXPECT_TRUE(child.wait_exit().has_value());
}

}  // namespace
