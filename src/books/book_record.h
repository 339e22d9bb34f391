// The book record `Corvelle`: one captured feature, what it is, where its
// work lies in git, which symbols it touches and whether it is still present.
//
// The same pretty text is a book file under `.corvelle/`, the blob published
// to a git registry, and (as a sorted value) the record inside an export
// document. Only the form lives here; capture, rollback and sharing are the
// book commands' work.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/codec.h"

namespace books {

enum class State { Present, RolledBack };

struct Corvelle {
  std::string id;  // also the book file's base name
  std::string name;
  std::string summary;
  std::string created_at;  // kept as the capture wrote it, never checked
  std::string base_ref;
  std::string branch;
  std::string head_ref;
  std::vector<std::string> symbols;
  std::optional<std::string> parent;
  std::optional<std::string> intent;
  std::vector<std::string> include_files;
  std::vector<std::string> exclude_symbols;
  std::optional<std::string> notes;
  State state = State::Present;

  // A book file or a published descriptor, whole text; errors with position.
  static base::Result<Corvelle> from_json_str(std::string_view text);
  // A value parsed earlier (an export document's "corvelle"); no position.
  static base::Result<Corvelle> from_json_value(const nlohmann::json& value);
  // All fourteen keys in declaration order, no final line feed.
  std::string to_json_pretty() const;
  // As a dynamic value: its keys come out sorted when written.
  nlohmann::json to_json_value() const;

  friend bool operator==(const Corvelle&, const Corvelle&) = default;
};

}  // namespace books

template <>
struct records::EnumSchema<books::State> {
  static constexpr std::string_view name = "State";
  static constexpr std::array<std::pair<books::State, std::string_view>, 2> variants{
      {{books::State::Present, "Present"}, {books::State::RolledBack, "RolledBack"}}};
};

template <>
struct records::RecordSchema<books::Corvelle> {
  static constexpr std::string_view name = "Corvelle";
  static auto fields() {
    using R = books::Corvelle;
    return std::make_tuple(field("id", &R::id), field("name", &R::name), field("summary", &R::summary),
                           field("created_at", &R::created_at), field("base_ref", &R::base_ref),
                           field("branch", &R::branch), field("head_ref", &R::head_ref),
                           field("symbols", &R::symbols).defaulted(),
                           field("parent", &R::parent).defaulted(), field("intent", &R::intent).defaulted(),
                           field("include_files", &R::include_files).defaulted(),
                           field("exclude_symbols", &R::exclude_symbols).defaulted(),
                           field("notes", &R::notes).defaulted(), field("state", &R::state));
  }
};
