#include "mcp/output_compression.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/process.h"
#include "base/text.h"
#include "mcp/token_count.h"
#include "mcp/toon_encoder.h"

namespace compress {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// One scalar value at `at`; an invalid byte stands alone as U+FFFD, so it is
// kept and never taken for white space.
struct Scalar {
  char32_t value;
  size_t length;
};

Scalar scalar_at(std::string_view text, size_t at) {
  size_t length = base::utf8_sequence_length(text, at);
  if (length == 0) return {0xFFFD, 1};
  return {base::decode_utf8(text, at, length), length};
}

CompressionResult unchanged(std::string_view text, std::string label, std::uint64_t tokens) {
  return {std::string(text), std::move(label), tokens, tokens};
}

CompressionResult with_text(std::string text, std::string label, std::uint64_t tokens_before) {
  std::uint64_t after = mcp::count_tokens(text);
  return {std::move(text), std::move(label), tokens_before, after};
}

bool has_code_keyword(std::string_view text) {
  static constexpr std::array<std::string_view, 12> keywords = {
      "fn ", "function ", "def ", "class ", "impl ", "pub ", "async ", "const ", "let ", "var ", "import ", "export "};
  for (auto keyword : keywords)
    if (text.find(keyword) != std::string_view::npos) return true;
  return false;
}

// The output of an outside summariser, when it gave any.
std::optional<std::string> summary_from(const base::Result<base::ProcessOutput>& run, bool need_success) {
  if (!run || run->timed_out) return std::nullopt;
  if (need_success && run->exit_code != 0) return std::nullopt;
  std::string output = base::lossy_utf8(run->stdout_text);
  std::string_view trimmed = trim_white_space(output);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Text a reader takes line by line (a listing of files, symbols or
// matches): at least three non-empty lines, most of them short. Prose
// comes as long paragraphs; a listing summarised or joined into one line
// would no longer say what it said.
bool is_line_listing(std::string_view text) {
  size_t lines = 0, short_lines = 0;
  for (std::string_view line : base::split_lines(text)) {
    if (trim_white_space(line).empty()) continue;
    ++lines;
    if (line.size() <= 160) ++short_lines;
  }
  return lines >= 3 && short_lines * 2 >= lines;
}

// Smart mode is the default, so it only makes changes that lose nothing
// the agent reads: JSON is re-encoded, long prose summarised. Code and
// listings stay as they are (minify would join their lines, strip Python's
// indentation and drop whatever follows a "//" or "/*" outside double
// quotes, "a // b" and 'http://x' included); only a mode the user picks
// may do that.
bool leads_like_json(std::string_view text) {
  const std::string_view lead = trim_white_space_start(text);
  return lead.starts_with('{') || lead.starts_with('[');
}

// The label of a text the smart mode serves as it is, whatever its size,
// once JSON has had its chance of TOON: code, and structured text.
std::optional<std::string_view> smart_keeps(std::string_view text) {
  if (has_code_keyword(text)) return "none (code)";
  if (is_structured_text(text) || is_line_listing(text)) return "none (structured)";
  return std::nullopt;
}

CompressionResult smart(const CompressionSettings& settings, std::string_view text, std::uint64_t n) {
  if (leads_like_json(text)) {
    CompressionResult toon = toon_compress(text, n);
    if (toon.tokens_before > 0 && saved_percent(toon.tokens_before, toon.tokens_after) > 20.0) return toon;
  }
  if (auto kept = smart_keeps(text)) return unchanged(text, std::string(*kept), n);
  // Long plain prose goes to the local summariser only: the user never
  // asked for their text to leave the machine.
  if (n > settings.summarize_min_tokens) return summarize_locally(settings.model, text, n);
  return unchanged(text, "none", n);
}

}  // namespace

std::string_view trim_white_space_start(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    Scalar c = scalar_at(text, at);
    if (!is_white_space(c.value)) break;
    at += c.length;
  }
  return text.substr(at);
}

std::string_view trim_white_space(std::string_view text) {
  text = trim_white_space_start(text);
  // Walk back over whole characters: find each one's start first.
  size_t end = text.size();
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    Scalar c = scalar_at(text, start);
    if (start + c.length != end || !is_white_space(c.value)) break;
    end = start;
  }
  return text.substr(0, end);
}

double saved_percent(std::uint64_t before, std::uint64_t after) {
  if (before == 0 || after >= before) return 0.0;
  return static_cast<double>(before - after) / static_cast<double>(before) * 100.0;
}

CompressionResult compress_output(const CompressionSettings& settings, std::string_view text) {
  const std::uint64_t n = mcp::count_tokens(text);
  if (n < settings.min_tokens) return unchanged(text, "none (too small)", n);
  switch (settings.mode) {
    case CompressionMode::None: return unchanged(text, "none", n);
    case CompressionMode::Toon: return toon_compress(text, n);
    case CompressionMode::Summarize: return summarize(settings.model, text, n);
    case CompressionMode::Minify: return minify(text, n);
    case CompressionMode::Smart: return smart(settings, text, n);
  }
  return unchanged(text, "none", n);
}

CompressionResult compress_answer(const CompressionSettings& settings, std::string_view text) {
  if (settings.mode == CompressionMode::None) return {std::string(text), "none", 0, 0};
  if (settings.mode == CompressionMode::Smart && !leads_like_json(text))
    if (auto kept = smart_keeps(text)) return {std::string(text), std::string(*kept), 0, 0};
  return compress_output(settings, text);
}

CompressionResult toon_compress(std::string_view text, std::uint64_t tokens) {
  auto value = base::parse_ordered_json_or_discarded(text);
  if (value.is_discarded()) return unchanged(text, "none (not JSON)", tokens);
  return with_text(mcp::toon_encode(value), "toon", tokens);
}

CompressionResult minify(std::string_view text, std::uint64_t tokens) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  bool in_line_comment = false;
  bool in_block_comment = false;
  bool last_was_inserted_blank = false;
  char32_t previous = 0;  // the last character kept as itself

  auto write = [&](std::string_view bytes, char32_t c) {
    out.append(bytes);
    previous = c;
    last_was_inserted_blank = false;
  };
  auto write_blank = [&] {
    out.push_back(' ');
    last_was_inserted_blank = true;
  };

  size_t at = 0;
  while (at < text.size()) {
    const Scalar c = scalar_at(text, at);
    const std::string_view bytes = text.substr(at, c.length);
    const size_t next_at = at + c.length;
    const char next = next_at < text.size() ? text[next_at] : '\0';
    at = next_at;

    if (c.value == '"' && !in_line_comment && !in_block_comment && previous != '\\') in_string = !in_string;
    if (in_string) {
      write(bytes, c.value);
      continue;
    }
    if (c.value == '/' && next == '/' && !in_block_comment) {
      in_line_comment = true;
      ++at;
    } else if (c.value == '/' && next == '*' && !in_line_comment) {
      in_block_comment = true;
      ++at;
    } else if (c.value == '\n' && in_line_comment) {
      in_line_comment = false;
      if (!last_was_inserted_blank) write_blank();
    } else if (c.value == '*' && next == '/' && in_block_comment) {
      in_block_comment = false;
      ++at;
    } else if (in_line_comment || in_block_comment) {
      // dropped
    } else if (is_white_space(c.value)) {
      if (!last_was_inserted_blank && !out.empty()) write_blank();
    } else {
      write(bytes, c.value);
    }
  }
  return with_text(std::string(trim_white_space(out)), "minify", tokens);
}

namespace {

std::string summary_prompt(std::string_view text) {
  return "Summarize this code/data concisely. Keep all function names, parameters, and key logic. "
         "Output ONLY the summary, no explanations:\n\n" +
         std::string(text);
}

std::optional<CompressionResult> ollama_summary(const std::string& model, const std::string& prompt,
                                                std::uint64_t tokens) {
  base::ProcessRequest ollama;
  ollama.argv = {"ollama", "run", model};
  ollama.stdin_data = prompt;
  ollama.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kSummarizerTimeout);
  // ollama's exit status says nothing useful; its output does.
  if (auto summary = summary_from(base::run_process(ollama), false))
    return with_text(std::move(*summary), "ollama", tokens);
  return std::nullopt;
}

}  // namespace

CompressionResult summarize(const std::string& model, std::string_view text, std::uint64_t tokens) {
  const std::string prompt = summary_prompt(text);
  base::ProcessRequest gemini;
  gemini.argv = {"gemini", "-p", prompt};
  gemini.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kSummarizerTimeout);
  if (auto summary = summary_from(base::run_process(gemini), true))
    return with_text(std::move(*summary), "gemini", tokens);
  if (auto summary = ollama_summary(model, prompt, tokens)) return std::move(*summary);
  return minify(text, tokens);
}

CompressionResult summarize_locally(const std::string& model, std::string_view text, std::uint64_t tokens) {
  if (auto summary = ollama_summary(model, summary_prompt(text), tokens)) return std::move(*summary);
  // Without a summary the prose stays whole: minify could cut it short at
  // the first "//" or "/*" it holds (a URL, a glob).
  return unchanged(text, "none", tokens);
}

bool is_structured_text(std::string_view text) {
  const auto lines = base::split_lines(text);
  if (lines.empty()) return false;
  size_t tables = 0, headings = 0, bullets = 0, key_values = 0, indented = 0;
  for (std::string_view line : lines) {
    std::string_view t = trim_white_space_start(line);
    if (t.starts_with('|') && std::count(t.begin(), t.end(), '|') >= 2) ++tables;
    if (t.starts_with('#')) ++headings;
    if (t.starts_with("- ") || t.starts_with("* ") || t.starts_with("\xE2\x80\xA2 ") || t.starts_with("\xE2\x86\x92 "))
      ++bullets;
    size_t colon = t.find(':');
    if (colon != std::string_view::npos && colon >= 1 && colon <= 39 && t.substr(0, colon).find(' ') == std::string_view::npos)
      ++key_values;
    if (line.starts_with("  ") || line.starts_with('\t')) ++indented;
  }
  if (tables >= 3 || headings >= 2) return true;
  const size_t total = lines.size();
  return bullets * 100 / total >= 30 || key_values * 100 / total >= 30 || indented * 100 / total >= 40;
}

}  // namespace compress
