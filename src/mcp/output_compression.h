// Output compression: shrinks a tool's text before it goes back to the
// coding agent. A mode chooses what is done: nothing, TOON re-encoding of
// JSON, stripping comments and white space (minify), or a summary by an
// outside model program. Every failure falls back to a simpler mode or to
// the unchanged text; the label says what was done.
//
// The smart mode, the default, loses nothing the agent reads: JSON goes to
// TOON when that saves enough, long plain prose to `ollama run` (a local
// program; nothing leaves the machine), and everything else, code and
// listings above all, comes back unchanged. Only the
// summarize mode, chosen explicitly, runs `gemini` and then `ollama`, each
// with a 30-second time-out. Because it waits for those programs, callers on an asynchronous
// runtime run `compress_output` on their blocking pool, never on a worker.
//
// Stateless; any number of threads may compress at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "mcp/server_settings.h"

namespace compress {

// The server's settings are the compressor's: one definition of each.
using CompressionMode = mcp::CompressionMode;
using CompressionSettings = mcp::CompressionSettings;

struct CompressionResult {
  std::string text;
  std::string label;
  std::uint64_t tokens_before = 0;
  std::uint64_t tokens_after = 0;  // equals tokens_before when unchanged
};

// How long one outside summariser may run before it is killed.
inline constexpr std::chrono::seconds kSummarizerTimeout{30};

CompressionResult compress_output(const CompressionSettings& settings, std::string_view text);
// compress_output's text and label for a tool's answer, without counting
// the tokens of a text that the mode keeps as it is whatever its size
// (both counts are then 0): mode none, and code and listings in the smart
// mode. Counting a listing of twenty thousand callers takes a few hundred
// milliseconds of a first answer, and an answer only logs what compression
// saved.
CompressionResult compress_answer(const CompressionSettings& settings, std::string_view text);

// The single modes; `tokens` is the count of `text`, already known.
CompressionResult toon_compress(std::string_view text, std::uint64_t tokens);
CompressionResult minify(std::string_view text, std::uint64_t tokens);
CompressionResult summarize(const std::string& model, std::string_view text, std::uint64_t tokens);
// The smart mode's summary: `ollama run` only; without one the text is
// unchanged (label "none").
CompressionResult summarize_locally(const std::string& model, std::string_view text, std::uint64_t tokens);

// The smart mode's test for structured prose (tables, headings, lists,
// key-value lines, indentation).
bool is_structured_text(std::string_view text);

// Percentage saved from before to after, 0 when nothing came in or the text
// grew.
double saved_percent(std::uint64_t before, std::uint64_t after);

// The text without Unicode white space (the White_Space set) at either end.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);

}  // namespace compress
