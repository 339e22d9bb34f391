// Run-log summaries, transcripts and trees; see run_log.h.
#include "squad_ui/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include <fmt/format.h>

#include "base/json_text.h"
#include "base/text.h"
#include "conductor/squad_routines.h"
#include "squad_ui/text_helpers.h"
#include "squad_ui/theme.h"
#include "squad_ui/tool_names.h"

namespace squad_tui {
namespace {

// The JSON object of one log line and its "type", or nothing for lines the
// readers skip.
struct LogLine {
  nlohmann::json value;
  std::string type;
};

// Each fold's `feed` starts here, so blank, plain, malformed or unknown-type lines leave the
// fold's state as it was. Testing for a leading '{' first spares plain program output a JSON
// parse.
std::optional<LogLine> read_line(std::string_view raw) {
  std::string_view line = base::trim_white_space(raw);
  if (line.empty() || line.front() != '{') return std::nullopt;
  auto value = base::parse_json_or_discarded(line);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  auto type = value.find("type");
  if (type == value.end() || !type->is_string()) return std::nullopt;
  std::string name = type->get<std::string>();
  if (name != "system" && name != "assistant" && name != "user" && name != "result") return std::nullopt;
  // `type` points into `value`, but `name` is a copy taken earlier, so moving the object does not
  // disturb it.
  return LogLine{std::move(value), std::move(name)};
}

// The pointer leads into `object` and holds only while that lives unchanged. Null means no such
// key or no object at all; a key whose value is JSON null still gives a pointer, so callers check
// the type too.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
  const auto* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Anything but a non-negative integer counts as 0: -3, "12" and 12.0 all do. Unsigned values are
// read as such first, so one above the signed 64-bit maximum keeps its value.
std::uint64_t count_member(const nlohmann::json& object, const char* key) {
  const auto* value = member(object, key);
  if (!value || !value->is_number_integer()) return 0;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  auto signed_value = value->get<std::int64_t>();
  return signed_value < 0 ? 0 : static_cast<std::uint64_t>(signed_value);
}

// A missing or non-boolean flag means no error, so a result line is a failure only when it says
// so.
bool is_error_flag(const nlohmann::json& object) {
  const auto* value = member(object, "is_error");
  return value && value->is_boolean() && value->get<bool>();
}

// The `message.content` array, or nothing.
const nlohmann::json* content_array(const nlohmann::json& line) {
  const auto* message = member(line, "message");
  if (!message) return nullptr;
  const auto* content = member(*message, "content");
  return content && content->is_array() ? content : nullptr;
}

// Takes the raw tool name, not its category. Both folds that collect edited files ask this before
// they look at `file_path`.
bool is_editing_tool(std::string_view name) {
  return name == "Edit" || name == "Write" || name == "MultiEdit" || name == "NotebookEdit";
}

// Every piece between single spaces through the tool-name mask, joined again.
std::string mask_words(std::string_view text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t end = text.find(' ', start);
    // Only the space splits, so newlines and tabs stay inside their piece. Two spaces in a row
    // yield an empty piece between them, which lets the join put both spaces back.
    pieces.push_back(mask_tool_word(text.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) joined += ' ';
    joined += pieces[i];
  }
  return joined;
}

// An empty rest, a digit or a capital fails, so "code_" and "code_Test" do not count as code-graph
// tools in `activity_word`.
bool is_lower_name(std::string_view rest) {
  return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// Splits `text` at "\n" and feeds every line; a last line without "\n" too.
template <typename Fold>
void feed_text(Fold& fold, std::string_view text) {
  // "a\nb" feeds "a" and "b"; "a\n" feeds "a" alone, with no empty line after it. Without a final
  // newline `start` ends one past the size, which stops the loop.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    fold.feed(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::string activity_word(const nlohmann::json& item) {
  auto name_value = string_member(item, "name");
  if (!name_value) return "tool";
  std::string_view name = *name_value;
  // 14 is the length of "mcp__corvane__". Only the view is shortened; `name_value` keeps the full
  // name for the fallback at the end.
  if (name.size() >= 14 && name.starts_with("mcp__corvane__")) name.remove_prefix(14);
  // This has to come before the prefix loop: "code_memory" is also "code_" plus a lower-case name
  // and would come out as "consulting the code graph".
  if (name == "code_memory") {
    const auto* input = member(item, "input");
    auto action = input ? string_member(*input, "action") : std::nullopt;
    bool saving = action && (*action == "update" || *action == "save" || *action == "complete");
    return saving ? "remembering" : "recalling memory";
  }
  for (std::string_view prefix : {std::string_view("code_"), std::string_view("doc_")}) {
    if (name.starts_with(prefix) && is_lower_name(name.substr(prefix.size()))) {
      if (name == "code_test") return "running tests";
      if (name == "code_build") return "building";
      if (name == "code_grep" || name == "code_search" || name == "code_semantic_search")
        return "searching the code graph";
      return "consulting the code graph";
    }
  }
  if (name == "cvn_run") return "consulting the code graph";
  // The category is looked up by the full name, prefix included, not by the shortened view.
  return tool_category(*name_value);
}

// Cost, tokens and turns come from result lines alone and add up over every result in the log,
// while `activity` is overwritten, so the latest telling event decides it. "system" and "user"
// lines change nothing.
void StatsFold::feed(std::string_view raw) {
  auto line = read_line(raw);
  if (!line) return;
  const auto& value = line->value;
  if (line->type == "result") {
    if (const auto* cost = member(value, "total_cost_usd"); cost && cost->is_number()) stats.cost_usd += cost->get<double>();
    if (const auto* usage = member(value, "usage"))
      stats.tokens += count_member(*usage, "input_tokens") + count_member(*usage, "output_tokens");
    stats.turns += count_member(value, "num_turns");
    // This stands until a later assistant line replaces it, as when the log goes on with another
    // run.
    stats.activity = is_error_flag(value) ? "error" : "done";
  } else if (line->type == "assistant") {
    const auto* content = content_array(value);
    if (!content) return;
    for (const auto& item : *content) {
      auto type = string_member(item, "type");
      if (!type) continue;
      if (*type == "tool_use") {
        auto name = string_member(item, "name");
        if (!name || name->empty()) continue;
        // The full path goes into a set, so a file edited five times is listed once. A call
        // without a usable path still sets the activity below.
        if (is_editing_tool(*name)) {
          const auto* input = member(item, "input");
          auto path = input ? string_member(*input, "file_path") : std::nullopt;
          if (path && !path->empty()) stats.files.insert(*path);
        }
        stats.activity = "calling " + tool_category(*name);
      } else if (*type == "text") {
        auto text = string_member(item, "text");
        if (text && !base::trim_white_space(*text).empty()) stats.activity = "thinking";
      }
    }
  }
}

// Keeps the latest non-blank plain line and forgets it at each line that begins with '{'. Such a
// line need not parse as JSON here, unlike in `read_line`.
std::string last_plain_line(const std::filesystem::path& log) {
  // A failing program's own words come last; 16 KiB holds them without
  // reading a long log whole.
  constexpr std::streamoff kTail = 16 * 1024;
  std::ifstream in(log, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // `tellg` gives -1 when the seek failed, so this covers that as well as an empty file.
  if (size <= 0) return {};
  // A 20000-byte log is read from 20000 - 16384 = 3616; one of 5000 bytes from 0.
  const std::streamoff from = std::max<std::streamoff>(0, size - kTail);
  in.seekg(from);
  std::string text(static_cast<std::size_t>(size - from), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // The file may have shrunk since its size was taken; without this the unread rest would stay as
  // NUL bytes.
  text.resize(static_cast<std::size_t>(in.gcount()));
  std::string found;
  for (std::string_view raw : base::split_lines(text)) {
    std::string_view line = base::trim_white_space(raw);
    if (line.empty()) continue;
    // Words before the last event belong to an earlier, working run.
    if (line.front() == '{') {
      found.clear();
      continue;
    }
    found = base::lossy_utf8(squad::strip_ansi(line));
  }
  return found;
}

void TranscriptFold::feed(std::string_view raw) {
  using Kind = TranscriptEvent::Kind;
  auto line = read_line(raw);
  if (!line) return;
  const auto& value = line->value;
  if (line->type == "system") {
    // Only the first "system" line of the whole log is shown, however many runs or such lines
    // follow.
    bool started = std::any_of(events.begin(), events.end(), [](const auto& e) { return e.kind == Kind::Started; });
    if (!started) events.push_back({Kind::Started, "agent started", true});
  } else if (line->type == "result") {
    events.push_back({Kind::Result, "", !is_error_flag(value)});
  } else if (line->type == "assistant") {
    const auto* content = content_array(value);
    if (!content || content->empty()) return;
    for (const auto& item : *content) {
      auto type = string_member(item, "type");
      if (!type) continue;
      if (*type == "tool_use") {
        std::string word = activity_word(item);
        // Repeats in a row collapse into one: three searches one after another show once, also
        // across log lines, since `events` outlives the call. Any other event between them starts
        // a new entry.
        if (!events.empty() && events.back().kind == Kind::Activity && events.back().text == word) continue;
        events.push_back({Kind::Activity, std::move(word), true});
      } else if (*type == "text") {
        auto text = string_member(item, "text");
        if (!text) continue;
        // Escape codes go first so that blanks hidden behind them are trimmed too. The trimmed
        // view points into a temporary, hence the copy into a string in the same statement.
        std::string cleaned(base::trim_white_space(squad::strip_ansi(*text)));
        std::string masked = mask_words(cleaned);
        if (!base::trim_white_space(masked).empty()) events.push_back({Kind::AssistantText, std::move(masked), true});
      }
    }
  } else if (line->type == "user") {
    // User content is either one string or an array of items, whose texts are joined with spaces.
    // If no text comes out, no event is added. Unlike assistant text, it does not pass through
    // `mask_words`.
    const auto* message = member(value, "message");
    const auto* content = message ? member(*message, "content") : nullptr;
    std::string text;
    if (content && content->is_string()) {
      text = content->get<std::string>();
    } else if (content && content->is_array()) {
      std::vector<nlohmann::json> items(content->begin(), content->end());
      auto texts = content_texts(items);
      for (size_t i = 0; i < texts.size(); ++i) {
        if (i) text += ' ';
        text += std::string(texts[i]);
      }
    }
    std::string cleaned = squad::strip_ansi(base::trim_white_space(text));
    if (!base::trim_white_space(cleaned).empty()) events.push_back({Kind::UserText, std::move(cleaned), true});
  }
}

// A negative depth counts as 0. Depth 2 with "→" and "x" gives four plain spaces, then "→ x" in
// the colour.
StyledLine tree_line(int depth, std::string_view icon, std::string_view name, Colour colour) {
  std::string indent(static_cast<size_t>(std::max(depth, 0)) * 2, ' ');
  return line_of({plain_span(std::move(indent)), colour_span(fmt::format("{} {}", icon, name), colour)});
}

// Adds display entries and running counts; colours are left to `finish`. "system" and "user" lines
// add nothing to the tree.
void TreeFold::feed(std::string_view raw) {
  auto line = read_line(raw);
  if (!line) return;
  const auto& value = line->value;
  if (line->type == "result") {
    bool error = is_error_flag(value);
    events.push_back(error ? Entry{0, "✗", "error", Slot::Red} : Entry{0, "✓", "done", Slot::Green});
    // Only a result that carries its own count moves the header over to the results' figures.
    // Without one, `turns_since_result` runs on, so the turns seen so far are not lost from the
    // total.
    if (member(value, "num_turns")) {
      result_turns += count_member(value, "num_turns");
      counted_by_results = true;
      turns_since_result = 0;
    }
    // The next assistant line then opens a new turn even if it repeats the id from before the
    // result.
    last_message_id.clear();
    return;
  }
  if (line->type != "assistant") return;
  const auto* content = content_array(value);
  if (!content) return;
  const auto* message = member(value, "message");
  std::string id = message ? string_member(*message, "id").value_or("") : std::string();
  // Lines with ids a, a, b make two turns. A line without an id can't be matched to its neighbour,
  // so each such line is a turn of its own.
  if (id.empty() || id != last_message_id) {
    ++turns;
    ++turns_since_result;
    events.push_back({0, "●", fmt::format("turn {}", turns), Slot::Blue});
  }
  last_message_id = std::move(id);
  for (const auto& item : *content) {
    if (!item.is_object()) continue;
    auto type = string_member(item, "type");
    if (!type) continue;
    if (*type == "text") {
      auto text = string_member(item, "text");
      if (!text) continue;
      std::string summary = one_line_summary(mask_words(squad::strip_ansi(*text)));
      if (!summary.empty()) events.push_back({1, "▪", std::move(summary), Slot::Ink});
    } else if (*type == "thinking") {
      auto thinking = string_member(item, "thinking");
      if (!thinking) continue;
      std::string summary = one_line_summary(squad::strip_ansi(*thinking));
      if (!summary.empty()) events.push_back({1, "✎", std::move(summary), Slot::Faint});
    } else if (*type == "tool_use") {
      auto name = string_member(item, "name");
      // A call without a name is still counted, under the category of "tool".
      std::string category = tool_category(name ? *name : std::string("tool"));
      ++calls;
      ++categories[category];
      if (name && is_editing_tool(*name)) {
        const auto* input = member(item, "input");
        auto path = input ? string_member(*input, "file_path") : std::nullopt;
        if (path) {
          // Only the last path component is kept: "/a/b/run.cpp" becomes "run.cpp". Files of the
          // same name in different directories therefore share one entry, unlike in `StatsFold`.
          size_t slash = path->rfind('/');
          touched.insert(slash == std::string::npos ? *path : path->substr(slash + 1));
        }
      }
      events.push_back({1, "→", "calling " + category, Slot::Muted});
    }
  }
}

// Leaves the fold unchanged, so it can take more lines afterwards. The summary appears only once a
// turn was seen; a log with nothing but results shows just their entries.
std::vector<StyledLine> TreeFold::finish() const {
  Theme theme = Theme::current();
  std::vector<StyledLine> lines;
  if (turns > 0) {
    lines.push_back(tree_line(0, "▸", "summary", theme.accent));
    // A result reporting 5 turns followed by 2 more turns shows 7, even if only 3 were counted
    // before that result.
    const std::uint64_t shown = counted_by_results ? result_turns + turns_since_result : turns;
    lines.push_back(tree_line(1, " ", fmt::format("{} turns · {} tool calls", shown, calls), theme.muted));
    if (!categories.empty()) {
      std::vector<std::pair<std::string, std::uint64_t>> sorted(categories.begin(), categories.end());
      // The map hands the categories over in name order, and the stable sort keeps that order
      // among equal counts: a 1, b 3, c 1 becomes b, a, c.
      std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
      std::string text = "tools: ";
      for (size_t i = 0; i < sorted.size(); ++i) {
        if (i) text += " · ";
        text += fmt::format("{} ×{}", sorted[i].first, sorted[i].second);
      }
      lines.push_back(tree_line(1, " ", text, theme.muted));
    }
    if (!touched.empty()) {
      std::string text = "touched: ";
      size_t shown = 0;
      for (const auto& name : touched) {
        // Nine touched files show the first six in name order, then " +3".
        if (shown == 6) break;
        if (shown) text += ", ";
        text += name;
        ++shown;
      }
      if (touched.size() > 6) text += fmt::format(" +{}", touched.size() - 6);
      lines.push_back(tree_line(1, " ", text, theme.faint));
    }
    lines.push_back(StyledLine{});
  }
  for (const auto& entry : events) {
    Colour colour = theme.muted;
    switch (entry.slot) {
      case Slot::Red: colour = theme.red; break;
      case Slot::Green: colour = theme.green; break;
      case Slot::Blue: colour = theme.blue; break;
      case Slot::Ink: colour = theme.ink; break;
      case Slot::Faint: colour = theme.faint; break;
      case Slot::Muted: break;
    }
    lines.push_back(tree_line(entry.depth, entry.icon, entry.text, colour));
  }
  return lines;
}

AgentStats summarize_run_log(std::string_view log) {
  StatsFold fold;
  feed_text(fold, log);
  return fold.finish();
}

std::vector<TranscriptEvent> parse_transcript(std::string_view log) {
  TranscriptFold fold;
  feed_text(fold, log);
  return fold.finish();
}

std::vector<StyledLine> build_tree(std::string_view log) {
  TreeFold fold;
  feed_text(fold, log);
  return fold.finish();
}

namespace {

constexpr std::uintmax_t kCheckBytes = 256;

struct FileFacts {
  bool exists = false;
  std::uintmax_t size = 0;
  std::int64_t mtime = 0;
};

// `exists` stays false for a failed lstat and for anything but a regular file, so callers treat
// all of these as no log.
FileFacts file_facts(const std::filesystem::path& path) {
  struct stat info {};
  // lstat: a log that is a link is no log of the agent's (it could lead to
  // any file of the user's).
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  // Whole nanoseconds, so that two writes within one second can still be told apart.
  return {true, static_cast<std::uintmax_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// Bytes [from, from + count) of the file; fewer when it is shorter.
std::optional<std::string> read_range(const std::filesystem::path& path, std::uintmax_t from, std::uintmax_t count) {
  // The path may have been replaced since `file_facts` looked at it, so the rule against links is
  // applied again on opening.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes(static_cast<size_t>(count), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    // `pread` may deliver less than asked, so the loop goes on from `got`. An interrupted call is
    // repeated; the end of the file or another error ends the loop with the bytes gathered so far.
    ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

}  // namespace

template <typename Fold>
auto RunLogCache::read(std::map<std::string, std::shared_ptr<Entry<Fold>>>& entries, const std::filesystem::path& log) {
  std::shared_ptr<Entry<Fold>> entry;
  {
    // The map lock covers only finding or creating the entry. File reading and parsing happen
    // under the entry's own lock, so a slow log does not hold up readers of others.
    std::lock_guard guard(map_lock_);
    auto& slot = entries[log.string()];
    if (!slot) slot = std::make_shared<Entry<Fold>>();
    entry = slot;
  }
  std::lock_guard guard(entry->lock);
  FileFacts facts = file_facts(log);
  if (!facts.exists) {
    // An invalid entry skips both shortcuts below, so a log that comes back is read from the
    // start.
    entry->valid = false;
    return Fold{}.finish();
  }
  auto with_tail = [&] {
    // The unfinished last line is fed to a copy only. Fed to the kept fold, it would be taken in
    // half written and then again once its newline arrives.
    Fold copy = entry->fold;
    feed_text(copy, entry->tail);
    return copy.finish();
  };
  if (entry->valid && facts.size == entry->size && facts.mtime == entry->mtime) return with_tail();

  // Grown: the bytes already folded must still be there, checked by the
  // last ones before the point the fold reached.
  std::uintmax_t from = 0;
  if (entry->valid && facts.size >= entry->size) {
    // `check` never holds more bytes than `complete_end` counts, so this can't go below zero. An
    // equal size with a new modification time passes through this test too.
    std::uintmax_t check_from = entry->complete_end - entry->check.size();
    auto check = read_range(log, check_from, entry->check.size());
    if (check && *check == entry->check) from = entry->complete_end;
  }
  // `from` is above zero only if the file is at least as large as at the last reading, so the
  // subtraction can't wrap.
  auto bytes = read_range(log, from, facts.size - from);
  if (!bytes) {
    entry->valid = false;
    return Fold{}.finish();
  }
  if (from == 0) {
    entry->fold = Fold{};
    entry->complete_end = 0;
    entry->check.clear();
  }
  // Read from 0, "a\nb\nc" splits into the complete part "a\nb\n" and the tail "c": `complete_end`
  // becomes 4 and `size` 5.
  size_t last_newline = bytes->rfind('\n');
  std::string_view complete = last_newline == std::string::npos ? std::string_view() : std::string_view(*bytes).substr(0, last_newline + 1);
  feed_text(entry->fold, complete);
  if (!complete.empty()) {
    entry->complete_end = from + complete.size();
    // The old check bytes are joined on so that a small growth still leaves a full check: 256 old
    // and 10 new bytes make 266, and the first 10 are dropped.
    std::string joined = entry->check + std::string(complete);
    entry->check = joined.substr(joined.size() > kCheckBytes ? joined.size() - kCheckBytes : 0);
  }
  // Reading began at `complete_end`, so these bytes already include the old tail and replace it
  // rather than extend it.
  entry->tail = bytes->substr(complete.size());
  // Counts the bytes read, not `facts.size`. After a short read the two differ, so the next call
  // reads again instead of taking the entry as current.
  entry->size = from + bytes->size();
  entry->mtime = facts.mtime;
  entry->valid = true;
  return with_tail();
}

// `read` has a deduced return type, so its definition must stand above these calls. Each reading
// keeps its own map, so a log shown in two ways is read and folded once for each.
AgentStats RunLogCache::stats(const std::filesystem::path& log) { return read(stats_, log); }
std::vector<TranscriptEvent> RunLogCache::transcript(const std::filesystem::path& log) { return read(transcripts_, log); }
std::vector<StyledLine> RunLogCache::tree(const std::filesystem::path& log) { return read(trees_, log); }

}  // namespace squad_tui
