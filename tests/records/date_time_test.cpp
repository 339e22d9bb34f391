// Date-time values: RFC 3339 text in, UTC text with the fewest needed
// fraction digits out, and the record readers' error texts.
#include "records/date_time.h"

#include <gtest/gtest.h>

namespace {

using records::DateTime;

// One required and one optional moment, to show that null is accepted for seen and that both
// report errors in the same words.
struct Stamped {
  DateTime at;
  std::optional<DateTime> seen;
};

}  // namespace

template <>
struct records::RecordSchema<Stamped> {
  static constexpr std::string_view name = "Stamped";
  static auto fields() {
    return std::make_tuple(field("at", &Stamped::at), field("seen", &Stamped::seen).optional());
  }
};

namespace {

struct RoundTrip {
  std::string text;
  std::string written;  // UTC form written back
  friend void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.text; }
};

class DateTimeText : public ::testing::TestWithParam<RoundTrip> {};

// The ASSERT must come first, as the next line dereferences the result. Comparing the reread value
// with parsed, not with the input text, is what makes different spellings of one moment count as
// equal.
TEST_P(DateTimeText, ReadsAnyOffsetAndWritesUtc) {
  auto parsed = DateTime::parse_rfc3339(GetParam().text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->to_rfc3339(), GetParam().written);
  // What is written reads back as the same moment.
  EXPECT_EQ(DateTime::parse_rfc3339(parsed->to_rfc3339()), parsed);
}

// Fractions are written in groups of three digits: .1 becomes .100, .0001 becomes .000100, and
// .000 vanishes. Nanoseconds are the finest unit, so digits past the ninth are lost. The offset is
// subtracted, so 23:30 at -01:00 becomes 00:30 the next day, here also the next year. The 1969
// case lies half a second before the epoch, where seconds must round down for the fraction to stay
// positive. Second 60 reads as the first second of the next minute.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateTimeText,
    ::testing::Values(RoundTrip{"2025-01-02T03:04:05Z", "2025-01-02T03:04:05Z"},
                      RoundTrip{"2025-01-02T03:04:05.250+02:00", "2025-01-02T01:04:05.250Z"},
                      RoundTrip{"2025-01-02T03:04:05.000Z", "2025-01-02T03:04:05Z"},
                      RoundTrip{"2025-01-02T03:04:05.1Z", "2025-01-02T03:04:05.100Z"},
                      RoundTrip{"2025-01-02T03:04:05.0001Z", "2025-01-02T03:04:05.000100Z"},
                      RoundTrip{"2025-03-04T05:06:07.123456789Z", "2025-03-04T05:06:07.123456789Z"},
                      RoundTrip{"2025-03-04T05:06:07.1234567891234Z", "2025-03-04T05:06:07.123456789Z"},
                      RoundTrip{"2024-12-31T23:30:00-01:00", "2025-01-01T00:30:00Z"},
                      RoundTrip{"2024-03-01T00:30:00+01:00", "2024-02-29T23:30:00Z"},
                      RoundTrip{"2025-01-02t03:04:05z", "2025-01-02T03:04:05Z"},
                      RoundTrip{"2025-01-02 03:04:05+00:00", "2025-01-02T03:04:05Z"},
                      RoundTrip{"1969-12-31T23:59:59.5Z", "1969-12-31T23:59:59.500Z"},
                      RoundTrip{"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
                      RoundTrip{"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z"},
                      RoundTrip{"2016-12-31T23:59:60Z", "2017-01-01T00:00:00Z"}));

// Besides wrong shapes this covers values out of range: 2025 has no 29 February, and hour 24 and
// second 61 are refused although second 60 can pass. The last two entries are well formed, but
// their offsets move the UTC moment out of the supported years: 9999-12-31T23:59:59-00:01 would
// fall in year 10000.
TEST(DateTimeText, RefusesMalformedText) {
  for (const char* text :
       {"", "2025-01-02", "2025-01-02T03:04:05", "2025-01-02T03:04Z", "2025-1-02T03:04:05Z", "2025-13-02T03:04:05Z",
        "2025-02-29T03:04:05Z", "2025-01-02T24:00:00Z", "2025-01-02T03:60:05Z", "2025-01-02T03:04:61Z",
        "2025-01-02T03:04:05.Z", "2025-01-02T03:04:05+0200", "2025-01-02T03:04:05+24:00", "2025-01-02T03:04:05Zx",
        " 2025-01-02T03:04:05Z", "2025-01-02X03:04:05Z", "0000-01-01T00:00:00+00:01", "9999-12-31T23:59:59-00:01"})
    EXPECT_FALSE(DateTime::parse_rfc3339(text)) << text;
}

TEST(DateTimeText, ClockTimeKeepsNanosecondsAndStampsForFileNames) {
  using namespace std::chrono;
  auto point = sys_days(2025y / 1 / 2) + hours(3) + minutes(4) + seconds(5) + nanoseconds(7);
  // The cast is to the clock's own tick, so the 7 nanoseconds survive only where system_clock
  // counts in nanoseconds; a coarser clock would cut them off before from_time_point sees them.
  auto value = DateTime::from_time_point(time_point_cast<system_clock::duration>(point));
  EXPECT_EQ(value.to_rfc3339(), "2025-01-02T03:04:05.000000007Z");
  // The stamp has no colons or dashes and drops the fraction, so two moments within the same
  // second get the same stamp.
  EXPECT_EQ(value.to_basic_stamp(), "20250102T030405Z");
  EXPECT_LT(DateTime::parse_rfc3339("2025-01-02T03:04:05Z"), value);
}

// The offset is not stored: the text comes back in UTC, two hours earlier, and the empty seen is
// written as null.
TEST(DateTimeField, ReadsAndWritesInRecords) {
  auto record = records::from_text<Stamped>(R"({"at":"2025-01-02T03:04:05.250+02:00","seen":null})");
  ASSERT_TRUE(record) << record.error().message();
  EXPECT_EQ(records::to_compact(*record), R"({"at":"2025-01-02T01:04:05.250Z","seen":null})");
}

// A value of another JSON type is an invalid type, while a string that does not parse is an
// invalid value. Columns again point at the value's last character: "yesterday" with its quotes
// fills 7 to 17.
TEST(DateTimeField, ErrorsNameTheExpectedForm) {
  auto error = [](std::string_view text) {
    auto result = records::from_text<Stamped>(text);
    return result ? std::string("(read fine)") : result.error().message();
  };
  EXPECT_EQ(error(R"({"at":5})"),
            "invalid type: integer `5`, expected an RFC 3339 formatted date and time string at line 1 column 7");
  EXPECT_EQ(error(R"({"at":"yesterday"})"),
            "invalid value: string \"yesterday\", expected an RFC 3339 formatted date and time string at line 1 "
            "column 17");
  EXPECT_EQ(error(R"({"at":"2025-01-02T03:04:05Z","seen":true})"),
            "invalid type: boolean `true`, expected an RFC 3339 formatted date and time string at line 1 column 40");
}

}  // namespace
