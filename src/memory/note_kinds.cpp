/*
 * Settles which of the fixed kinds a note is filed under. The model path builds a prompt, posts it
 * to the server, and reduces the reply to one word that must be in `kNoteKinds`; every failure on
 * the way gives none instead of an error, so the caller can go on to the phrase tests. Those run
 * on a lower-cased copy in a fixed order where the first match wins. The kind list feeds the
 * prompt, the error message and both membership checks, while the phrase tests name their kinds as
 * literals.
 */
#include "memory/note_kinds.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "base/unicode_class.h"
#include "memory/http_client.h"
#include "memory/provider_reachability.h"
#include "memory/ollama_endpoint.h"
#include "memory/provider_replies.h"

namespace local_memory {
namespace {

// Shared by the error message and the prompt, so a kind added to `kNoteKinds` shows up in both.
std::string kinds_joined() {
  std::string out;
  for (auto kind : kNoteKinds) {
    if (!out.empty()) out += ", ";
    out += kind;
  }
  return out;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> phrases) {
  return std::any_of(phrases.begin(), phrases.end(),
                     [&](std::string_view p) { return text.find(p) != std::string_view::npos; });
}

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> phrases) {
  return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view p) { return text.starts_with(p); });
}

// The text cut to at most `limit` bytes, on a character boundary.
std::string_view cut_at_boundary(std::string_view text, size_t limit) {
  // Besides saving work, this keeps `text[end]` below in range.
  if (text.size() <= limit) return text;
  // `text[end]` is the first byte left out; while it is a UTF-8 continuation byte the cut would
  // split a character. With limit 1000 and a three-byte character starting at byte 999, `end`
  // steps back to 999 and the whole character goes.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool alnum_at(std::string_view text, size_t at, size_t length) {
  return length > 0 && base::is_alphanumeric(base::decode_utf8(text, at, length));
}

}  // namespace

base::Result<std::string> note_kinds(std::string_view kind) {
  // A blank kind matches nothing and gets the error too, which quotes the kind as the caller wrote
  // it.
  std::string normal = base::ascii_lower(base::trim_white_space(kind));
  for (auto known : kNoteKinds)
    if (normal == known) return normal;
  return base::fail("unknown category '{}' — pick one of: {}", kind, kinds_joined());
}

// The order of the tests decides between kinds: "we decided to revisit the cache" is "followup",
// because "revisit" is tested before "decided". "don't forget" likewise has to be tested before
// the broader "don't ". The results are literals, so the returned view outlives `lower`.
std::string_view note_kind_heuristics(std::string_view text) {
  const std::string lower = base::ascii_lower(text);
  std::string_view t = lower;
  // Trailing white space off for the question mark, leading white space off
  // for the opening words; the phrase tests look at the whole copy.
  std::string_view trimmed = base::trim_white_space(t);
  // For "  why now? " `lead` is 2 and `trimmed` has 8 bytes, so `right_trimmed` is the first 10
  // bytes and ends with "?". Blank text takes the size instead, so no offset is computed from an
  // empty view.
  size_t lead = trimmed.empty() ? t.size() : static_cast<size_t>(trimmed.data() - t.data());
  std::string_view right_trimmed = t.substr(0, lead + trimmed.size());
  std::string_view left_trimmed = t.substr(lead);
  if (right_trimmed.ends_with("?")) return "question";
  if (contains_any(t, {"todo:", "todo ", "[ ]", "[x]", "need to ", "must ", "remember to ", "don't forget", "next step",
                       "follow up:"}))
    return "todo";
  if (contains_any(t, {"waiting on", "blocked on", "blocked by", "deferred", "parked", "follow-up", "followup",
                       "circle back", "revisit"}))
    return "followup";
  // "bug" alone is not enough; it needs "fix" or "repro" somewhere in the note as well.
  if (contains_any(t, {"error:", "panic", "stack trace", "stacktrace", "crash", "exception:", "traceback", "segfault",
                       "deadlock", "race condition", "regression", "fails with", "broken:"}) ||
      (t.find("bug") != std::string_view::npos && contains_any(t, {"fix", "repro"})) ||
      t.find("hotfix") != std::string_view::npos)
    return "debug";
  if (contains_any(t, {"gotcha", "surprising", "turns out", "actually ", "footgun", "caveat:", "pitfall", "weird:"}))
    return "gotcha";
  // Opening words count only at the start of the note, since "how " or "what " inside a sentence
  // rarely marks a question.
  if (starts_with_any(left_trimmed, {"why ", "how ", "what ", "should we ", "should i ", "is it ", "do we "}))
    return "question";
  if (contains_any(t, {"decided", "decision:", "going with", "we'll use", "we will use", "chose ", "picked ",
                       "opted for", "rationale:"}))
    return "decision";
  if (contains_any(t, {"user prefers", "user wants", "user asked", "preference:", "don't ", "stop ", "always ",
                       "never "}))
    return "feedback";
  if (contains_any(t, {"linear project", "jira ticket", "notion page", "slack channel", "grafana dashboard",
                       "github issue", "https://", "docs at "}))
    return "reference";
  if (contains_any(t, {"initiative", "roadmap", "milestone", "epic:", "stakeholder", "deadline:"})) return "project";
  return "session";
}

std::string classification_prompt(std::string_view text) {
  return fmt::format(
      "Classify the following note into exactly one of these categories: {}.\n"
      "Reply with only the category name, lowercase, no punctuation, no explanation.\n\nNote: {}\n\nCategory:",
      kinds_joined(), cut_at_boundary(text, 1000));
}

std::optional<std::string> kind_from_answer(std::string_view answer) {
  auto words = base::split_white_space(answer);
  std::string_view word = words.empty() ? std::string_view{} : words.front();
  size_t begin = 0;
  size_t end = word.size();
  while (begin < end) {
    size_t length = base::utf8_sequence_length(word, begin);
    if (alnum_at(word, begin, length)) break;
    // A byte that starts no valid sequence is skipped singly, so the loop always advances.
    begin += length == 0 ? 1 : length;
  }
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(word[start]) & 0xC0) == 0x80) --start;
    size_t length = base::utf8_sequence_length(word, start);
    // The sequence must fill exactly the bytes from `start` to `end`; otherwise the tail is a
    // broken character and is cut off.
    if (length == end - start && alnum_at(word, start, length)) break;
    end = start;
  }
  std::string kind = base::ascii_lower(word.substr(begin, end - begin));
  for (auto known : kNoteKinds)
    if (kind == known) return kind;
  return std::nullopt;
}

std::optional<std::string> classify_note(std::string_view text) {
  // Only the exact value "1" switches the model off; "0" or an empty value leaves it on.
  if (auto disabled = ollama_endpoint::env_text("CV_DISABLE_LLM_CLASSIFY"); disabled && *disabled == "1")
    return std::nullopt;
  std::string model = ollama_endpoint::env_text("CV_OLLAMA_CHAT_MODEL").value_or("llama3.2:1b");
  nlohmann::ordered_json body = {{"model", model}, {"prompt", classification_prompt(text)}, {"stream", false}};
  // A whole-request bound: the memory tool waits for this answer while it
  // holds its lock, and a hung server must not hold it for ever. A server
  // found missing is not asked again for a while.
  const std::string base = http_client::trim_trailing_slashes(ollama_endpoint::base_url());
  if (embeddings::unreachable_reason(base)) return std::nullopt;
  auto [response, unreachable] =
      http_client::exchange(http_client::json_post(base + "/api/generate", body.dump(), std::chrono::seconds(30)));
  // An unreachable result carries an error in `response`, which is kept as the reason for later
  // calls.
  if (unreachable) embeddings::mark_unreachable(base, response.error().one_line());
  if (!response || response->status >= 400) return std::nullopt;
  auto reply = records::from_text<memory::ClassifyResp>(response->body);
  if (!reply) return std::nullopt;
  return kind_from_answer(reply->response);
}

}  // namespace local_memory
