// Dockerfile instructions that provide something: EXPOSE, ENTRYPOINT, CMD,
// ENV, ARG and FROM, each on its own line (continuation lines are not
// joined).
#include <string>

#include "analysis/infra/format_scans.h"
#include "base/text.h"

namespace infra {
namespace {

std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string_view strip_double_quotes(std::string_view text) {
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return text;
}

// ENV A=1 B="two" or ENV NAME value (and the same for ARG).
void push_variables(std::string_view arguments, std::string_view path, std::uint64_t line,
                    std::vector<InfraProvision>& out) {
  const std::vector<std::string_view> words = base::split_white_space(arguments);
  if (arguments.find('=') != std::string_view::npos) {
    for (std::string_view word : words) {
      std::size_t equals = word.find('=');
      if (equals == std::string_view::npos) continue;
      out.push_back({std::string(base::trim_white_space(word.substr(0, equals))), std::string(path),
                     std::string(strip_double_quotes(base::trim_white_space(word.substr(equals + 1)))), kEnv,
                     kDockerfile, line});
    }
    return;
  }
  std::string_view name = words.front();
  std::string_view rest = base::trim_white_space(arguments.substr(name.size()));
  std::optional<std::string> value;
  if (!rest.empty()) value = std::string(rest);
  out.push_back({std::string(name), std::string(path), std::move(value), kEnv, kDockerfile, line});
}

}  // namespace

std::vector<InfraProvision> scan_dockerfile(std::string_view content, std::string_view path) {
  std::vector<InfraProvision> out;
  std::uint64_t number = 0;
  for (std::string_view raw_line : base::split_lines(content)) {
    ++number;
    const std::string_view line = base::trim_white_space(raw_line);
    const std::vector<std::string_view> words = base::split_white_space(line);
    if (words.size() < 2) continue;  // empty, or a bare word without arguments
    const std::string instruction = ascii_upper(words.front());
    const std::string_view arguments = base::trim_white_space(line.substr(words.front().size()));
    auto push = [&](std::string_view name, std::string_view kind) {
      out.push_back({std::string(name), std::string(path), std::nullopt, kind, kDockerfile, number});
    };
    if (instruction == "EXPOSE") {
      for (std::string_view port : base::split_white_space(arguments)) push(port, kPort);
    } else if (instruction == "ENTRYPOINT" || instruction == "CMD") {
      push(arguments, kCommand);
    } else if (instruction == "ENV" || instruction == "ARG") {
      push_variables(arguments, path, number, out);
    } else if (instruction == "FROM") {
      push(words[1], kImage);
    }
  }
  return out;
}

}  // namespace infra
