// The file listing's facts gathered with the files cut into ranges for
// several threads equal those one pass in file order gathers: each file's
// listed nodes, counts and types, the types numbered in order of first
// use, the FILE nodes in list order, the groups and the sorted paths.
#include "tools/navigation/listing_facts.h"

#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>

namespace {

using backend::NodeRow;

std::string facts_text(const mcp::SnapshotNodes& nodes, const handlers_core::ListingFacts& facts) {
  std::string text;
  for (std::size_t file = 0; file < facts.files.size(); ++file) {
    const handlers_core::FileFacts& of = facts.files[file];
    text += fmt::format("file {} {} group {} symbols {} functions {} classes {} listed", file, nodes.file_path(file),
                        of.group, of.symbols, of.functions, of.classes);
    for (std::uint32_t node : of.listed) text += fmt::format(" {}", node);
    text += " types";
    for (const auto& [type, count] : of.listed_types) text += fmt::format(" {}={}", facts.types[type], count);
    text += "\n";
  }
  for (std::string_view type : facts.types) text += fmt::format("type {}\n", type);
  for (std::uint32_t file : facts.sorted_files) text += fmt::format("sorted {}\n", file);
  for (std::uint32_t node : facts.file_nodes) text += fmt::format("file node {}\n", node);
  for (std::size_t group = 0; group < facts.group_keys.size(); ++group) {
    text += fmt::format("group {}", facts.group_keys[group]);
    for (std::uint32_t file : facts.group_files[group]) text += fmt::format(" {}", file);
    text += "\n";
  }
  return text;
}

TEST(ListingFacts, GatheredOnSeveralThreadsAsInOnePass) {
  const char* types[] = {"FUNCTION", "FILE", "IMPORT", "METHOD", "CLASS", "STRUCT", "variable", "block", "MACRO"};
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 random(seed);
    auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
    std::vector<NodeRow> nodes;
    const std::size_t file_count = 1 + pick(30);
    for (std::size_t i = 0, count = pick(400); i < count; ++i) {
      // Files named alike in two folders are grouped apart; a node of no
      // file is in none.
      const std::size_t file = pick(file_count + 1);
      const std::string path = file == file_count ? "" : fmt::format("./{}/m{}.c", file % 3 ? "a" : "b", file / 2);
      const std::string name = pick(10) == 0 ? fmt::format("T{}::extends::U", i) : fmt::format("name{}", i);
      nodes.push_back({fmt::format("n{:04}", i), name, types[pick(std::size(types))], path, 0, 1});
    }
    auto tables = mcp::GraphTables::build(
        mcp::SnapshotNodes::build(nodes), [](const auto&) { return base::Status{}; },
        {static_cast<std::int64_t>(nodes.size()), 0}, false);
    ASSERT_TRUE(tables) << tables.error().one_line();
    const mcp::SnapshotNodes& list = (*tables)->nodes();
    const handlers_core::ListingFacts facts = handlers_core::gather_listing_facts(**tables, 1);
    // The FILE nodes of the files with a path, in list order.
    std::vector<std::uint32_t> file_nodes;
    for (std::uint32_t node = 0; node < list.size(); ++node)
      if (list.node(node).node_type == "FILE" && !list.node(node).file_path.empty()) file_nodes.push_back(node);
    EXPECT_EQ(facts.file_nodes, file_nodes) << "seed " << seed;
    const std::string one_pass = facts_text(list, facts);
    for (std::size_t threads : {2, 3, 7, 64})
      EXPECT_EQ(facts_text(list, handlers_core::gather_listing_facts(**tables, threads)), one_pass)
          << "seed " << seed << ", " << threads << " threads";
  }
}

}  // namespace
