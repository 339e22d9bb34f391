// Records read from YAML: the JSON field rules on mappings, YAML's scalar
// types, and error positions that point into the YAML text.
#include "records/yaml_adapter.h"

#include <gtest/gtest.h>

namespace {

enum class Level { Info, Warning };

struct Inner {
  std::uint64_t min = 0;
  std::optional<std::string> note;
};

struct Outer {
  std::uint32_t version = 0;
  std::string name;
  Level level = Level::Info;
  std::vector<Inner> items;
  std::optional<bool> flag;
};

}  // namespace

template <>
struct records::EnumSchema<Level> {
  static constexpr std::string_view name = "Level";
  static constexpr std::array<std::pair<Level, std::string_view>, 2> variants{
      {{Level::Info, "info"}, {Level::Warning, "warning"}}};
};

template <>
struct records::RecordSchema<Inner> {
  static constexpr std::string_view name = "Inner";
  static auto fields() { return std::make_tuple(field("min", &Inner::min), field("note", &Inner::note).optional()); }
};

template <>
struct records::RecordSchema<Outer> {
  static constexpr std::string_view name = "Outer";
  static auto fields() {
    return std::make_tuple(field("version", &Outer::version).defaulted(), field("name", &Outer::name),
                           field("level", &Outer::level).defaulted(), field("items", &Outer::items).defaulted(),
                           field("flag", &Outer::flag).optional());
  }
};

namespace {

std::string read_error(std::string_view text) {
  auto result = records::from_yaml<Outer>(text);
  return result ? std::string("(read fine)") : result.error().message();
}

TEST(YamlRecords, MappingsReadByTheFieldRules) {
  auto outer = records::from_yaml<Outer>(
      "# rules\n"
      "name: first\n"
      "level: warning\n"
      "owner: {any: [thing]}\n"
      "items:\n"
      "  - min: 3\n"
      "  - {min: 0x10, note: '5'}\n"
      "flag: ~\n");
  ASSERT_TRUE(outer) << outer.error().message();
  EXPECT_EQ(outer->version, 0u);
  EXPECT_EQ(outer->name, "first");
  EXPECT_EQ(outer->level, Level::Warning);
  ASSERT_EQ(outer->items.size(), 2u);
  EXPECT_EQ(outer->items[0].min, 3u);
  EXPECT_EQ(outer->items[1].min, 16u);
  EXPECT_EQ(outer->items[1].note, "5");
  EXPECT_FALSE(outer->flag);
}

TEST(YamlRecords, PlainScalarsTakeTheirCoreSchemaTypes) {
  auto outer = records::from_yaml<Outer>("name: 'x'\nflag: True\nversion: +7\n");
  ASSERT_TRUE(outer) << outer.error().message();
  EXPECT_EQ(outer->flag, true);
  EXPECT_EQ(outer->version, 7u);
  // A plain number is not text, a quoted one is not a number, and YAML 1.1's
  // yes is text.
  EXPECT_EQ(read_error("name: 12\n"), "invalid type: integer `12`, expected a string at line 1 column 7");
  EXPECT_EQ(read_error("name: a\nversion: \"3\"\n"),
            "invalid type: string \"3\", expected u32 at line 2 column 10");
  EXPECT_EQ(read_error("name: a\nflag: yes\n"), "invalid type: string \"yes\", expected a boolean at line 2 column 7");
  EXPECT_EQ(read_error("name: a\nversion: 1.5\n"), "invalid type: floating point `1.5`, expected u32 at line 2 column 10");
}

struct ErrorCase {
  std::string yaml;
  std::string expected;
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.yaml; }
};

class YamlRecordErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(YamlRecordErrors, NameTheFailingNode) { EXPECT_EQ(read_error(GetParam().yaml), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, YamlRecordErrors,
    ::testing::Values(
        ErrorCase{"version: 1\n", "missing field `name` at line 1 column 1"},
        ErrorCase{"name: a\nitems:\n  - note: n\n", "missing field `min` at line 3 column 5"},
        ErrorCase{"name: a\nname: b\n", "duplicate field `name` at line 2 column 7"},
        ErrorCase{"name: a\nlevel: warn\n", "unknown variant `warn`, expected `info` or `warning` at line 2 column 8"},
        // YAML records have no array form.
        ErrorCase{"name: a\nitems:\n  - [3, null]\n", "invalid type: sequence, expected struct Inner at line 3 column 5"},
        ErrorCase{"- a\n- b\n", "invalid type: sequence, expected struct Outer at line 1 column 1"},
        ErrorCase{"name: a\nversion: -1\n", "invalid value: integer `-1`, expected u32 at line 2 column 10"},
        ErrorCase{"name: [a\n", "end of sequence flow not found at line 2 column 1"},
        ErrorCase{"", "EOF while parsing a value"},
        ErrorCase{"# only a comment\n", "EOF while parsing a value"},
        ErrorCase{"name: a\n---\nname: b\n",
                  "deserializing from YAML containing more than one document is not supported"}));

TEST(YamlRecords, SelfReferringAndExplodingAnchorsAreRefused) {
  EXPECT_NE(read_error("name: a\nx: &a [*a]\n").find("recursion limit exceeded"), std::string::npos);
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  char prev = 'a';
  for (char c = 'b'; c <= 'h'; ++c, ++prev)
    bomb += std::string(1, c) + ": &" + c + " [*" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev +
            ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + "]\n";
  EXPECT_NE(read_error(bomb).find("repetition limit exceeded"), std::string::npos);
}

}  // namespace
