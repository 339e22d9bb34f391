// The dependency closure of a symbol, as `code_closure` hands it out for
// porting and `code_compat_check` takes it back: the root, the symbols
// reached with their depth, and the relations followed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/codec.h"

namespace workflow {

struct ClosureNode {
  std::string id;
  std::string name;
  std::string kind;
  std::string file;
  std::string language;  // lower-case language of the node's file
  std::uint64_t depth = 0;  // relation steps from the root

  friend bool operator==(const ClosureNode&, const ClosureNode&) = default;
};

struct ClosureEdge {
  std::string from;
  std::string relation;  // for example "CALLS"
  std::string to;

  friend bool operator==(const ClosureEdge&, const ClosureEdge&) = default;
};

struct DependencyClosure {
  std::string root;
  std::string language;
  bool found = false;
  std::vector<ClosureNode> nodes;
  std::vector<ClosureEdge> edges;
  bool truncated = false;  // the node limit stopped the walk

  static base::Result<DependencyClosure> from_json_str(std::string_view text);
  // From a value parsed earlier; errors carry no position.
  static base::Result<DependencyClosure> from_value(const nlohmann::json& value);
  // Pretty layout, no final line feed.
  std::string to_json_pretty() const;

  friend bool operator==(const DependencyClosure&, const DependencyClosure&) = default;
};

// The `closure` argument of `code_compat_check`: JSON text, or an object the
// client sent as such. Errors carry the tool's own prefix: "closure is not
// valid DependencyClosure JSON: " for text, "closure is not a valid
// DependencyClosure object: " for anything else.
base::Result<DependencyClosure> closure_from_argument(const nlohmann::json& argument);

}  // namespace workflow

template <>
struct records::RecordSchema<workflow::ClosureNode> {
  static constexpr std::string_view name = "ClosureNode";
  static auto fields() {
    using R = workflow::ClosureNode;
    return std::make_tuple(field("id", &R::id), field("name", &R::name), field("kind", &R::kind),
                           field("file", &R::file), field("language", &R::language), field("depth", &R::depth));
  }
};

template <>
struct records::RecordSchema<workflow::ClosureEdge> {
  static constexpr std::string_view name = "ClosureEdge";
  static auto fields() {
    using R = workflow::ClosureEdge;
    return std::make_tuple(field("from", &R::from), field("relation", &R::relation), field("to", &R::to));
  }
};

template <>
struct records::RecordSchema<workflow::DependencyClosure> {
  static constexpr std::string_view name = "DependencyClosure";
  static auto fields() {
    using R = workflow::DependencyClosure;
    return std::make_tuple(field("root", &R::root), field("language", &R::language), field("found", &R::found),
                           field("nodes", &R::nodes), field("edges", &R::edges), field("truncated", &R::truncated));
  }
};
