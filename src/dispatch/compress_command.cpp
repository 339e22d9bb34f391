/*
 * Runs the output compression on one text and prints either the counts or the counts followed by
 * the compressed text. run_compress reads the input first, then builds the settings from the mode
 * word and the environment, so a failed read prints nothing but the error.
 */
#include "dispatch/compress_command.h"

#include <cstdlib>

#include "base/output.h"
#include "base/text.h"
#include "dispatch/command_input.h"

namespace main {

compress::CompressionMode compression_mode_for(const std::string& mode) {
  using compress::CompressionMode;
  if (mode == "toon") return CompressionMode::Toon;
  // "gemini" and "ollama" select the same mode as "summarize"; the word itself goes no further
  // than this function.
  if (mode == "summarize" || mode == "gemini" || mode == "ollama") return CompressionMode::Summarize;
  if (mode == "minify" || mode == "strip") return CompressionMode::Minify;
  return CompressionMode::Smart;
}

std::string ollama_model_from(const char* value) {
  // The null test must come first, since the UTF-8 check needs a real string.
  if (value == nullptr || !base::is_valid_utf8(value)) return "llama3.2";
  return value;
}

base::Status run_compress(const std::string& input, const std::string& mode, bool stats) {
  auto text = read_command_input(input);
  if (!text) return base::fail(text.error());

  compress::CompressionSettings settings;
  settings.mode = compression_mode_for(mode);
  // Filled in for every mode, not only for Summarize.
  settings.model = ollama_model_from(std::getenv("CV_OLLAMA_MODEL"));
  const auto result = compress::compress_output(settings, *text);
  const double saved = compress::saved_percent(result.tokens_before, result.tokens_after);

  // With stats the compressed text is left out entirely.
  if (stats) {
    base::write_stdout("Compression Stats\n");
    base::write_stdout("=================\n\n");
    base::print("Method:           {}\n", result.label);
    base::print("Original tokens:  {}\n", result.tokens_before);
    base::print("Compressed:       {}\n", result.tokens_after);
    base::print("Savings:          {:.1f}%\n", saved);
    return {};
  }
  base::print("--- Compression Result ({}) ---\n", result.label);
  base::print("Original:   {} tokens\n", result.tokens_before);
  base::print("Compressed: {} tokens ({:.1f}% saved)\n\n", result.tokens_after, saved);
  base::print("{}\n", result.text);
  return {};
}

}  // namespace main
