// Rules files by candidate place; see rule_file.h.
#include "analysis/policy/rule_file.h"

#include "base/atomic_file.h"

namespace policy {

std::optional<RuleFile> read_first_rule_file(const std::filesystem::path& root,
                                             std::span<const std::string_view> candidates) {
  for (std::string_view candidate : candidates) {
    auto text = base::read_file(root / candidate);
    if (!text || !base::is_valid_utf8(*text)) continue;
    return RuleFile{std::string(candidate), std::move(*text)};
  }
  return std::nullopt;
}

}  // namespace policy
