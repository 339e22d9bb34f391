// A point in time in UTC with nanosecond precision, as records keep it.
//
// Read from RFC 3339 text with any offset (converted to UTC); written in UTC
// ending in "Z" with 0, 3, 6 or 9 second-fraction digits, the fewest that
// keep the value. Seconds and nanoseconds are held apart so that every year
// RFC 3339 can spell (0000 to 9999) fits, which 64-bit nanoseconds do not.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/codec.h"

namespace records {

class DateTime {
 public:
  // The Unix epoch.
  DateTime() = default;
  // `nanos` below one second; values at or above it carry into `seconds`.
  DateTime(std::chrono::sys_seconds seconds, std::uint32_t nanos);
  static DateTime from_time_point(std::chrono::system_clock::time_point point);
  static DateTime now();

  // Nothing when the text is not a complete RFC 3339 date-time, or when the
  // moment lies outside the years 0000 to 9999 once converted to UTC.
  static std::optional<DateTime> parse_rfc3339(std::string_view text);
  std::string to_rfc3339() const;
  // Compact UTC stamp for file names: YYYYmmddTHHMMSSZ.
  std::string to_basic_stamp() const;

  std::chrono::sys_seconds seconds() const { return seconds_; }
  std::uint32_t nanos() const { return nanos_; }

  friend auto operator<=>(const DateTime&, const DateTime&) = default;

 private:
  std::chrono::sys_seconds seconds_{};
  std::uint32_t nanos_ = 0;
};

template <>
struct Codec<DateTime> {
  static constexpr std::string_view expected() { return "an RFC 3339 formatted date and time string"; }
  static base::Status read(JsonReader& r, DateTime& out);
  static void write(JsonWriter& w, const DateTime& v) { w.string_value(v.to_rfc3339()); }
};

}  // namespace records
