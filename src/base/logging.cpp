/*
 * Builds one spdlog logger over standard error and makes it the process default, which is how
 * spdlog's free functions reach it. Each event goes through a pattern formatter with two flags
 * defined here: one writes the padded level, the other the message with its control characters
 * escaped. The level switches carry the chosen level into spdlog and each event's level back out.
 * The first install fixes the sink, the pattern and the colours.
 */
#include "base/logging.h"

#include <cstdlib>
#include <memory>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "base/text.h"

namespace base::logging {
namespace {

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Trace: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
  }
  // Reached only by a value outside the enumerators; level_name falls back to the same level.
  return spdlog::level::warn;
}

// Levels without a counterpart land on Error, so a critical event is shown as ERROR.
Level from_spdlog(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return Level::Trace;
    case spdlog::level::debug: return Level::Debug;
    case spdlog::level::info: return Level::Info;
    case spdlog::level::warn: return Level::Warn;
    default: return Level::Error;
  }
}

std::string_view colour_of(Level level) {
  switch (level) {
    case Level::Trace: return "\x1b[35m";
    case Level::Debug: return "\x1b[34m";
    case Level::Info: return "\x1b[32m";
    case Level::Warn: return "\x1b[33m";
    case Level::Error: return "\x1b[31m";
  }
  return "";
}

// Writes the level name right-aligned in five columns, coloured on request.
class LevelFlag final : public spdlog::custom_flag_formatter {
 public:
  explicit LevelFlag(bool colours) : colours_(colours) {}
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    Level level = from_spdlog(msg.level);
    std::string_view name = level_name(level);
    if (colours_) dest.append(colour_of(level));
    // "INFO" gets one space and "ERROR" none, so messages start in the same column. The colour
    // codes take no part in the count.
    for (size_t i = name.size(); i < 5; ++i) dest.push_back(' ');
    dest.append(name);
    if (colours_) dest.append(std::string_view("\x1b[0m"));
  }
  // A cloned formatter needs flag objects of its own, and the colour choice has to travel with
  // them.
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelFlag>(colours_);
  }

 private:
  bool colours_;
};

// The message with its control characters escaped: one event is one line,
// whatever names or texts from outside it carries.
class EscapedMessageFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    const std::string_view payload(msg.payload.data(), msg.payload.size());
    bool plain = true;
    // 0xC2 leads the UTF-8 form of U+0080 to U+00BF, where the C1 controls lie. Harmless
    // characters such as the degree sign (C2 B0) thus take the slower path too. The bytes are read
    // as unsigned because a negative char would pass the test below 0x20.
    for (unsigned char c : payload)
      if (c < 0x20 || c == 0x7f || c == 0xC2) plain = false;
    if (plain) {
      dest.append(payload);
      return;
    }
    const std::string escaped = escape_controls(payload);
    dest.append(std::string_view(escaped));
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<EscapedMessageFlag>(); }
};

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "WARN";
}

// Level::Info gives "INFO,termimad=error,syntect=error".
std::string filter_directive(Level level) {
  return std::string(level_name(level)) + ",termimad=error,syntect=error";
}

bool colours_enabled() {
  const char* value = std::getenv("NO_COLOR");
  return value == nullptr || *value == '\0';
}

void install(Level level, bool colours) {
  static bool installed = false;
  if (!installed) {
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>("cvn", sink);
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    formatter->add_flag<LevelFlag>('*', colours);
    // set_pattern compiles the pattern at once, so both custom flags must be added before it. The
    // literal Z holds because the formatter was built for UTC.
    formatter->add_flag<EscapedMessageFlag>('~').set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %* %~");
    logger->set_formatter(std::move(formatter));
    // Trace is the lowest level, so each logged event is flushed as it is written.
    logger->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(logger);
    installed = true;
  }
  // Stays outside the block so that later calls still change the level, and after
  // set_default_logger because set_level acts on registered loggers.
  spdlog::set_level(to_spdlog(level));
}

}  // namespace base::logging
