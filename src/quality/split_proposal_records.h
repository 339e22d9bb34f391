// The split proposal a language model returns to the pattern-fix tool: the
// types an oversized type is to be split into and the files to write. Only
// read, from the JSON object cut out of the model's reply; finding that
// object, checking the paths and applying the files is the tool's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/codec.h"

namespace quality {

struct SplitType {
  std::string name;
  std::string responsibility;
  std::vector<std::string> methods;
  std::vector<std::string> fields;

  friend bool operator==(const SplitType&, const SplitType&) = default;
};

struct ProposedFile {
  std::string path;  // meant to be relative to the project root; unchecked here
  std::string content;

  friend bool operator==(const ProposedFile&, const ProposedFile&) = default;
};

struct Proposal {
  std::vector<SplitType> types;
  std::vector<ProposedFile> files;

  // A proposal without files reads: what it means is the tool's to judge.
  static base::Result<Proposal> from_json_str(std::string_view text);

  friend bool operator==(const Proposal&, const Proposal&) = default;
};

}  // namespace quality

template <>
struct records::RecordSchema<quality::SplitType> {
  static constexpr std::string_view name = "SplitType";
  static auto fields() {
    using R = quality::SplitType;
    return std::make_tuple(field("name", &R::name), field("responsibility", &R::responsibility).defaulted(),
                           field("methods", &R::methods).defaulted(), field("fields", &R::fields).defaulted());
  }
};

template <>
struct records::RecordSchema<quality::ProposedFile> {
  static constexpr std::string_view name = "ProposedFile";
  static auto fields() {
    using R = quality::ProposedFile;
    return std::make_tuple(field("path", &R::path), field("content", &R::content));
  }
};

template <>
struct records::RecordSchema<quality::Proposal> {
  static constexpr std::string_view name = "Proposal";
  static auto fields() {
    using R = quality::Proposal;
    return std::make_tuple(field("types", &R::types).defaulted(), field("files", &R::files).defaulted());
  }
};
