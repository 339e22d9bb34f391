// Numbering, loading and saving the agenda; see agenda_record.h.
#include "mcp/agenda_record.h"

#include <system_error>

#include "base/atomic_file.h"
#include "records/unreadable_file.h"

namespace mcp {

namespace fs = std::filesystem;

std::uint64_t Agenda::add(std::string text) {
  ++next_id;
  items.push_back(AgendaItem{next_id, std::move(text), false});
  return next_id;
}

void Agenda::set_items(const std::vector<std::string>& texts) {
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

fs::path agenda_file(const fs::path& root) { return root / ".cvn" / "agenda.json"; }

base::Result<Agenda> read_agenda(std::string_view text) { return records::from_text<Agenda>(text); }

std::string agenda_text(const Agenda& agenda) { return records::to_pretty(agenda); }

Agenda Agenda::load(const fs::path& root) {
  auto text = base::read_file(agenda_file(root));
  if (!text) return {};
  auto agenda = read_agenda(*text);
  return agenda ? std::move(*agenda) : Agenda{};
}

base::Status Agenda::save(const fs::path& root) const {
  const fs::path path = agenda_file(root);
  std::error_code ec;
  // The agenda in memory started empty when the file did not read; keep
  // that file rather than overwrite it unseen.
  if (fs::is_regular_file(path, ec)) {
    auto existing = base::read_file(path);
    if (!existing || !read_agenda(*existing)) {
      if (auto kept = records::keep_unreadable_file_aside(path); !kept) return std::unexpected(kept.error());
    }
  }
  return base::write_file_atomically(path, agenda_text(*this), {.links_within = root});
}

}  // namespace mcp
