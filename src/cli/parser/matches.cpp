/*
 * Keeps the arguments of one command level under their ids and hands them back as text, paths or
 * numbers. The parser fills the maps first; the getters only read. Defaults enter values_ but not
 * given_, which is how given() tells them from words on the command line. Numbers go from text()
 * through convert(), and the *_or_fail getters turn an absent result into an exception.
 */
#include "cli/parser/matches.h"

#include <charconv>
#include <cstdlib>


namespace cli {

bool Matches::flag(const std::string& id) const {
  auto it = flags_.find(id);
  return it != flags_.end() && it->second;
}

bool Matches::given(const std::string& id) const { return given_.contains(id); }

// For an argument with several values this yields the first one; texts() returns them all in the
// order they were added.
std::optional<std::string> Matches::text(const std::string& id) const {
  auto it = values_.find(id);
  if (it == values_.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

std::vector<std::string> Matches::texts(const std::string& id) const {
  auto it = values_.find(id);
  return it == values_.end() ? std::vector<std::string>{} : it->second;
}

std::optional<std::filesystem::path> Matches::path(const std::string& id) const {
  auto value = text(id);
  if (!value) return std::nullopt;
  return std::filesystem::path(*value);
}

namespace {

// The whole text must be used up: "12x" gives nothing rather than 12. Floating-point types are
// read as double and then narrowed to T.
template <typename T>
std::optional<T> convert(const std::string& text) {
  T value{};
  if constexpr (std::is_floating_point_v<T>) {
    char* end = nullptr;
    double parsed = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0') return std::nullopt;
    return static_cast<T>(parsed);
  } else {
    const char* first = text.data();
    // std::from_chars does not accept a leading plus, so "+5" is read from the 5. In "+-5" the
    // plus is kept, which makes the conversion fail instead of yielding -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') ++first;
    auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
  }
}

[[noreturn]] void missing(const std::string& id) { throw MissingArgument(id); }

}  // namespace

// An absent id gives an empty result, while a value that is present but does not convert to T
// throws MissingArgument.
template <typename T>
std::optional<T> Matches::number(const std::string& id) const {
  auto value = text(id);
  if (!value) return std::nullopt;
  auto converted = convert<T>(*value);
  if (!converted) throw MissingArgument(id);
  return converted;
}

std::string Matches::text_or_fail(const std::string& id) const {
  auto value = text(id);
  if (!value) missing(id);
  return *value;
}

std::filesystem::path Matches::path_or_fail(const std::string& id) const {
  return std::filesystem::path(text_or_fail(id));
}

template <typename T>
T Matches::number_or_fail(const std::string& id) const {
  auto value = number<T>(id);
  if (!value) missing(id);
  return *value;
}

const Matches& Matches::subcommand_or_fail() const {
  if (!subcommand_) throw MissingSubcommand();
  return *subcommand_;
}

void Matches::add_value(const std::string& id, std::string value) { values_[id].push_back(std::move(value)); }
void Matches::set_flag(const std::string& id) { flags_[id] = true; }
void Matches::mark_given(const std::string& id) { given_[id] = true; }
// Does nothing when a value is already stored, so it has to run after the command line has been
// read. If it ran earlier, add_value would append behind the default and text() would still return
// the default.
void Matches::set_default(const std::string& id, std::string value) {
  if (!values_.contains(id)) values_[id].push_back(std::move(value));
}

// The template bodies live in this source file, so other files can link only against the types
// instantiated here. A getter used with a further type needs a line in this list.
#define CVN_MATCHES_NUMBER(T)                                                   \
  template std::optional<T> Matches::number<T>(const std::string&) const;     \
  template T Matches::number_or_fail<T>(const std::string&) const;
CVN_MATCHES_NUMBER(std::uint8_t)
CVN_MATCHES_NUMBER(std::uint16_t)
CVN_MATCHES_NUMBER(std::uint32_t)
CVN_MATCHES_NUMBER(std::uint64_t)
CVN_MATCHES_NUMBER(std::int32_t)
CVN_MATCHES_NUMBER(std::int64_t)
CVN_MATCHES_NUMBER(float)
CVN_MATCHES_NUMBER(double)
#undef CVN_MATCHES_NUMBER

}  // namespace cli
