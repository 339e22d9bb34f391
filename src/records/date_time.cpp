/*
 * Turns RFC 3339 text into a count of UTC seconds plus nanoseconds, and such a pair back into
 * text. Parsing moves a cursor from left to right, checks the calendar and clock ranges once the
 * whole text has been taken, and then removes the offset. The writers split the seconds into whole
 * days and a time of day to get the printed fields back. The JSON codec reads a string token,
 * hands it to the same parser and turns an empty result into a reader error.
 */
#include "records/date_time.h"

#include <fmt/format.h>

namespace records {

namespace {

using namespace std::chrono;

// A cursor over RFC 3339 text: fixed-width digit groups and single
// separators, nothing skipped.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // The cursor moves only when all `count` characters are digits, but `out` may hold a partial
  // value after a failure.
  bool digits(int count, int& out) {
    if (text_.size() - pos_ < static_cast<size_t>(count)) return false;
    out = 0;
    for (int i = 0; i < count; ++i) {
      char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    pos_ += count;
    return true;
  }
  // `any_of` is a set, not a sequence: one character is taken if it is any of those listed.
  bool accept(std::string_view any_of) {
    if (pos_ < text_.size() && any_of.find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::optional<char> peek() const {
    if (pos_ < text_.size()) return text_[pos_];
    return std::nullopt;
  }
  bool at_digit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
  // Has no bounds check, so at_digit() or peek() must have shown that a character is left.
  char take() { return text_[pos_++]; }
  bool at_end() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

}  // namespace

// A `nanos` of 1'500'000'000 adds one second and leaves 500'000'000, so nanos_ stays below one
// second. The defaulted comparison, seconds first, relies on that.
DateTime::DateTime(sys_seconds seconds, std::uint32_t nanos)
    : seconds_(seconds + std::chrono::seconds(nanos / kNanosPerSecond)), nanos_(nanos % kNanosPerSecond) {}

DateTime DateTime::from_time_point(system_clock::time_point point) {
  // floor rounds towards the past, so the rest is not negative even before 1970: 0.25 s before the
  // epoch becomes second -1 plus 750'000'000 ns.
  auto whole = floor<std::chrono::seconds>(point);
  auto rest = duration_cast<nanoseconds>(point - whole).count();
  return DateTime(sys_seconds(whole.time_since_epoch()), static_cast<std::uint32_t>(rest));
}

DateTime DateTime::now() { return from_time_point(system_clock::now()); }

std::optional<DateTime> DateTime::parse_rfc3339(std::string_view text) {
  Scanner s(text);
  int year, month, day, hour, minute, second;
  if (!s.digits(4, year) || !s.accept("-") || !s.digits(2, month) || !s.accept("-") || !s.digits(2, day))
    return std::nullopt;
  // RFC 3339 lets readers take a lower-case "t" and a blank for the "T".
  if (!s.accept("Tt ")) return std::nullopt;
  if (!s.digits(2, hour) || !s.accept(":") || !s.digits(2, minute) || !s.accept(":") || !s.digits(2, second))
    return std::nullopt;

  std::uint32_t nanos = 0;
  // Each digit is worth a tenth of the one before it: ".25" adds 2 * 100'000'000 and 5 *
  // 10'000'000, which gives 250'000'000. A point without a digit is refused.
  if (s.accept(".")) {
    if (!s.at_digit()) return std::nullopt;
    int place = 0;
    std::uint32_t scale = kNanosPerSecond / 10;
    while (s.at_digit()) {
      char c = s.take();
      // Digits beyond the ninth are below our precision and are dropped.
      if (place++ < 9) {
        nanos += static_cast<std::uint32_t>(c - '0') * scale;
        scale /= 10;
      }
    }
  }

  int offset_minutes = 0;
  if (!s.accept("Zz")) {
    auto sign = s.peek();
    // At the end of the text `sign` is empty and differs from both characters, so a date-time
    // without an offset stops here, before take().
    if (sign != '+' && sign != '-') return std::nullopt;
    s.take();
    int offset_hour, offset_minute;
    if (!s.digits(2, offset_hour) || !s.accept(":") || !s.digits(2, offset_minute)) return std::nullopt;
    if (offset_hour > 23 || offset_minute > 59) return std::nullopt;
    offset_minutes = (offset_hour * 60 + offset_minute) * (sign == '-' ? -1 : 1);
  }
  if (!s.at_end()) return std::nullopt;

  year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                      std::chrono::day(static_cast<unsigned>(day))};
  // Second 60 is a leap second; it is kept as the first second of the next
  // minute, the nearest moment this clock can hold.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;

  sys_seconds local = sys_days(date) + hours(hour) + minutes(minute) + std::chrono::seconds(second);
  // The offset is local time minus UTC, so it is subtracted: 01:00+02:00 is 23:00Z on the day
  // before.
  sys_seconds utc = local - minutes(offset_minutes);
  // Checked after the conversion because the offset or a leap second can cross a year's end:
  // 9999-12-31T23:59:60Z lands in year 10000 and is refused.
  auto utc_year = static_cast<int>(year_month_day(floor<days>(utc)).year());
  if (utc_year < 0 || utc_year > 9999) return std::nullopt;
  return DateTime(utc, nanos);
}

std::string DateTime::to_rfc3339() const {
  // Rounding down to the day keeps the time of day from going negative for moments before 1970.
  auto day_start = floor<days>(seconds_);
  year_month_day date(day_start);
  hh_mm_ss time(seconds_ - day_start);
  std::string fraction;
  // The padding keeps leading zeros: 1'000 ns is written ".000001", and 500'000'000 ns is ".500".
  if (nanos_ == 0) fraction = "";
  else if (nanos_ % 1'000'000 == 0) fraction = fmt::format(".{:03}", nanos_ / 1'000'000);
  else if (nanos_ % 1'000 == 0) fraction = fmt::format(".{:06}", nanos_ / 1'000);
  else fraction = fmt::format(".{:09}", nanos_);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), fraction);
}

// The nanoseconds are left out, so two moments within the same second give the same stamp.
std::string DateTime::to_basic_stamp() const {
  auto day_start = floor<days>(seconds_);
  year_month_day date(day_start);
  hh_mm_ss time(seconds_ - day_start);
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

base::Status Codec<DateTime>::read(JsonReader& r, DateTime& out) {
  if (r.peek() != TokenKind::String) return detail::invalid_type(r, expected());
  auto text = r.read_string();
  if (!text) return std::unexpected(text.error());
  auto parsed = DateTime::parse_rfc3339(*text);
  if (!parsed)
    return std::unexpected(r.error(fmt::format("invalid value: {}, expected {}", describe_value(nlohmann::json(*text)),
                                               expected())));
  // Assigned only after everything has succeeded, so a failed read leaves `out` as it was.
  out = *parsed;
  return {};
}

}  // namespace records
