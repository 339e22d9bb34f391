/*
 * Counts the tokens of one input and prints the count, an estimate from the length and the input
 * cost for the chosen model. `run_tokens` counts once and passes that number on to the TOON
 * comparison, which runs on request or when the text starts like JSON. Input that does not parse
 * there loses only the comparison; the command still succeeds.
 */
#include "dispatch/tokens_command.h"

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/output.h"
#include "dispatch/command_input.h"
#include "mcp/output_compression.h"
#include "mcp/token_count.h"
#include "mcp/toon_encoder.h"

namespace main {
namespace {

constexpr size_t kToonPreviewBytes = 500;

std::string savings_text(std::uint64_t before, std::uint64_t after) {
  // Growth counts as nothing saved, since the unsigned difference would wrap: 100 to 80 gives 20,
  // 80 to 100 gives 0.
  const std::uint64_t saved = after >= before ? 0 : before - after;
  return fmt::format("{} → {} tokens ({:.1f}% saved, {} tokens)", before, after,
                     compress::saved_percent(before, after), saved);
}

// The longest prefix of at most `limit` bytes that ends on a character
// boundary.
std::string_view utf8_prefix(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  // `text[cut]` is the first byte left out. With a limit of 500 and a two-byte letter at 499 and
  // 500, that byte is a continuation byte, so the cut moves back to 499 and the whole letter goes.
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// The parser's message without the library's bracketed error-kind prefix.
std::string parse_message(const nlohmann::json::exception& error) {
  std::string_view message = error.what();
  if (message.starts_with('[')) {
    size_t close = message.find("] ");
    if (close != std::string_view::npos) message.remove_prefix(close + 2);
  }
  return std::string(message);
}

void print_toon_comparison(const std::string& text, std::uint64_t json_tokens) {
  base::write_stdout("\n--- TOON Comparison ---\n\n");
  // The ordered type keeps object members in the order of the input, so the TOON text follows it
  // too.
  nlohmann::ordered_json value;
  try {
    value = base::parse_ordered_json_or_throw(text);
  } catch (const nlohmann::json::exception& error) {
    base::print("Could not convert to TOON: {}\n", parse_message(error));
    base::write_stdout("(Input may not be valid JSON)\n");
    return;
  }
  const std::string toon = mcp::toon_encode(value);
  const std::uint64_t toon_tokens = mcp::count_tokens(toon);
  base::print("JSON tokens:     {}\n", json_tokens);
  base::print("TOON tokens:     {}\n", toon_tokens);
  base::print("Savings:         {}\n", savings_text(json_tokens, toon_tokens));
  base::write_stdout("\nTOON output:\n");
  base::write_stdout("------------\n");
  if (toon.size() <= kToonPreviewBytes) base::print("{}\n", toon);
  else base::print("{}...\n", utf8_prefix(toon, kToonPreviewBytes));
}

void print_pricing_reference() {
  base::write_stdout("\n--- Pricing Reference ---\n\n");
  base::write_stdout("Model                 Input/1M    Output/1M\n");
  base::write_stdout("Claude Opus 4         $15.00      $75.00\n");
  base::write_stdout("Claude Sonnet 4       $3.00       $15.00\n");
  base::write_stdout("Claude Haiku 3.5      $0.25       $1.25\n");
}

}  // namespace

double input_price_per_million(const std::string& model) {
  // Names are matched by substring and by case: `claude-opus-4` costs 15.0, while `Opus` matches
  // neither test and gets the fallback of 3.0.
  if (model.find("opus") != std::string::npos) return 15.0;
  if (model.find("haiku") != std::string::npos) return 0.25;
  return 3.0;
}

base::Status run_tokens(const std::string& input, bool toon, const std::string& model) {
  auto text = read_command_input(input);
  if (!text) return base::fail(text.error());

  const std::uint64_t tokens = mcp::count_tokens(*text);
  const std::uint64_t length = text->size();
  // Adding 3 rounds the division up: 5 bytes give 8 / 4 = 2, and empty input gives 0.
  const std::uint64_t estimate = (length + 3) / 4;
  const double cost = input_price_per_million(model) * static_cast<double>(tokens) / 1000000.0;

  base::write_stdout("Token Analysis\n");
  base::write_stdout("==============\n\n");
  base::print("Input length:    {} chars\n", length);
  base::print("Token count:     {} tokens ({})\n", tokens, mcp::kTokenizerName);
  base::print("Fast estimate:   {} tokens (~4 chars/token)\n", estimate);
  base::print("Model:           {}\n", model);
  base::print("Est. input cost: ${:.6f}\n", cost);

  // Trimmed only to see the first character, so leading blanks do not hide a JSON text; the
  // comparison gets the full text, the one `tokens` was counted on.
  const std::string_view trimmed = compress::trim_white_space(*text);
  if (toon || trimmed.starts_with('{') || trimmed.starts_with('[')) print_toon_comparison(*text, tokens);

  print_pricing_reference();
  return {};
}

}  // namespace main
