// The parse time bound; see parse_time_limit.h.
#include "parse/parse_time_limit.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "base/text.h"

namespace parser {

namespace {

constexpr std::chrono::milliseconds kDefaultLimit{5000};

// Counts only the calling thread's processor time, so a ParseDeadline must be made and used on the
// same thread.
std::chrono::nanoseconds thread_processor_time() {
  timespec now{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return {};
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The text as one piece, as ts_parser_parse_string reads it.
struct TextInput {
  const char* data;
  uint32_t size;
};

// Hands over everything from `byte_index` on in one piece; a read at or past the end reports zero
// bytes, which tells the parser the text is over.
const char* read_text(void* payload, uint32_t byte_index, TSPoint, uint32_t* bytes_read) {
  const auto* text = static_cast<const TextInput*>(payload);
  if (byte_index >= text->size) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = text->size - byte_index;
  return text->data + byte_index;
}

}  // namespace

std::chrono::milliseconds parse_time_limit() {
  const char* value = std::getenv("CVN_MAX_PARSE_MS");
  if (value == nullptr) return kDefaultLimit;
  auto parsed = base::parse_unsigned_decimal(value);
  if (!parsed) return kDefaultLimit;
  // (Beyond this the bound is off in all but name.)
  constexpr std::uint64_t kLongest = 1000ull * 60 * 60 * 24 * 365;
  // The cap is applied while the value is still unsigned, so a huge setting cannot turn negative
  // in the signed count. Zero passes through and means no bound.
  return std::chrono::milliseconds(std::min(*parsed, kLongest));
}

std::string parse_time_out_message(std::chrono::milliseconds limit) {
  return fmt::format("{}{} ms of processor time (CVN_MAX_PARSE_MS)", kParseTimeOutPrefix, limit.count());
}

bool is_parse_time_out(std::string_view message) { return message.starts_with(kParseTimeOutPrefix); }

ParseDeadline::ParseDeadline(std::chrono::milliseconds limit)
    : limit_(limit), next_look_(std::chrono::steady_clock::now() + limit) {
  if (limit_.count() > 0) processor_at_start_ = thread_processor_time();
}

bool ParseDeadline::progress(TSParseState* state) { return static_cast<ParseDeadline*>(state->payload)->out_of_time(); }

// Once expired it stays so. The cheap wall clock is asked first, because one thread's processor
// time cannot outrun it.
bool ParseDeadline::out_of_time() {
  if (expired_) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_look_) return false;
  const std::chrono::nanoseconds used = thread_processor_time() - processor_at_start_;
  if (used >= limit_) {
    expired_ = true;
    return true;
  }
  // The earliest moment the rest could be used up: with a limit of 5000 ms and 3000 ms used, the
  // next look comes 2000 ms from now.
  next_look_ = now + (limit_ - used);
  return false;
}

// Parses sharing one deadline draw on a single budget. The caller owns the returned tree.
TSTree* ParseDeadline::parse(TSParser* parser, const TSTree* old_tree, std::string_view text) {
  if (expired_) return nullptr;
  TextInput piece{text.data(), static_cast<uint32_t>(text.size())};
  const TSInput input{&piece, read_text, TSInputEncodingUTF8, nullptr};
  TSTree* tree = limit_.count() == 0
                     ? ts_parser_parse(parser, old_tree, input)
                     : ts_parser_parse_with_options(parser, old_tree, input, TSParseOptions{this, &ParseDeadline::progress});
  // A halted parser would otherwise resume the old text on its next call, and the cache reuses
  // parsers across files.
  if (tree == nullptr) ts_parser_reset(parser);
  return tree;
}

}  // namespace parser
