// The output cap; see output_cap.h.
#include "mcp/output_cap.h"

#include <fmt/format.h>

namespace mcp {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string cap_output(std::string text, std::uint64_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t cut = static_cast<size_t>(max_bytes);
  while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut]))) --cut;
  std::string_view before(text.data(), cut);
  size_t last_break = before.rfind('\n');
  std::string_view kept = last_break == std::string_view::npos ? before : before.substr(0, last_break);
  return fmt::format("{}\n\n--- OUTPUT TRUNCATED ({} chars shown of {}) --- Use more specific queries to reduce output.",
                     kept, kept.size(), text.size());
}

}  // namespace mcp
