/*
 * Reads an agent's tmux screen, finds the prompt it waits on, and either types an answer or files
 * an escalation for a human. One supervise_agent pass captures the screen, extracts the prompt,
 * skips it if it was already answered, then applies the agent's mode, the risk rules and, for a
 * plain question, an advisor model. The functions that answer, approve or deny carry out a human's
 * decision: they type first and close the agent's escalation afterwards. Escalation changes load
 * and save the list under the conductor directory lock, while the memory of answered prompts has
 * its own mutex.
 */
#include "conductor/master_supervisor.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cmath>
#include <ctime>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/process.h"
#include "base/text.h"
#include "conductor/escalation_file.h"
#include "conductor/squad_files.h"
#include "conductor/git_helpers.h"
#include "conductor/master_risk.h"

namespace master {
namespace {

// This is a fmt format string: the two "{}" take the question and the context in that order, and
// the doubled braces come out as single ones in the JSON sample.
constexpr std::string_view kAdvicePrompt =
    "You are supervising an autonomous coding agent that is blocked awaiting input. Decide the single best answer "
    "to unblock it, staying strictly within its current task. Be conservative: if you are unsure, return a low "
    "confidence.\n\nQUESTION:\n{}\n\nCONTEXT:\n{}\n\nReply with ONLY a JSON object on one line: {{\"answer\": "
    "\"<concise answer to type back to the agent>\", \"confidence\": <0.0-1.0>}}.";

// How many lines above an approval prompt still belong to its box.
constexpr std::size_t kBoxLines = 16;

bool has_prefix_char(std::string_view text, std::string_view ch) { return text.starts_with(ch); }

// Trimmed, a leading run of the given frame characters removed, trimmed.
std::string clean_line(std::string_view line, std::initializer_list<std::string_view> frame) {
  std::string_view rest = base::trim_white_space(line);
  // Passes repeat until one strips nothing, so frame characters come off in whatever order they
  // appear: "│ > git status" loses "│" in the first pass, " " and ">" in the second, and the last
  // space in the third.
  for (bool again = true; again && !rest.empty();) {
    again = false;
    for (std::string_view ch : frame) {
      if (has_prefix_char(rest, ch)) {
        // The size is in bytes: a box-drawing character takes three in UTF-8 and must go as a
        // whole.
        rest.remove_prefix(ch.size());
        again = true;
      }
    }
  }
  return std::string(base::trim_white_space(rest));
}

std::string clean_box_line(std::string_view line) {
  return clean_line(line, {" ", ">", "\u2500", "\u2502", "\u256d", "\u2570", "\u25cf"});
}

// Keeps the choices and lines opening with U+23BF out of the box content, so an option is not
// taken for the thing being approved.
bool is_choice_or_result(std::string_view cleaned) {
  return cleaned.starts_with("1.") || cleaned.starts_with("2.") || cleaned.starts_with("3.") ||
         cleaned.starts_with("\u23bf");
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é?" has three bytes and
  // counts as 2.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// Either "do you want" wording is enough by itself; the choice texts count only as a pair, since
// "1. yes" could open any numbered list.
bool is_permission_box(std::string_view pane) {
  std::string lower = base::ascii_lower(pane);
  return contains(lower, "do you want to proceed") || contains(lower, "do you want to make this edit") ||
         (contains(lower, "1. yes") && contains(lower, "no, and tell"));
}

// "3" for a line "│   3. No, and tell Claude what to do differently (esc)".
std::optional<std::pair<std::string, std::string>> numbered_choice(std::string_view line) {
  std::string cleaned = clean_line(line, {" ", ">", "\u2502", "\u276f", "\u25cf"});
  size_t digits = 0;
  while (digits < cleaned.size() && cleaned[digits] >= '0' && cleaned[digits] <= '9') ++digits;
  // Accepts one or two digits directly followed by a dot, so "2024." is no choice. The size test
  // comes before the index, which keeps a line made only of digits from being read past its end.
  if (digits == 0 || digits > 2 || digits >= cleaned.size() || cleaned[digits] != '.') return std::nullopt;
  return std::pair{cleaned.substr(0, digits), std::string(base::trim_white_space(std::string_view(cleaned).substr(digits + 1)))};
}

bool declines(std::string_view choice) {
  std::string lower = base::ascii_lower(choice);
  if (!lower.starts_with("no")) return false;
  // "No" must stand as a whole word: "No, and tell" passes because of the comma, "Not now" fails
  // on the "t". The length test guards the index, and the cast is needed because std::isalpha is
  // undefined for negative values.
  return lower.size() == 2 || !std::isalpha(static_cast<unsigned char>(lower[2]));
}

// What the agent waits on. For a plain question `box` holds just that question, so the risk scan
// treats both kinds alike.
struct Prompt {
  bool permission = false;
  std::string question;
  std::vector<std::string> box;  // every content line of an approval box
};

// An approval box takes precedence; only without one is the screen searched for a plain question.
// Nothing means the agent shows neither.
std::optional<Prompt> read_prompt(const std::string& pane) {
  if (!is_permission_box(pane)) {
    auto question = find_question_line(pane);
    if (!question) return std::nullopt;
    return Prompt{false, *question, {*question}};
  }
  std::vector<std::string> lines = conductor::split_git_lines(pane);
  // Stays past the last line when the box was recognised by its choices alone; the walk below then
  // starts at the bottom of the screen.
  std::size_t at = lines.size();
  // Searching from the bottom finds the latest box when older ones are still on screen. `i-- > 0`
  // compares before it decrements, so the unsigned index never wraps inside the body.
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (contains(base::ascii_lower(lines[i]), "do you want")) {
      at = i;
      break;
    }
  }
  Prompt prompt{true, {}, {}};
  // Walks up from the line above the "do you want" line: with `at` 20 it visits 19 down to 4,
  // which is kBoxLines lines.
  for (std::size_t i = at; i-- > 0 && at - i <= kBoxLines;) {
    std::string cleaned = clean_box_line(lines[i]);
    if (!cleaned.empty() && !is_choice_or_result(cleaned)) {
      // Going upwards, the first content line found is the one nearest the "do you want" line; it
      // becomes the question, and `box` ends up in bottom-to-top order.
      if (prompt.question.empty()) prompt.question = cleaned;
      prompt.box.push_back(cleaned);
    }
    // Tests the raw line, because cleaning has already stripped the corner character. It comes
    // after the push, so text on the top border line is still collected.
    if (base::trim_white_space(lines[i]).starts_with("\u256d")) break;  // the top of the box
  }
  // This text matches neither risk table, so it classifies as unclear and the box goes to a human.
  if (prompt.question.empty()) prompt.question = "permission requested";
  return prompt;
}

struct Suggestion {
  std::string answer;
  double confidence = 0;
};

// Blocks while the model command runs, for `timeout` at most. A failed run or a reply without a
// string "answer" gives nothing, which the caller turns into an escalation without a suggestion.
std::optional<Suggestion> ask_advisor(const std::string& question, const squad::SwarmAgent& agent,
                                      std::chrono::milliseconds timeout) {
  base::ProcessRequest request;
  std::string context = fmt::format("agent task: {}\nbranch: {}", agent.title, agent.branch);
  request.argv = {"claude", "-p", fmt::format(fmt::runtime(kAdvicePrompt), question, context)};
  request.timeout = timeout;
  request.max_output_bytes = 1024 * 1024;
  auto ran = base::run_process(request);
  if (!ran || !ran->success()) return std::nullopt;
  std::string text = base::lossy_utf8(ran->stdout_text);
  // Takes everything from the first "{" to the last "}", so prose around the JSON object does no
  // harm. The order test covers a reply such as "} {", whose length would otherwise underflow.
  std::size_t open = text.find('{');
  std::size_t close = text.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  auto parsed = base::parse_json_or_discarded(text.substr(open, close - open + 1));
  if (!parsed.is_object() || !parsed.contains("answer") || !parsed["answer"].is_string()) return std::nullopt;
  Suggestion suggestion{std::string(base::trim_white_space(parsed["answer"].get<std::string>())), 0};
  // A missing or non-numeric confidence stays 0, which reaches no threshold above 0.
  if (parsed.contains("confidence") && parsed["confidence"].is_number()) {
    double value = parsed["confidence"].get<double>();
    // std::clamp would pass NaN through, so that case is settled first; 1.7 becomes 1.
    suggestion.confidence = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
  }
  return suggestion;
}

void respond(const std::filesystem::path& root, std::string_view session, const squad::SwarmAgent& agent,
             const std::string& text) {
  (void)squad::send_text(fmt::format("{}:{}", session, agent.window), text);
  log(root, fmt::format("auto-respond [{}] {}", agent.window, text));
}

// The prompt as the supervisor decided on it: its question and every line
// of its box.
std::string prompt_text(const Prompt& prompt) {
  std::string text = prompt.question;
  for (const auto& line : prompt.box) text += "\n" + line;
  return text;
}

void escalate(const std::filesystem::path& root, const squad::SwarmAgent& agent, bool permission,
              const std::string& question, std::optional<std::string> suggested = std::nullopt,
              std::optional<double> confidence = std::nullopt) {
  {
    auto lock = squad::lock_conductor_dir(root);
    if (lock) {
      // Load, append and save share one lock, so an entry that another lock holder adds or closes
      // is not lost in between. The enclosing block ends before the log line is written, which
      // keeps the lock short.
      auto escalations = master::load_escalations(root);
      escalations.push_back(squad::Escalation::create(agent.window, permission ? "permission" : "question", question,
                                                      std::move(suggested), confidence));
      (void)master::save_escalations(root, escalations);
    }
  }
  log(root, fmt::format("escalate [{}] {}", agent.window, question));
}

}  // namespace

std::vector<squad::Escalation> load_escalations(const std::filesystem::path& root) {
  return squad::load_escalations(root);
}

base::Status save_escalations(const std::filesystem::path& root, const std::vector<squad::Escalation>& escalations) {
  return squad::save_escalations(root, escalations);
}

std::string log_stamp(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  // The stamp takes 20 characters and a terminator for a four-digit year, which fits; it is in
  // UTC, as the "Z" says.
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

void log(const std::filesystem::path& root, std::string_view text) {
  // The text comes from an agent's screen: its line breaks and other
  // controls are shown escaped, so it cannot forge a line of its own.
  std::string line =
      fmt::format("{} {}\n", log_stamp(std::chrono::system_clock::now()), base::escape_controls(text));
  // One write: lines of several writers never interleave.
  (void)squad::append_conductor_file(root, "master.log", line);
}

namespace {

base::Status close_first_escalation(const std::filesystem::path& root, const std::string& name) {
  auto lock = squad::lock_conductor_dir(root);
  if (!lock) return base::fail(lock.error());
  auto escalations = master::load_escalations(root);
  auto open = std::find_if(escalations.begin(), escalations.end(), [&](const auto& e) { return e.agent == name; });
  // No open escalation is a success: a human may answer an agent whose prompt was never escalated.
  if (open == escalations.end()) return {};
  escalations.erase(open);
  return master::save_escalations(root, escalations);
}

}  // namespace

// Types `answer` without looking at the screen first, unlike approving and denying, because free
// text needs no approval box.
base::Result<std::string> answer_agent(const std::filesystem::path& root, std::string_view session,
                                       const std::vector<squad::SwarmAgent>& agents, std::string_view target,
                                       std::string_view answer) {
  auto names = squad::resolve_targets(agents, target);
  if (!names) return base::fail(names.error());
  if (names->empty()) return base::fail("no agent matched '{}'", target);
  // Only the first match gets the answer, even when the target resolves to several agents.
  const std::string name = names->front();
  // An answer that never reached the agent must not close its question:
  // the human would be told "answered" and the question would be gone.
  if (auto typed = squad::send_text(fmt::format("{}:{}", session, name), answer); !typed) {
    return base::fail(typed.error().context(fmt::format("cannot deliver the answer to '{}'", name)));
  }
  // At this point the text has been typed, so an error from here on does not mean the agent
  // received nothing.
  if (auto closed = close_first_escalation(root, name); !closed) return base::fail(closed.error());
  return name;
}


// Gives the number of the box's own "No" choice as text, "Escape" when there is a box but no such
// choice, and nothing when there is no box. For "1. Yes", "2. Yes, and don't ask again", "3. No,
// and tell..." the result is "3".
std::optional<std::string> decline_key(std::string_view pane) {
  if (!is_permission_box(pane)) return std::nullopt;
  std::vector<std::string> lines = conductor::split_git_lines(pane);
  // The choices of the last box: those below its last "Do you want" line.
  std::size_t from = lines.size() > kBoxLines ? lines.size() - kBoxLines : 0;
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (contains(base::ascii_lower(lines[i]), "do you want")) {
      // May equal the number of lines when the "do you want" line is the last one; the loop below
      // then does not run and "Escape" is returned.
      from = i + 1;
      break;
    }
  }
  for (std::size_t i = from; i < lines.size(); ++i)
    if (auto choice = numbered_choice(lines[i]); choice && declines(choice->second)) return choice->first;
  // deny_agent compares against this exact word to tell a key name from text to type.
  return std::string("Escape");
}

namespace {

// The agent's screen as it is now, colours stripped; an error naming the
// agent when its window cannot be read.
base::Result<std::string> read_agent_pane(const std::string& window, const std::string& name) {
  auto captured = squad::tmux_output({"capture-pane", "-p", "-t", window});
  if (!captured || !captured->success()) {
    // Tells two failures apart: tmux ran and complained on stderr, or it could not be run at all.
    std::string why = captured ? std::string(base::trim_white_space(base::lossy_utf8(captured->stderr_text)))
                               : captured.error().one_line();
    return base::fail("cannot deliver the answer to '{}': its window cannot be read ({})", name, why);
  }
  return squad::strip_ansi(base::lossy_utf8(captured->stdout_text));
}

// The first agent a target names, its tmux window and what that window
// shows now: approving and denying both read the screen before typing.
struct AgentScreen {
  std::string name;
  std::string window;
  std::string pane;
};

// Fails before anything is typed when the target is unknown, matches no agent, or its window
// cannot be read.
base::Result<AgentScreen> first_agent_screen(std::string_view session, const std::vector<squad::SwarmAgent>& agents,
                                             std::string_view target) {
  auto names = squad::resolve_targets(agents, target);
  if (!names) return base::fail(names.error());
  if (names->empty()) return base::fail("no agent matched '{}'", target);
  AgentScreen screen{.name = names->front(), .window = fmt::format("{}:{}", session, names->front()), .pane = {}};
  auto pane = read_agent_pane(screen.window, screen.name);
  if (!pane) return base::fail(pane.error());
  screen.pane = std::move(*pane);
  return screen;
}

}  // namespace

base::Result<std::string> approve_agent(const std::filesystem::path& root, std::string_view session,
                                        const std::vector<squad::SwarmAgent>& agents, std::string_view target) {
  auto screen = first_agent_screen(session, agents, target);
  if (!screen) return base::fail(screen.error());
  // These names refer into `screen`, which must outlive them.
  const auto& [name, window, pane] = *screen;
  // A "1" typed into a window that asks nothing lands in whatever the
  // agent reads next, and the human would be told it was approved.
  if (!is_permission_box(pane)) return base::fail("no approval box on '{}''s screen \u2014 nothing typed", name);
  if (auto typed = squad::send_text(window, "1"); !typed) {
    return base::fail(typed.error().context(fmt::format("cannot deliver the answer to '{}'", name)));
  }
  if (auto closed = close_first_escalation(root, name); !closed) return base::fail(closed.error());
  return name;
}

base::Result<std::string> deny_agent(const std::filesystem::path& root, std::string_view session,
                                     const std::vector<squad::SwarmAgent>& agents, std::string_view target) {
  auto screen = first_agent_screen(session, agents, target);
  if (!screen) return base::fail(screen.error());
  const auto& [name, window, pane] = *screen;
  // Typing a number blind could pick "Yes, and don't ask again": only the
  // box's own "No", or the key that dismisses it, declines.
  auto key = decline_key(pane);
  if (!key) return base::fail("no approval box on '{}''s screen \u2014 nothing typed", name);
  // "Escape" goes out as a tmux key name, which presses the key; a choice number is sent as text.
  auto typed = *key == "Escape" ? squad::tmux({"send-keys", "-t", window, "Escape"}) : squad::send_text(window, *key);
  if (!typed) return base::fail(typed.error().context(fmt::format("cannot deliver the answer to '{}'", name)));
  if (auto closed = close_first_escalation(root, name); !closed) return base::fail(closed.error());
  return name;
}

std::optional<std::string> find_question_line(std::string_view pane) {
  std::vector<std::string> lines = conductor::split_git_lines(pane);
  std::size_t looked = 0;
  // Looks at the bottom twelve lines, blank ones included, and returns the lowest question among
  // them.
  for (std::size_t i = lines.size(); i-- > 0 && looked < 12; ++looked) {
    std::string cleaned = clean_line(lines[i], {" ", "\u2502", ">"});
    // Nine characters is the shortest question accepted: "Continue?" just passes, "Go on?" does
    // not. "Do you want" lines belong to approval boxes, which read_prompt handles separately.
    if (cleaned.ends_with('?') && character_count(cleaned) >= 9 &&
        !contains(base::ascii_lower(cleaned), "do you want")) {
      return cleaned;
    }
  }
  return std::nullopt;
}

// Only the exact text last answered in this pane counts; a prompt that differs in a single box
// line is a new one.
bool AnsweredPrompts::answered(std::string_view pane, std::string_view prompt) const {
  std::lock_guard lock(mutex_);
  auto it = by_pane_.find(pane);
  return it != by_pane_.end() && it->second == prompt;
}

void AnsweredPrompts::remember(std::string_view pane, std::string_view prompt) {
  std::lock_guard lock(mutex_);
  // One entry per pane: a newer answered prompt replaces the older one.
  by_pane_.insert_or_assign(std::string(pane), std::string(prompt));
}

void AnsweredPrompts::forget(std::string_view pane) {
  std::lock_guard lock(mutex_);
  if (auto it = by_pane_.find(pane); it != by_pane_.end()) by_pane_.erase(it);
}

// Makes one pass over one agent, and ends by typing an answer, filing an escalation, or doing
// nothing. Checks run from cheap to costly: the advisor is asked only when no earlier rule has
// settled the prompt.
void supervise_agent(const std::filesystem::path& root, std::string_view session, const squad::SwarmAgent& agent,
                     const SupervisorOptions& options) {
  for (const auto& open : master::load_escalations(root)) {
    if (open.agent == agent.window) return;  // one open question per agent
  }
  const std::string target = fmt::format("{}:{}", session, agent.window);
  auto captured = squad::tmux_output({"capture-pane", "-p", "-t", target});
  // An unreadable window tells nothing about the prompt, so the remembered answer stays.
  if (!captured || !captured->success()) return;
  std::string pane = squad::strip_ansi(base::lossy_utf8(captured->stdout_text));
  auto prompt = read_prompt(pane);
  if (!prompt) {
    // The prompt has left the screen, so the same wording seen later is a new question and may be
    // answered again.
    if (options.answered) options.answered->forget(target);
    return;
  }
  // An answer typed at an earlier pass may still be on its way, or the
  // agent may leave the prompt on screen: typing again would answer
  // whatever comes next.
  const std::string asked = prompt_text(*prompt);
  if (options.answered && options.answered->answered(target, asked)) return;
  // Typing and remembering go together; without the second step the next pass could type into the
  // same prompt again.
  auto answer = [&](const std::string& text) {
    respond(root, session, agent, text);
    if (options.answered) options.answered->remember(target, asked);
  };

  std::optional<squad::AgentMode> own = squad::agent_mode(root, agent.window);
  // The agent's own mode wins over the supervisor-wide setting, in both directions.
  bool automatic = own ? *own == squad::AgentMode::Master : options.master_mode;
  if (!automatic) return escalate(root, agent, prompt->permission, prompt->question);

  // The first risky line of what the human would be agreeing to decides.
  Risk risk = classify_risk(prompt->question);
  for (const auto& line : prompt->box) {
    if (risk.risky()) break;
    // Box lines can only raise the verdict to risky. A routine match in them is ignored, so an
    // unclear question stays unclear even if a line below its border mentions "git status".
    if (Risk of_line = classify_risk(line); of_line.risky()) risk = of_line;
  }
  if (risk.risky())
    return escalate(root, agent, prompt->permission, fmt::format("{}  [risk: {}]", prompt->question, risk.reason));

  if (prompt->permission) {
    // Approval needs a routine question without chaining: "git status" is answered with "1", while
    // "git status; ls" goes to the human, as does anything unclear.
    if (risk.routine() && !chains_commands(prompt->question)) return answer("1");
    return escalate(root, agent, true, prompt->question);
  }
  // A routine keyword approves boxes only; a plain question that mentions "cargo test" needs a
  // real answer, and it goes to the human without asking the advisor.
  if (risk.routine()) return escalate(root, agent, false, prompt->question);
  auto suggestion = ask_advisor(prompt->question, agent, options.advisor_timeout);
  if (!suggestion) return escalate(root, agent, false, prompt->question);
  // The suggested answer passes through the risk rules too: "yes, git push" at confidence 0.95 is
  // not typed but escalated. A confidence equal to the threshold is enough.
  if (suggestion->confidence >= options.threshold && !classify_risk(suggestion->answer).risky()) {
    return answer(suggestion->answer);
  }
  // The rejected suggestion and its confidence go along, so the human sees what the advisor
  // proposed.
  escalate(root, agent, false, prompt->question, suggestion->answer, suggestion->confidence);
}

}  // namespace master
