// Records read from TOML: tables by the JSON field rules, and error
// positions that point into the TOML text.
#include "records/toml_adapter.h"

#include <gtest/gtest.h>

namespace {

struct Settings {
  std::optional<std::string> base;
  std::optional<std::int64_t> size;
  std::optional<std::vector<std::string>> names;
  std::optional<double> ratio;
};

}  // namespace

template <>
struct records::RecordSchema<Settings> {
  static constexpr std::string_view name = "Settings";
  static auto fields() {
    return std::make_tuple(field("base", &Settings::base).optional(), field("size", &Settings::size).optional(),
                           field("names", &Settings::names).optional(), field("ratio", &Settings::ratio).optional());
  }
};

namespace {

std::string read_error(std::string_view text) {
  auto result = records::from_toml<Settings>(text);
  return result ? std::string("(read fine)") : result.error().message();
}

TEST(TomlRecords, TablesReadByTheFieldRules) {
  auto s = records::from_toml<Settings>("# colours\nbase = \"nord\"\nsize = -3\nnames = [\"a\", 'b']\nratio = 2\n"
                                        "[other]\nx = 1979-05-27\n");
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->base, "nord");
  EXPECT_EQ(s->size, -3);
  EXPECT_EQ(s->names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s->ratio, 2.0);
  auto empty = records::from_toml<Settings>("");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->base || empty->size || empty->names || empty->ratio);
}

TEST(TomlRecords, ErrorsNameTheValueOrTheSyntaxFault) {
  EXPECT_EQ(read_error("base = \"a\"\nsize = \"big\"\n"),
            "invalid type: string \"big\", expected i64 at line 2 column 8");
  EXPECT_EQ(read_error("names = [\"a\", 3]\n"), "invalid type: integer `3`, expected a string at line 1 column 15");
  EXPECT_EQ(read_error("base = 1979-05-27\n"), "invalid type: map, expected a string at line 1 column 8");
  // Among several faults the first in the file is named.
  EXPECT_EQ(read_error("size = true\nbase = 1\n"), "invalid type: boolean `true`, expected i64 at line 1 column 8");
  auto syntax = read_error("base = \"a\"\nbase = \"b\"\n");
  EXPECT_NE(syntax.find(" at line 2 column "), std::string::npos) << syntax;
  auto unclosed = read_error("base = \"a\n");
  EXPECT_NE(unclosed.find(" at line 1 column "), std::string::npos) << unclosed;
}

}  // namespace
