// A Rust crate indexed whole: its Cargo.toml's default features decide
// which of an item's `#[cfg(feature = ..)]` twins a call reaches, the
// features those enable and an optional dependency the default names
// included; without a manifest both twins stay unfollowed, as before.
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "index/index_project_fixture.h"
#include "index/rust_crate_features.h"

namespace {

// "caller -> callee:line" of every CALLS edge, the callee's one-based line.
std::set<std::string> calls(const backend::Backend& graph) {
  std::set<std::string> out;
  auto nodes = graph.all_nodes();
  auto edges = graph.all_edges();
  if (!nodes || !edges) return out;
  std::map<std::string, std::pair<std::string, std::uint64_t>> by_id;
  for (const auto& node : *nodes) by_id[node.id] = {node.name, node.start_line + 1};
  for (const auto& edge : *edges) {
    if (edge.relation != "CALLS") continue;
    auto source = by_id.find(edge.source);
    auto target = by_id.find(edge.target);
    if (source == by_id.end() || target == by_id.end()) continue;
    out.insert(source->second.first + " -> " + target->second.first + ":" + std::to_string(target->second.second));
  }
  return out;
}

constexpr const char* kLib =
    "pub mod endian;\npub mod elf;\n"
    "#[cfg(feature = \"alloc\")]\nfn grow() -> u8 { 1 }\n"                 // 3-4
    "#[cfg(not(feature = \"alloc\"))]\nfn grow() -> u8 { 0 }\n"            // 5-6
    "#[cfg(all(feature = \"vec_map\", not(test)))]\nfn map() -> u8 { 1 }\n"  // 7-8
    "#[cfg(not(feature = \"vec_map\"))]\nfn map() -> u8 { 0 }\n"            // 9-10
    "#[cfg(feature = \"nightly\")]\nfn spare() -> u8 { 1 }\n"               // 11-12
    "#[cfg(not(feature = \"nightly\"))]\nfn spare() -> u8 { 0 }\n"          // 13-14
    "pub fn caller() -> u8 {\n    grow() + map() + spare()\n}\n"
    // Twins of one name nested in two functions: each call is its own
    // function's twin (18-31).
    "fn outer_a() -> u8 {\n    #[cfg(feature = \"alloc\")]\n    fn imp() -> u8 { 1 }\n"   // imp: 20
    "    #[cfg(not(feature = \"alloc\"))]\n    fn imp() -> u8 { 0 }\n    imp()\n}\n"     // imp: 22
    "fn outer_b() -> u8 {\n    #[cfg(not(feature = \"alloc\"))]\n    fn imp() -> u8 { 2 }\n"  // imp: 27
    "    #[cfg(feature = \"alloc\")]\n    fn imp() -> u8 { 3 }\n    imp()\n}\n";           // imp: 29

// object's endian.rs: a struct for one build, an alias of another struct
// for the other.
constexpr const char* kEndian =
    "#[cfg(not(feature = \"unaligned\"))]\nmod aligned {\n    pub struct U32(u32);\n"
    "    impl U32 {\n        pub fn get(self) -> u32 { self.0 }\n    }\n}\n"  // get: 5
    "#[cfg(not(feature = \"unaligned\"))]\npub use aligned::*;\n"
    "#[cfg(feature = \"unaligned\")]\npub type U32 = U32Bytes;\n"
    "pub struct U32Bytes([u8; 4]);\nimpl U32Bytes {\n    pub fn get(self) -> u32 { 0 }\n}\n";  // get: 14
constexpr const char* kElf =
    "use crate::endian::U32;\npub struct Rel {\n    pub r_info: U32,\n}\nimpl Rel {\n"
    "    pub fn r_sym(self) -> u32 {\n        self.r_info.get() >> 8\n    }\n}\n";

// clap's map.rs: its own `VecMap` stands in for the `vec_map` crate's,
// which the default feature takes (new: 9, values: 10).
constexpr const char* kVecMap =
    "#[cfg(feature = \"vec_map\")]\npub use vec_map::VecMap;\n"
    "#[cfg(not(feature = \"vec_map\"))]\npub use self::vec_map::VecMap;\n"
    "#[cfg(not(feature = \"vec_map\"))]\nmod vec_map {\n    pub struct VecMap;\n    impl VecMap {\n"
    "        pub fn new() -> VecMap { VecMap }\n        pub fn values(&self) -> u8 { 0 }\n    }\n}\n";
constexpr const char* kTally =
    "use crate::vmap::VecMap;\nuse crate::clock::Clock;\npub fn tally() -> u8 {\n    let m = VecMap::new();\n"
    "    m.values()\n}\npub fn tock(c: Clock) -> u8 {\n    c.tick()\n}\n";
// Twin methods of one impl (tick: 4 under `unaligned`, 6 without).
constexpr const char* kClock =
    "pub struct Clock;\nimpl Clock {\n    #[cfg(feature = \"unaligned\")]\n    pub fn tick(&self) -> u8 { 1 }\n"
    "    #[cfg(not(feature = \"unaligned\"))]\n    pub fn tick(&self) -> u8 { 0 }\n}\n";

// smallvec's SmallVecData: a union under one switch, an enum under the
// other, each with its impl; code left out calls its own twin.
constexpr const char* kData =
    "#[cfg(not(feature = \"alloc\"))]\nstruct Data(u8);\n#[cfg(not(feature = \"alloc\"))]\nimpl Data {\n"
    "    fn make() -> Data { Data(0) }\n    fn inline_mut(&mut self) -> u8 { 0 }\n"            // make: 5, inline_mut: 6
    "    fn twice(&mut self) -> u8 { self.inline_mut() }\n}\n"
    "#[cfg(feature = \"alloc\")]\nenum Data { X(u8) }\n#[cfg(feature = \"alloc\")]\nimpl Data {\n"
    "    fn make() -> Data { Data::X(1) }\n    fn inline_mut(&mut self) -> u8 { 1 }\n}\n"       // make: 13, inline_mut: 14
    "pub fn from_vec() -> u8 {\n    let mut data = Data::make();\n    data.inline_mut()\n}\n";

// Code left out calling another file's item left out beside a built
// namesake of a third file: it reaches the one its own build makes.
constexpr const char* kKnotOff = "#[cfg(feature = \"unaligned\")]\npub fn knot() -> u8 { 1 }\n";  // knot: 2
constexpr const char* kKnotOn = "pub fn knot() -> u8 { 0 }\n";                                    // knot: 1
constexpr const char* kTie =
    "#[cfg(feature = \"unaligned\")]\nuse crate::knots::knot;\n#[cfg(feature = \"unaligned\")]\n"
    "pub fn tie() -> u8 {\n    knot()\n}\npub fn plain() -> u8 {\n    crate::plain_knot::knot()\n}\n";

class RustCrateFeaturesTest : public testing_support::IndexProjectTest {
 protected:
  void write_crate(const std::string& features) const {
    indexing::forget_rust_crate_features();
    write("Cargo.toml", "[package]\nname = \"twins\"\nversion = \"0.1.0\"\n\n[dependencies.vec_map]\n"
                        "version = \"0.8\"\noptional = true\n\n[features]\n" + features);
    write("src/lib.rs", kLib);
    write("src/endian.rs", kEndian);
    write("src/elf.rs", kElf);
    write("src/vmap.rs", kVecMap);
    write("src/tally.rs", kTally);
    write("src/clock.rs", kClock);
    write("src/data.rs", kData);
    write("src/knots.rs", kKnotOff);
    write("src/plain_knot.rs", kKnotOn);
    write("src/tie.rs", kTie);
  }
};

TEST_F(RustCrateFeaturesTest, TheDefaultFeaturesPickTheTwinACallReaches) {
  write_crate("default = [\"std\", \"vec_map\"]\nstd = [\"alloc\"]\nalloc = []\nunaligned = []\n");
  auto run = index();
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  const std::set<std::string> rows = calls(open());
  // `alloc` through `std`; the optional dependency `vec_map` as a feature.
  EXPECT_TRUE(rows.contains("caller -> grow:4")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("caller -> map:8")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("r_sym -> get:5")) << ::testing::PrintToString(rows);
  // The build takes the `vec_map` crate's: the stand-in's methods are
  // not what `tally` calls.
  EXPECT_FALSE(rows.contains("tally -> new:9")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("tally -> values:10")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("outer_a -> imp:20")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("tock -> tick:6")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("from_vec -> make:13")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("from_vec -> inline_mut:14")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("twice -> inline_mut:6")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("tie -> knot:2")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("plain -> knot:1")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("outer_b -> imp:29")) << ::testing::PrintToString(rows);
  for (const char* row : {"caller -> grow:6", "caller -> map:10", "r_sym -> get:14", "outer_a -> imp:22",
                          "outer_a -> imp:27", "outer_a -> imp:29", "outer_b -> imp:20", "outer_b -> imp:27",
                          "tock -> tick:4", "from_vec -> make:5", "from_vec -> inline_mut:6", "twice -> inline_mut:14",
                          "tie -> knot:1"})
    EXPECT_FALSE(rows.contains(row)) << row;
  // Every twin stays a node, the ones the build leaves out too.
  auto nodes = open().all_nodes();
  ASSERT_TRUE(nodes);
  std::multiset<std::string> names;
  for (const auto& node : *nodes) names.insert(node.name);
  for (const char* twice : {"grow", "map", "get", "U32"}) EXPECT_EQ(names.count(twice), 2u) << twice;
  EXPECT_EQ(names.count("values"), 1u);
  EXPECT_EQ(names.count("imp"), 4u);
  // `nightly` is no feature the manifest declares: both twins stay open.
  EXPECT_FALSE(rows.contains("caller -> spare:12"));
  EXPECT_FALSE(rows.contains("caller -> spare:14"));
}

// An edit of the default features alone reads the crate again at the next
// start, as another build configuration does.
TEST_F(RustCrateFeaturesTest, OtherDefaultsPickTheOtherTwinsAtTheNextStart) {
  write_crate("default = [\"std\"]\nstd = [\"alloc\"]\nalloc = []\nunaligned = []\n");
  auto first = index();
  ASSERT_TRUE(first.written.has_value()) << first.written.error().message();
  ASSERT_TRUE(calls(open()).contains("r_sym -> get:5"));
  auto unchanged = index();
  ASSERT_TRUE(unchanged.written.has_value());
  EXPECT_EQ(*unchanged.written, 0u);

  write_crate("default = [\"unaligned\"]\nstd = [\"alloc\"]\nalloc = []\nunaligned = []\n");
  auto run = index();
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  EXPECT_NE(run.err.find("Build configuration changed: indexing every file again"), std::string::npos) << run.err;
  const std::set<std::string> rows = calls(open());
  EXPECT_TRUE(rows.contains("caller -> grow:6")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("caller -> map:10")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("r_sym -> get:14")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("outer_a -> imp:22")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("tock -> tick:4")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("from_vec -> inline_mut:6")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("twice -> inline_mut:6")) << ::testing::PrintToString(rows);
  // (Without `vec_map` the crate's own is built, and called.)
  EXPECT_TRUE(rows.contains("tally -> new:9")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("tally -> values:10")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("outer_b -> imp:27")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("r_sym -> get:5"));
}

// A workspace's member is read with its own manifest, the nearest above
// its files; the workspace's, which declares no feature, settles nothing.
TEST_F(RustCrateFeaturesTest, AWorkspaceMemberReadsItsOwnManifest) {
  indexing::forget_rust_crate_features();
  write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n");
  write("crates/twins/Cargo.toml", "[package]\nname = \"twins\"\nversion = \"0.1.0\"\n[features]\n"
                                   "default = [\"alloc\"]\nalloc = []\n");
  write("crates/twins/src/lib.rs", kLib);
  write("crates/other/src/lib.rs", kLib);
  auto run = index();
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  auto graph = open();
  auto nodes = graph.all_nodes();
  auto edges = graph.all_edges();
  ASSERT_TRUE(nodes && edges);
  std::map<std::string, std::string> where;
  for (const auto& node : *nodes) where[node.id] = node.file_path + ":" + std::to_string(node.start_line + 1);
  std::set<std::string> reached;
  for (const auto& edge : *edges)
    if (edge.relation == "CALLS") reached.insert(where[edge.target]);
  EXPECT_TRUE(reached.contains("./crates/twins/src/lib.rs:4")) << ::testing::PrintToString(reached);
  for (const char* row : {"./crates/twins/src/lib.rs:6", "./crates/other/src/lib.rs:4", "./crates/other/src/lib.rs:6"})
    EXPECT_FALSE(reached.contains(row)) << row;
}

TEST_F(RustCrateFeaturesTest, WithoutAManifestNeitherTwinIsFollowed) {
  indexing::forget_rust_crate_features();
  write("src/lib.rs", kLib);
  write("src/endian.rs", kEndian);
  write("src/elf.rs", kElf);
  auto run = index();
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  const std::set<std::string> rows = calls(open());
  for (const char* row : {"caller -> grow:4", "caller -> grow:6", "caller -> map:8", "caller -> map:10",
                          "r_sym -> get:5", "r_sym -> get:14"})
    EXPECT_FALSE(rows.contains(row)) << row << "\n" << ::testing::PrintToString(rows);
}

}  // namespace
