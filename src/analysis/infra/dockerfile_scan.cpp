// Dockerfile instructions that provide something: EXPOSE, ENTRYPOINT, CMD,
// ENV, ARG and FROM. An instruction continued over several lines (a line
// ending in "\\") is read whole, at the line where it starts.
#include <string>

#include "analysis/infra/format_scans.h"
#include "base/text.h"

namespace infra {
namespace {

std::string_view strip_double_quotes(std::string_view text) {
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return text;
}

}  // namespace

// Gathers the trimmed pieces of one instruction in `pending` and emits it at the first line that
// does not end in a backslash. An empty `pending` means no instruction is open.
std::vector<DockerInstruction> dockerfile_instructions(std::string_view content) {
  std::vector<DockerInstruction> out;
  std::string pending;
  std::uint64_t start = 0, number = 0;
  for (std::string_view raw_line : base::split_lines(content)) {
    ++number;
    std::string_view line = base::trim_white_space(raw_line);
    if (pending.empty() && (line.empty() || line.starts_with('#'))) continue;
    if (pending.empty()) start = number;
    // Comment lines inside a continued instruction are dropped by Docker.
    if (!pending.empty() && line.starts_with('#')) continue;
    const bool continued = line.ends_with('\\');
    if (continued) line.remove_suffix(1);
    if (!pending.empty()) pending += ' ';
    pending += base::trim_white_space(line);
    if (continued) continue;
    const std::vector<std::string_view> words = base::split_white_space(pending);
    // A lone keyword is dropped, so each returned instruction has non-empty arguments;
    // scan_dockerfile relies on this for FROM. `pending` starts with its first word, as every
    // piece was trimmed, so cutting that word's length leaves exactly the arguments.
    if (words.size() >= 2)
      out.push_back({base::ascii_upper(words.front()),
                     std::string(base::trim_white_space(std::string_view(pending).substr(words.front().size()))), start});
    pending.clear();
  }
  return out;
}

// Expects arguments without leading white space, as dockerfile_instructions returns them, because
// the single-variable form cuts the name off by its length.
std::vector<std::pair<std::string, std::optional<std::string>>> dockerfile_variables(std::string_view arguments) {
  std::vector<std::pair<std::string, std::optional<std::string>>> out;
  const std::vector<std::string_view> words = base::split_white_space(arguments);
  if (words.empty()) return out;
  if (arguments.find('=') != std::string_view::npos) {
    for (std::string_view word : words) {
      // Only the first "=" splits, so URL=x=y gives URL the value "x=y". "A=" gives an empty
      // string, not none.
      std::size_t equals = word.find('=');
      if (equals == std::string_view::npos) continue;
      out.emplace_back(std::string(base::trim_white_space(word.substr(0, equals))),
                       std::string(strip_double_quotes(base::trim_white_space(word.substr(equals + 1)))));
    }
    return out;
  }
  // Without any "=", the first word is the name and all that follows is one value: "GREETING hello
  // world" yields "hello world". A bare "VERSION" yields none, which keeps a declared name without
  // a value distinct from an empty one.
  std::string_view rest = base::trim_white_space(arguments.substr(words.front().size()));
  out.emplace_back(std::string(words.front()), rest.empty() ? std::nullopt : std::optional<std::string>(rest));
  return out;
}

namespace {

}  // namespace

std::vector<InfraProvision> scan_dockerfile(std::string_view content, std::string_view path) {
  std::vector<InfraProvision> out;
  for (const DockerInstruction& instruction : dockerfile_instructions(content)) {
    const std::string_view arguments = instruction.arguments;
    // Records a provision that has no value; the ENV and ARG branch builds its own entries because
    // those can carry one.
    auto push = [&](std::string_view name, std::string_view kind) {
      out.push_back({std::string(name), std::string(path), std::nullopt, kind, kDockerfile, instruction.line});
    };
    if (instruction.name == "EXPOSE") {
      // One provision per word, so "EXPOSE 80 443/tcp" gives "80" and "443/tcp", with the protocol
      // suffix kept.
      for (std::string_view port : base::split_white_space(arguments)) push(port, kPort);
    } else if (instruction.name == "ENTRYPOINT" || instruction.name == "CMD") {
      push(arguments, kCommand);
    } else if (instruction.name == "ENV" || instruction.name == "ARG") {
      for (auto& [name, value] : dockerfile_variables(arguments))
        out.push_back({std::move(name), std::string(path), std::move(value), kEnv, kDockerfile, instruction.line});
    } else if (instruction.name == "FROM") {
      // front() needs at least one word, which the two-word minimum in dockerfile_instructions
      // guarantees. Later words, such as "AS build", are ignored.
      push(base::split_white_space(arguments).front(), kImage);
    }
  }
  return out;
}

}  // namespace infra
