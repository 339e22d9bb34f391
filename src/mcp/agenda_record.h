// The agenda: a short to-do list an agent keeps through `code_agenda`,
// stored as `.cvn/agenda.json` under the project root.
//
// `next_id` is the id handed out most recently (0 when none since the last
// reset); the next item gets `next_id` + 1. Loading never fails: a missing
// or unreadable file is the empty agenda. Saving replaces the file through
// a temporary sibling, and first copies aside a file that does not read as
// an agenda, so a damaged list is never silently overwritten. The agenda
// holds no lock of its own; its owner serialises access.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/codec.h"

namespace mcp {

struct AgendaItem {
  std::uint64_t id = 0;
  std::string text;
  bool done = false;

  friend bool operator==(const AgendaItem&, const AgendaItem&) = default;
};

struct Agenda {
  std::vector<AgendaItem> items;
  std::uint64_t next_id = 0;

  // Raises `next_id` and appends an open item with it; returns the id.
  std::uint64_t add(std::string text);
  // Drops every item, resets the numbering and adds `texts` in order (ids 1, 2, ...).
  void set_items(const std::vector<std::string>& texts);
  // Drops every item and resets the numbering.
  void clear();
  // Ticks off the first item with `id`; false when there is none.
  bool mark_done(std::uint64_t id);

  // `<root>/.cvn/agenda.json` as an agenda; the empty agenda when the file
  // is missing or does not read. Nothing is reported.
  static Agenda load(const std::filesystem::path& root);
  // The same, but none when the file is missing or does not read.
  static std::optional<Agenda> load_stored(const std::filesystem::path& root);
  // Writes the agenda (pretty, no final line feed), creating `.cvn`. The
  // owner may ignore the result; it names the cause of a failed write.
  base::Status save(const std::filesystem::path& root) const;

  friend bool operator==(const Agenda&, const Agenda&) = default;
};

std::filesystem::path agenda_file(const std::filesystem::path& root);
base::Result<Agenda> read_agenda(std::string_view text);
std::string agenda_text(const Agenda& agenda);

}  // namespace mcp

template <>
struct records::RecordSchema<mcp::AgendaItem> {
  static constexpr std::string_view name = "AgendaItem";
  static auto fields() {
    using R = mcp::AgendaItem;
    return std::make_tuple(field("id", &R::id), field("text", &R::text), field("done", &R::done));
  }
};

template <>
struct records::RecordSchema<mcp::Agenda> {
  static constexpr std::string_view name = "Agenda";
  static auto fields() {
    using R = mcp::Agenda;
    return std::make_tuple(field("items", &R::items), field("next_id", &R::next_id));
  }
};
