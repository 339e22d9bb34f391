// The `projects.json` record: entries with date-times and optional counts,
// both reading forms, the exact pretty text, and paths that have no text.
#include "workspace/project_registry_record.h"

#include <gtest/gtest.h>

namespace {

using records::DateTime;
using workspace::ProjectEntry;
using workspace::ProjectRegistry;

// For literals known to be valid RFC 3339: the parse result is dereferenced unchecked.
DateTime at(std::string_view text) { return *DateTime::parse_rfc3339(text); }

// Returns the error text, or a marker that equals no expected error, so a text that wrongly reads
// shows up as a plain string mismatch.
std::string read_error(std::string_view text) {
  auto registry = ProjectRegistry::from_json_str(text);
  return registry ? std::string("(read fine)") : registry.error().message();
}

// An empty array stays on one line, and a default-constructed registry writes the same text as one
// read from an empty list.
TEST(ProjectRegistryRecord, EmptyListIsThreeLines) {
  auto registry = ProjectRegistry::from_json_str(R"({"projects": []})");
  ASSERT_TRUE(registry) << registry.error().message();
  EXPECT_EQ(*registry->to_json_pretty(), "{\n  \"projects\": []\n}");
  EXPECT_EQ(*ProjectRegistry{}.to_json_pretty(), "{\n  \"projects\": []\n}");
}

// The outer braces build the registry and the inner ones its list. Fractional seconds keep all
// nine digits when present and are left out when zero, and absent counts are written as null
// rather than dropped, so each entry has seven keys.
TEST(ProjectRegistryRecord, EntriesWrittenWithAllSevenKeysInOrder) {
  ProjectRegistry registry{{
      {"api", "/home/u/api", "api_code", 6381, at("2025-03-04T05:06:07.123456789Z"), 120, 300},
      {"web", "/home/u/web", "web_code", 6390, at("2025-03-04T05:06:07Z"), std::nullopt, std::nullopt},
  }};
  // Writing returns a result that can fail, because a path may have no UTF-8 text.
  auto text = registry.to_json_pretty();
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ(*text, R"({
  "projects": [
    {
      "name": "api",
      "path": "/home/u/api",
      "graph_name": "api_code",
      "redis_port": 6381,
      "last_accessed": "2025-03-04T05:06:07.123456789Z",
      "nodes": 120,
      "edges": 300
    },
    {
      "name": "web",
      "path": "/home/u/web",
      "graph_name": "web_code",
      "redis_port": 6390,
      "last_accessed": "2025-03-04T05:06:07Z",
      "nodes": null,
      "edges": null
    }
  ]
})");
  EXPECT_EQ(ProjectRegistry::from_json_str(*text), registry);
}

// 03:04:05.250 at +02:00 is 01:04:05.250 in UTC. The offset itself is not kept, so writing gives
// the Z form, with the fraction as three digits.
TEST(ProjectRegistryRecord, LastAccessedWithAnOffsetIsKeptInUtc) {
  auto registry = ProjectRegistry::from_json_str(
      R"({"projects":[{"name":"a","path":"/a","graph_name":"a_code","redis_port":6381,)"
      R"("last_accessed":"2025-01-02T03:04:05.250+02:00"}]})");
  ASSERT_TRUE(registry) << registry.error().message();
  const ProjectEntry& entry = registry->projects.at(0);
  EXPECT_EQ(entry.last_accessed, at("2025-01-02T01:04:05.250Z"));
  // Left out entirely, the counts read as unset, just as null does.
  EXPECT_FALSE(entry.nodes);
  EXPECT_FALSE(entry.edges);
  EXPECT_NE(entry.to_json_pretty()->find(R"("last_accessed": "2025-01-02T01:04:05.250Z",)"), std::string::npos);
}

// The three brackets are the registry, its project list and one entry, each in array form. By
// position, null leaves nodes unset and 7 is edges.
TEST(ProjectRegistryRecord, ArrayFormsNeedEveryEntryElement) {
  auto registry = ProjectRegistry::from_json_str(R"([[["a","/a","a_code",6381,"2025-01-02T03:04:05Z",null,7]]])");
  ASSERT_TRUE(registry) << registry.error().message();
  EXPECT_EQ(registry->projects.at(0),
            (ProjectEntry{"a", "/a", "a_code", 6381, at("2025-01-02T03:04:05Z"), std::nullopt, 7}));
  // Nodes and edges may be missing from an object but not from an array: five elements are
  // refused, and the error asks for seven.
  EXPECT_EQ(read_error(R"({"projects":[["a","/a","a_code",6381,"2025-01-02T03:04:05Z"]]})"),
            "invalid length 5, expected struct ProjectEntry with 7 elements at line 1 column 60");
  EXPECT_EQ(read_error(R"([])"), "invalid length 0, expected struct ProjectRegistry with 1 element at line 1 column 2");
}

// An input that must not read, with the full message expected for it.
struct Refused {
  std::string text;
  std::string error;
  // Makes GoogleTest show the JSON text as the parameter in its output.
  friend void PrintTo(const Refused& c, std::ostream* os) { *os << c.text; }
};

class ProjectRegistryRefuses : public ::testing::TestWithParam<Refused> {};

// One bad entry refuses the whole registry; no partial list comes back.
TEST_P(ProjectRegistryRefuses, TheWholeReadWithTheExactError) {
  EXPECT_EQ(read_error(GetParam().text), GetParam().error);
}

// Columns count from 1 and point at the last character of a refused value: the one-digit hour
// makes the date-time invalid, and its closing quote is at column 106; the 7 given as a path is at
// column 33. A missing field is reported at the closing brace of its object, so "{}" gives column
// 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectRegistryRefuses,
    ::testing::Values(
        Refused{"{}", "missing field `projects` at line 1 column 2"},
        Refused{R"({"projects":[{"name":"a","path":"/a","graph_name":"g","redis_port":1}]})",
                "missing field `last_accessed` at line 1 column 69"},
        Refused{R"({"projects":[{"name":"a","path":"/a","graph_name":"g","redis_port":1,)"
                R"("last_accessed":"2025-01-02 3:04:05Z"}]})",
                "invalid value: string \"2025-01-02 3:04:05Z\", expected an RFC 3339 formatted date and time "
                "string at line 1 column 106"},
        Refused{R"({"projects":[{"name":"a","path":7,"graph_name":"g","redis_port":1,)"
                R"("last_accessed":"2025-01-02T03:04:05Z"}]})",
                "invalid type: integer `7`, expected path string at line 1 column 33"},
        Refused{R"({"projects":[{"name":"a","path":"/a","graph_name":"g","redis_port":1,)"
                R"("last_accessed":"2025-01-02T03:04:05Z","nodes":-3}]})",
                "invalid value: integer `-3`, expected usize at line 1 column 118"},
        Refused{R"({"projects":null})", "invalid type: null, expected a sequence at line 1 column 16"}));

// The byte E9 opens a three-byte UTF-8 sequence, but the path ends there, so it has no valid text.
// Writing fails with an error instead of replacing the byte, both for the registry and for the
// entry alone.
TEST(ProjectRegistryRecord, PathThatIsNotUtf8CannotBeWritten) {
  ProjectEntry bad{"x", std::filesystem::path("/home/u/caf\xe9"), "x_code", 6381, at("2025-01-02T03:04:05Z")};
  ProjectRegistry registry{{bad}};
  auto text = registry.to_json_pretty();
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), "path contains invalid UTF-8 characters");
  ASSERT_FALSE(bad.to_json_pretty());
  // The same path in UTF-8 writes unchanged.
  bad.path = "/home/u/caf\xc3\xa9";
  // The registry holds its own copy of the entry, so the corrected path must be assigned again.
  registry.projects = {bad};
  ASSERT_TRUE(registry.to_json_pretty());
  EXPECT_NE(registry.to_json_pretty()->find("\"path\": \"/home/u/caf\xc3\xa9\""), std::string::npos);
}

}  // namespace
