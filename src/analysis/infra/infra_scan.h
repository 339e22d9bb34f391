// What an infrastructure file provides to the running code: environment
// variables, secrets, container images, ports and commands, each with the
// line where it stands. Dockerfiles, compose files, GitHub Actions
// workflows, GitLab CI files, Kubernetes manifests and Terraform files are
// recognised by name (and a Kubernetes manifest by its content).
//
// Pure functions from (path, text) to records: nothing is read from disk and
// nothing is written to the graph. The infrastructure tool joins the "env"
// entries found here with the environment reads of the code graph. Safe from
// any thread; the built-in expressions are compiled once per process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace infra {

// Kinds of provision.
inline constexpr std::string_view kEnv = "env";
inline constexpr std::string_view kSecret = "secret";
inline constexpr std::string_view kImage = "image";
inline constexpr std::string_view kPort = "port";
inline constexpr std::string_view kCommand = "command";

// Providers: the format the entry was found in.
inline constexpr std::string_view kDockerfile = "dockerfile";
inline constexpr std::string_view kCompose = "compose";
inline constexpr std::string_view kGithubActions = "github-actions";
inline constexpr std::string_view kGitlabCi = "gitlab-ci";
inline constexpr std::string_view kK8s = "k8s";
inline constexpr std::string_view kTerraform = "terraform";

struct InfraProvision {
  std::string name;                  // the variable, secret, image, port or command as written
  std::string file;                  // the path passed in, unchanged
  std::optional<std::string> value;  // an environment variable's value, when the file gives one
  std::string_view kind;             // one of the kinds above (static text)
  std::string_view provider;         // one of the providers above (static text)
  std::uint64_t line = 0;            // one-based; 0 when there is no line

  friend bool operator==(const InfraProvision&, const InfraProvision&) = default;
};

// A YAML value read in document order: strings, numbers, booleans, null,
// sequences and mappings; a tagged value stands for the value it tags.
using YamlValue = nlohmann::ordered_json;

// The provisions of one file, in the order they are found (repeats kept).
// Never fails: a file of no known kind, or whose YAML does not parse, gives
// an empty list.
std::vector<InfraProvision> infra_scan(std::string_view path, std::string_view content);

// The one-based number of the first line of `content` that contains `text`,
// or 0 when none does.
std::uint64_t line_of(std::string_view content, std::string_view text);

// Appends the environment entries of a compose, workflow, CI or container
// `env` value: a mapping of names to values, or a sequence of "NAME=value"
// strings, bare names or {name, value | valueFrom} mappings (a valueFrom
// with a secretKeyRef is a secret).
void env_provisions(const YamlValue& value, std::string_view content, std::string_view path,
                    std::string_view provider, std::vector<InfraProvision>& out);

// Every YAML document of a Kubernetes file; a document that does not parse
// is skipped and the next one read.
std::vector<InfraProvision> scan_k8s_manifests(std::string_view content, std::string_view path);

// Every element of every "containers" sequence at any depth, in document
// order, depth first.
std::vector<const YamlValue*> collect_containers(const YamlValue& value);

// The string elements of a sequence, others skipped; empty for a value that
// is not a sequence.
std::vector<std::string_view> sequence_strings(const YamlValue& value);

}  // namespace infra
