// Kubernetes manifests: ConfigMap keys, Secret keys, and the images,
// environment, commands and ports of every container of any other kind.
#include <string>

#include "analysis/infra/infra_scan.h"
#include "analysis/infra/yaml_documents.h"

namespace infra {
namespace {

// Walks the YAML documents of a manifest and appends provisions according to each document's kind.
// ConfigMap and Secret documents go to push_keys, which lists key names and leaves the values out;
// any other document, even one without a kind, is searched for containers, which push_container
// lists. Lines come from a search of the whole file, so a name repeated in a later document gets
// the line of its first occurrence.
void push_keys(const YamlValue* mapping, std::string_view kind, std::string_view content, std::string_view path,
               std::vector<InfraProvision>& out) {
  if (mapping == nullptr || !mapping->is_object()) return;
  for (const auto& [key, value] : mapping->items())
    out.push_back({key, std::string(path), std::nullopt, kind, kK8s, line_of(content, key)});
}

// A command or args list: one entry, the string elements joined by spaces.
void push_command(const YamlValue* value, std::string_view content, std::string_view path,
                  std::vector<InfraProvision>& out) {
  if (value == nullptr) return;
  const std::vector<std::string_view> words = sequence_strings(*value);
  // Guards the front() calls below. A command written as a single string is not a sequence, so it
  // ends here too.
  if (words.empty()) return;
  std::string joined(words.front());
  for (std::size_t i = 1; i < words.size(); ++i) {
    joined += ' ';
    joined += words[i];
  }
  // words still views the YAML value, so its first element can be read after joined has been moved
  // from. For ["sh", "-c", "run"] the name is "sh -c run" and the line is the first one holding
  // "sh".
  out.push_back({std::move(joined), std::string(path), std::nullopt, kCommand, kK8s, line_of(content, words.front())});
}

void push_container(const YamlValue& container, std::string_view content, std::string_view path,
                    std::vector<InfraProvision>& out) {
  if (const YamlValue* image = member(container, "image"))
    if (auto text = text_of(*image))
      out.push_back({std::string(*text), std::string(path), std::nullopt, kImage, kK8s, line_of(content, *text)});
  if (const YamlValue* env = member(container, "env")) env_provisions(*env, content, path, kK8s, out);
  // command and args stay separate, so a container with both gives two entries, command first.
  push_command(member(container, "command"), content, path, out);
  push_command(member(container, "args"), content, path, out);
  const YamlValue* ports = member(container, "ports");
  if (ports == nullptr || !ports->is_array()) return;
  for (const YamlValue& port : *ports) {
    const YamlValue* number = member(port, "containerPort");
    if (number != nullptr && number->is_number_unsigned())
      out.push_back({std::to_string(number->get<std::uint64_t>()), std::string(path), std::nullopt, kPort, kK8s, 0});
  }
}

}  // namespace

std::vector<InfraProvision> scan_k8s_manifests(std::string_view content, std::string_view path) {
  std::vector<InfraProvision> out;
  for (const YamlValue& document : yaml_documents(content)) {
    const YamlValue* kind_value = member(document, "kind");
    auto kind = kind_value ? text_of(*kind_value) : std::nullopt;
    // An empty optional compares unequal to both names, so a document without a string kind
    // reaches the container search.
    if (kind == "ConfigMap") {
      push_keys(member(document, "data"), kEnv, content, path, out);
    } else if (kind == "Secret") {
      push_keys(member(document, "data"), kSecret, content, path, out);
      push_keys(member(document, "stringData"), kSecret, content, path, out);
    } else {
      for (const YamlValue* container : collect_containers(document))
        if (container->is_object()) push_container(*container, content, path, out);
    }
  }
  return out;
}

}  // namespace infra
