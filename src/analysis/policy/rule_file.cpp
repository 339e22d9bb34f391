// Rules files by candidate place; see rule_file.h.
#include "analysis/policy/rule_file.h"

#include "base/atomic_file.h"
#include "base/confine_path.h"

namespace policy {

std::optional<RuleFile> read_first_rule_file(const std::filesystem::path& root,
                                             std::span<const std::string_view> candidates) {
  for (std::string_view candidate : candidates) {
    // A rule file is a file of the repository: a link leading out of it is
    // not read.
    auto path = base::confine_to_root(root, candidate);
    if (!path) continue;
    auto text = base::read_file(*path);
    if (!text || !base::is_valid_utf8(*text)) continue;
    return RuleFile{std::string(candidate), std::move(*text)};
  }
  return std::nullopt;
}

}  // namespace policy
