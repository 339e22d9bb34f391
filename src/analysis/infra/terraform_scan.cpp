// Terraform files: declared variables, image attributes, and the NAME =
// "value" lines of environment blocks.
#include <string>

#include "analysis/infra/format_scans.h"
#include "analysis/infra/infra_patterns.h"
#include "base/text.h"

namespace infra {
namespace {

// Reads Terraform text with expressions and a line loop instead of a parser. scan_terraform
// appends the variables of the whole text, then the images, then the pairs of environment blocks,
// so the result is grouped by pass and not by line. push_matches finds its line by text search,
// while the line loop uses its own counter.
void push_matches(const base::Regex& pattern, std::string_view kind, std::string_view content,
                  std::string_view path, std::vector<InfraProvision>& out) {
  for (const base::RegexMatch& match : pattern.find_all(content)) {
    std::string_view name = match.group(1);
    out.push_back({std::string(name), std::string(path), std::nullopt, kind, kTerraform, line_of(content, name)});
  }
}

bool opens_environment_block(std::string_view line) {
  return (line.starts_with("environment") || line.starts_with("env ")) && line.find('{') != std::string_view::npos;
}

}  // namespace

std::vector<InfraProvision> scan_terraform(std::string_view content, std::string_view path) {
  std::vector<InfraProvision> out;
  push_matches(tf_var_pattern(), kEnv, content, path, out);
  push_matches(tf_image_pattern(), kImage, content, path, out);
  // Lowered only while above zero, so the unsigned count cannot wrap.
  std::uint64_t depth = 0;
  std::uint64_t number = 0;
  for (std::string_view raw_line : base::split_lines(content)) {
    ++number;
    // Indentation has to go first: the block test looks at the start of the line and the pair
    // pattern is anchored there.
    const std::string_view line = base::trim_white_space(raw_line);
    if (opens_environment_block(line)) {
      ++depth;
    } else if (depth > 0) {
      if (line.find('}') != std::string_view::npos) {
        --depth;
      } else if (auto match = tf_kv_pattern().find(line)) {
        out.push_back({std::string(match->group(1)), std::string(path), std::string(match->group(2)), kEnv,
                       kTerraform, number});
      }
    }
  }
  return out;
}

}  // namespace infra
