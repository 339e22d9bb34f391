// The graph's two relations in the small form the engine's tests of kept
// tables and indexes create (an edge's call line, a node's name and file),
// and a script run that fails the test on an error.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "datalog/database.h"

namespace datalog_testing {

inline constexpr const char* kSmallEdgeTable =
    ":create code_edge {source: String, target: String, relation: String => call_line: Int default 0}";
inline constexpr const char* kSmallNodeTable =
    ":create code_node {id: String => name: String, file_path: String default ''}";

inline void run(datalog::Database& db, const std::string& script) {
  auto done = db.run_script(script);
  ASSERT_TRUE(done) << script << ": " << done.error().message();
}

}  // namespace datalog_testing
