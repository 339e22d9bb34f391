/*
 * Reads a list of words from left to right against a command tree and yields either Matches or a
 * ParseStop with the finished text to print. One LevelParser handles one command level: its run
 * loop sends words to take_long, take_short_cluster or take_positional, and a subcommand name
 * passes the remaining words to a nested LevelParser through descend. A level closes with finish,
 * which checks required, conflicting and dependent arguments before filling in defaults. In the
 * helpers that return an optional, an empty one means success. parse_arguments looks for a missing
 * required subcommand last.
 */
#include "cli/parser/parse.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "base/text.h"
#include "cli/parser/help.h"

namespace cli {
namespace {

// Parses into the widest type of the same signedness and compares with the limits afterwards. So
// "300" for an 8-bit unsigned argument is read without trouble and then refused as "300 is not in
// 0..=255", while the "number too large" text appears only when even 64 bits overflow.
template <typename T>
std::optional<std::string> check_integer(const std::string& text, const Arg& arg) {
  using Wide = std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>;
  Wide value{};
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // One leading plus sign, as in "+5"; "+-5" stays invalid.
  if (first != last && *first == '+' && first + 1 != last && first[1] != '-') ++first;
  // Only an empty text gets here, because a lone "+" is not skipped above and fails later as an
  // invalid digit.
  if (first == last) return "cannot parse integer from empty string";
  if constexpr (std::is_unsigned_v<T>) {
    if (*first == '-') return "invalid digit found in string";
  }
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec == std::errc::result_out_of_range) {
    return *first == '-' ? "number too small to fit in target type" : "number too large to fit in target type";
  }
  if (ec != std::errc() || ptr != last) return "invalid digit found in string";
  // Declared bounds take the place of the type's own limits, and both ends of the range are
  // inclusive.
  long long lo = arg.min_value.value_or(static_cast<long long>(std::numeric_limits<T>::min()));
  unsigned long long hi = arg.max_value ? static_cast<unsigned long long>(*arg.max_value)
                                        : static_cast<unsigned long long>(std::numeric_limits<T>::max());
  bool too_low = std::is_signed_v<T> ? static_cast<long long>(value) < lo : false;
  bool too_high = std::is_signed_v<T> ? (static_cast<long long>(value) >= 0 &&
                                         static_cast<unsigned long long>(value) > hi)
                                      : static_cast<unsigned long long>(value) > hi;
  if constexpr (std::is_unsigned_v<T>) too_low = arg.min_value && static_cast<long long>(value) < lo;
  if (too_low || too_high) return fmt::format("{} is not in {}..={}", text, lo, hi);
  return std::nullopt;
}

// Decimal forms only ("1.5", "-2", ".5", "5.", "1e-3") and the words inf,
// infinity and nan in any case; no blanks and no hexadecimal forms.
bool is_float_literal(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "inf" || lower == "infinity" || lower == "nan") return true;
  // Digits on both sides of the point share one counter, so ".5" and "5." pass while "." alone has
  // none and is refused.
  size_t i = 0, digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exponent_digits;
    // An exponent mark needs at least one digit after its optional sign: "1e" and "1e+" are
    // refused.
    if (exponent_digits == 0) return false;
  }
  // Leftover characters, as in "1.5x", make the literal invalid.
  return i == text.size();
}

std::optional<std::string> check_float(const std::string& text) {
  if (text.empty()) return "cannot parse float from empty string";
  // Must come before strtod, which by itself would accept leading blanks and hexadecimal forms.
  if (!is_float_literal(text)) return "invalid float literal";
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return "invalid float literal";
  return std::nullopt;
}

// The reason a value does not fit its type or its list of possible values.
std::optional<std::string> check_type_and_choices(const Arg& arg, const std::string& text) {
  // Numeric types return straight from the switch, so the list of possible values below is
  // compared for Text and Path only.
  switch (arg.type) {
    case ValueType::Text:
      if (!base::is_valid_utf8(text)) return "invalid UTF-8 was detected in one or more arguments";
      break;
    case ValueType::Path:
      if (text.empty()) return "a value is required but none was supplied";
      break;
    case ValueType::U8: return check_integer<std::uint8_t>(text, arg);
    case ValueType::U16: return check_integer<std::uint16_t>(text, arg);
    case ValueType::U32: return check_integer<std::uint32_t>(text, arg);
    case ValueType::U64:
    case ValueType::Usize: return check_integer<std::uint64_t>(text, arg);
    case ValueType::I32: return check_integer<std::int32_t>(text, arg);
    case ValueType::I64: return check_integer<std::int64_t>(text, arg);
    case ValueType::F32:
    case ValueType::F64: return check_float(text);
  }
  if (!arg.possible_values.empty() &&
      std::find(arg.possible_values.begin(), arg.possible_values.end(), text) == arg.possible_values.end()) {
    // The leading line feed is a signal to store_value, which then leaves out the ": " before the
    // reason.
    return fmt::format("\n  [possible values: {}]", fmt::join(arg.possible_values, ", "));
  }
  return std::nullopt;
}

// The reason a value is refused, or nothing when it is accepted.
std::optional<std::string> check_value(const Arg& arg, const std::string& text) {
  // The argument's own check runs last, so it only sees text that has already passed the type and
  // choice checks.
  if (auto reason = check_type_and_choices(arg, text)) return reason;
  if (arg.value_check) return arg.value_check(text);
  return std::nullopt;
}

// A lone "-" does not count as an option and can be a value. "-5" does count, so a negative number
// as a separate word needs allow_hyphen_values.
bool looks_like_option(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// Parses the words belonging to one command. It keeps references to the path, the word list and
// the program name, and pointers into the command's arguments, so all of these must outlive it and
// stay unchanged while it runs. An object serves for a single run, since run moves matches_ out.
class LevelParser {
 public:
  LevelParser(const CommandPath& path, const std::vector<std::string>& args, size_t start,
              const std::string& bin_name)
      : path_(path), command_(*path.back()), args_(args), index_(start), bin_name_(bin_name) {
    for (const auto& arg : command_.args)
      if (arg.kind == ArgKind::Positional) positionals_.push_back(&arg);
  }

  std::expected<Matches, ParseStop> run() {
    matches_.command_name = command_.name;
    while (index_ < args_.size()) {
      const std::string& word = args_[index_];
      // Tested before everything else: once a trailing positional has its first word, all later
      // words go to it, including "--", "-h" and subcommand names.
      if (trailing_active_) {
        if (auto stop = take_positional(word)) return std::unexpected(*stop);
        ++index_;
        continue;
      }
      // The first "--" is dropped and ends the options. A second one fails this test and is taken
      // as an ordinary positional.
      if (!only_positionals_ && word == "--") {
        only_positionals_ = true;
        ++index_;
        continue;
      }
      if (!only_positionals_ && word.size() > 2 && word.starts_with("--")) {
        auto stop = take_long(word);
        // On success take_long has already moved index_ past the word and any value, so the loop
        // must not advance it again.
        if (!stop) continue;
        // An error is overlooked when the positional whose turn it is accepts hyphens; the word
        // then falls through and becomes its value. Help and version stops are returned in either
        // case.
        if (stop->kind != ParseStop::Kind::Error || !current_positional_takes_hyphens()) return std::unexpected(*stop);
      } else if (!only_positionals_ && looks_like_option(word)) {
        auto stop = take_short_cluster(word);
        if (!stop) continue;
        if (stop->kind != ParseStop::Kind::Error || !current_positional_takes_hyphens()) return std::unexpected(*stop);
      }
      // Subcommand names count only while the first positional is still the current one and no
      // "--" has been seen; later the same word is a plain value. "help" is tested first and so
      // wins over a declared subcommand of that name.
      if (!only_positionals_ && positional_index_ == 0 && !command_.subcommands.empty()) {
        if (word == "help") return std::unexpected(help_command());
        if (const Command* sub = command_.find_subcommand(word)) return descend(sub);
      }
      if (auto stop = take_positional(word)) return std::unexpected(*stop);
      ++index_;
    }
    if (auto stop = finish()) return std::unexpected(*stop);
    return std::move(matches_);
  }

 private:
  ParseStop error(const std::string& message) const {
    return ParseStop{ParseStop::Kind::Error, render_error(path_, bin_name_, message)};
  }
  ParseStop help(bool long_form) const {
    return ParseStop{ParseStop::Kind::Help, render_help(path_, bin_name_, long_form)};
  }

  // False once all positionals are filled, so an unknown option is then reported as an error.
  bool current_positional_takes_hyphens() const {
    return positional_index_ < positionals_.size() && positionals_[positional_index_]->allow_hyphen_values;
  }

  // Searches the declared names, then visible and hidden aliases, argument by argument. The first
  // argument that matches wins.
  const Arg* find_long(const std::string& name) const {
    for (const auto& arg : command_.args) {
      if (arg.kind == ArgKind::Positional) continue;
      if (arg.long_name == name) return &arg;
      auto has = [&](const std::vector<std::string>& list) {
        return std::find(list.begin(), list.end(), name) != list.end();
      };
      if (has(arg.visible_long_aliases) || has(arg.hidden_long_aliases)) return &arg;
    }
    return nullptr;
  }

  const Arg* find_short(char c) const {
    for (const auto& arg : command_.args) {
      if (arg.kind == ArgKind::Positional) continue;
      if (arg.short_name == c) return &arg;
      if (std::find(arg.hidden_short_aliases.begin(), arg.hidden_short_aliases.end(), c) !=
          arg.hidden_short_aliases.end())
        return &arg;
    }
    return nullptr;
  }

  // Runs before the value is checked. For "--level 1 --level 2" the second occurrence is refused
  // unless the argument is repeatable, because the first one already marked it as given.
  std::optional<ParseStop> record_occurrence(const Arg& arg) {
    if (matches_.given(arg.id) && !arg.repeatable)
      return error(fmt::format("the argument '{}' cannot be used multiple times", arg.display_name()));
    matches_.mark_given(arg.id);
    return std::nullopt;
  }

  // The value is added only after it passes check_value, which is why the getters of Matches can
  // convert it later without checking again.
  std::optional<ParseStop> store_value(const Arg& arg, const std::string& value) {
    auto reason = check_value(arg, value);
    if (reason) {
      if (reason->starts_with("\n"))
        return error(fmt::format("invalid value '{}' for '{}'{}", value, arg.display_name(), *reason));
      return error(fmt::format("invalid value '{}' for '{}': {}", value, arg.display_name(), *reason));
    }
    matches_.add_value(arg.id, value);
    return std::nullopt;
  }

  // The value of an option given without "=": the next word, unless that
  // looks like an option itself.
  std::optional<ParseStop> take_separate_value(const Arg& arg) {
    if (index_ + 1 >= args_.size() || (looks_like_option(args_[index_ + 1]) && !arg.allow_hyphen_values))
      return error(fmt::format("a value is required for '{}' but none was supplied", arg.display_name()));
    // Leaves index_ on the value word; the caller's closing increment then steps past it.
    ++index_;
    return store_value(arg, args_[index_]);
  }

  // Returns nothing when the word was consumed (index_ advanced past it).
  std::optional<ParseStop> take_long(const std::string& word) {
    std::string name = word.substr(2);
    std::optional<std::string> attached;
    // Splits at the first "=", so "--define=a=b" gives the name "define" and the value "a=b".
    // "--define=" attaches an empty value, which differs from attaching none: the next word is not
    // used.
    if (auto eq = name.find('='); eq != std::string::npos) {
      attached = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const Arg* arg = find_long(name);
    // Built-in names are tried only after the declared ones, so a command can declare its own
    // "help" or "version" option and replace them.
    if (!arg) {
      if (name == "help" && !attached) return help(true);
      if (name == "version" && command_.version && !attached) return version();
      return error(fmt::format("unexpected argument '{}' found", word));
    }
    if (auto stop = record_occurrence(*arg)) return stop;
    if (arg->kind == ArgKind::Flag) {
      if (attached)
        return error(fmt::format("unexpected value '{}' for '--{}' found; no more were expected", *attached, name));
      matches_.set_flag(arg->id);
    } else if (attached) {
      if (auto stop = store_value(*arg, *attached)) return stop;
    } else if (auto stop = take_separate_value(*arg)) {
      return stop;
    }
    ++index_;
    return std::nullopt;
  }

  // Walks through the letters of a word such as "-vn5": with v a flag and n an option, v is set
  // and n receives "5". Flags let the walk go on, while an option that takes a value uses up the
  // rest of the word.
  std::optional<ParseStop> take_short_cluster(const std::string& word) {
    for (size_t j = 1; j < word.size(); ++j) {
      char c = word[j];
      const Arg* arg = find_short(c);
      if (!arg) {
        if (c == 'h') return help(false);
        if (c == 'V' && command_.version) return version();
        return error(fmt::format("unexpected argument '-{}' found", std::string(1, c)));
      }
      if (auto stop = record_occurrence(*arg)) return stop;
      if (arg->kind == ArgKind::Flag) {
        matches_.set_flag(arg->id);
        continue;
      }
      std::string rest = word.substr(j + 1);
      // One "=" is dropped, so "-n=5" and "-n5" mean the same, while "-n==5" gives "=5".
      if (!rest.empty() && rest.front() == '=') rest.erase(0, 1);
      // The second test is for "-n=": rest is empty by now, but something followed the letter, so
      // an empty value is checked and stored instead of taking the next word.
      if (!rest.empty() || (j + 1 < word.size())) {
        if (auto stop = store_value(*arg, rest)) return stop;
      } else if (auto stop = take_separate_value(*arg)) {
        return stop;
      }
      break;
    }
    ++index_;
    return std::nullopt;
  }

  // Gives the word to the current positional. One that is declared multiple stays current and
  // collects every further positional word, so positionals declared after it are not reached.
  std::optional<ParseStop> take_positional(const std::string& word) {
    if (positional_index_ >= positionals_.size()) {
      // In a group, a surplus word is most likely a mistyped command name, hence the different
      // message. After "--" names are no longer looked up, so the general text applies.
      if (!command_.subcommands.empty() && !only_positionals_)
        return error(fmt::format("unrecognized subcommand '{}'", word));
      return error(fmt::format("unexpected argument '{}' found", word));
    }
    const Arg& arg = *positionals_[positional_index_];
    // Does not use record_occurrence, which would refuse the second word of a positional that
    // takes several.
    if (!matches_.given(arg.id)) matches_.mark_given(arg.id);
    if (auto stop = store_value(arg, word)) return stop;
    if (arg.trailing) trailing_active_ = true;
    if (!arg.multiple) ++positional_index_;
    return std::nullopt;
  }

  // Dereferences the declared version, so callers must first check that the command has one.
  ParseStop version() const {
    return ParseStop{ParseStop::Kind::Version, fmt::format("{} {}\n", command_.name, *command_.version)};
  }

  // `help [COMMAND]...`: the help of the named command, as `--help` prints it.
  ParseStop help_command() const {
    // Works on a copy, so walking down the tree leaves path_ as it is for the usage line in the
    // error below.
    CommandPath target = path_;
    for (size_t i = index_ + 1; i < args_.size(); ++i) {
      // `help help`, `help -h` and `help --help` ask about the help command
      // itself, as `-h` and `--help` do of every other command; after a
      // command's name (`help squad -h`) they ask about that command.
      const bool help_flag = args_[i] == "-h" || args_[i] == "--help";
      if (args_[i] == "help" || (help_flag && i == index_ + 1)) {
        target.push_back(&help_command_description());
        return ParseStop{ParseStop::Kind::Help, render_help(target, bin_name_, true)};
      }
      // A help flag after a command's name ends the walk, and the words behind it are not looked
      // at.
      if (help_flag) break;
      const Command* sub = target.back()->find_subcommand(args_[i]);
      if (!sub) {
        CommandPath help_path = path_;
        return ParseStop{ParseStop::Kind::Error,
                         render_error(help_path, bin_name_, fmt::format("unrecognized subcommand '{}'", args_[i]))};
      }
      target.push_back(sub);
    }
    return ParseStop{ParseStop::Kind::Help, render_help(target, bin_name_, true)};
  }

  // Closes this level before any word of the nested command is read, so a missing required
  // argument here is reported ahead of errors further down. The nested parser runs to the end of
  // the word list and control does not return to the loop, so this command's own options have to
  // come before the subcommand's name.
  std::expected<Matches, ParseStop> descend(const Command* sub) {
    if (auto stop = finish()) return std::unexpected(*stop);
    CommandPath sub_path = path_;
    sub_path.push_back(sub);
    LevelParser nested(sub_path, args_, index_ + 1, bin_name_);
    auto sub_matches = nested.run();
    if (!sub_matches) return std::unexpected(sub_matches.error());
    matches_.set_subcommand(std::make_unique<Matches>(std::move(*sub_matches)));
    return std::move(matches_);
  }

  // The order matters: the checks use given(), which defaults do not set, and defaults are filled
  // in last. A default therefore neither satisfies a required argument nor causes a conflict.
  // Missing required arguments are listed together, whereas conflicts and unmet dependencies stop
  // at the first one found.
  std::optional<ParseStop> finish() {
    std::vector<std::string> missing;
    for (const auto& arg : command_.args)
      if (arg.required && !matches_.given(arg.id)) missing.push_back(arg.display_name());
    if (!missing.empty())
      return error(fmt::format("the following required arguments were not provided:\n  {}", fmt::join(missing, "\n  ")));
    for (const auto& arg : command_.args) {
      if (!matches_.given(arg.id)) continue;
      for (const auto& other_id : arg.conflicts_with) {
        const Arg* other = command_.find_arg(other_id);
        // An id that this command does not declare is passed over without an error.
        if (other && matches_.given(other_id))
          return error(fmt::format("the argument '{}' cannot be used with '{}'", arg.display_name(),
                                   other->display_name()));
      }
      for (const auto& needed_id : arg.requires_args) {
        const Arg* needed = command_.find_arg(needed_id);
        if (needed && !matches_.given(needed_id))
          return error(fmt::format("the following required arguments were not provided:\n  {}", needed->display_name()));
      }
    }
    for (const auto& arg : command_.args)
      if (arg.default_value) matches_.set_default(arg.id, *arg.default_value);
    return std::nullopt;
  }

  const CommandPath& path_;
  const Command& command_;
  const std::vector<std::string>& args_;
  // Position in the full word list, which all levels share; a nested parser starts just after its
  // command's name.
  size_t index_;
  const std::string& bin_name_;
  std::vector<const Arg*> positionals_;
  // Index of the positional that receives the next word. It equals the size of positionals_ once
  // all are filled.
  size_t positional_index_ = 0;
  bool only_positionals_ = false;
  bool trailing_active_ = false;
  Matches matches_;
};

// A group whose nested command is required but missing: its help, on
// standard error, status 2. Checked after the whole line parsed.
std::optional<ParseStop> missing_subcommand(const CommandPath& path, const Matches& matches, const std::string& bin) {
  const Command& command = *path.back();
  if (const Matches* sub = matches.subcommand()) {
    CommandPath next = path;
    next.push_back(command.find_subcommand(sub->command_name));
    return missing_subcommand(next, *sub, bin);
  }
  if (command.subcommand_required)
    return ParseStop{ParseStop::Kind::MissingSubcommand, render_help(path, bin, false)};
  return std::nullopt;
}

}  // namespace

std::expected<Matches, ParseStop> parse_arguments(const Command& root, const std::vector<std::string>& args,
                                                  const std::string& bin_name) {
  CommandPath path{&root};
  LevelParser parser(path, args, 0, bin_name);
  auto matches = parser.run();
  if (!matches) return matches;
  // Runs only after a successful parse, so help requests and errors anywhere in the line take
  // precedence over the missing-subcommand text.
  if (auto stop = missing_subcommand(path, *matches, bin_name)) return std::unexpected(*stop);
  return matches;
}

}  // namespace cli
