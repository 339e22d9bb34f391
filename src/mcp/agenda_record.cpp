// Numbering, loading and saving the agenda; see agenda_record.h.
#include "mcp/agenda_record.h"

#include <system_error>

#include "base/atomic_file.h"
#include "records/record_file.h"

namespace mcp {

namespace fs = std::filesystem;

std::uint64_t Agenda::add(std::string text) {
  // Raised before use, so the first item after a reset gets id 1 and 0 is never handed out; with
  // next_id at 3 the new item is 4.
  ++next_id;
  items.push_back(AgendaItem{next_id, std::move(text), false});
  return next_id;
}

void Agenda::set_items(const std::vector<std::string>& texts) {
  // Has to come first: it resets next_id, without which the new items would go on from the old
  // numbers.
  clear();
  for (const auto& text : texts) add(text);
}

void Agenda::clear() {
  items.clear();
  next_id = 0;
}

bool Agenda::mark_done(std::uint64_t id) {
  for (auto& item : items) {
    if (item.id == id) {
      item.done = true;
      return true;
    }
  }
  return false;
}

namespace {
constexpr std::string_view kAgendaName = "agenda.json";
}  // namespace

fs::path agenda_file(const fs::path& root) { return base::state_folder(root) / kAgendaName; }

base::Result<Agenda> read_agenda(std::string_view text) { return records::from_text<Agenda>(text); }

std::string agenda_text(const Agenda& agenda) { return records::to_pretty(agenda); }

// Turns "no usable file" into an empty agenda; callers that must tell the two apart use
// load_stored.
Agenda Agenda::load(const fs::path& root) { return load_stored(root).value_or(Agenda{}); }

// None covers both a missing file and one that does not parse, while a file with an empty list
// yields an agenda. SharedAgenda::refresh_from_file depends on that difference to keep its list
// when the file is damaged.
std::optional<Agenda> Agenda::load_stored(const fs::path& root) {
  auto text = base::read_state_file(root, kAgendaName);
  if (!text) return std::nullopt;
  auto agenda = read_agenda(*text);
  if (!agenda) return std::nullopt;
  return std::move(*agenda);
}

base::Status Agenda::save(const fs::path& root) const {
  // The agenda in memory started empty when the file did not read; that
  // file is kept aside rather than overwritten unseen.
  return records::replace_state_record_file(root, kAgendaName, agenda_text(*this),
                                            [](std::string_view old) { return read_agenda(old).has_value(); });
}

}  // namespace mcp
