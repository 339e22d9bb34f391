// The YAML walkers shared by the compose, workflow, CI and Kubernetes scans:
// environment entries, containers and string sequences; see infra_scan.h.
#include <string>

#include "analysis/infra/infra_scan.h"
#include "analysis/infra/yaml_documents.h"

namespace infra {
namespace {

// Turns parsed YAML values into provisions, or into lists that point at their parts.
// env_provisions chooses by the shape of the value and passes mapping elements of a sequence to
// push_named_entry; both build their entries through env_entry. That helper finds the line by
// searching the raw text for the name, so a name that also occurs earlier in the file gets the
// earlier line. collect_containers and sequence_strings return pointers and views into the value
// they receive, which must outlive the result and stay unchanged.
InfraProvision env_entry(std::string_view name, std::optional<std::string> value, std::string_view kind,
                         std::string_view content, std::string_view path, std::string_view provider) {
  return {std::string(name), std::string(path), std::move(value), kind, provider, line_of(content, name)};
}

// A null pointer and a value that is not a string both give nullopt, so callers can pass the
// result of member() straight in.
std::optional<std::string> owned_text(const YamlValue* value) {
  if (value == nullptr) return std::nullopt;
  auto text = text_of(*value);
  if (!text) return std::nullopt;
  return std::string(*text);
}

// {name, value} or {name, valueFrom}; a valueFrom that names a secret key
// makes the entry a secret without value.
void push_named_entry(const YamlValue& element, std::string_view content, std::string_view path,
                      std::string_view provider, std::vector<InfraProvision>& out) {
  const YamlValue* name_value = member(element, "name");
  auto name = name_value ? text_of(*name_value) : std::nullopt;
  if (!name) return;
  // A string value wins, and valueFrom is then not looked at. A plain number such as value: 8080
  // is not a string, so it falls through and the entry is listed without a value.
  if (auto value = owned_text(member(element, "value"))) {
    out.push_back(env_entry(*name, std::move(value), kEnv, content, path, provider));
    return;
  }
  std::string_view kind = kEnv;
  if (const YamlValue* value_from = member(element, "valueFrom"))
    if (member(*value_from, "secretKeyRef") != nullptr) kind = kSecret;
  out.push_back(env_entry(*name, std::nullopt, kind, content, path, provider));
}

void search_containers(const YamlValue& value, std::vector<const YamlValue*>& out) {
  if (value.is_array()) {
    for (const YamlValue& element : value) search_containers(element, out);
    return;
  }
  if (!value.is_object()) return;
  for (const auto& [key, entry] : value.items()) {
    // All elements of this sequence are appended before the search goes down into them. They may
    // be of any type, so the caller has to check for mappings.
    if (key == "containers" && entry.is_array())
      for (const YamlValue& container : entry) out.push_back(&container);
    search_containers(entry, out);
  }
}

}  // namespace

void env_provisions(const YamlValue& value, std::string_view content, std::string_view path,
                    std::string_view provider, std::vector<InfraProvision>& out) {
  if (value.is_object()) {
    for (const auto& [key, entry] : value.items())
      out.push_back(env_entry(key, owned_text(&entry), kEnv, content, path, provider));
    return;
  }
  if (!value.is_array()) return;
  for (const YamlValue& element : value) {
    if (auto text = text_of(element)) {
      // Only the first equals sign splits: "OPTS=a=b" gives OPTS with the value "a=b". "EMPTY="
      // gives an empty value, while a bare "EMPTY" gives none.
      std::size_t equals = text->find('=');
      if (equals == std::string_view::npos)
        out.push_back(env_entry(*text, std::nullopt, kEnv, content, path, provider));
      else
        out.push_back(env_entry(text->substr(0, equals), std::string(text->substr(equals + 1)), kEnv, content,
                                path, provider));
    } else if (element.is_object()) {
      push_named_entry(element, content, path, provider, out);
    }
  }
}

std::vector<const YamlValue*> collect_containers(const YamlValue& value) {
  std::vector<const YamlValue*> containers;
  search_containers(value, containers);
  return containers;
}

std::vector<std::string_view> sequence_strings(const YamlValue& value) {
  std::vector<std::string_view> strings;
  if (!value.is_array()) return strings;
  for (const YamlValue& element : value)
    if (auto text = text_of(element)) strings.push_back(*text);
  return strings;
}

}  // namespace infra
