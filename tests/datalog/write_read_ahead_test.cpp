// The layout of several rows' page lookups for the read-ahead's threads.
#include "datalog/write_read_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace datalog {
namespace {

RelationSchema node_schema() {
  RelationSchema schema;
  schema.name = "code_node";
  for (const char* column : {"id", "name", "node_type", "file_path"}) schema.columns.push_back({column});
  schema.key_count = 1;
  return schema;
}

// Which row and which tree each lookup goes to, in the threads' order.
std::vector<std::string> layout(const std::vector<PageLookup>& lookups) {
  std::vector<std::string> seen;
  for (const PageLookup& lookup : lookups) {
    const std::string tree = lookup.sql.find("file_path") != std::string::npos ? "path"
                             : lookup.sql.find("f:") != std::string::npos    ? "copy"
                                                                             : "table";
    seen.push_back(tree + " " + lookup.params.back().as_string());
  }
  return seen;
}

// A write that reads all its rows before it puts any needs every row's
// table leaf first; rows put one after the other need each row's trees in
// the order its insert enters them. Either way no lookup is lost or made
// twice.
TEST(WriteReadAhead, SeveralRowsLookupsComeRowAfterRowOrTreeAfterTree) {
  std::vector<std::vector<std::pair<std::string, Value>>> rows;
  for (const char* id : {"a", "m", "z"}) rows.push_back({{"id", Value(std::string(id))}, {"file_path", Value(std::string("./f.c"))}});
  struct Case {
    LookupOrder order;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {LookupOrder::RowAfterRow,
       {"table a", "path a", "copy a", "table m", "path m", "copy m", "table z", "path z", "copy z"}},
      {LookupOrder::TreeAfterTree,
       {"table a", "table m", "table z", "path a", "path m", "path z", "copy a", "copy m", "copy z"}},
  };
  for (const Case& one : cases) {
    const std::vector<PageLookup> lookups = lookups_for_rows(node_schema(), rows, one.order);
    EXPECT_EQ(layout(lookups), one.expected) << static_cast<int>(one.order);
  }
  EXPECT_TRUE(lookups_for_rows(node_schema(), {}, LookupOrder::TreeAfterTree).empty());
}

}  // namespace
}  // namespace datalog
