// The `.cvn.json` record: text to record (or the exact error) and record to
// the exact pretty text, in both the object and the array form.
#include "workspace/project_config_record.h"

#include <gtest/gtest.h>

namespace {

using workspace::ProjectConfig;

// Compared byte for byte: two-space indent, empty arrays on one line, an unset optional as null,
// and no newline after the closing brace.
const char* const kDefaultsPretty = R"({
  "name": "p",
  "graph_name": "g",
  "redis_host": "localhost",
  "redis_port": 6381,
  "exclude_paths": [],
  "include_extensions": [],
  "backend": "datalog",
  "diagrams_auto_upload": null
})";

// Only name and graph_name are required. The equality check ties the parser's defaults to the
// struct's own member defaults, and the lines after it pin the actual values.
TEST(ProjectConfigRecord, NameAndGraphAloneTakeEveryDefault) {
  auto config = ProjectConfig::from_json_str(R"({"name":"p","graph_name":"g"})");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(*config, (ProjectConfig{.name = "p", .graph_name = "g"}));
  EXPECT_EQ(config->redis_host, "localhost");
  EXPECT_EQ(config->redis_port, 6381);
  EXPECT_TRUE(config->exclude_paths.empty());
  EXPECT_TRUE(config->include_extensions.empty());
  EXPECT_EQ(config->backend, "datalog");
  EXPECT_FALSE(config->diagrams_auto_upload);
  EXPECT_EQ(config->to_json_pretty(), kDefaultsPretty);
}

// Elements are matched by position, in the order the keys are written. Trailing ones may be left
// out, so two elements suffice here and the other six take their defaults.
TEST(ProjectConfigRecord, ArrayFormFillsTheSameDefaults) {
  auto config = ProjectConfig::from_json_str(R"(["p","g"])");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->to_json_pretty(), kDefaultsPretty);
  auto full = ProjectConfig::from_json_str(R"(["p","g","h",1,["a"],["py"],"shared",true])");
  ASSERT_TRUE(full) << full.error().message();
  EXPECT_EQ(*full, (ProjectConfig{"p", "g", "h", 1, {"a"}, {"py"}, "shared", true}));
}

// An optional set to false must be written as false, not as null, and filled arrays take one
// element per line. Reading the text back must give an equal record.
TEST(ProjectConfigRecord, EveryValueWrittenInKeyOrder) {
  ProjectConfig config{"My App", "my_app_code", "graph.local", 7000, {"node_modules", "*.min.js"}, {"rs"},
                       "shared", false};
  EXPECT_EQ(config.to_json_pretty(), R"({
  "name": "My App",
  "graph_name": "my_app_code",
  "redis_host": "graph.local",
  "redis_port": 7000,
  "exclude_paths": [
    "node_modules",
    "*.min.js"
  ],
  "include_extensions": [
    "rs"
  ],
  "backend": "shared",
  "diagrams_auto_upload": false
})");
  EXPECT_EQ(ProjectConfig::from_json_str(config.to_json_pretty()), config);
}

// One input and its expected outcome. An error text selects the failing branch and leaves the
// check unused; an empty one means the text must read, and then the check must be set, because
// calling an empty std::function throws.
struct ReadCase {
  std::string text;
  std::string error;  // empty: reads, and `check` holds
  std::function<bool(const ProjectConfig&)> check = nullptr;
  // GoogleTest finds this by argument-dependent lookup and prints the JSON text as the parameter,
  // instead of a dump of the struct's bytes.
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.text; }
};

class ProjectConfigReading : public ::testing::TestWithParam<ReadCase> {};

// Both branches use ASSERT before touching the value or the error, since only one of the two
// exists in each outcome.
TEST_P(ProjectConfigReading, GivesTheRecordOrTheExactError) {
  auto config = ProjectConfig::from_json_str(GetParam().text);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(config) << config.error().message();
    EXPECT_TRUE(GetParam().check(*config)) << config->to_json_pretty();
  } else {
    ASSERT_FALSE(config) << config->to_json_pretty();
    EXPECT_EQ(config.error().message(), GetParam().error);
  }
}

// The columns are part of the contract. A missing field is reported at the closing brace:
// {"graph_name":"g"} is 18 characters, so column 18. A bad value is reported at its last
// character: 70000, above the u16 limit of 65535, ends at column 47. A ninth array element fails
// at the comma after the eighth, column 34. The cases with an empty error are those that must
// read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectConfigReading,
    ::testing::Values(
        ReadCase{R"(["p"])", "invalid length 1, expected struct ProjectConfig with 8 elements at line 1 column 5"},
        ReadCase{R"({"graph_name":"g"})", "missing field `name` at line 1 column 18"},
        ReadCase{R"({"name":"p"})", "missing field `graph_name` at line 1 column 12"},
        ReadCase{R"({"name":"p","graph_name":"g","redis_port":70000})",
                 "invalid value: integer `70000`, expected u16 at line 1 column 47"},
        ReadCase{R"({"name":"p","graph_name":"g","redis_port":-1})",
                 "invalid value: integer `-1`, expected u16 at line 1 column 44"},
        ReadCase{R"({"name":"p","name":"q","graph_name":"g"})", "duplicate field `name` at line 1 column 19"},
        ReadCase{R"({"name":"p","graph_name":"g","exclude_paths":null})",
                 "invalid type: null, expected a sequence at line 1 column 49"},
        ReadCase{R"({"name":"p","graph_name":"g","backend":null})",
                 "invalid type: null, expected a string at line 1 column 43"},
        ReadCase{R"({"name":"p","graph_name":"g","diagrams_auto_upload":"yes"})",
                 "invalid type: string \"yes\", expected a boolean at line 1 column 57"},
        ReadCase{R"(["p","g","h",1,[],[],"local",null,0])", "trailing characters at line 1 column 34"},
        ReadCase{R"({"name":"p","graph_name":"g"} x)", "trailing characters at line 1 column 31"},
        ReadCase{"", "EOF while parsing a value at line 1 column 0"},
        // Undeclared keys are skipped, even when given twice.
        ReadCase{R"({"name":"p","old":1,"old":{"x":[]},"graph_name":"g"})", "",
                 [](const ProjectConfig& c) { return c == ProjectConfig{.name = "p", .graph_name = "g"}; }},
        // Any store name is kept as written; mapping it is the loader's job.
        ReadCase{R"({"name":"p","graph_name":"g","backend":"Shared"})", "",
                 [](const ProjectConfig& c) { return c.backend == "Shared"; }},
        ReadCase{R"({"name":"p","graph_name":"g","diagrams_auto_upload":null})", "",
                 [](const ProjectConfig& c) { return !c.diagrams_auto_upload; }},
        ReadCase{R"( {"diagrams_auto_upload":true,"graph_name":"g","name":"p"} )", "",
                 [](const ProjectConfig& c) { return c.diagrams_auto_upload == true; }}));

}  // namespace
