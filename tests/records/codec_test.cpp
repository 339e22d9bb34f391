// The shared rules of every record's reader and writer, on small records
// declared here.
#include "records/codec.h"
#include "records/float_format.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

enum class Colour { Red, Green, Blue };

// Covers a required field, a default other than zero, two plain defaults and an optional, so one
// record serves most reader tests.
struct Sample {
  std::string name;
  std::uint16_t port = 0;
  std::vector<std::string> tags;
  std::optional<std::string> note;
  float score = 0;
};

// The middle field has a default while the outer two are required, which lets a short array run
// past b and fail at c.
struct Triple {
  std::string a;
  std::uint64_t b = 0;
  std::string c;
};

struct Listed {
  std::vector<std::string> items;
};

struct Tool {
  std::string name, command, description;
  bool danger = false;
  std::optional<std::string> hint;  // left out when absent
  Colour colour = Colour::Red;
};

// Takes any JSON, so the nesting limit can be reached inside a declared field.
struct Nest {
  nlohmann::json value;
};

}  // namespace

// A specialisation must stand in a namespace that encloses records, which the unnamed one does
// not, so that one closes above and opens again below. It must also come before the first use that
// would instantiate the template for this type.
template <>
struct records::EnumSchema<Colour> {
  static constexpr std::string_view name = "Colour";
  // The order here is the order in which an unknown variant's error lists the accepted names.
  static constexpr std::array<std::pair<Colour, std::string_view>, 3> variants{
      {{Colour::Red, "red"}, {Colour::Green, "green"}, {Colour::Blue, "blue"}}};
};

template <>
struct records::RecordSchema<Sample> {
  static constexpr std::string_view name = "Sample";
  // The tuple's order matters twice: it is the position of each field in the array form and the
  // order of keys in written text. Moving an entry changes both.
  static auto fields() {
    // The 6381 applies only when the reader finds no port. A Sample built in C++ keeps the
    // member's own 0, so the two defaults differ on purpose of the tests below.
    return std::make_tuple(field("name", &Sample::name), field("port", &Sample::port).with_default(6381),
                           field("tags", &Sample::tags).defaulted(), field("note", &Sample::note).optional(),
                           field("score", &Sample::score).defaulted());
  }
};

template <>
struct records::RecordSchema<Triple> {
  static constexpr std::string_view name = "Triple";
  static auto fields() {
    return std::make_tuple(field("a", &Triple::a), field("b", &Triple::b).defaulted(), field("c", &Triple::c));
  }
};

template <>
struct records::RecordSchema<Listed> {
  static constexpr std::string_view name = "Listed";
  static auto fields() { return std::make_tuple(field("items", &Listed::items)); }
};

template <>
struct records::RecordSchema<Tool> {
  static constexpr std::string_view name = "Tool";
  static auto fields() {
    // danger has no default here, so input must give it even though the member starts as false.
    // hint is dropped from the output when absent, unlike Sample's note, which is written as null.
    return std::make_tuple(field("name", &Tool::name), field("command", &Tool::command),
                           field("description", &Tool::description), field("danger", &Tool::danger),
                           field("hint", &Tool::hint).optional().skip_when_absent(),
                           field("colour", &Tool::colour).defaulted());
  }
};

template <>
struct records::RecordSchema<Nest> {
  static constexpr std::string_view name = "Nest";
  static auto fields() { return std::make_tuple(field("value", &Nest::value).defaulted()); }
};

namespace {

using records::from_text;

// T must be named at the call, since it appears only in the body and cannot be deduced from the
// text.
template <typename T>
std::string read_error(std::string_view text) {
  auto result = from_text<T>(text);
  return result ? std::string("(read fine)") : result.error().message();
}

// The key extra comes twice and with different types, yet reading succeeds: the duplicate check
// that refuses a second name does not cover undeclared keys.
TEST(RecordReader, ObjectFormFillsDefaultsAndIgnoresUndeclaredKeys) {
  auto s = from_text<Sample>(R"( {"name":"a","extra":{"deep":[1,2]},"extra":3} )");
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->name, "a");
  EXPECT_EQ(s->port, 6381);
  EXPECT_TRUE(s->tags.empty());
  EXPECT_FALSE(s->note);
  EXPECT_EQ(records::to_compact(*s), R"({"name":"a","port":6381,"tags":[],"note":null,"score":0.0})");
}

// Four elements fill the first four of five fields; score, being last and defaulted, may be left
// off.
TEST(RecordReader, ArrayFormTakesFieldsByPosition) {
  auto s = from_text<Sample>(R"(["a", 7, ["x"], "n"])");
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->port, 7);
  EXPECT_EQ(*s->note, "n");
  EXPECT_EQ(s->score, 0.0f);
}

struct ErrorCase {
  std::string text;
  std::string expected;
  // GoogleTest finds this by argument lookup and shows the input text in a failure instead of the
  // object's raw bytes.
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.text; }
};

class RecordReaderErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RecordReaderErrors, GiveTheFixedTextsWithPositions) {
  EXPECT_EQ(read_error<Sample>(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordReaderErrors,
    ::testing::Values(
        ErrorCase{R"({"name": "a", "name": "b"})", "duplicate field `name` at line 1 column 22"},
        ErrorCase{R"({"port": 1})", "missing field `name` at line 1 column 11"},
        ErrorCase{R"({"name":"a","port":null})", "invalid type: null, expected u16 at line 1 column 23"},
        ErrorCase{R"({"name":"a","tags":null})", "invalid type: null, expected a sequence at line 1 column 23"},
        ErrorCase{R"({"name":"a","port":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 24"},
        ErrorCase{R"({"name":"a","port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 21"},
        ErrorCase{R"({"name":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
        ErrorCase{R"({"name":"a"} x)", "trailing characters at line 1 column 14"},
        ErrorCase{"", "EOF while parsing a value at line 1 column 0"},
        ErrorCase{R"("text")", "invalid type: string \"text\", expected struct Sample at line 1 column 6"},
        ErrorCase{R"({"name":"a",})", "trailing comma at line 1 column 13"},
        ErrorCase{R"(["a",1,[],null,0.5,9])", "trailing characters at line 1 column 19"},
        ErrorCase{"{\"name\":\"a\n\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        ErrorCase{R"({"name":"a")", "EOF while parsing an object at line 1 column 11"},
        ErrorCase{R"({"name" "a"})", "expected `:` at line 1 column 9"},
        ErrorCase{R"({"name":"\q"})", "invalid escape at line 1 column 11"}));

// The reported length is the index of the first required field without a value, not the number of
// elements given. With one element, b at index 1 takes its default and c at index 2 has none, so
// the text says 2. A record with a single field gets the singular "element".
TEST(RecordReader, ArrayFormTooShortNamesTheFirstMissingPosition) {
  EXPECT_EQ(read_error<Triple>(R"(["x"])"), "invalid length 2, expected struct Triple with 3 elements at line 1 column 5");
  EXPECT_EQ(read_error<Listed>(R"([])"), "invalid length 0, expected struct Listed with 1 element at line 1 column 2");
}

// A parsed value knows its full length but carries no position, so the error gives 5 and no
// column. The text reader stops before the fourth element without counting the rest: column 14 is
// the blank just ahead of "[2]".
TEST(RecordReader, ArrayFormTooLongFromAParsedValueNamesItsLength) {
  auto value = nlohmann::json::parse(R"(["x", 1, "y", [2], "z"])");
  auto triple = records::from_value<Triple>(value);
  ASSERT_FALSE(triple);
  EXPECT_EQ(triple.error().message(), "invalid length 5, expected fewer elements in array");
  EXPECT_EQ(read_error<Triple>(R"(["x", 1, "y", [2], "z"])"), "trailing characters at line 1 column 14");
}

// records::u64 and std::uint64_t hold the same range but are separate types to the reader, and
// only the name in the error tells them apart: u64 against usize. 18446744073709551615 is the
// largest 64-bit value; a detour through double would round it, so the last two checks prove that
// it stays an integer both ways.
TEST(RecordReader, SixtyFourBitValuesThatAreNotCountsSayU64) {
  auto stamp = records::from_text<records::u64>("-5");
  ASSERT_FALSE(stamp);
  EXPECT_EQ(stamp.error().message(), "invalid value: integer `-5`, expected u64 at line 1 column 2");
  EXPECT_EQ(records::from_text<std::uint64_t>("-5").error().message(),
            "invalid value: integer `-5`, expected usize at line 1 column 2");
  EXPECT_EQ(records::from_text<records::u64>("18446744073709551615"), 18446744073709551615ull);
  EXPECT_EQ(records::to_compact(records::u64{18446744073709551615ull}), "18446744073709551615");
}

// A variant may be a bare string or an object whose one key is the variant's name with null as its
// value.
TEST(RecordReader, EnumerationsByNameOrAsSingleKeyObject) {
  auto t = from_text<Tool>(R"({"name":"n","command":"c","description":"d","danger":true,"colour":{"blue":null}})");
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t->colour, Colour::Blue);
  EXPECT_EQ(read_error<Tool>(R"({"name":"n","command":"c","description":"d","danger":true,"colour":"pink"})"),
            "unknown variant `pink`, expected one of `red`, `green`, `blue` at line 1 column 73");
}

// The limit counts containers open at the same time. nested(127) makes one brace and 126 brackets
// and passes; one more bracket is refused. In the undeclared case the brackets close before value
// opens its own, so that list starts again at level 2.
TEST(RecordReader, NestingLimitIs127OpenContainers) {
  auto nested = [](int depth) {
    // The record's own brace counts as the first level.
    return R"({"value":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_TRUE(from_text<Nest>(nested(127)));
  EXPECT_NE(read_error<Nest>(nested(128)).find("recursion limit exceeded"), std::string::npos);
  // An undeclared key's value is skipped under the same limit: deeper, it
  // is refused like any other (25,000 levels once ran off the stack).
  auto undeclared = [](int depth) {
    return R"({"other":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + R"(,"value":[]})";
  };
  EXPECT_TRUE(from_text<Nest>(undeclared(127)));
  for (int depth : {128, 25000})
    EXPECT_NE(read_error<Nest>(undeclared(depth)).find("recursion limit exceeded"), std::string::npos) << depth;
}

TEST(RecordWriter, PrettyLayoutAndEscaping) {
  EXPECT_EQ(records::to_pretty(Listed{}), "{\n  \"items\": []\n}");
  Listed two{{"a\tb\x01\xc3\xa9/\x7f", "x"}};
  EXPECT_EQ(records::to_pretty(two), "{\n  \"items\": [\n    \"a\\tb\\u0001\xc3\xa9/\x7f\",\n    \"x\"\n  ]\n}");
}

// score must be formatted as a float: 0.9f widened to double would print as 0.8999999761581421.
// JSON has no NaN, so null stands in for it.
TEST(RecordWriter, NumbersInShortestForm) {
  Sample s{.name = "n", .score = 0.9f};
  EXPECT_NE(records::to_compact(s).find("\"score\":0.9}"), std::string::npos);
  s.score = NAN;
  EXPECT_NE(records::to_compact(s).find("\"score\":null}"), std::string::npos);
  // NaN written as null does not read back into a plain float field.
  EXPECT_EQ(read_error<Sample>(records::to_compact(s)).substr(0, 35), "invalid type: null, expected f32 at");
  struct Expect {
    double value;
    const char* text;
  };
  // Whole numbers keep ".0" so that they still read as floats. Very small and very large values
  // switch to an exponent without a plus sign or padding, as 1e-7 and 1e16 show, while 0.001 and
  // 123456.5 stay in plain digits.
  for (auto [value, text] : {Expect{1.0, "1.0"}, Expect{0.001, "0.001"}, Expect{1e-7, "1e-7"}, Expect{1.5e20, "1.5e20"},
                             Expect{123456.5, "123456.5"}, Expect{-2.25, "-2.25"}, Expect{1e16, "1e16"}})
    EXPECT_EQ(records::format_f64(value), text);
}

// to_compact follows the schema's field order, but to_value builds a nlohmann::json object, which
// keeps its keys sorted, so the same tool comes out with colour first. Code that compares such
// texts must use one path for both sides. The absent hint is missing from both.
TEST(RecordWriter, RecordAsDynamicValueHasSortedKeysAndKeepsLeftOutKeysOut) {
  Tool tool{.name = "n", .command = "c", .description = "d"};
  EXPECT_EQ(records::to_compact(tool), R"({"name":"n","command":"c","description":"d","danger":false,"colour":"red"})");
  std::string dynamic = records::write_dynamic(records::to_value(tool), false);
  EXPECT_EQ(dynamic, R"({"colour":"red","command":"c","danger":false,"description":"d","name":"n"})");
  nlohmann::json built;
  // Assigning by key turns the null value into an object. text goes in first but is written
  // second.
  built["text"] = "t";
  built["chunk_index"] = 1;
  EXPECT_EQ(records::write_dynamic(built, false), R"({"chunk_index":1,"text":"t"})");
}

// Duplicates pass unless the second argument is true. In strict mode the column is again that of
// the colon after the repeated key, here 11.
TEST(DynamicReader, StrictModeRefusesDuplicateKeys) {
  EXPECT_TRUE(records::parse_dynamic(R"({"a":1,"a":2})"));
  auto strict = records::parse_dynamic(R"({"a":1,"a":2})", true);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().message(), "duplicate field `a` at line 1 column 11");
}

TEST(DynamicReader, NoCrashOnArbitraryInput) {
  // A bounded random walk over JSON-ish bytes: every input either parses or
  // gives an error; none may crash or hang.
  const std::string alphabet = "{}[]\",:01-.eE+tfnrul\\ \n\xc3\xa9\x80";
  // A fixed seed gives the same 20000 inputs on each run, so a failure can be repeated. The state
  // is unsigned because the multiplication below relies on wrapping, which would be undefined for
  // a signed type.
  unsigned state = 12345;
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    int length = static_cast<int>(state % 40);
    for (int i = 0; i < length; ++i) {
      state = state * 1103515245 + 12345;
      // The low bits of such a generator repeat after short periods, so the pick uses the upper
      // ones.
      input += alphabet[(state >> 16) % alphabet.size()];
    }
    // This extra step keeps the walk moving. When state % 40 is 0 the inner loop does not run, and
    // without a step here the state, and so the empty input, would stay the same for all remaining
    // rounds.
    state = state * 1103515245 + 12345;
    (void)records::parse_dynamic(input);
    (void)from_text<Sample>(input);
  }
}

}  // namespace

